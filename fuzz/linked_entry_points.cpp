/*
 * Gathers the addresses of the linked Vw functions in the table through which the host code calls
 * a filter, so that sessions run the filter inside the program itself.
 */
#include "fuzz/linked_entry_points.h"

#include "zazid/filter.h"

namespace zazid::fuzz {
namespace {

host::FilterEntryPoints MakeLinkedEntryPoints() {
    host::FilterEntryPoints entry;
    entry.streamOpen = &VwStreamOpen;
    entry.streamSection = &VwStreamSection;
    entry.streamRead = &VwStreamRead;
    entry.streamTell = &VwStreamTell;
    entry.streamSeek = &VwStreamSeek;
    entry.getInfo = &VwGetInfo;
    entry.getData = &VwGetData;
    entry.setData = &VwSetData;
    entry.localUp = &VwLocalUp;
    entry.localDown = &VwLocalDown;
    entry.allocProc = &VwAllocProc;
    entry.freeProc = &VwFreeProc;
    entry.setUser = &VwSetUser;
    entry.setSoRtn = &VwSetSoRtn;
    entry.streamClose = &VwStreamClose;
    entry.streamReadRecord = &VwStreamReadRecord;
    entry.doSpecial = &VwDoSpecial;
    return entry;
}

}  // namespace

const host::FilterEntryPoints &LinkedEntryPoints() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const host::FilterEntryPoints entry = MakeLinkedEntryPoints();
    return entry;
}

}  // namespace zazid::fuzz
