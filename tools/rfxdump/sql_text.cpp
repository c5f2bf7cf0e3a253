/*
 * Wraps a name in double quotes and doubles those inside: a"b becomes "a""b", empty "".
 */
#include "tools/rfxdump/sql_text.h"

namespace zazid::rfxdump {

std::string QuotedIdentifier(const std::string &name) {
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace zazid::rfxdump
