// The filter's stream as the source of the format's walks: each answer is
// read with the stream's own reads, in the order the filter's reads have
// always had, so that the host sees the same seeks and refills.
#pragma once

#include <cstdint>

#include "format/byte_source.h"
#include "format/layout.h"
#include "input/stream.h"
#include "reflex/stream_position.h"

namespace zazid {

struct StreamSource {
    RfxStream *stream;

    format::BlockHeader blockHeaderAt(int64_t pos) {
        SeekTo(stream, pos);
        RfxGetByte(stream);  // header byte 0 carries nothing the walk needs
        format::BlockHeader header;
        header.exponent = RfxGetByte(stream);
        header.number = static_cast<uint16_t>(RfxGetWord(stream));
        return header;
    }

    format::FieldEntryWords fieldEntryAt(int64_t entry) {
        static_assert(layout::kEntryLengthOffset == 0);
        constexpr int kGap = layout::kEntryNameLengthOffset - layout::kEntryLengthOffset - layout::kWordWidth;
        SeekTo(stream, entry);
        format::FieldEntryWords words;
        words.entryLength = static_cast<int16_t>(RfxGetWord(stream));
        for (int i = 0; i < kGap; ++i) RfxGetByte(stream);
        words.nameLength = static_cast<int16_t>(RfxGetWord(stream));
        return words;
    }

    uint16_t wordAt(int64_t pos) {
        SeekTo(stream, pos);
        return static_cast<uint16_t>(RfxGetWord(stream));
    }
};
static_assert(format::ByteSource<StreamSource>);

}  // namespace zazid
