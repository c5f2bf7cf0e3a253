/*
 * Lays out the same database twice and returns the second build. Only record 0's first long-text
 * field carries the real text; the other long-text fields hold a raw block number, which is a
 * placeholder in the first build and the text's own block in the second.
 */
#include "testkit/shared_long_text.h"

#include <string>
#include <vector>

namespace zazid::testkit {
namespace {

constexpr uint8_t kBlockExponent = 5;
constexpr uint32_t kBytesPerBlockNumber = 512;

DatabaseDef Laid(int records, int longTexts, size_t textBytes, uint16_t textBlock) {
    DatabaseDef database;
    database.fields = {{"ID", kInteger}};
    for (int i = 0; i < longTexts; ++i) database.fields.push_back({"T" + std::to_string(i), kLongText});
    std::vector<Record> rows;
    for (int r = 0; r < records; ++r) {
        Record row = {static_cast<int16_t>(r)};
        for (int i = 0; i < longTexts; ++i) {
            if (r == 0 && i == 0) {
                row.push_back(LongText{std::string(textBytes, 'x'), LongText::Placement::Block});
            } else {
                row.push_back(RawWord{textBlock});
            }
        }
        rows.push_back(std::move(row));
    }
    database.blocks = SplitIntoBlocks(database.fields, rows, kBlockExponent);
    return database;
}

}  // namespace

// Built twice: the first build tells where the text's block goes, which
// naming it in the second does not move.
BuiltDatabase SharedLongText(int records, int longTexts, size_t textBytes) {
    const BuiltDatabase first = Build(Laid(records, longTexts, textBytes, 0xFFFF));
    // Turns a byte position into a block number: a text at byte 65536 gives 65536 / 512 = 128.
    // front() needs a placed text, so records and longTexts must both be at least 1.
    const auto block =
        static_cast<uint16_t>(first.layout.longTextBlockPos.front() / kBytesPerBlockNumber);
    return Build(Laid(records, longTexts, textBytes, block));
}

}  // namespace zazid::testkit
