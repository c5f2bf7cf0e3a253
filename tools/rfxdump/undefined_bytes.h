// The line that tells of the bytes of a file's texts that its encoding does
// not define, which went out as U+FFFD.
#pragma once

#include <optional>
#include <string>

#include "zazid/host/text_decoder.h"

namespace zazid::rfxdump {

// "3 bytes in 2 values are not defined in CP1252 and were written as
// U+FFFD; see --encoding" (with "and 1 field name" where names had such
// bytes too); nothing when every byte was defined.
std::optional<std::string> UndefinedBytesMessage(const std::string &encoding,
                                                 const host::UndefinedBytes &inNames,
                                                 const host::UndefinedBytes &inValues);

}  // namespace zazid::rfxdump
