/*
 * Loads the filter library on first use, ending the process if that fails, and connects a counting
 * host to each session opened on it.
 */
#include "bench/filter_session.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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

// The base class comes first because entry() and proc() belong to it. Binding hands out the
// address of `host`, so the session must stay where it was built.
FilterSession::FilterSession(const std::vector<uint8_t> &bytes, uint32_t bufferKilobytes)
    : testkit::FilterSession(Filter().entry(), bytes.data(), bytes.size(), bufferKilobytes) {
    host.bind(entry(), proc());
}

// Rounds up: 4096 bytes need 4 KB, 4097 need 5.
uint32_t WholeFileKilobytes(size_t fileSize) {
    constexpr size_t kKilobyte = 1024;
    return static_cast<uint32_t>((fileSize + kKilobyte - 1) / kKilobyte);
}

}  // namespace zazid::bench
