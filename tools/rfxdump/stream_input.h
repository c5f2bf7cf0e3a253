// An input that is not a regular file (standard input, a pipe, a device)
// read whole before it is opened: the filter seeks to and fro. A stream
// that goes on past the largest file a database can be (a device such as
// /dev/zero, a FIFO whose writer never stops) is refused once it has, so
// memory stays bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zazid/host/result.h"

namespace zazid::rfxdump {

// The largest file a database can be: its positions are below 2^31.
inline constexpr uint64_t kLargestDatabaseFile = uint64_t{1} << 31;

// Every byte up to the end of the stream, at most `most`; an error naming
// the input (`name`) when a read fails or the stream holds more.
host::Result<std::vector<uint8_t>> ReadStream(int descriptor, const std::string &name,
                                              uint64_t most = kLargestDatabaseFile);

}  // namespace zazid::rfxdump
