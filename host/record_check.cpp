#include "host/record_check.h"

#include <algorithm>

namespace zazid::host {
namespace {

constexpr int64_t kValuesPastSlotStart = layout::kRecordPrefix;

}  // namespace

RecordCheck::RecordCheck(const DatabaseLayout &layout, std::span<const uint8_t> bytes)
    : layout_(layout), file_(bytes) {
    int offset = 0;
    for (const uint8_t type : layout.fieldTypes) {
        FieldPlace place;
        place.offset = offset;
        place.width = layout::StoredWidth(type);
        switch (type) {
        case layout::kTypeText: place.check = Check::Text; break;
        case layout::kTypeLongText: place.check = Check::LongText; break;
        case layout::kTypeNumber:
        case layout::kTypeDate:
        case layout::kTypeInteger: place.check = Check::Slot; break;
        default: place.check = Check::None; break;  // always passed without a value
        }
        offset += place.width;
        if (place.check == Check::Text || place.check == Check::LongText) {
            pointingFields_.push_back(places_.size());
        }
        places_.push_back(place);
    }
}

template <typename Note>
void RecordCheck::checkPointing(int64_t slot, Note &&note) {
    const int64_t values = slot + kValuesPastSlotStart;
    for (const size_t j : pointingFields_) {
        const FieldPlace &place = places_[j];
        const int64_t at = values + place.offset;
        note(j, place.check == Check::Text ? textDamage(at, values) : longTextDamage(at));
    }
}

void RecordCheck::next(Record &record) {
    Findings findings;
    findings.damage = std::move(record.damage);
    findings.damagedValues = record.damagedValues;
    next(record.misaligned, record.values.size(), findings);
    record.number = findings.number;
    record.blockOffset = findings.blockOffset;
    record.slotOffset = findings.slotOffset;
    record.damage = std::move(findings.damage);
    record.damagedValues = findings.damagedValues;
}

void RecordCheck::next(bool misaligned, size_t valueCount, Findings &record) {
    const std::vector<DataBlock> &blocks = layout_.dataBlocks;
    // Blocks whose records are all read, or that count none, are stepped
    // over, as the filter's loop steps over them.
    if (entry_ >= blocks.size() || inEntry_ >= blockRecords_) {
        while (entry_ < blocks.size() && inEntry_ >= blocks[entry_].recCount) {
            ++entry_;
            inEntry_ = 0;
        }
        if (entry_ < blocks.size()) enterBlock(blocks[entry_]);
    }
    clearDamage(record, valueCount);
    record.number = ++number_;
    if (entry_ >= blocks.size()) {
        record.blockOffset = record.slotOffset = 0;
        markAll(record, Damage::Misaligned);
        return;
    }
    ++inEntry_;
    const int64_t slot = blockEnd_ - int64_t{layout_.recordLen} * inEntry_;
    record.blockOffset = blockPos_;
    record.slotOffset = slot;

    if (misaligned || valueCount != places_.size()) {
        markAll(record, Damage::Misaligned);
        return;
    }
    const int64_t values = slot + kValuesPastSlotStart;
    const int64_t valuesEnd = values + (layout_.recordLen - kValuesPastSlotStart);
    // A slot not wholly inside its block is no record the block holds: none
    // of its values is stored. One cut off by the end of the file keeps the
    // values that still lie in it.
    const bool inBlock = values >= valuesStart_ && valuesEnd <= valuesEnd_;
    const bool inFile = valuesEnd <= file_.size();
    // A slot whose values lie down among the texts earlier records point
    // at holds no record.
    const bool overTexts = values < textTop_;
    if (inBlock && inFile && !overTexts) {
        // The usual case: only what a value points at can lie elsewhere.
        checkPointing(slot, [&](size_t field, const ValueDamage &damage) { note(record, field, damage); });
        return;
    }
    for (size_t j = 0; j < places_.size(); ++j) {
        const FieldPlace &place = places_[j];
        if (place.check == Check::None) continue;
        const int64_t at = values + place.offset;
        if (!inBlock) {
            note(record, j, ValueDamage{Damage::SlotOutsideBlock, at});
        } else if (overTexts) {
            note(record, j, ValueDamage{Damage::SlotOverTexts, at});
        } else if (!file_.holds(at, place.width)) {
            note(record, j, ValueDamage{Damage::SlotPastEnd, at});
        } else if (place.check == Check::Text) {
            note(record, j, textDamage(at, values));
        } else if (place.check == Check::LongText) {
            note(record, j, longTextDamage(at));
        }
    }
}

void RecordCheck::nextRows(RecordBatch &batch) {
    const bool shaped = batch.columns.size() == places_.size();
    for (size_t row = 0; row < batch.rows;) {
        // The rows left of the current block, taken the way next() takes them
        // while they match the fields and their slots lie in the block and
        // the file.
        const int64_t left = shaped && entry_ < layout_.dataBlocks.size() ? blockRecords_ - inEntry_ : 0;
        const size_t run = std::min(batch.rows - row, static_cast<size_t>(std::max<int64_t>(left, 0)));
        const size_t end = row + run;
        const size_t first = row;
        row = checkRun(batch, row, end);
        inEntry_ += static_cast<int64_t>(row - first);
        number_ += row - first;
        if (row < end || run == 0) nextRowChecked(batch, row++);
    }
}

// Held in locals: a value stored in a row could alias the members as far
// as the compiler knows. Slots go down the block from its end, so only the
// first can reach past the block's end or the file's, and the lowest a slot
// may start rises with the texts the rows above it point at (from the
// block's values on: textTop_ is never below valuesStart_).
size_t RecordCheck::checkRun(RecordBatch &batch, size_t row, size_t end) {
    const int64_t recordLen = layout_.recordLen;
    const Block block{file_, blockPos_, valuesStart_};
    int64_t slot = blockEnd_ - recordLen * inEntry_;
    if (row < end && slot > std::min(valuesEnd_, file_.size())) return row;
    const std::span<const size_t> pointing(pointingFields_);
    const std::span<const FieldPlace> places(places_);
    uint64_t number = number_;
    int64_t textTop = textTop_;
    for (; row < end; ++row) {
        RowInfo &info = batch.info[row];
        slot -= recordLen;
        const int64_t values = slot + kValuesPastSlotStart;
        if (info.misaligned || values < textTop) break;
        size_t damagedValues = 0;
        for (const size_t j : pointing) {
            const FieldPlace &place = places[j];
            const int64_t at = values + place.offset;
            if (place.check == Check::Text && block.textInside(at, values, textTop)) continue;
            textTop_ = textTop;
            damagedValues += notePointing(batch, row, j, at, values);
            textTop = textTop_;
        }
        info.number = ++number;
        info.blockOffset = block.pos;
        info.slotOffset = slot;
        info.damagedValues = damagedValues;
    }
    textTop_ = textTop;
    return row;
}

size_t RecordCheck::notePointing(RecordBatch &batch, size_t row, size_t field, int64_t at,
                                 int64_t values) {
    const ValueDamage damage =
        places_[field].check == Check::Text ? textDamage(at, values) : longTextDamage(at);
    if (!damage.damaged()) return 0;
    batch.damaged.push_back({row, field, damage});
    return 1;
}

void RecordCheck::nextRowChecked(RecordBatch &batch, size_t row) {
    RowInfo &info = batch.info[row];
    next(info.misaligned, batch.columns.size(), rowFindings_);
    info.number = rowFindings_.number;
    info.blockOffset = rowFindings_.blockOffset;
    info.slotOffset = rowFindings_.slotOffset;
    info.damagedValues = rowFindings_.damagedValues;
    if (rowFindings_.damagedValues == 0) return;
    for (size_t field = 0; field < rowFindings_.damage.size(); ++field) {
        if (rowFindings_.damage[field].damaged()) {
            batch.damaged.push_back({row, field, rowFindings_.damage[field]});
        }
    }
}

void RecordCheck::moveTo(size_t entry, int64_t readInEntry, uint64_t number) {
    entry_ = entry;
    inEntry_ = readInEntry;
    number_ = number - 1;
    if (entry_ < layout_.dataBlocks.size()) enterBlock(layout_.dataBlocks[entry_]);
}

void RecordCheck::enterBlock(const DataBlock &block) {
    blockPos_ = block.pos;
    blockEnd_ = block.pos + block.size;
    blockRecords_ = block.recCount;
    valuesStart_ = block.pos + layout::kDataBlockHeaderSize;
    valuesEnd_ = blockEnd_;
    textTop_ = valuesStart_;
}

// Storage is reused from record to record: only findings that had damage,
// or whose number of values changed, need their entries cleared.
void RecordCheck::clearDamage(Findings &record, size_t valueCount) {
    if (record.damage.size() != valueCount) {
        record.damage.assign(valueCount, ValueDamage{});
    } else if (record.damagedValues != 0) {
        std::fill(record.damage.begin(), record.damage.end(), ValueDamage{});
    }
    record.damagedValues = 0;
}

void RecordCheck::note(Findings &record, size_t field, const ValueDamage &damage) {
    if (!damage.damaged()) return;
    record.damage[field] = damage;
    ++record.damagedValues;
}

// Whether the type-1 text of the value at `at` (in the file) is empty or
// lies wholly in the block and the file below the values of the record's
// slot, which start at `values`, no later than the file's end: textDamage
// finds nothing then. A quick look for the usual case; the text's end
// raises textTop as textDamage raises textTop_.
bool RecordCheck::Block::textInside(int64_t at, int64_t values, int64_t &textTop) const {
    const uint16_t offset = file.wordInside(at);
    if (offset <= layout::kLastEmptyTextOffset) return true;
    const int64_t text = pos + static_cast<int16_t>(offset);
    if (text < valuesStart || text >= values) return false;
    const int64_t end = text + 1 + file.byteInside(text);
    if (end > values) return false;
    textTop = std::max(textTop, end);
    return true;
}

// A type-1 text: a length byte and that many bytes at the block's position
// plus the stored offset, taken as signed.
// A text that reaches up into the values of the slots, the record's own
// from `values` on and those above it, overlaps them; a sound one raises
// where the texts end. (A slot's first bytes are never decoded.)
ValueDamage RecordCheck::textDamage(int64_t at, int64_t values) {
    const uint16_t offset = file_.wordInside(at);
    if (offset <= layout::kLastEmptyTextOffset) return {};
    const int64_t text = blockPos_ + static_cast<int16_t>(offset);
    if (text < valuesStart_ || text >= valuesEnd_) return {Damage::TextOutsideBlock, text};
    if (!file_.holds(text, 1)) return {Damage::TextPastEnd, text};
    const int64_t end = text + 1 + file_.byteAt(text);
    if (end > valuesEnd_) return {Damage::TextPastBlock, text};
    if (end > file_.size()) return {Damage::TextPastEnd, text};
    if (end > values) return {Damage::TextInSlots, text};
    textTop_ = std::max(textTop_, end);
    return {};
}

// A long text held in a block of its own, looked up as the filter looks it
// up: from 512 x its number. An inline text lies in the slot.
ValueDamage RecordCheck::longTextDamage(int64_t at) const {
    const int16_t descriptor = static_cast<int16_t>(file_.wordInside(at));
    if (descriptor == layout::kInlineLongText) return {};
    const BlockWalk walk = WalkToBlock(file_, int64_t{descriptor} * layout::kLongTextNumberUnit,
                                       static_cast<uint16_t>(descriptor));
    if (walk.end != WalkEnd::Found || !file_.holds(walk.blockPos, layout::kBlockHeaderSize)) {
        return {Damage::LongTextBlockMissing, at};
    }
    const int64_t block = walk.blockPos;
    const int64_t lengthAt = block + layout::kLongTextLengthOffset;
    if (!file_.holds(lengthAt, layout::kWordWidth)) return {Damage::LongTextPastEnd, block};
    const int16_t length = static_cast<int16_t>(file_.wordInside(lengthAt));
    if (length <= 0) return {};
    const int64_t end = block + layout::kLongTextBytesOffset + length;
    if (end > block + walk.blockSize) return {Damage::LongTextPastBlock, block};
    if (end > file_.size()) return {Damage::LongTextPastEnd, block};
    return {};
}

void RecordCheck::markAll(Findings &record, Damage reason) const {
    const int64_t values = record.slotOffset + kValuesPastSlotStart;
    for (size_t j = 0; j < record.damage.size(); ++j) {
        const int offset = j < places_.size() ? places_[j].offset : 0;
        record.damage[j] = ValueDamage{reason, values + offset};
    }
    record.damagedValues = record.damage.size();
}

}  // namespace zazid::host
