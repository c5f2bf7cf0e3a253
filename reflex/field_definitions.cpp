// VwStreamSection: announces the section, hands the host one field
// definition per field between the begin and end calls, puts the stream back
// where it stood, and declares the date base.

#include <cstdint>
#include <cstring>

#include "filter/output_calls.h"
#include "filter/proc.h"
#include "input/stream.h"
#include "reflex/block_chain.h"
#include "reflex/exported.h"
#include "reflex/field_info.h"
#include "reflex/index_cursor.h"
#include "reflex/name_walk.h"

namespace zazid {
namespace {

void SendFieldDefinitions(const RfxProc *proc, RfxStream *stream) {
    const RfxState &state = proc->state;
    SoFieldInfo info;
    std::memset(&info, 0, sizeof info);
    SoBeginFields(proc);
    info.size = kFieldInfoSize;
    NameWalk names(state);
    const int fields = UsableFieldCount(state);
    for (int i = 0; i < fields; ++i) {
        FillFieldInfo(info, state.fields[i]);
        names.ReadName(stream, info.name);
        SoFieldInfoCall(proc, &info);
        names.Next();
    }
    SoEndFields(proc);
}

}  // namespace
}  // namespace zazid

RFX_EXPORTED int32_t VwStreamSection(RfxStream * /*stream*/, RfxProc *proc) {
    using namespace zazid;
    RfxStream *stream = proc->state.stream;
    SoSectionKind(proc, SO_SECTION_KIND_DATABASE);
    const uint32_t before = stream != nullptr ? static_cast<uint32_t>(RfxStreamPosition(stream)) : 0;
    SendFieldDefinitions(proc, stream);
    if (stream != nullptr) SeekTo(stream, before);
    SoSectionAttr(proc, SO_SECTION_ATTR_DATE_BASE, SO_DATE_BASE_JULIAN_DAY);
    return 0;
}
