// The reference host's check of a database file's structure, made from the
// file's bytes before the filter opens it. It follows the filter's own walks
// (the header, the field-definition block, the field table and the chain of
// data blocks) and refuses a file the filter would misread or refuse, each
// reason with its own message that names what is wrong and where. What it
// learns is what the host needs to vouch for each value later: where the
// data blocks lie, how long a record is and what type each field has.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zazid/host/result.h"

namespace zazid::host {

struct DataBlock {
    int64_t pos = 0;       // file position of the block
    int64_t size = 0;      // bytes, as its size exponent gives them
    int16_t recCount = 0;  // records the block counts
    uint16_t number = 0;
};

struct DatabaseLayout {
    int64_t fileSize = 0;
    int64_t fieldBlockPos = 0;
    // The stored type code of each field, in the order of the field table.
    std::vector<uint8_t> fieldTypes;
    int recordLen = 0;  // bytes of one record slot
    // The chain of data blocks, in chain order: the filter's index.
    std::vector<DataBlock> dataBlocks;

    // Records the index declares: the filter reads every one of them.
    uint64_t recordCount() const;
};

// Checks the file and describes its structure, or says why it cannot be
// read. Messages give file offsets in hexadecimal; the error's offset is
// where the fault lies.
Result<DatabaseLayout> CheckLayout(std::span<const uint8_t> file);

}  // namespace zazid::host
