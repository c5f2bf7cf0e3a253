#include "bench/counting_host.h"

namespace zazid::bench {
namespace {

CountingHost &HostOf(void *user1) { return *static_cast<CountingHost *>(user1); }

int32_t OnBreak(int32_t kind, uint32_t /*position*/, void *user1, void * /*user2*/) {
    if (kind == SO_BREAK_RECORD) ++HostOf(user1).tally.records;
    return 0;
}

// A value is counted, not looked at: the pointer is all the host needs.
int32_t OnField(const void *value, void *user1, void * /*user2*/) {
    ValueTally &tally = HostOf(user1).tally;
    if (value == nullptr) {
        ++tally.nulls;
        return 0;
    }
    ++tally.values;
    return 0;
}

int32_t OnVarField(const char * /*text*/, int32_t count, int32_t /*more*/, void *user1,
                   void * /*user2*/) {
    ValueTally &tally = HostOf(user1).tally;
    ++tally.values;
    tally.textBytes += count;
    return 0;
}

int32_t OnMoreVarField(const char * /*text*/, int32_t count, int32_t /*more*/, void *user1,
                       void * /*user2*/) {
    HostOf(user1).tally.textBytes += count;
    return 0;
}

int32_t OnFieldInfo(const SoFieldInfo * /*info*/, void *user1, void * /*user2*/) {
    ++HostOf(user1).fieldDefinitions;
    return 0;
}

template <typename Routine>
SoRoutine AsRoutine(Routine routine) {
    return reinterpret_cast<SoRoutine>(routine);
}

}  // namespace

void CountingHost::bind(const host::FilterEntryPoints &entry, RfxProc *proc) {
    entry.setUser(this, nullptr, proc);
    entry.setSoRtn(SO_RTN_BREAK, AsRoutine(&OnBreak), proc);
    entry.setSoRtn(SO_RTN_FIELD, AsRoutine(&OnField), proc);
    entry.setSoRtn(SO_RTN_VAR_FIELD, AsRoutine(&OnVarField), proc);
    entry.setSoRtn(SO_RTN_MORE_VAR_FIELD, AsRoutine(&OnMoreVarField), proc);
    entry.setSoRtn(SO_RTN_FIELD_INFO, AsRoutine(&OnFieldInfo), proc);
}

}  // namespace zazid::bench
