/*
 * Works out from the bytes alone whether a database file can be read and where its parts lie.
 * CheckLayout goes from the header to the field-definition block, then to the field count and
 * types, then along the chain of data blocks, and returns the first Error it meets. The field
 * steps depend on the block position found before them, so their order matters. Block lookups hand
 * back a BlockWalk, whose end state and positions the error builders turn into a message and a
 * file offset.
 */
#include "host/layout_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "format/table_walks.h"
#include "host/file_bytes.h"

namespace zazid::host {
namespace {

// The longest text is "-0x" with 16 digits and the terminator, 20 bytes, so it fits.
constexpr int kHexDigits = 24;

std::string Hex(int64_t value) {
    char text[kHexDigits];
    if (value < 0) {
        // Adding 1 before negating keeps the smallest int64_t from overflowing: its magnitude 2^63
        // is reached as (2^63 - 1) + 1 in unsigned arithmetic. For -1 this gives 0 + 1, printed as
        // -0x1.
        std::snprintf(text, sizeof text, "-0x%" PRIX64, static_cast<uint64_t>(-(value + 1)) + 1);
    } else {
        std::snprintf(text, sizeof text, "0x%" PRIX64, static_cast<uint64_t>(value));
    }
    return text;
}

std::string Number(int64_t value) { return std::to_string(value); }

// How a walk that did not find its block ended, for a message: where the
// blocks it stepped over end and where the file ends.
std::string WalkEndText(const FileBytes &file, const BlockWalk &walk) {
    std::string text = "the blocks from " + Hex(layout::kChainStart) + " run to " +
                       Hex(walk.blockPos);
    // A position past the end means the size of the last block stepped over reaches beyond the
    // file; one before the end means too few bytes are left for another header.
    if (walk.blockPos > file.size()) {
        text += ", past the end of the file at " + Hex(file.size());
    } else if (walk.blockPos < file.size()) {
        text += ", and the file ends at " + Hex(file.size()) + " inside the next block's header";
    } else {
        text += ", where the file ends";
    }
    // A negative position means that no block was recorded as stepped over, so there is none to
    // name.
    if (walk.lastBlockPos >= 0) {
        text += " (the last block reached is at " + Hex(walk.lastBlockPos) + ")";
    }
    return text;
}

// The error's offset is that of the exponent byte, not of the block's start, so it leads straight
// to the bad value.
Error BadBlockSize(const BlockWalk &walk) {
    return Error{ErrorCode::BadBlockSize,
                 "the block at " + Hex(walk.blockPos) + " has size exponent " +
                     Number(walk.refusedExponent) + ", but blocks have exponents 0 to " +
                     Number(layout::kMaxSizeExponent) +
                     " (1 KB to 16 MB): damaged, or not a Reflex 2.0 database",
                 static_cast<uint64_t>(walk.blockPos + layout::kBlockExponentOffset)};
}

// A walk of the open that did not end at its block: it ran off the end of
// the file, so the block is cut off or its number is wrong. A block
// numbered 0xFFFF is never found.
Error BlockNotFound(const FileBytes &file, const BlockWalk &walk, const std::string &what,
                    int64_t namedAt) {
    // Here the number itself is at fault, so the offset is where it is stored (namedAt); for a
    // block that is cut off or missing it is the end of the file.
    if (walk.end == WalkEnd::NumberedNone) {
        return Error{ErrorCode::NotADatabase, what + " is not in the file: 65535 names no block",
                     static_cast<uint64_t>(namedAt)};
    }
    return Error{ErrorCode::Truncated,
                 "truncated: " + what + " is not in the file: " + WalkEndText(file, walk),
                 static_cast<uint64_t>(file.size())};
}

// Reads the header without a length check of its own: CheckLayout must have refused files shorter
// than the header first.
Result<int64_t> FindFieldBlock(const FileBytes &file) {
    const uint16_t number = file.wordAt(layout::kHeaderFieldBlock);
    const BlockWalk walk = WalkToBlock(file, layout::kChainStart, number);
    if (walk.end == WalkEnd::SizeTooLarge) return BadBlockSize(walk);
    if (walk.end != WalkEnd::Found) {
        return BlockNotFound(file, walk,
                             "no field-definition block: block " + Number(number) +
                                 ", which the file header names,",
                             layout::kHeaderFieldBlock);
    }
    // The whole block must be in the file, since the field count and table are read from it next.
    // Ending exactly at the end is fine: a block at 0x800 of 0x400 bytes needs a file of at least
    // 0xC00 bytes.
    if (walk.blockPos + walk.blockSize > file.size()) {
        return Error{ErrorCode::Truncated,
                     "truncated: the field-definition block at " + Hex(walk.blockPos) +
                         " ends at " + Hex(walk.blockPos + walk.blockSize) +
                         ", past the end of the file at " + Hex(file.size()),
                     static_cast<uint64_t>(file.size())};
    }
    return walk.blockPos;
}

// Expects a position that FindFieldBlock returned, so that the count word is inside the file. Both
// errors point at that word.
Result<uint16_t> ReadFieldCount(const FileBytes &file, int64_t fieldBlockPos) {
    const int64_t at = fieldBlockPos + layout::kFieldCountOffset;
    const uint16_t count = file.wordAt(at);
    const std::string block = "the field-definition block at " + Hex(fieldBlockPos);
    if (count == 0) {
        return Error{ErrorCode::NoFields,
                     "no fields: empty or not a Reflex 2.0 database (" + block +
                         " declares 0 fields)",
                     static_cast<uint64_t>(at)};
    }
    // The limit itself is allowed; this also bounds the field table walk that follows.
    if (count > layout::kMaxFields) {
        return Error{ErrorCode::TooManyFields,
                     block + " declares " + Number(count) + " fields; the filter reads at most " +
                         Number(layout::kMaxFields),
                     static_cast<uint64_t>(at)};
    }
    return count;
}

// The type byte of every field, walked as the filter's open walks the field
// table, and the record length they give.
void ReadFieldTypes(const FileBytes &file, int64_t fieldBlockPos, uint16_t count,
                    DatabaseLayout &layout) {
    // The length starts at the record prefix and grows by the stored width of each type. The
    // parameter named layout does not hide the namespace, because a name before :: is looked up
    // among namespaces and types, not variables.
    layout.recordLen = layout::kRecordPrefix;
    layout.fieldTypes.clear();
    format::WalkFieldTable(file, fieldBlockPos, count, [&](int, int64_t typeByte) {
        const auto type = static_cast<uint8_t>(file.byteAt(typeByte));
        layout.fieldTypes.push_back(type);
        layout.recordLen += layout::StoredWidth(type);
    });
}

// Why the block a lookup of the chain ended at cannot be data block
// `wanted` of the chain so far, or nothing when it can.
std::optional<Error> CheckDataBlock(const FileBytes &file, const BlockWalk &walk, uint16_t wanted,
                                    const std::vector<DataBlock> &chain, int64_t namedAt,
                                    const std::string &namedBy) {
    if (walk.end == WalkEnd::SizeTooLarge) return BadBlockSize(walk);
    // A block can be found by its number while the file ends inside its header; that counts as not
    // found, and WalkEndText then says that the file ends in the header.
    if (walk.end != WalkEnd::Found || !file.holds(walk.blockPos, layout::kBlockHeaderSize)) {
        return BlockNotFound(file, walk, "data block " + Number(wanted) + ", named by " + namedBy + ",",
                             namedAt);
    }
    // Blocks are compared by position. Without this test a loop would add the same blocks again
    // until the limit below, and be reported as too many blocks.
    const auto passed = std::find_if(chain.begin(), chain.end(), [&](const DataBlock &block) {
        return block.pos == walk.blockPos;
    });
    if (passed != chain.end()) {
        return Error{ErrorCode::ChainLoops,
                     "the chain of data blocks loops: " + namedBy + " names block " +
                         Number(wanted) + " at " + Hex(walk.blockPos) +
                         ", which is already data block " + Number(passed - chain.begin() + 1) +
                         " of the chain",
                     static_cast<uint64_t>(namedAt)};
    }
    // Only the header has to be whole, unlike the field-definition block: a data block whose body
    // runs past the end of the file is accepted here.
    if (!file.holds(walk.blockPos, layout::kDataBlockHeaderSize)) {
        return Error{ErrorCode::Truncated,
                     "truncated: the header of data block " + Number(wanted) + " at " +
                         Hex(walk.blockPos) + " is cut off by the end of the file at " +
                         Hex(file.size()),
                     static_cast<uint64_t>(file.size())};
    }
    // The block under test is not in the chain yet, so a chain already at the limit means this
    // would be one too many.
    if (chain.size() == static_cast<size_t>(layout::kMaxDataBlocks)) {
        return Error{ErrorCode::TooManyDataBlocks,
                     "the chain has more than " + Number(layout::kMaxDataBlocks) +
                         " data blocks, the most the filter reads (the next is block " +
                         Number(wanted) + " at " + Hex(walk.blockPos) + ")",
                     static_cast<uint64_t>(walk.blockPos)};
    }
    return std::nullopt;
}

// Follows the chain of data blocks from the number the header gives, each
// block looked up from the start of the chain as the filter does.
Result<std::vector<DataBlock>> ReadDataChain(const FileBytes &file) {
    std::vector<DataBlock> chain;
    // The walk's callback can only say stop, by returning nothing; the reason is kept here until
    // the walk is over.
    std::optional<Error> refusal;
    int64_t namedAt = layout::kHeaderFirstDataBlock;
    std::string namedBy = "the file header";
    int64_t lastBlockPos = -1;
    // Called with the result of each lookup. It returns the number of the next block, read from
    // the block just accepted, or nothing to stop the walk. The block is appended only after
    // CheckDataBlock has passed it, so the chain holds accepted blocks alone.
    const auto checkBlock = [&](uint16_t wanted,
                                const format::BlockWalk &found) -> std::optional<uint16_t> {
        BlockWalk walk;
        // Fills the base part from the walk; the position of the last block stepped over is the
        // host's own addition, gathered by stepped below.
        static_cast<format::BlockWalk &>(walk) = found;
        walk.lastBlockPos = lastBlockPos;
        // The next lookup starts again from the first block, so a position left from this one
        // would mislead its message.
        lastBlockPos = -1;
        refusal = CheckDataBlock(file, walk, wanted, chain, namedAt, namedBy);
        if (refusal) return std::nullopt;
        DataBlock block;
        block.pos = walk.blockPos;
        block.size = walk.blockSize;
        block.number = wanted;
        block.recCount = file.signedWordAt(walk.blockPos + layout::kBlockRecCountOffset);
        chain.push_back(block);
        // From here on a refusal concerns the number stored in this block, so the place and the
        // name used in messages move along with the chain.
        namedAt = format::NextBlockNumberAt(walk.blockPos);
        namedBy = "data block " + Number(wanted) + " at " + Hex(walk.blockPos);
        return file.wordAt(namedAt);
    };
    const auto stepped = [&](int64_t pos) {
        // Positions whose header does not fit in the file are left out, so messages name a block
        // that is really there.
        if (file.holds(pos, layout::kBlockHeaderSize)) lastBlockPos = pos;
    };
    // A false result must come from a refusal in checkBlock, as nothing else fills the optional
    // read here.
    if (!format::WalkDataChain(file, file.wordAt(layout::kHeaderFirstDataBlock), checkBlock, stepped)) {
        return *refusal;
    }
    return chain;
}

}  // namespace

// Zero and negative counts add nothing, and a negative one does not lower the sum: counts of 5, -1
// and 3 give 8.
uint64_t DatabaseLayout::recordCount() const {
    uint64_t count = 0;
    for (const DataBlock &block : dataBlocks) {
        if (block.recCount > 0) count += static_cast<uint64_t>(block.recCount);
    }
    return count;
}

Result<DatabaseLayout> CheckLayout(std::span<const uint8_t> bytes) {
    const FileBytes file(bytes);
    // A file shorter than the header holds nothing a database is read from.
    if (file.size() == 0) {
        return Error{ErrorCode::NotADatabase, "empty: the file has no bytes", uint64_t{0}};
    }
    // A file exactly as long as the header passes this test; the lookup of its field-definition
    // block then decides.
    if (file.size() < layout::kChainStart) {
        return Error{ErrorCode::NotADatabase,
                     "not a Reflex 2.0 database (too short): the file has " + Number(file.size()) +
                         (file.size() == 1 ? " byte" : " bytes") + ", fewer than a database's " +
                         Number(layout::kChainStart) + "-byte header (it ends at " +
                         Hex(file.size()) + ")",
                     static_cast<uint64_t>(file.size())};
    }
    DatabaseLayout layout;
    layout.fileSize = file.size();
    Result<int64_t> fieldBlock = FindFieldBlock(file);
    if (!fieldBlock) return fieldBlock.error();
    layout.fieldBlockPos = *fieldBlock;
    Result<uint16_t> fieldCount = ReadFieldCount(file, layout.fieldBlockPos);
    if (!fieldCount) return fieldCount.error();
    ReadFieldTypes(file, layout.fieldBlockPos, *fieldCount, layout);
    Result<std::vector<DataBlock>> chain = ReadDataChain(file);
    if (!chain) return chain.error();
    layout.dataBlocks = std::move(*chain);
    return layout;
}

}  // namespace zazid::host
