/*
 * Reports which traits hold for every byte of a text, without copying it.
 */
#include "host/text_traits.h"

namespace zazid::host {

uint8_t TextTraitsOf(std::string_view text) {
    using namespace text_traits;
    const char *at = text.data();
    const size_t count = text.size();
    Scan scan;
    if (count < kLaneCount) {
        scan.take(LoadShort<false>(at, count, nullptr));
    } else {
        // A 40-byte text loads at 0, 16 and 24, the last two overlapping.
        for (size_t i = 0; i + kLaneCount < count; i += kLaneCount) scan.take(Load(at + i));
        scan.take(Load(at + count - kLaneCount));
    }
    return scan.traits();
}

}  // namespace zazid::host
