// The entries of one row in a record batch's lists kept by row (its
// damaged values, its texts with undefined bytes).
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace zazid::rfxdump {

// The entries of `entries` (ordered by their member `row`) for `row`.
template <typename Entry>
std::span<const Entry> EntriesOfRow(const std::vector<Entry> &entries, size_t row) {
    const auto first =
        std::lower_bound(entries.begin(), entries.end(), row,
                         [](const Entry &entry, size_t wanted) { return entry.row < wanted; });
    const auto end =
        std::upper_bound(first, entries.end(), row,
                         [](size_t wanted, const Entry &entry) { return wanted < entry.row; });
    return {first, end};
}

}  // namespace zazid::rfxdump
