// SQL text made from names that come from a database file.
#pragma once

#include <string>

namespace zazid::rfxdump {

// The name as a quoted SQL identifier: in double quotes, each double quote
// inside doubled, so that any name stays one identifier.
std::string QuotedIdentifier(const std::string &name);

}  // namespace zazid::rfxdump
