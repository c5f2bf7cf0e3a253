/*
 * Runs one database file through the shared test session and checks what the open leaves in the
 * host's file record. The constructor applies the positioning options and binds the checking host,
 * open() tells that host whether the file opened, and the destructor takes the HostFile back.
 */
#include "fuzz/filter_session.h"

#include <cstring>

#include "fuzz/linked_entry_points.h"

namespace zazid::fuzz {
namespace {

// What the host's file record looks like before the open fills it.
constexpr uint8_t kUnwrittenByte = 0xA5;
constexpr size_t kFileRecordSize = 64;

}  // namespace

FilterSession::FilterSession(const uint8_t *data, size_t size, const SessionOptions &options)
    : testkit::FilterSession(LinkedEntryPoints(), data, size, options.bufferKB) {
    file().setQueryAnswer(options.queryAnswer);
    file().setSeek64Present(options.seek64);
    file().setTell64Present(options.tell64);
    Require(proc() != nullptr, "no instance record");
    Require(stream() != nullptr, "no stream");
    host_.bind(proc());
}

FilterSession::~FilterSession() {
    // The release happens in this body because the base session, and with it file(), is still
    // alive here for the comparison.
    HostFile *const handedBack = release();
    Require(handedBack == file().hostFile(), "stream did not hand the HostFile back");
}

int32_t FilterSession::open() {
    uint8_t written[kFileRecordSize];
    // Refilled on each open, so a reopen is checked against the pattern and not against the
    // previous open's bytes.
    std::memset(written, kUnwrittenByte, sizeof written);
    const int32_t result = testkit::FilterSession::open(written);
    Require(result == RFX_OPEN_OK || result == RFX_OPEN_TOO_LARGE, "open result 0 or 9");
    RfxFileRecord record;
    std::memcpy(&record, written, sizeof record);
    Require((record.format & 0xFF) == RFX_FORMAT_CODE, "file record carries the format code");
    Require(std::memcmp(record.displayName, RFX_DISPLAY_NAME, sizeof RFX_DISPLAY_NAME) == 0,
            "file record carries the display name");
    for (uint8_t byte : record.notWritten) Require(byte == kUnwrittenByte, "open wrote bytes 8-23");
    for (size_t i = sizeof record; i < sizeof written; ++i) {
        Require(written[i] == kUnwrittenByte, "open wrote past the file record");
    }
    // A reopen that fails also clears the host's earlier opened state.
    host_.setOpened(result == RFX_OPEN_OK);
    return result;
}

}  // namespace zazid::fuzz
