// The encodings rfxdump's --encoding and the SQLite extension's encoding=
// take: "auto" or a list of candidates to choose among, "raw", or a code
// page iconv knows.
#pragma once

#include <string>

#include "zazid/host/result.h"

namespace zazid::rfxdump {

// Whether `encoding` is one of them. `setting` names it in the messages
// ("--encoding", "encoding"); each error keeps the code of what refused it.
host::Result<void> CheckEncodingSetting(const std::string &encoding, const std::string &setting);

}  // namespace zazid::rfxdump
