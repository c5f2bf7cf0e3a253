// The section: announces it, hands over one field definition per field
// between the begin and end calls, puts the stream back where it stood, and
// declares the date base.

#include <cstdint>
#include <cstring>

#include "input/stream.h"
#include "reflex/block_chain.h"
#include "reflex/field_info.h"
#include "reflex/index_cursor.h"
#include "reflex/name_walk.h"
#include "reflex/operations.h"

namespace zazid {
namespace {

void SendFieldDefinitions(const RfxState &state, const DecoderOutput &out, RfxStream *stream) {
    SoFieldInfo info;
    std::memset(&info, 0, sizeof info);
    out.BeginFields();
    info.size = kFieldInfoSize;
    NameWalk names(state);
    const int fields = UsableFieldCount(state);
    for (int i = 0; i < fields; ++i) {
        FillFieldInfo(info, state.fields[i]);
        names.ReadName(stream, info.name);
        out.FieldInfo(&info);
        names.Next();
    }
    out.EndFields();
}

}  // namespace

void SendSection(const RfxState &state, const DecoderOutput &out) {
    RfxStream *stream = state.stream;
    out.SectionKind(SO_SECTION_KIND_DATABASE);
    const uint32_t before = stream != nullptr ? static_cast<uint32_t>(RfxStreamPosition(stream)) : 0;
    SendFieldDefinitions(state, out, stream);
    if (stream != nullptr) SeekTo(stream, before);
    out.SectionAttr(SO_SECTION_ATTR_DATE_BASE, SO_DATE_BASE_JULIAN_DAY);
}

}  // namespace zazid
