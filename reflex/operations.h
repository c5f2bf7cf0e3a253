// What the format layer does for a database file, each on the per-file
// state: open it, hand over its field definitions, and read one record or
// every record. The ABI's entry points (filter/) are thin calls on these.
#pragma once

#include <cstdint>

#include "input/stream.h"
#include "reflex/decoder_output.h"
#include "reflex/state.h"

namespace zazid {

// Clears the state and reads what stays fixed for the file through stream:
// the field table, the record length, the width overrides and the chain of
// data blocks. False when there is no stream or the file exceeds the state's
// tables (more than layout::kMaxFields fields, a data chain longer than
// layout::kMaxDataBlocks blocks, a data block of a refused size); the state
// then holds what was read up to there.
bool OpenDatabase(RfxState &state, RfxStream *stream);

// Announces the section, hands over one definition per field between the
// begin and end calls, puts the stream back where it stood and declares the
// date base.
void SendSection(const RfxState &state, const DecoderOutput &out);

// Reads one record and hands over its values, then its break, whose result
// it returns. Outside the record loop `position` selects the record
// (RFX_RECORD_POS order); inside, the state does. Either way the break
// carries `position` unchanged.
int32_t ReadRecord(RfxState &state, uint32_t position, const DecoderOutput &out);

// ReadRecord for the record the loop has just moved to (record `record`,
// counted from 1, of index entry `entry`, which the state holds too). The
// loop hands them over as it computed them: read back from the state, the
// two 16-bit halves just stored would be loaded as one 32-bit word, which
// stalls on the stores.
int32_t ReadRecordAt(RfxState &state, int16_t entry, int16_t record, uint32_t position,
                     const DecoderOutput &out);

// Reads every record from where the state stands, in index order, until the
// records run out (then the end-of-data break follows) or a record break
// answers non-zero. A non-null stream replaces the one the open recorded.
void ReadAllRecords(RfxState &state, RfxStream *stream, const DecoderOutput &out);

}  // namespace zazid
