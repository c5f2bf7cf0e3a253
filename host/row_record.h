// A single record read as a batch of one row, handed out as the Record the
// reading API gives for it.
#pragma once

#include <cstdint>

#include "zazid/host/record_batch.h"
#include "zazid/host/text_decoder.h"
#include "zazid/host/value.h"

namespace zazid::host {

// Fills `record` (its storage reused) with the one row of `batch`, whose
// texts are the stored bytes (BatchCollector::begin with storedTexts): its
// values, each text decoded by `decoder`, its dates counted from dateBase,
// its position and flags and its texts with undefined bytes. Its number,
// location and damage are the record check's to fill.
void RecordFromRow(const RecordBatch &batch, int32_t dateBase, TextDecoder &decoder,
                   Record &record);

}  // namespace zazid::host
