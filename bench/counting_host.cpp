#include "bench/counting_host.h"

#include "zazid/host/routine_binder.h"

namespace zazid::bench {
namespace {

CountingHost &HostOf(void *user1) { return *static_cast<CountingHost *>(user1); }

// The routines the filter calls: a value is counted, not looked at; the
// pointer is all the host needs.
struct CountingRoutines {
    static int32_t OnBreak(int32_t kind, uint32_t /*position*/, void *user1, void * /*user2*/) {
        if (kind == SO_BREAK_RECORD) ++HostOf(user1).tally.records;
        return SO_BREAK_CONTINUE;
    }

    static int32_t OnField(const void *value, void *user1, void * /*user2*/) {
        ValueTally &tally = HostOf(user1).tally;
        if (value == nullptr) {
            ++tally.nulls;
            return 0;
        }
        ++tally.values;
        return 0;
    }

    static int32_t OnVarField(const char * /*text*/, int32_t count, int32_t /*more*/, void *user1,
                              void * /*user2*/) {
        ValueTally &tally = HostOf(user1).tally;
        ++tally.values;
        tally.textBytes += count;
        return 0;
    }

    static int32_t OnMoreVarField(const char * /*text*/, int32_t count, int32_t /*more*/,
                                  void *user1, void * /*user2*/) {
        HostOf(user1).tally.textBytes += count;
        return 0;
    }

    static int32_t OnFieldInfo(const SoFieldInfo * /*info*/, void *user1, void * /*user2*/) {
        ++HostOf(user1).fieldDefinitions;
        return 0;
    }
};

}  // namespace

void CountingHost::bind(const host::FilterEntryPoints &entry, RfxProc *proc) {
    entry.setUser(this, nullptr, proc);
    host::BindRoutines<CountingRoutines>(entry, proc);
}

}  // namespace zazid::bench
