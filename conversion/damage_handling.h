// What rfxdump does with damaged values (--on-damage) and how it reports
// them: every damaged value goes to the report (--report), the first ones
// of each file to standard error, then their count.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "conversion/report_sink.h"
#include "zazid/host/record_batch.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {

enum class OnDamage {
    Mark,  // write the record with its damaged values as values without value
    Skip,  // leave out records with a damaged value
    Stop,  // end the file's output before the first record with a damaged value
};

// What becomes of a record.
enum class RecordFate { Write, Leave, Stop };

// Follows one input's records.
class DamageHandling {
public:
    // input: the input as the report names it, shown: as messages name it;
    // columns: the data columns' names; report may be null.
    DamageHandling(const std::string &input, const std::string &shown,
                   const std::vector<std::string> &columns, OnDamage policy, MessageSink &messages,
                   LineSink *report);

    // Reports the damaged values of the batch's row (`damaged`: its entries
    // of batch.damaged) and says what becomes of the row; a row that is
    // written goes out with those values without value (ChangedRows).
    RecordFate take(const host::RecordBatch &batch, size_t row,
                    std::span<const host::DamagedValue> damaged);
    // Reports how many damaged values were not listed.
    void finish();

    uint64_t damagedValues() const { return damagedValues_; }
    uint64_t damagedRecords() const { return damagedRecords_; }

private:
    void note(const host::RowInfo &row, const host::DamagedValue &damaged);

    const std::string &input_;
    const std::string shown_;
    const std::vector<std::string> &columns_;
    OnDamage policy_;
    MessageSink &messages_;
    LineSink *report_;
    uint64_t damagedValues_ = 0;
    uint64_t damagedRecords_ = 0;
};

// Adds an input that could not be read to the report.
void ReportRefusal(LineSink &report, const std::string &input, const host::Error &error);

// "0x1B58", or "-0x10" for a position before the start of the file.
std::string OffsetText(int64_t offset);

}  // namespace zazid::rfxdump
