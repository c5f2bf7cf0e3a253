// Several databases converted at once on several threads, each with its own
// instance, stream, HostFile and read-buffer size, through the filter as the
// host loads it. Independent instances must not interfere: every thread's
// output equals that of a single-threaded run of the same file. Under the
// tsan preset ThreadSanitizer also checks that nothing is shared unguarded.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/seed_databases.h"
#include "zazid/host/filter_library.h"
#include "host/testing/service_controls.h"
#include "tests/robustness/conversion.h"

namespace zazid::robustness {
namespace {

constexpr int kThreads = 8;
constexpr int kRoundsPerThread = 3;
// Each thread reads with a buffer of its own size (KB; nullopt: default).
const std::optional<uint32_t> kThreadBuffers[] = {1, std::nullopt, 2, 64, 3, 7, 16, 1};

struct Mismatch {
    int thread;
    std::string database;
};

TEST(ParallelConversion, IndependentInstancesDoNotInterfere) {
    const auto library = host::FilterLibrary::Load(ZAZID_FILTER_PATH);
    ASSERT_TRUE(library) << library.error().message;
    const host::FilterEntryPoints &entry = (*library)->entry();
    const std::vector<fuzz::NamedDatabase> databases = fuzz::ValidDatabases();
    ASSERT_FALSE(databases.empty());

    host::ResetServices();
    std::vector<std::string> expected;
    for (const fuzz::NamedDatabase &db : databases) {
        expected.push_back(ConvertRecorded(entry, db.bytes, {}).dump);
    }

    std::vector<std::vector<Mismatch>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            host::ScopedThreadBufferOption buffer(kThreadBuffers[t]);
            for (int round = 0; round < kRoundsPerThread; ++round) {
                for (size_t i = 0; i < databases.size(); ++i) {
                    const size_t which = (i + static_cast<size_t>(t)) % databases.size();
                    const Conversion run = ConvertRecorded(entry, databases[which].bytes, {t % 2 == 0, {}});
                    if (run.dump != expected[which]) mismatches[t].push_back({t, databases[which].name});
                }
            }
        });
    }
    for (std::thread &thread : threads) thread.join();

    for (const auto &perThread : mismatches) {
        for (const Mismatch &mismatch : perThread) {
            ADD_FAILURE() << "thread " << mismatch.thread << " converted " << mismatch.database
                          << " differently";
        }
    }
}

}  // namespace
}  // namespace zazid::robustness
