#include "bench/filter_session.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/testing/service_controls.h"

namespace zazid::bench {

const host::FilterLibrary &Filter() {
    static const std::unique_ptr<host::FilterLibrary> library = [] {
        auto loaded = host::FilterLibrary::Load(ZAZID_FILTER_PATH);
        if (!loaded) {
            std::fprintf(stderr, "%s\n", loaded.error().message.c_str());
            std::exit(EXIT_FAILURE);
        }
        return std::move(*loaded);
    }();
    return *library;
}

FilterSession::FilterSession(const std::vector<uint8_t> &bytes, uint32_t bufferKilobytes)
    : entry_(Filter().entry()), file_(bytes.data(), bytes.size()) {
    const host::ScopedThreadBufferOption buffer(bufferKilobytes);
    proc_ = entry_.allocProc();
    entry_.localUp(file_.hostFile(), &stream_, proc_);
    host.bind(entry_, proc_);
}

FilterSession::~FilterSession() {
    HostFile *returned = nullptr;
    entry_.freeProc(proc_);
    entry_.localDown(stream_, &returned);
}

int32_t FilterSession::open() {
    return entry_.streamOpen(stream_, nullptr, nullptr, &fileRecord_, proc_);
}

void FilterSession::section() { entry_.streamSection(stream_, proc_); }

void FilterSession::read() { entry_.streamRead(stream_, proc_); }

uint32_t WholeFileKilobytes(size_t fileSize) {
    constexpr size_t kKilobyte = 1024;
    return static_cast<uint32_t>((fileSize + kKilobyte - 1) / kKilobyte);
}

}  // namespace zazid::bench
