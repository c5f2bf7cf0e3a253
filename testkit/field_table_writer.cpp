// The reader walks the field table twice. The open reads each entry's length
// and name length, then the type byte and the four display bytes behind the
// name; the section walks the same entries again to read the names. Each
// walk keeps its own page boundary and moves positions past it by its own
// tests. The table is written by following both walks and putting each byte
// where that walk will read it; the canvas throws if the walks would need
// different bytes at one place.
//
// Offsets here count from the block's start. Both walks take the first page
// boundary 1024 bytes after the block's start, whatever the block's size,
// and both read the name length as a full signed 16-bit word, a length of 0
// or less being an empty name that takes no bytes.
#include "testkit/field_table_writer.h"

#include <stdexcept>
#include <string>

#include "format/layout.h"
#include "testkit/byte_canvas.h"
#include "zazid/output.h"

namespace zazid::testkit {
namespace {

// The name walk stores at most this many name bytes; the rest are not read.
constexpr int32_t kNameBytesRead = sizeof(SoFieldInfo::name) - 1;

int32_t NameLength(const FieldDef &field) { return static_cast<int32_t>(field.name.size()); }

int32_t EntryLength(const FieldDef &field) { return layout::kEntryFixedBytes + NameLength(field); }

std::string Describe(size_t index, const char *what) {
    return std::string(what) + " of field " + std::to_string(index);
}

void PutEntryHead(ByteCanvas &canvas, int32_t start, const FieldDef &field, size_t index) {
    canvas.putWord(start + layout::kEntryLengthOffset, static_cast<uint16_t>(EntryLength(field)),
                   Describe(index, "entry length"));
    canvas.putWord(start + layout::kEntryNameLengthOffset, static_cast<uint16_t>(NameLength(field)),
                   Describe(index, "name length"));
}

// The open: position test on the type byte and on the start of the next
// entry; when the type byte moves, the entry's start moves with it.
void FollowOpenWalk(ByteCanvas &canvas, const std::vector<FieldDef> &fields,
                    std::vector<int32_t> &entryOffsets) {
    int32_t entry = layout::kFirstFieldEntryOffset;
    int32_t boundary = layout::kPageSize;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef &field = fields[i];
        entryOffsets.push_back(entry);
        PutEntryHead(canvas, entry, field, i);
        int32_t typePos = entry + NameLength(field) + layout::kEntryTypeAfterName;
        if (typePos > boundary) {
            typePos += layout::kPageSkip;
            entry += layout::kPageSkip;
            boundary += layout::kPageSize;
        }
        canvas.put(typePos, field.type, Describe(i, "type"));
        canvas.put(typePos + layout::kEntryFormatAfterType, field.format, Describe(i, "format"));
        canvas.put(typePos + layout::kEntryFlagsAfterType, field.flags, Describe(i, "flags"));
        canvas.put(typePos + layout::kEntryWidthAfterType, field.width, Describe(i, "width"));
        canvas.put(typePos + layout::kEntryAlignAfterType, field.align, Describe(i, "alignment"));
        entry += EntryLength(field);
        if (entry > boundary) {
            entry += layout::kPageSkip;
            boundary += layout::kPageSize;
        }
    }
}

// The section: position test on each entry's start, byte test after each
// name byte (a name that reaches the boundary continues 6 bytes past it and
// its entry counts 6 bytes more). Only the first 39 name bytes are read; the
// rest are written where they would stand, softly.
void FollowNameWalk(ByteCanvas &canvas, const std::vector<FieldDef> &fields) {
    int32_t entry = layout::kFirstFieldEntryOffset;
    int32_t boundary = layout::kPageSize;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef &field = fields[i];
        if (boundary < entry) {
            entry += layout::kPageSkip;
            boundary += layout::kPageSize;
        }
        PutEntryHead(canvas, entry, field, i);
        auto length = static_cast<int16_t>(EntryLength(field));
        // A name that ends before the boundary is read straight, without the
        // byte test.
        const bool straight = entry + NameLength(field) + layout::kEntryNameOffset - 1 < boundary;
        int32_t at = entry + layout::kEntryNameOffset;
        for (int32_t j = 0; j < NameLength(field); ++j) {
            const auto byte = static_cast<uint8_t>(field.name[static_cast<size_t>(j)]);
            if (j < kNameBytesRead) {
                canvas.put(at, byte, Describe(i, "name byte"));
            } else {
                canvas.putSoft(at, byte);
            }
            if (!straight && at + 1 == boundary) {
                at = boundary + layout::kPageSkip;
                length = static_cast<int16_t>(length + layout::kPageSkip);
                boundary += layout::kPageSize;
            } else {
                ++at;
            }
        }
        entry += length;
    }
}

}  // namespace

FieldTableBytes LayFieldTable(const std::vector<FieldDef> &fields) {
    if (fields.size() > UINT16_MAX) throw std::invalid_argument("more fields than a 16-bit count");
    for (const FieldDef &field : fields) {
        if (EntryLength(field) > layout::kMaxEntryLength) {
            throw std::invalid_argument("a field name is too long for a 16-bit entry length");
        }
    }
    ByteCanvas canvas;
    canvas.putWord(static_cast<int32_t>(kFieldCountOffset), static_cast<uint16_t>(fields.size()),
                   "field count");
    FieldTableBytes table;
    FollowOpenWalk(canvas, fields, table.entryOffsets);
    FollowNameWalk(canvas, fields);
    table.bytes = canvas.bytes();
    return table;
}

}  // namespace zazid::testkit
