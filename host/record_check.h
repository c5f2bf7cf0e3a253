// Follows the filter's record loop over the host's own view of the file's
// structure, and says for each record where it lies and which of its values
// the host can vouch for: a value is damaged when a byte it is made from lies
// outside the file or outside the block it must come from, or when a slot
// and a text of the block overlap (see zazid/host/damage.h). The 8 bytes the filter reads after a slot and never
// decodes are not looked at.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/file_bytes.h"
#include "host/layout_check.h"
#include "zazid/host/record_batch.h"
#include "zazid/host/value.h"

namespace zazid::host {

class RecordCheck {
public:
    // layout must outlive the check; bytes are the file the layout describes.
    RecordCheck(const DatabaseLayout &layout, std::span<const uint8_t> bytes);

    // Moves on to the next record in file order and fills record's number,
    // location and damage (one per value). A record the filter sent past the
    // last one the index declares has no location, and every value of it is
    // marked misaligned.
    void next(Record &record);

    // The same for a record known only by its flags and its number of
    // values, as a batch holds it: where it lies, and one entry of damage
    // per value (damagedValues counts the damaged ones; findings reused from
    // a previous record have only their damaged entries cleared).
    struct Findings {
        uint64_t number = 0;
        int64_t blockOffset = 0;
        int64_t slotOffset = 0;
        std::vector<ValueDamage> damage;
        size_t damagedValues = 0;
    };
    void next(bool misaligned, size_t valueCount, Findings &findings);

    // The same for every row of a batch, in order: each row's number and
    // location, how many of its values are damaged, and each damaged value
    // appended to batch.damaged. The rows of a block whose slots lie in it
    // cost only the checks of their pointing values.
    void nextRows(RecordBatch &batch);

    // Stands before record `number` (from 1) as if every record before it
    // had been checked: it lies in data block `entry` after `readInEntry`
    // records of it. The caller has found both from the layout.
    void moveTo(size_t entry, int64_t readInEntry, uint64_t number);

private:
    enum class Check : uint8_t { None, Slot, Text, LongText };
    struct FieldPlace {
        Check check = Check::None;
        int offset = 0;  // of the value in the slot
        int width = 0;
    };

    // Makes block the current data block.
    void enterBlock(const DataBlock &block);
    static void clearDamage(Findings &record, size_t valueCount);
    static void note(Findings &record, size_t field, const ValueDamage &damage);
    // What checkRun's rows need of the current data block, held apart from
    // the members.
    struct Block {
        FileBytes file;
        int64_t pos;
        int64_t valuesStart;
        bool textInside(int64_t at, int64_t values, int64_t &textTop) const;
    };
    ValueDamage textDamage(int64_t at, int64_t values);
    ValueDamage longTextDamage(int64_t at) const;
    void markAll(Findings &findings, Damage reason) const;

    // The checks of a slot that lies wholly in its block and in the file,
    // for the values that point elsewhere.
    template <typename Note>
    void checkPointing(int64_t slot, Note &&note);
    // The damage of pointing field `field` of row `row`, its value at `at`,
    // appended to batch.damaged; 1 when there was any, else 0.
    [[gnu::noinline]] size_t notePointing(RecordBatch &batch, size_t row, size_t field, int64_t at,
                                          int64_t values);
    // The rows from `row` up to `end`, which lie in the current block, while
    // they match the fields and their slots lie in the block and the file:
    // the row where that ends (`end` when every row does).
    size_t checkRun(RecordBatch &batch, size_t row, size_t end);
    // Row `row` the long way, through next().
    void nextRowChecked(RecordBatch &batch, size_t row);

    const DatabaseLayout &layout_;
    FileBytes file_;
    std::vector<FieldPlace> places_;
    std::vector<size_t> pointingFields_;  // texts and long texts: they point elsewhere
    size_t entry_ = 0;    // index of the current data block
    int64_t inEntry_ = 0; // records of it read
    uint64_t number_ = 0;
    // The current data block: where its values may lie.
    int64_t blockPos_ = 0;  // its position
    int64_t blockEnd_ = 0;  // where its last slot ends
    int64_t blockRecords_ = 0;  // the records it counts
    int64_t valuesStart_ = 0;  // past its header
    int64_t valuesEnd_ = 0;    // its end
    // Where the texts of its records read so far end, at the highest: the
    // values of a later slot, lower down, must lie above it.
    int64_t textTop_ = 0;
    Findings rowFindings_;     // nextRowChecked's
};

}  // namespace zazid::host
