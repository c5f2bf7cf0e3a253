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

BatchCollector &Self(void *user1) { return *static_cast<BatchCollector *>(user1); }

size_t PieceLength(const char *text, int32_t count) {
    if (text == nullptr || count <= 0) return 0;
    return static_cast<size_t>(count < kMostPieceBytes ? count : kMostPieceBytes);
}

}  // namespace

void BatchCollector::begin(RecordBatch &batch, size_t mostRows, bool storedTexts) {
    storedTexts_ = storedTexts;
    batch.rows = 0;
    batch.damaged.clear();
    batch.undefinedTexts.clear();
    batch.columns.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        ColumnValues &column = batch.columns[i];
        column.kind = fields_[i].kind;
        column.text.clear();
    }
    batch_ = &batch;
    slots_.resize(fields_.size());
    columnCount_ = fields_.size();
    mostRows_ = mostRows == 0 ? 1 : mostRows;
    // As many rows as the batch before held, which costs nothing when they
    // are the same size.
    holdRows(std::min(mostRows_, std::max(kFirstRowsHeld, batch.info.size())));
    startRows();
}

void BatchCollector::beginRow(RecordBatch &batch) {
    if (&batch != slotsOf_ || rowsHeld_ != 1) {
        begin(batch, 1, true);
        return;
    }
    // The batch of one row read last, untouched since: its columns keep
    // their room, and the slots point into them.
    storedTexts_ = true;
    batch.rows = 0;
    batch.damaged.clear();
    batch.undefinedTexts.clear();
    for (ColumnValues &column : batch.columns) column.text.clear();
    batch_ = &batch;
    columnCount_ = fields_.size();
    mostRows_ = 1;
    startRows();
}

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
    if (batch_ != nullptr && batch_->rows != rowsHeld_) holdRows(batch_->rows);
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
        slots_[i] = {column.kind, column.present.data(), column.numbers.data(),
                     column.integers.data(), &column};
    }
    batch_->info.resize(rows);
    rowsHeld_ = rows;
    slotsOf_ = batch_;
}

BatchCollector::ColumnSlot *BatchCollector::nextSlot() {
    const size_t index = valuesStarted_++;
    if (index >= columnCount_) {
        misaligned_ = true;
        return nullptr;
    }
    return &slots_[index];
}

void BatchCollector::storeNoValue(const ColumnSlot &slot) {
    slot.present[row_] = 0;
    switch (slot.kind) {
        case FieldKind::Number: slot.numbers[row_] = 0; break;
        case FieldKind::Date:
        case FieldKind::Integer: slot.integers[row_] = 0; break;
        case FieldKind::Text:
            slot.column->textEnds[row_] = slot.column->text.size();
            slot.column->textTraits[row_] = kAllTextTraits;
            break;
        case FieldKind::Other: break;
    }
}

void BatchCollector::closeText() {
    ColumnValues &column = *openText_;
    openText_ = nullptr;
    if (storedTexts_) {
        // A record's text: decoded, and its traits found, as the record is made.
        textBytes_ += column.text.size() - openTextStart_;
        column.textEnds[row_] = column.text.size();
        column.textTraits[row_] = 0;
        return;
    }
    const std::string_view stored = std::string_view(column.text).substr(openTextStart_);
    uint8_t traits = TextTraitsOf(stored);
    const bool asIs = decoder_.raw() || ((traits & kTextAscii) != 0 && decoder_.keepsAscii());
    if (!asIs && decodesField(static_cast<size_t>(&column - batch_->columns.data()))) {
        traits = decodeText(column);
    }
    textBytes_ += column.text.size() - openTextStart_;
    column.textEnds[row_] = column.text.size();
    column.textTraits[row_] = traits;
}

uint8_t BatchCollector::decodeText(ColumnValues &column) {
    const uint64_t undefined =
        decoder_.decodeCounted(std::string_view(column.text).substr(openTextStart_), decoded_);
    if (undefined != 0) {
        const auto field = static_cast<size_t>(&column - batch_->columns.data());
        batch_->undefinedTexts.push_back({row_, field, undefined});
    }
    column.text.resize(openTextStart_);
    column.text += decoded_;
    return TextTraitsOf(decoded_);
}

bool BatchCollector::storeFixedValue(const void *value) {
    if (openText_ != nullptr || pieceExpected_ || value == nullptr || valuesStarted_ >= columnCount_) {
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
    closeOpenText();
    if (pieceExpected_) misaligned_ = true;
    pieceExpected_ = false;
    const ColumnSlot *slot = nextSlot();
    if (slot == nullptr) return;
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
    closeOpenText();
    if (pieceExpected_) misaligned_ = true;
    pieceExpected_ = more;
    const ColumnSlot *slot = nextSlot();
    if (slot == nullptr) return;
    if (slot->kind != FieldKind::Text) {
        misaligned_ = true;
        storeNoValue(*slot);
        return;
    }
    ColumnValues &column = *slot->column;
    openTextStart_ = column.text.size();
    column.text.append(text == nullptr ? "" : text, PieceLength(text, count));
    slot->present[row_] = 1;
    openText_ = &column;
    // A text in one piece is whole already: closed now, the value after it
    // finds nothing open.
    if (!more) closeText();
}

void BatchCollector::continueText(const char *text, int32_t count, bool more) {
    if (!pieceExpected_) {
        misaligned_ = true;
        return;
    }
    pieceExpected_ = more;
    if (openText_ != nullptr) openText_->text.append(text == nullptr ? "" : text, PieceLength(text, count));
}

int32_t BatchCollector::finishRecord(uint32_t position) {
    if (batch_ == nullptr) return kStopAfterRecord;
    closeOpenText();
    if (valuesStarted_ != columnCount_ || pieceExpected_) misaligned_ = true;
    for (size_t i = valuesStarted_; i < columnCount_; ++i) storeNoValue(slots_[i]);
    RowInfo &info = batch_->info[row_];
    info = RowInfo{};
    info.position = position;
    info.aborted = aborted_;
    info.misaligned = misaligned_;
    batch_->rows = ++row_;
    valuesStarted_ = 0;
    pieceExpected_ = false;
    aborted_ = false;
    misaligned_ = false;
    if (row_ == mostRows_) return kStopAfterRecord;
    if (textBytes_ >= kMostBatchTextBytes) [[unlikely]] {
        bytesFull_ = true;
        return kStopAfterRecord;
    }
    if (row_ == rowsHeld_) holdRows(std::min(mostRows_, rowsHeld_ * 2));
    return kGoOn;
}

int32_t BatchCollector::storeOtherField(const void *value) {
    storeField(value);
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
        Self(user1).startText(text, count, more != 0);
        return 0;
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
        Self(user1).slotsOf_ = nullptr;
        return 0;
    }

    static int32_t OnFieldInfo(const SoFieldInfo *info, void *user1, void *) {
        BatchCollector &self = Self(user1);
        if (info == nullptr) return 0;
        FieldDefinition field;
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

void BatchCollector::decodeNamesAgain() {
    for (FieldDefinition &field : fields_) decoder_.decode(field.name, field.nameUtf8);
}

}  // namespace zazid::host
