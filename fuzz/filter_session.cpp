#include "fuzz/filter_session.h"

#include <cstring>

#include "host/testing/service_controls.h"

namespace zazid::fuzz {
namespace {

// What the host's file record looks like before the open fills it.
constexpr uint8_t kUnwrittenByte = 0xA5;
constexpr size_t kFileRecordSize = 64;

}  // namespace

FilterSession::FilterSession(const uint8_t *data, size_t size, const SessionOptions &options)
    : file_(data, size) {
    file_.setQueryAnswer(options.queryAnswer);
    file_.setSeek64Present(options.seek64);
    file_.setTell64Present(options.tell64);
    host::SetBufferOption(options.bufferKB);
    proc_ = VwAllocProc();
    Require(proc_ != nullptr, "no instance record");
    VwLocalUp(file_.hostFile(), &stream_, proc_);
    Require(stream_ != nullptr, "no stream");
    host_.bind(proc_);
}

FilterSession::~FilterSession() {
    VwFreeProc(proc_);
    HostFile *handedBack = nullptr;
    VwLocalDown(stream_, &handedBack);
    Require(handedBack == file_.hostFile(), "stream did not hand the HostFile back");
}

int32_t FilterSession::open() {
    uint8_t fileRecord[kFileRecordSize];
    std::memset(fileRecord, kUnwrittenByte, sizeof fileRecord);
    const int32_t result = VwStreamOpen(stream_, nullptr, nullptr, fileRecord, proc_);
    Require(result == RFX_OPEN_OK || result == RFX_OPEN_TOO_LARGE, "open result 0 or 9");
    RfxFileRecord record;
    std::memcpy(&record, fileRecord, sizeof record);
    Require((record.format & 0xFF) == RFX_FORMAT_CODE, "file record carries the format code");
    Require(std::memcmp(record.displayName, RFX_DISPLAY_NAME, sizeof RFX_DISPLAY_NAME) == 0,
            "file record carries the display name");
    for (uint8_t byte : record.notWritten) Require(byte == kUnwrittenByte, "open wrote bytes 8-23");
    for (size_t i = sizeof record; i < sizeof fileRecord; ++i) {
        Require(fileRecord[i] == kUnwrittenByte, "open wrote past the file record");
    }
    host_.setOpened(result == RFX_OPEN_OK);
    return result;
}

}  // namespace zazid::fuzz
