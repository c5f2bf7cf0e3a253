// The smallest host the filter can have: output routines that only add up
// what they receive, so a benchmark sees the filter's own cost.
#pragma once

#include "bench/value_tally.h"
#include "zazid/host/filter_library.h"
#include "zazid/filter.h"

namespace zazid::bench {

class CountingHost {
public:
    // Binds the break, field, text and field-definition routines of proc,
    // with this host as user word 1.
    void bind(const host::FilterEntryPoints &entry, RfxProc *proc);

    ValueTally tally;
    int64_t fieldDefinitions = 0;
};

}  // namespace zazid::bench
