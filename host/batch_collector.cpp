#include "host/batch_collector.h"

#include <cstring>

namespace zazid::host {
namespace {

constexpr int32_t kGoOn = 0;
constexpr int32_t kStopAfterRecord = 1;
constexpr int32_t kMostPieceBytes = SO_TEXT_PIECE_BYTES;

BatchCollector &Self(void *user1) { return *static_cast<BatchCollector *>(user1); }

size_t PieceLength(const char *text, int32_t count) {
    if (text == nullptr || count <= 0) return 0;
    return static_cast<size_t>(count < kMostPieceBytes ? count : kMostPieceBytes);
}

}  // namespace

void BatchCollector::begin(RecordBatch &batch, const std::vector<FieldDefinition> &fields,
                           size_t mostRows) {
    batch.rows = 0;
    batch.info.clear();
    batch.damaged.clear();
    batch.columns.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        ColumnValues &column = batch.columns[i];
        column.kind = fields[i].kind;
        column.present.clear();
        column.numbers.clear();
        column.integers.clear();
        column.text.clear();
        column.textEnds.clear();
    }
    batch_ = &batch;
    mostRows_ = mostRows == 0 ? 1 : mostRows;
    valuesStarted_ = 0;
    openText_ = nullptr;
    pieceExpected_ = false;
    aborted_ = false;
    misaligned_ = false;
}

ColumnValues *BatchCollector::nextColumn() {
    if (batch_ == nullptr) return nullptr;  // a value outside a batch read
    const size_t index = valuesStarted_++;
    if (index >= batch_->columns.size()) {
        misaligned_ = true;
        return nullptr;
    }
    return &batch_->columns[index];
}

void BatchCollector::appendNoValue(ColumnValues &column) {
    column.present.push_back(0);
    switch (column.kind) {
        case FieldKind::Number: column.numbers.push_back(0); break;
        case FieldKind::Date:
        case FieldKind::Integer: column.integers.push_back(0); break;
        case FieldKind::Text: column.textEnds.push_back(column.text.size()); break;
        case FieldKind::Other: break;
    }
}

void BatchCollector::closeText() {
    if (openText_ == nullptr) return;
    ColumnValues &column = *openText_;
    openText_ = nullptr;
    const size_t start = column.textEnds.size() < 2 ? 0 : column.textEnds[column.textEnds.size() - 2];
    const std::string_view stored = std::string_view(column.text).substr(start);
    if (!decoder_.keepsAsIs(stored)) {
        decoder_.decode(stored, decoded_);
        column.text.resize(start);
        column.text += decoded_;
    }
    column.textEnds.back() = column.text.size();
}

void BatchCollector::storeField(const void *value) {
    closeText();
    if (pieceExpected_) misaligned_ = true;
    pieceExpected_ = false;
    ColumnValues *column = nextColumn();
    if (column == nullptr) return;
    if (value == nullptr || column->kind == FieldKind::Other) {
        appendNoValue(*column);
        return;
    }
    int32_t whole = 0;
    switch (column->kind) {
        case FieldKind::Number: {
            double number = 0;
            std::memcpy(&number, value, sizeof number);
            column->numbers.push_back(number);
            column->present.push_back(1);
            return;
        }
        case FieldKind::Date:
        case FieldKind::Integer:
            std::memcpy(&whole, value, sizeof whole);
            column->integers.push_back(whole);
            column->present.push_back(1);
            return;
        case FieldKind::Text:
        case FieldKind::Other:
            break;
    }
    // A text field that received a plain value: the calls have slipped.
    misaligned_ = true;
    appendNoValue(*column);
}

void BatchCollector::startText(const char *text, int32_t count, bool more) {
    closeText();
    if (pieceExpected_) misaligned_ = true;
    pieceExpected_ = more;
    ColumnValues *column = nextColumn();
    if (column == nullptr) return;
    if (column->kind != FieldKind::Text) {
        misaligned_ = true;
        appendNoValue(*column);
        return;
    }
    column->text.append(text == nullptr ? "" : text, PieceLength(text, count));
    column->textEnds.push_back(column->text.size());
    column->present.push_back(1);
    openText_ = column;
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
    closeText();
    const size_t fieldCount = batch_->columns.size();
    if (valuesStarted_ != fieldCount || pieceExpected_) misaligned_ = true;
    for (size_t i = valuesStarted_; i < fieldCount; ++i) appendNoValue(batch_->columns[i]);
    RowInfo info;
    info.position = position;
    info.aborted = aborted_;
    info.misaligned = misaligned_;
    batch_->info.push_back(info);
    ++batch_->rows;
    valuesStarted_ = 0;
    pieceExpected_ = false;
    aborted_ = false;
    misaligned_ = false;
    return batch_->rows == mostRows_ ? kStopAfterRecord : kGoOn;
}

// The routines' work; the C functions below hand each call on to it.
struct BatchRoutines {
    static int32_t OnBreak(int32_t kind, uint32_t position, void *user1, void *) {
        if (kind == SO_BREAK_RECORD) return Self(user1).finishRecord(position);
        return 0;
    }

    static int32_t OnField(const void *value, void *user1, void *) {
        Self(user1).storeField(value);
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
};

}  // namespace zazid::host

// The routines the filter calls: C functions that throw nothing.
extern "C" {
using zazid::host::BatchRoutines;

static int32_t BatchBreak(int32_t kind, uint32_t position, void *user1, void *user2) noexcept {
    return BatchRoutines::OnBreak(kind, position, user1, user2);
}
static int32_t BatchField(const void *value, void *user1, void *user2) noexcept {
    return BatchRoutines::OnField(value, user1, user2);
}
static int32_t BatchVarField(const char *text, int32_t count, int32_t more, void *user1,
                             void *user2) noexcept {
    return BatchRoutines::OnVarField(text, count, more, user1, user2);
}
static int32_t BatchMoreVarField(const char *text, int32_t count, int32_t more, void *user1,
                                 void *user2) noexcept {
    return BatchRoutines::OnMoreVarField(text, count, more, user1, user2);
}
static int32_t BatchAbort(int32_t code, void *user1, void *user2) noexcept {
    return BatchRoutines::OnAbort(code, user1, user2);
}
}  // extern "C"

namespace zazid::host {

void BatchCollector::bind(const FilterEntryPoints &entry, RfxProc *proc) {
    entry.setUser(this, nullptr, proc);
    Bind<SO_RTN_BREAK>(entry.setSoRtn, proc, &BatchBreak);
    Bind<SO_RTN_FIELD>(entry.setSoRtn, proc, &BatchField);
    Bind<SO_RTN_VAR_FIELD>(entry.setSoRtn, proc, &BatchVarField);
    Bind<SO_RTN_MORE_VAR_FIELD>(entry.setSoRtn, proc, &BatchMoreVarField);
    Bind<SO_RTN_ABORT>(entry.setSoRtn, proc, &BatchAbort);
}

}  // namespace zazid::host
