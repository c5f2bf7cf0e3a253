/*
 * Adds up the undefined bytes of field names and values and, unless the sum is zero, words one
 * message that names the kinds of text holding them.
 */
#include "tools/rfxdump/undefined_bytes.h"

#include <cstdint>

#include "conversion/counted.h"

namespace zazid::rfxdump {

std::optional<std::string> UndefinedBytesMessage(const std::string &encoding,
                                                 const host::UndefinedBytes &inNames,
                                                 const host::UndefinedBytes &inValues) {
    const uint64_t bytes = inNames.bytes + inValues.bytes;
    if (bytes == 0) return std::nullopt;
    std::string holders;
    if (inValues.texts != 0) holders = Counted(inValues.texts, "value", "values");
    if (inValues.texts != 0 && inNames.texts != 0) holders += " and ";
    if (inNames.texts != 0) holders += Counted(inNames.texts, "field name", "field names");
    // The verbs follow the byte count, not the holders: 1 byte in 1 value "is" and "was", 3 bytes
    // in 1 value "are" and "were".
    return Counted(bytes, "byte", "bytes") + " in " + holders + (bytes == 1 ? " is" : " are") +
           " not defined in " + encoding + " and " + (bytes == 1 ? "was" : "were") +
           " written as U+FFFD; see --encoding";
}

}  // namespace zazid::rfxdump
