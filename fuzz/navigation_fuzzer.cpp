// Fuzz target: a host that does more than read every record. The input
// starts with a small script, then the database file:
//
//   byte 0      buffer size (option 112) and host positioning: bits 0-2 pick
//               a buffer size, bit 3 refuses 64-bit positioning, bits 4 and
//               5 leave out seek64 and tell64, bit 6 goes on after an open
//               that failed
//   byte 1      number of operations (low 4 bits)
//   4 bytes     per operation: code and three argument bytes
//   the rest    the database file
//
// Operations: the record loop stopped after a given record (or run to the
// end), a direct record read at a chosen position, the field definitions,
// a stream seek followed by tell, and a fresh open.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/filter_session.h"

namespace {

using zazid::fuzz::FilterSession;
using zazid::fuzz::Require;
using zazid::fuzz::SessionOptions;

constexpr size_t kScriptHeader = 2;
constexpr size_t kOperationBytes = 4;
constexpr int kOperationMask = 0x0F;

// Buffer sizes in KB; nullopt leaves option 112 unset.
constexpr std::optional<uint32_t> kBufferSizes[] = {std::nullopt, 1, 2, 3, 4, 7, 16, 64};
constexpr int kBufferSizeMask = 0x07;
constexpr uint8_t kRefuse64Bit = 0x08;
constexpr uint8_t kNoSeek64 = 0x10;
constexpr uint8_t kNoTell64 = 0x20;
constexpr uint8_t kContinueAfterFailedOpen = 0x40;

enum Operation { kReadLoop, kDirectRead, kSection, kSeekTell, kReopen, kOperationCount };

struct Step {
    uint8_t code;
    uint8_t a;
    uint8_t b;
    uint8_t c;
};

// Ways to choose a direct read's position.
enum PositionKind { kRecordInEntry, kAnyRecordNumber, kRawPosition, kEntryEdge };
constexpr int kPositionKindShift = 6;
constexpr uint32_t kSeekPositionMask = 0x00FFFFFF;

SessionOptions OptionsFrom(uint8_t control) {
    SessionOptions options;
    options.bufferKB = kBufferSizes[control & kBufferSizeMask];
    options.queryAnswer = (control & kRefuse64Bit) != 0 ? 1 : 0;
    options.seek64 = (control & kNoSeek64) == 0;
    options.tell64 = (control & kNoTell64) == 0;
    return options;
}

uint32_t ChoosePosition(const RfxProc &proc, bool opened, const Step &step) {
    const RfxState &state = proc.state;
    const int entries = opened ? state.indexCount : 0;
    const int entry = step.a % (entries + 1);
    const int count = opened ? state.index[entry].recCount : 0;
    switch (step.c >> kPositionKindShift) {
        case kRecordInEntry:
            return RFX_RECORD_POS(entry, 1 + step.b % (count > 0 ? count : 1));
        case kAnyRecordNumber:
            return RFX_RECORD_POS(entry, step.b);
        case kRawPosition:
            return static_cast<uint32_t>(step.a) << 24 | static_cast<uint32_t>(step.b) << 16 |
                   static_cast<uint32_t>(step.c) << 8 | step.a;
        default:
            return RFX_RECORD_POS(entry, (step.b & 1) != 0 ? count + 1 : 0);
    }
}

void SeekAndTell(RfxStream *stream, const Step &step) {
    const uint32_t position =
        (static_cast<uint32_t>(step.a) | static_cast<uint32_t>(step.b) << 8 |
         static_cast<uint32_t>(step.c) << 16) & kSeekPositionMask;
    const int32_t result = VwStreamSeek(stream, &position);
    Require(result == 0 || result == -1, "seek result 0 or -1");
    uint32_t told = 0;
    Require(VwStreamTell(stream, &told) == 0, "tell failed");
    Require(told == position, "tell reports the position sought");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kScriptHeader) return 0;
    const uint8_t control = data[0];
    const size_t steps = data[1] & kOperationMask;
    const size_t scriptSize = kScriptHeader + steps * kOperationBytes;
    if (size < scriptSize) return 0;
    const auto *script = data + kScriptHeader;

    FilterSession session(data + scriptSize, size - scriptSize, OptionsFrom(control));
    const bool goOnAfterFailure = (control & kContinueAfterFailedOpen) != 0;
    bool opened = session.open() == RFX_OPEN_OK;
    for (size_t i = 0; i < steps && (opened || goOnAfterFailure); ++i) {
        const Step step{script[i * kOperationBytes], script[i * kOperationBytes + 1],
                        script[i * kOperationBytes + 2], script[i * kOperationBytes + 3]};
        switch (step.code % kOperationCount) {
            case kReadLoop:
                session.host().runReadLoop(session.stream(), step.a);
                break;
            case kDirectRead:
                session.host().runDirectRead(session.stream(),
                                             ChoosePosition(*session.proc(), opened, step));
                break;
            case kSection:
                session.host().runSection(session.stream());
                break;
            case kSeekTell:
                SeekAndTell(session.stream(), step);
                break;
            default:
                opened = session.open() == RFX_OPEN_OK;
                break;
        }
    }
    return 0;
}
