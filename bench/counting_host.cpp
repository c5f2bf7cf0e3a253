#include "bench/counting_host.h"

namespace zazid::bench {
namespace {

CountingHost &HostOf(void *user1) { return *static_cast<CountingHost *>(user1); }

}  // namespace
}  // namespace zazid::bench

// The routines the filter calls: C functions that throw nothing.
extern "C" {
using zazid::bench::CountingHost;
using zazid::bench::HostOf;
using zazid::bench::ValueTally;

static int32_t OnBreak(int32_t kind, uint32_t /*position*/, void *user1,
                       void * /*user2*/) noexcept {
    if (kind == SO_BREAK_RECORD) ++HostOf(user1).tally.records;
    return SO_BREAK_CONTINUE;
}

// A value is counted, not looked at: the pointer is all the host needs.
static int32_t OnField(const void *value, void *user1, void * /*user2*/) noexcept {
    ValueTally &tally = HostOf(user1).tally;
    if (value == nullptr) {
        ++tally.nulls;
        return 0;
    }
    ++tally.values;
    return 0;
}

static int32_t OnVarField(const char * /*text*/, int32_t count, int32_t /*more*/, void *user1,
                          void * /*user2*/) noexcept {
    ValueTally &tally = HostOf(user1).tally;
    ++tally.values;
    tally.textBytes += count;
    return 0;
}

static int32_t OnMoreVarField(const char * /*text*/, int32_t count, int32_t /*more*/, void *user1,
                              void * /*user2*/) noexcept {
    HostOf(user1).tally.textBytes += count;
    return 0;
}

static int32_t OnFieldInfo(const SoFieldInfo * /*info*/, void *user1, void * /*user2*/) noexcept {
    ++HostOf(user1).fieldDefinitions;
    return 0;
}

}  // extern "C"

namespace zazid::bench {

void CountingHost::bind(const host::FilterEntryPoints &entry, RfxProc *proc) {
    entry.setUser(this, nullptr, proc);
    Bind<SO_RTN_BREAK>(entry.setSoRtn, proc, &OnBreak);
    Bind<SO_RTN_FIELD>(entry.setSoRtn, proc, &OnField);
    Bind<SO_RTN_VAR_FIELD>(entry.setSoRtn, proc, &OnVarField);
    Bind<SO_RTN_MORE_VAR_FIELD>(entry.setSoRtn, proc, &OnMoreVarField);
    Bind<SO_RTN_FIELD_INFO>(entry.setSoRtn, proc, &OnFieldInfo);
}

}  // namespace zazid::bench
