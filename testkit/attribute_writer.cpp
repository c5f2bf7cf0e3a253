// The reader searches the attribute block for the first width record,
// stepping from record to record by each record's length word with the
// position test of the page rule; from the first width record on it takes
// the records 10 bytes apart with the record-fit test, until a record is not
// a width record. A record whose marker is 0, or whose length is 0 or less,
// ends the search. The block is written by following that walk; records the
// walk can no longer reach are laid 10 bytes apart behind the last one it
// reads, so that a damaged block still holds them.
#include "testkit/attribute_writer.h"

#include <string>

#include "format/layout.h"
#include "testkit/byte_canvas.h"

namespace zazid::testkit {
namespace {

struct AttributeRecord {
    uint16_t marker;
    int16_t length;
    uint8_t field;
    uint8_t width;
};

std::vector<AttributeRecord> InReadingOrder(const std::vector<OtherAttribute> &others,
                                            const std::vector<WidthOverride> &widths) {
    std::vector<AttributeRecord> records;
    for (const OtherAttribute &other : others) records.push_back({other.marker, other.length, 0, 0});
    for (const WidthOverride &width : widths) {
        records.push_back(
            {layout::kWidthRecordMarker, layout::kAttributeRecordSize, width.field, width.width});
    }
    return records;
}

class AttributeWalk {
public:
    void place(const AttributeRecord &record, size_t index) {
        switch (mode_) {
        case Mode::Search:
            stepBy(pending_);
            put(record, index);
            if (record.marker == layout::kWidthRecordMarker) {
                mode_ = Mode::Widths;
            } else if (record.marker == layout::kEndOfAttributesMarker || record.length <= 0) {
                mode_ = Mode::Unreached;
            } else {
                pending_ = record.length;
            }
            break;
        case Mode::Widths:
            stepToFit();
            put(record, index);
            if (record.marker != layout::kWidthRecordMarker) mode_ = Mode::Unreached;
            break;
        case Mode::Unreached:
            at_ += layout::kAttributeRecordSize;
            put(record, index);
            break;
        }
    }

    // The record the walk reads after the last one must end it.
    void finish() {
        if (mode_ == Mode::Unreached) return;
        if (mode_ == Mode::Search) {
            stepBy(pending_);
        } else {
            stepToFit();
        }
        canvas_.putWord(at_ + layout::kAttrMarkerOffset, layout::kEndOfAttributesMarker,
                        "end marker");
        canvas_.putWord(at_ + layout::kAttrLengthOffset, 0, "end marker");
    }

    std::vector<uint8_t> bytes() const { return canvas_.bytes(); }

private:
    enum class Mode { Search, Widths, Unreached };

    void stepBy(int32_t length) {
        at_ += length;
        if (at_ > boundary_) {
            at_ += layout::kPageSkip;
            boundary_ += layout::kPageSize;
        }
    }

    // The record-fit test: a width record must end before the boundary, else
    // the next one stands layout::kRecordFitSkip bytes past it.
    void stepToFit() {
        at_ += layout::kAttributeRecordSize;
        if (at_ + layout::kAttributeRecordSize - 1 >= boundary_) {
            at_ = boundary_ + layout::kRecordFitSkip;
            boundary_ += layout::kPageSize;
        }
    }

    void put(const AttributeRecord &record, size_t index) {
        const std::string what = "attribute record " + std::to_string(index);
        canvas_.putWord(at_ + layout::kAttrMarkerOffset, record.marker, what);
        canvas_.putWord(at_ + layout::kAttrLengthOffset, static_cast<uint16_t>(record.length),
                        what);
        if (record.marker == layout::kWidthRecordMarker) {
            canvas_.put(at_ + layout::kWidthFieldOffset, record.field, what);
            canvas_.put(at_ + layout::kWidthValueOffset, record.width, what);
        }
    }

    ByteCanvas canvas_;
    Mode mode_ = Mode::Search;
    int32_t at_ = layout::kFirstAttributeOffset;
    int32_t boundary_ = layout::kPageSize;
    int32_t pending_ = 0;  // length of the last record the search stepped over
};

}  // namespace

std::vector<uint8_t> LayAttributeBlock(const std::vector<OtherAttribute> &others,
                                       const std::vector<WidthOverride> &widths) {
    AttributeWalk walk;
    const std::vector<AttributeRecord> records = InReadingOrder(others, widths);
    for (size_t i = 0; i < records.size(); ++i) walk.place(records[i], i);
    walk.finish();
    return walk.bytes();
}

}  // namespace zazid::testkit
