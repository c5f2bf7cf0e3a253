// The reading API's output routines: the section's field definitions and
// date base, and the records, each value the filter hands over put straight
// into its field's column of a batch, the filter's record loop running on
// until the batch is full. A single record is read as a batch of one row
// (RecordFromRow). Private to the host library: Database holds one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zazid/filter.h"
#include "zazid/host/field_definition.h"
#include "zazid/host/filter_library.h"
#include "zazid/host/record_batch.h"
#include "zazid/host/text_decoder.h"

namespace zazid::host {

class BatchCollector {
public:
    explicit BatchCollector(TextDecoder &decoder) : decoder_(decoder) {}
    BatchCollector(const BatchCollector &) = delete;
    BatchCollector &operator=(const BatchCollector &) = delete;

    // Binds every routine the filter calls, with this collector as user word 1.
    void bind(const FilterEntryPoints &entry, RfxProc *proc);

    const std::vector<FieldDefinition> &fields() const { return fields_; }
    // The Julian day number of day value 0, as the section declared it.
    int32_t dateBase() const { return dateBase_; }
    // Decodes the field names again, after the decoder changed its code page.
    void decodeNamesAgain();

    // The next records go into `batch`, emptied first, up to `mostRows`
    // (at least 1). Each row's number and location are left to the caller.
    // With storedTexts, every text is left as the stored bytes, whatever
    // decodeTextsOf chose (RecordFromRow decodes them), and the
    // texts' room is kept past end().
    void begin(RecordBatch &batch, size_t mostRows, bool storedTexts = false);
    // begin(batch, 1, true), for the batch of one row that only this
    // collector fills: when it is the one read last, its columns are taken
    // as they are.
    void beginRow(RecordBatch &batch);
    // Whether the filter's loop stopped because the batch was full: it has
    // mostRows rows, or texts of kMostBatchTextBytes or more.
    bool full() const { return batch_ != nullptr && (batch_->rows == mostRows_ || bytesFull_); }
    // Ends the batch: its columns and rows hold the rows read, no more.
    void end();
    // Which fields' texts are decoded (Database::decodeTextsOf).
    void decodeTextsOf(std::vector<bool> fields) { decodedFields_ = std::move(fields); }

private:
    friend struct BatchRoutines;

    // Gives every column, and the rows' list, room for `rows` rows. The
    // columns are filled by row number, so that a value costs no growth check.
    void holdRows(size_t rows);
    // The state of the rows being read, as a batch starts.
    void startRows();
    // Where a column's values go in the batch being read; the pointers are
    // taken again whenever the columns are resized. A text column's text is
    // kept at the size of its room while the batch is read (bytes past
    // textUsed are free), so that a text is copied in without a growth
    // check of the string's own; end() cuts it to textUsed.
    struct ColumnSlot {
        FieldKind kind = FieldKind::Other;
        // The traits that keep a text as it is stored: 0 where it is never
        // decoded, kTextAscii where an ASCII text needs no decoding,
        // kNeverKept where every text is decoded.
        uint8_t keptWhen = 0;
        uint8_t *present = nullptr;
        double *numbers = nullptr;
        int32_t *integers = nullptr;
        size_t *textEnds = nullptr;
        uint8_t *textTraits = nullptr;
        char *text = nullptr;  // the column's text
        size_t textUsed = 0;
        size_t textRoom = 0;
        ColumnValues *column = nullptr;
    };

    // The slot of the next value's column, or null when the record has no
    // more fields (or no batch is being read).
    ColumnSlot *nextSlot();
    // A number, date or integer where the record expects one, after a value
    // that was not a text: stored without a call, and true. False, with
    // nothing changed, for any other value, which storeField takes.
    bool storeFixedValue(const void *value);
    void storeField(const void *value);
    // storeField out of line, so that the routine's usual path calls nothing;
    // gives the routine's result.
    [[gnu::noinline]] int32_t storeOtherField(const void *value);
    // A text, stored without a call where it comes in one piece where the
    // record expects a text, with room for it and no decoding to do, as
    // nearly every text comes; any other goes to startText. Gives the
    // routine's result.
    [[gnu::noinline]] int32_t storeText(const char *text, int32_t count, int32_t more);
    // startText out of line, for storeText's unusual path.
    [[gnu::noinline]] int32_t startOtherText(const char *text, int32_t count, int32_t more);
    void startText(const char *text, int32_t count, bool more);
    void continueText(const char *text, int32_t count, bool more);
    // Copies a piece of a text to the end of its column's text and gives
    // the piece's traits.
    uint8_t appendPiece(ColumnSlot &slot, const char *text, int32_t count);
    // Gives the column's text room for `count` more bytes.
    [[gnu::noinline]] void growText(ColumnSlot &slot, size_t count);
    void closeOpenText() {
        if (openText_ != nullptr) closeText();
    }
    // Ends the text being gathered.
    void closeText();
    // Notes the end and the traits of row_'s text in slot, which starts at
    // `start`, once it is decoded in place where it needs it.
    void noteText(ColumnSlot &slot, size_t start, uint8_t traits);
    // Replaces the text from `start` on with its UTF-8 and gives the traits
    // of that; kept apart from noteText, which most texts leave without it.
    [[gnu::noinline]] uint8_t decodeText(ColumnSlot &slot, size_t start);
    // A value came where a piece of the open text was expected: the text
    // ends, and the record is misaligned.
    [[gnu::noinline]] void abandonPieces();
    void storeNoValue(const ColumnSlot &slot);
    int32_t finishRecord(uint32_t position);
    // A record's end that found its values short, or a piece still
    // expected: it is misaligned, and the fields without a value get none.
    [[gnu::noinline]] void completeRecord();

    // The keptWhen of field i's slot.
    uint8_t keptWhen(size_t field) const;
    // Whether a text of slot with these traits is kept as it is stored.
    static bool Kept(const ColumnSlot &slot, uint8_t traits) {
        return (traits & slot.keptWhen) == slot.keptWhen;
    }
    // Whether field i's texts are decoded: true past its end.
    bool decodesField(size_t field) const {
        return field >= decodedFields_.size() || decodedFields_[field];
    }

    TextDecoder &decoder_;
    std::vector<FieldDefinition> fields_;
    int32_t dateBase_ = SO_DATE_BASE_JULIAN_DAY;
    std::vector<bool> decodedFields_;
    bool storedTexts_ = false;
    RecordBatch *batch_ = nullptr;
    size_t mostRows_ = 0;
    std::vector<ColumnSlot> slots_;  // one per column
    size_t columnCount_ = 0;         // of the batch being read; 0 between batches
    size_t rowsHeld_ = 0;            // the rows every column has room for
    // The batch of one row with stored texts that the slots point into, for
    // beginRow; null when they point elsewhere.
    const RecordBatch *rowBatch_ = nullptr;
    size_t row_ = 0;       // the row being filled
    size_t valuesStarted_ = 0;
    // The column whose last text further pieces extend; only while a piece
    // is expected, so that a value finds no text open unless one is.
    ColumnSlot *openText_ = nullptr;
    size_t openTextStart_ = 0;  // where that text begins in the column's text
    uint8_t openTraits_ = 0;    // of its pieces so far
    bool pieceExpected_ = false;
    size_t textBytes_ = 0;   // of the batch's texts, as stored in their columns
    bool bytesFull_ = false;
    bool aborted_ = false;
    bool misaligned_ = false;
    std::string decoded_;
};

}  // namespace zazid::host
