// A row of a record batch as the record Database::next would have given,
// for the rows that the writers cannot take straight from the batch (those
// with damaged values, or whose texts --nul rewrites).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zazid/host/record_batch.h"
#include "zazid/host/value.h"

namespace zazid::rfxdump {

// Fills `record` with the batch's row: its location, its values (dates as
// calendar days from dateBase, the Julian day of day number 0) and the
// damage of its values, taken from batch.damaged from index firstDamaged on,
// and its texts that held bytes the code page does not define.
// The batch holds each text in one form, decoded (the stored bytes with the
// raw encoding), which is what the record gets as both its bytes and its
// UTF-8: the form the text formats write in either case.
void RowAsRecord(const host::RecordBatch &batch, size_t row, size_t firstDamaged,
                 int32_t dateBase, host::Record &record);

}  // namespace zazid::rfxdump
