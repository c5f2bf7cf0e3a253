/*
 * Gathers the filter's output calls into a RecordBatch, column by column. bind connects the
 * routines, the section calls fill fields_, and begin or beginRow points one slot per field at the
 * batch's buffers. Each value then goes to the next slot of the current row, and the record break
 * closes the row and tells the filter whether to go on. A record with too few or too many values
 * is marked misaligned and still gets a full row. end trims the batch to the rows received.
 */
#include "host/batch_collector.h"

#include <algorithm>
#include <cstring>

#include "host/text_traits.h"
#include "zazid/host/routine_binder.h"

namespace zazid::host {
namespace {

constexpr int32_t kGoOn = 0;
constexpr int32_t kStopAfterRecord = 1;
constexpr int32_t kMostPieceBytes = SO_TEXT_PIECE_BYTES;
constexpr size_t kMostNameBytes = sizeof(SoFieldInfo::name) - 1;
// Rows a batch has room for at first; the room doubles as the rows come.
constexpr size_t kFirstRowsHeld = 256;
// The room a text column's text has at first; it doubles as texts come.
constexpr size_t kFirstTextRoom = 4096;
// A slot's keptWhen where every text is decoded: a trait no text has.
constexpr uint8_t kNeverKept = 0x80;

BatchCollector &Self(void *user1) { return *static_cast<BatchCollector *>(user1); }

// A null pointer or a count of zero or less gives an empty piece, and a count above
// kMostPieceBytes is cut to it.
size_t PieceLength(const char *text, int32_t count) {
    if (text == nullptr || count <= 0) return 0;
    return static_cast<size_t>(count < kMostPieceBytes ? count : kMostPieceBytes);
}

}  // namespace

// The slots hold raw pointers into batch, so it must stay in place, with its columns untouched,
// until end. storedTexts_ is set first because keptWhen reads it for each slot.
void BatchCollector::begin(RecordBatch &batch, size_t mostRows, bool storedTexts) {
    storedTexts_ = storedTexts;
    batch.rows = 0;
    batch.damaged.clear();
    batch.undefinedTexts.clear();
    batch.columns.resize(fields_.size());
    slots_.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        ColumnValues &column = batch.columns[i];
        column.kind = fields_[i].kind;
        // The texts of the batch before are room for this one's.
        slots_[i] = ColumnSlot{.kind = column.kind,
                               .keptWhen = keptWhen(i),
                               .text = column.text.data(),
                               .textRoom = column.text.size(),
                               .column = &column};
    }
    batch_ = &batch;
    columnCount_ = fields_.size();
    mostRows_ = mostRows == 0 ? 1 : mostRows;
    // As many rows as the batch before held, which costs nothing when they
    // are the same size.
    holdRows(std::min(mostRows_, std::max(kFirstRowsHeld, batch.info.size())));
    rowBatch_ = storedTexts && mostRows_ == 1 ? &batch : nullptr;
    startRows();
}

// The short path needs the batch that begin prepared for single rows, still holding its one row. A
// read that delivered no record leaves none, since end then calls holdRows(0), and the next call
// goes through begin.
void BatchCollector::beginRow(RecordBatch &batch) {
    if (&batch != rowBatch_ || rowsHeld_ != 1) {
        begin(batch, 1, true);
        return;
    }
    // The row read last, untouched since: the slots still point into its
    // columns, which keep their room.
    batch.rows = 0;
    batch.damaged.clear();
    batch.undefinedTexts.clear();
    for (ColumnSlot &slot : slots_) slot.textUsed = 0;
    batch_ = &batch;
    columnCount_ = slots_.size();
    startRows();
}

// A read broken off inside a text leaves openText_ and pieceExpected_ set; cleared here, they
// cannot tie the next batch's pieces to it.
void BatchCollector::startRows() {
    row_ = 0;
    valuesStarted_ = 0;
    openText_ = nullptr;
    pieceExpected_ = false;
    textBytes_ = 0;
    bytesFull_ = false;
    aborted_ = false;
    misaligned_ = false;
}

void BatchCollector::end() {
    if (batch_ != nullptr) {
        if (batch_->rows != rowsHeld_) holdRows(batch_->rows);
        // A record's row keeps its texts' room for the next record's: only
        // Database reads it, through textAt.
        for (const ColumnSlot &slot : slots_) {
            if (slot.kind == FieldKind::Text && !storedTexts_) slot.column->text.resize(slot.textUsed);
        }
    }
    batch_ = nullptr;
    columnCount_ = 0;
}

// Vectors keep their storage when they shrink, so from the second batch on
// this allocates nothing; rows it adds are zero until a value is stored.
void BatchCollector::holdRows(size_t rows) {
    for (size_t i = 0; i < batch_->columns.size(); ++i) {
        ColumnValues &column = batch_->columns[i];
        column.present.resize(rows);
        column.numbers.resize(column.kind == FieldKind::Number ? rows : 0);
        const bool whole = column.kind == FieldKind::Integer || column.kind == FieldKind::Date;
        column.integers.resize(whole ? rows : 0);
        const bool text = column.kind == FieldKind::Text;
        column.textEnds.resize(text ? rows : 0);
        column.textTraits.resize(text ? rows : 0);
        // Resizing can move a vector's storage, so the slots take their pointers anew. Vectors
        // that do not belong to the column's kind are empty, so the kind must be checked before
        // writing through a pointer.
        ColumnSlot &slot = slots_[i];
        slot.present = column.present.data();
        slot.numbers = column.numbers.data();
        slot.integers = column.integers.data();
        slot.textEnds = column.textEnds.data();
        slot.textTraits = column.textTraits.data();
    }
    batch_->info.resize(rows);
    rowsHeld_ = rows;
}

BatchCollector::ColumnSlot *BatchCollector::nextSlot() {
    // Counts past the last column too: with three columns, a fourth value gets no slot and leaves
    // valuesStarted_ at 4, which finishRecord finds unequal to columnCount_.
    const size_t index = valuesStarted_++;
    if (index >= columnCount_) {
        misaligned_ = true;
        return nullptr;
    }
    return &slots_[index];
}

// Writes zeros because the row may still hold a value from an earlier batch. An absent text
// repeats the current end, which makes it empty, as a row's text starts where the row before
// ended.
void BatchCollector::storeNoValue(const ColumnSlot &slot) {
    slot.present[row_] = 0;
    switch (slot.kind) {
        case FieldKind::Number: slot.numbers[row_] = 0; break;
        case FieldKind::Date:
        case FieldKind::Integer: slot.integers[row_] = 0; break;
        case FieldKind::Text:
            slot.textEnds[row_] = slot.textUsed;
            slot.textTraits[row_] = kAllTextTraits;
            break;
        case FieldKind::Other: break;
    }
}

// Names the trait a text needs to be kept as it came. Zero asks for none; kTextAscii lets ASCII
// through and sends the rest to decodeText.
uint8_t BatchCollector::keptWhen(size_t field) const {
    if (storedTexts_ || decoder_.raw() || !decodesField(field)) return 0;
    return decoder_.keepsAscii() ? kTextAscii : kNeverKept;
}

inline uint8_t BatchCollector::appendPiece(ColumnSlot &slot, const char *text, int32_t count) {
    const size_t length = PieceLength(text, count);
    if (length > slot.textRoom - slot.textUsed) [[unlikely]] growText(slot, length);
    const uint8_t traits = CopyWithTraits(slot.text + slot.textUsed, text, length);
    slot.textUsed += length;
    return traits;
}

// Takes the largest of the need, twice the present room and 4096: with 4050 of 4096 bytes used and
// a piece of 100, the room becomes 8192. The string may move, so slot.text is read again.
void BatchCollector::growText(ColumnSlot &slot, size_t count) {
    std::string &text = slot.column->text;
    text.resize(std::max({slot.textUsed + count, 2 * text.size(), kFirstTextRoom}));
    slot.text = text.data();
    slot.textRoom = text.size();
}

void BatchCollector::closeText() {
    ColumnSlot &slot = *openText_;
    openText_ = nullptr;
    noteText(slot, openTextStart_, openTraits_);
}

// Decoding may change the length, so the bytes are counted and the end stored after it. textBytes_
// therefore counts what the batch holds, not what the filter sent.
inline void BatchCollector::noteText(ColumnSlot &slot, size_t start, uint8_t traits) {
    if (!Kept(slot, traits)) [[unlikely]] traits = decodeText(slot, start);
    textBytes_ += slot.textUsed - start;
    slot.textEnds[row_] = slot.textUsed;
    slot.textTraits[row_] = traits;
}

// Everything it stores goes through locals: a byte stored through a
// pointer could alias the members as far as the compiler knows.
// Everything else, and every call, is left to startOtherText, a tail call:
// the usual path then saves no register. The slot's buffers are read after
// the copy, which could have changed them as far as the compiler knows.
int32_t BatchCollector::storeText(const char *text, int32_t count, int32_t more) {
    const size_t index = valuesStarted_;
    // No member has changed when the call is passed on here or below, so startOtherText can count
    // and copy the text from the beginning.
    if (more != 0 || pieceExpected_ || index >= columnCount_) [[unlikely]] {
        return startOtherText(text, count, more);
    }
    ColumnSlot &slot = slots_[index];
    const size_t length = PieceLength(text, count);
    const size_t start = slot.textUsed;
    if (slot.kind != FieldKind::Text || length > slot.textRoom - start) [[unlikely]] {
        return startOtherText(text, count, more);
    }
    // Into the free room, where it changes nothing until it is kept.
    const uint8_t traits = CopyWithTraits(slot.text + start, text, length);
    if (!Kept(slot, traits)) [[unlikely]] return startOtherText(text, count, more);
    const size_t row = row_;
    slot.textUsed = start + length;
    valuesStarted_ = index + 1;
    textBytes_ += length;
    slot.textEnds[row] = start + length;
    slot.textTraits[row] = traits;
    slot.present[row] = 1;
    return 0;
}

// Replaces the bytes from start on with their decoded form. The result is built in decoded_ first,
// because stored points into the slot's buffer, which growText can move and the copy back
// overwrites.
uint8_t BatchCollector::decodeText(ColumnSlot &slot, size_t start) {
    const std::string_view stored(slot.text + start, slot.textUsed - start);
    const uint64_t undefined = decoder_.decodeCounted(stored, decoded_);
    if (undefined != 0) {
        const auto field = static_cast<size_t>(&slot - slots_.data());
        batch_->undefinedTexts.push_back({row_, field, undefined});
    }
    slot.textUsed = start;
    if (decoded_.size() > slot.textRoom - slot.textUsed) growText(slot, decoded_.size());
    if (!decoded_.empty()) std::memcpy(slot.text + slot.textUsed, decoded_.data(), decoded_.size());
    slot.textUsed += decoded_.size();
    return TextTraitsOf(decoded_);
}

void BatchCollector::abandonPieces() {
    closeOpenText();
    misaligned_ = true;
}

// Stores a present number, date or integer and declines anything else before changing a member, so
// that storeField can take over the same call.
bool BatchCollector::storeFixedValue(const void *value) {
    // No text is open unless a piece is expected.
    if (pieceExpected_ || value == nullptr || valuesStarted_ >= columnCount_) {
        return false;
    }
    const ColumnSlot &slot = slots_[valuesStarted_];
    if (slot.kind == FieldKind::Number) {
        std::memcpy(slot.numbers + row_, value, sizeof(double));
    } else if (slot.kind == FieldKind::Date || slot.kind == FieldKind::Integer) {
        std::memcpy(slot.integers + row_, value, sizeof(int32_t));
    } else {
        return false;
    }
    slot.present[row_] = 1;
    ++valuesStarted_;
    return true;
}

void BatchCollector::storeField(const void *value) {
    if (pieceExpected_) abandonPieces();
    pieceExpected_ = false;
    const ColumnSlot *slot = nextSlot();
    if (slot == nullptr) return;
    // Leaving the switch by break gives the row no value, as for a null pointer. A null for a text
    // field is a missing text and no misalignment.
    switch (slot->kind) {
        case FieldKind::Number:
            if (value == nullptr) break;
            std::memcpy(slot->numbers + row_, value, sizeof(double));
            slot->present[row_] = 1;
            return;
        case FieldKind::Date:
        case FieldKind::Integer:
            if (value == nullptr) break;
            std::memcpy(slot->integers + row_, value, sizeof(int32_t));
            slot->present[row_] = 1;
            return;
        case FieldKind::Text:
            // A text field that received a plain value: the calls have slipped.
            if (value != nullptr) misaligned_ = true;
            break;
        case FieldKind::Other:
            break;
    }
    storeNoValue(*slot);
}

void BatchCollector::startText(const char *text, int32_t count, bool more) {
    if (pieceExpected_) [[unlikely]] abandonPieces();
    // Set even if the value finds no text slot, so that continueText expects its further pieces
    // and drops them.
    pieceExpected_ = more;
    ColumnSlot *slot = nextSlot();
    if (slot == nullptr) return;
    if (slot->kind != FieldKind::Text) [[unlikely]] {
        misaligned_ = true;
        storeNoValue(*slot);
        return;
    }
    const size_t start = slot->textUsed;
    const uint8_t traits = appendPiece(*slot, text, count);
    slot->present[row_] = 1;
    if (more) [[unlikely]] {
        openText_ = slot;
        openTextStart_ = start;
        openTraits_ = traits;
        return;
    }
    // A text in one piece is whole already: noted now, the value after it
    // finds nothing open.
    noteText(*slot, start, traits);
}

void BatchCollector::continueText(const char *text, int32_t count, bool more) {
    if (!pieceExpected_) {
        misaligned_ = true;
        return;
    }
    pieceExpected_ = more;
    if (openText_ == nullptr) return;
    // A trait holds for the whole text only if each piece has it: one piece that is not ASCII
    // clears kTextAscii. Decoding waits for the last piece, so it sees the text in one run.
    openTraits_ &= appendPiece(*openText_, text, count);
    if (!more) closeText();
}

// Completes the row before writing its info, because completeRecord sets misaligned_. The text
// limit is tested between records, so the last record's text can carry a batch past it.
int32_t BatchCollector::finishRecord(uint32_t position) {
    if (batch_ == nullptr) return kStopAfterRecord;
    if (valuesStarted_ != columnCount_ || pieceExpected_) [[unlikely]] completeRecord();
    batch_->info[row_] = RowInfo{.position = position, .aborted = aborted_, .misaligned = misaligned_};
    batch_->rows = ++row_;
    valuesStarted_ = 0;
    aborted_ = false;
    misaligned_ = false;
    if (row_ == mostRows_) return kStopAfterRecord;
    if (textBytes_ >= kMostBatchTextBytes) [[unlikely]] {
        bytesFull_ = true;
        return kStopAfterRecord;
    }
    // Room for the next record is made before its first value: with mostRows_ 1000 the rows held
    // go from 256 to 512 to 1000.
    if (row_ == rowsHeld_) [[unlikely]] holdRows(std::min(mostRows_, rowsHeld_ * 2));
    return kGoOn;
}

void BatchCollector::completeRecord() {
    closeOpenText();
    misaligned_ = true;
    // With five columns and three values, columns 3 and 4 are stored as absent, so the row shows
    // nothing left by an earlier batch.
    for (size_t i = valuesStarted_; i < columnCount_; ++i) storeNoValue(slots_[i]);
    pieceExpected_ = false;
}

int32_t BatchCollector::storeOtherField(const void *value) {
    storeField(value);
    return 0;
}

int32_t BatchCollector::startOtherText(const char *text, int32_t count, int32_t more) {
    startText(text, count, more != 0);
    return 0;
}

// The routines' work; the C functions below hand each call on to it.
struct BatchRoutines {
    static int32_t OnBreak(int32_t kind, uint32_t position, void *user1, void *) {
        if (kind == SO_BREAK_RECORD) return Self(user1).finishRecord(position);
        return 0;
    }

    static int32_t OnField(const void *value, void *user1, void *) {
        BatchCollector &self = Self(user1);
        if (!self.storeFixedValue(value)) [[unlikely]] return self.storeOtherField(value);
        return 0;
    }

    static int32_t OnVarField(const char *text, int32_t count, int32_t more, void *user1,
                              void *) {
        return Self(user1).storeText(text, count, more);
    }

    static int32_t OnMoreVarField(const char *text, int32_t count, int32_t more, void *user1,
                                  void *) {
        Self(user1).continueText(text, count, more != 0);
        return 0;
    }

    static int32_t OnAbort(int32_t, void *user1, void *) {
        BatchCollector &self = Self(user1);
        if (self.batch_ != nullptr) self.aborted_ = true;
        return 0;
    }

    static int32_t OnBeginFields(void *user1, void *) {
        Self(user1).fields_.clear();
        // The slots were laid out for the old fields, so the next beginRow must go through begin.
        Self(user1).rowBatch_ = nullptr;
        return 0;
    }

    static int32_t OnFieldInfo(const SoFieldInfo *info, void *user1, void *) {
        BatchCollector &self = Self(user1);
        if (info == nullptr) return 0;
        FieldDefinition field;
        // strnlen stops one byte short of the array, so a name without a NUL is still bounded. The
        // bytes are kept beside the decoded name for decodeNamesAgain.
        field.name.assign(info->name, strnlen(info->name, kMostNameBytes));
        self.decoder_.decode(field.name, field.nameUtf8);
        field.kind = KindOf(*info);
        field.width = info->width;
        field.typeCode = info->typeCode;
        field.subtype = info->subtype;
        field.displayFlags = info->displayFlags;
        field.displayParam = info->displayParam;
        field.alignment = info->alignment;
        self.fields_.push_back(std::move(field));
        return 0;
    }

    static int32_t OnEndFields(void *, void *) { return 0; }

    static int32_t OnSectionKind(int32_t, int32_t, int32_t, void *, void *) { return 0; }

    static int32_t OnSectionAttr(int32_t attribute, int32_t value, int32_t, int32_t, void *user1,
                                 void *) {
        if (attribute == SO_SECTION_ATTR_DATE_BASE) Self(user1).dateBase_ = value;
        return 0;
    }
};

void BatchCollector::bind(const FilterEntryPoints &entry, RfxProc *proc) {
    entry.setUser(this, nullptr, proc);
    BindRoutines<BatchRoutines>(entry, proc);
}

// Starts from the stored bytes, not from the earlier result. The slots' keptWhen is not renewed
// here but at the next begin.
void BatchCollector::decodeNamesAgain() {
    for (FieldDefinition &field : fields_) decoder_.decode(field.name, field.nameUtf8);
}

}  // namespace zazid::host
