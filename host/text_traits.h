// The traits of a text's bytes that a record batch hands on with it (see
// kTextAscii and kTextPlain in zazid/host/record_batch.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "zazid/host/record_batch.h"

namespace zazid::host {

inline constexpr uint8_t kAllTextTraits = kTextAscii | kTextPlain;

// kTextAscii and kTextPlain, each where every byte of text has it.
uint8_t TextTraitsOf(std::string_view text);

}  // namespace zazid::host
