// Gathers the texts the code-page detection looks at straight from a
// database file's bytes, as the host's view of its structure places them:
// the type-1 texts and long texts of a bounded number of records spread
// evenly over the whole file, so that a large file costs no more than a
// small one and every run looks at the same records.
#pragma once

#include <cstdint>
#include <span>

#include "host/layout_check.h"
#include "zazid/host/code_page.h"

namespace zazid::host {

// Records looked at, at most, and text bytes taken, at most.
inline constexpr uint64_t kMostSampledRecords = 2000;
inline constexpr uint64_t kMostSampledTextBytes = 256 * 1024;

void SampleRecordTexts(const DatabaseLayout &layout, std::span<const uint8_t> bytes, TextSample &sample);

}  // namespace zazid::host
