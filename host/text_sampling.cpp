#include "host/text_sampling.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/file_bytes.h"

namespace zazid::host {
namespace {

// Empty pieces: a type-1 text offset of 0 or 1 points at nothing.
constexpr uint16_t kHighestEmptyOffset = layout::kLastEmptyTextOffset;

struct TextField {
    int offset;  // of the value in the slot, past the record prefix
    bool longText;
};

class Sampler {
public:
    Sampler(std::span<const uint8_t> bytes, TextSample &sample) : bytes_(bytes), file_(bytes), sample_(sample) {}

    bool full() const { return taken_ >= kMostSampledTextBytes; }

    void addText(int64_t blockPos, int64_t at) {
        const uint16_t offset = file_.wordAt(at);
        if (offset <= kHighestEmptyOffset) return;
        const int64_t lengthAt = blockPos + static_cast<int16_t>(offset);
        const int length = file_.byteAt(lengthAt);
        if (length > 0) addBytes(lengthAt + 1, length);
    }

    void addLongText(int64_t at) {
        const int16_t descriptor = file_.signedWordAt(at);
        if (descriptor == layout::kInlineLongText) {
            int64_t length = 0;
            while (length < layout::kInlineTextMax && file_.byteAt(at + layout::kInlineTextOffset + length) > 0) {
                ++length;
            }
            addBytes(at + layout::kInlineTextOffset, length);
            return;
        }
        const BlockWalk walk = WalkToBlock(file_, int64_t{descriptor} * layout::kLongTextNumberUnit,
                                           static_cast<uint16_t>(descriptor));
        if (walk.end != WalkEnd::Found) return;
        const int16_t length = file_.signedWordAt(walk.blockPos + layout::kLongTextLengthOffset);
        const int64_t start = walk.blockPos + layout::kLongTextBytesOffset;
        const int64_t inBlock = walk.blockPos + walk.blockSize - start;
        if (length > 0) addBytes(start, std::min<int64_t>(length, inBlock));
    }

private:
    // The bytes from start that lie in the file, at most count of them.
    void addBytes(int64_t start, int64_t count) {
        if (start < 0 || start >= file_.size() || count <= 0) return;
        const int64_t kept = std::min(count, file_.size() - start);
        sample_.add(std::string_view(reinterpret_cast<const char *>(bytes_.data()) + start,
                                     static_cast<size_t>(kept)));
        taken_ += static_cast<uint64_t>(kept);
    }

    std::span<const uint8_t> bytes_;
    FileBytes file_;
    TextSample &sample_;
    uint64_t taken_ = 0;
};

std::vector<TextField> TextFields(const DatabaseLayout &layout) {
    std::vector<TextField> fields;
    int offset = layout::kRecordPrefix;
    for (const uint8_t type : layout.fieldTypes) {
        if (type == layout::kTypeText || type == layout::kTypeLongText) {
            fields.push_back({offset, type == layout::kTypeLongText});
        }
        offset += layout::StoredWidth(type);
    }
    return fields;
}

}  // namespace

void SampleRecordTexts(const DatabaseLayout &layout, std::span<const uint8_t> bytes, TextSample &sample) {
    const std::vector<TextField> fields = TextFields(layout);
    if (fields.empty() || layout.recordLen <= 0) return;
    const uint64_t records = layout.recordCount();
    // Every step-th record, so that the records looked at spread over the file.
    const uint64_t step = std::max<uint64_t>(1, (records + kMostSampledRecords - 1) / kMostSampledRecords);
    Sampler sampler(bytes, sample);
    uint64_t first = 0;  // the number, from 0, of the block's first record
    uint64_t next = 0;   // of the next record looked at
    for (const DataBlock &block : layout.dataBlocks) {
        const int64_t end = block.pos + block.size;
        const uint64_t count = block.recCount > 0 ? static_cast<uint64_t>(block.recCount) : 0;
        // Straight from one record looked at to the next: a division per
        // record passed over would cost more than the sample.
        for (; next - first < count; next += step) {
            const auto r = static_cast<int64_t>(next - first) + 1;
            const int64_t slot = end - r * int64_t{layout.recordLen};
            for (const TextField &field : fields) {
                if (field.longText) {
                    sampler.addLongText(slot + field.offset);
                } else {
                    sampler.addText(block.pos, slot + field.offset);
                }
            }
            if (sampler.full()) return;
        }
        first += count;
    }
}

}  // namespace zazid::host
