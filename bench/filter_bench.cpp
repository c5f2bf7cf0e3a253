// Benchmarks of the loaded filter: the open, the section and the record
// loop, each on the largest databases the format allows, with a counting
// host (the filter's own cost) and with the reference host's reading API
// (what a program built on it pays); and the minimal decoder, the limit the
// record loop is measured against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_databases.h"
#include "bench/filter_session.h"
#include "bench/minimal_decoder.h"
#include "bench/ratio_reporter.h"
#include "zazid/host/database.h"

namespace zazid::bench {
namespace {

using DatabaseMaker = std::function<BenchDatabase()>;

constexpr uint8_t kExponent64K = 6;

// The databases, each built once per process on first use.
const BenchDatabase &Database(const std::string &name) {
    static const std::map<std::string, DatabaseMaker> kMakers = {
        {"mixed", MixedDatabase},
        {"five_columns", LargeCompareDatabase},
        {"numbers", NumberDatabase},
        {"wide", WideDatabase},
        {"records_10", [] { return SingleBlockDatabase(10, kExponent64K); }},
        {"records_100", [] { return SingleBlockDatabase(100, kExponent64K); }},
        {"records_1000", [] { return SingleBlockDatabase(1000, kExponent64K); }},
    };
    static std::map<std::string, BenchDatabase> built;
    auto found = built.find(name);
    if (found == built.end()) found = built.emplace(name, kMakers.at(name)()).first;
    return found->second;
}

// The batch of small databases of bench/compare, as many converters meet
// them: one 4 KB block of five-column records each.
const std::vector<BenchDatabase> &SmallDatabases() {
    static const std::vector<BenchDatabase> databases = [] {
        std::vector<BenchDatabase> made;
        for (int n = 0; n < kSmallDatabaseCount; ++n) made.push_back(SmallCompareDatabase(n));
        return made;
    }();
    return databases;
}

// The databases written to files, for the reading API, which reads files as
// a converter does. Removed when the process ends.
class DatabaseFiles {
public:
    ~DatabaseFiles() {
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
    }
    std::string path(const std::string &name) { return write(name, Database(name)); }
    std::string smallPath(int n) {
        return write("small_" + std::to_string(n), SmallDatabases()[static_cast<size_t>(n)]);
    }

private:
    std::string write(const std::string &name, const BenchDatabase &database) {
        if (directory_.empty()) {
            directory_ = std::filesystem::temp_directory_path() /
                         ("zazid-bench-" + std::to_string(getpid()));
            std::filesystem::create_directories(directory_);
        }
        const std::filesystem::path file = directory_ / (name + ".rfx");
        if (!std::filesystem::exists(file)) {
            const std::vector<uint8_t> &bytes = database.built.bytes;
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        return file.string();
    }


private:
    std::filesystem::path directory_;
};

DatabaseFiles &Files() {
    static DatabaseFiles files;
    return files;
}

// Buffer sizes: the filter's default (2 KB), a medium window and one that
// holds the whole file (0 stands for it).
constexpr uint32_t kDefaultBufferKilobytes = 2;
constexpr uint32_t kMediumBufferKilobytes = 64;
constexpr uint32_t kWholeFile = 0;

uint32_t BufferKilobytes(const BenchDatabase &database, uint32_t chosen) {
    return chosen == kWholeFile ? WholeFileKilobytes(database.built.bytes.size()) : chosen;
}

std::string BufferName(uint32_t chosen) {
    return chosen == kWholeFile ? "whole_file" : std::to_string(chosen) + "KB";
}

void SetRates(benchmark::State &state, const BenchDatabase &database, int64_t recordsPerPass) {
    const auto passes = static_cast<int64_t>(state.iterations());
    state.SetItemsProcessed(passes * recordsPerPass);
    state.SetBytesProcessed(passes * static_cast<int64_t>(database.built.bytes.size()));
    state.counters["records"] = static_cast<double>(recordsPerPass);
}

void BM_Open(benchmark::State &state, const std::string &name, uint32_t buffer) {
    const BenchDatabase &database = Database(name);
    FilterSession session(database.built.bytes, BufferKilobytes(database, buffer));
    for (auto _ : state) {
        if (session.open() != RFX_OPEN_OK) {
            state.SkipWithError("the open failed");
            break;
        }
    }
    state.counters["host_calls_per_open"] = benchmark::Counter(
        static_cast<double>(session.file().totalCalls()), benchmark::Counter::kAvgIterations);
}

void BM_Section(benchmark::State &state, const std::string &name) {
    const BenchDatabase &database = Database(name);
    FilterSession session(database.built.bytes, BufferKilobytes(database, kWholeFile));
    if (session.open() != RFX_OPEN_OK) state.SkipWithError("the open failed");
    for (auto _ : state) session.section();
    state.counters["fields_per_second"] = benchmark::Counter(
        static_cast<double>(session.host.fieldDefinitions), benchmark::Counter::kIsRate);
}

// Open and read every record, the output routines only counting.
void BM_LoopCountingHost(benchmark::State &state, const std::string &name, uint32_t buffer) {
    const BenchDatabase &database = Database(name);
    const ValueTally expected = MinimalDecoder(database).decodeAll();
    FilterSession session(database.built.bytes, BufferKilobytes(database, buffer));
    for (auto _ : state) {
        session.host.tally = {};
        session.open();
        session.read();
    }
    if (!(session.host.tally == expected)) {
        state.SkipWithError("the filter and the minimal decoder disagree on the values");
    }
    SetRates(state, database, expected.records);
    state.counters["host_reads_per_record"] = static_cast<double>(session.file().calls(host::FileSlot::Read)) /
        static_cast<double>(static_cast<int64_t>(state.iterations()) * expected.records);
}

// Open and read every record through the reference host's reading API,
// values typed and texts decoded to UTF-8, as a converter does; with the
// window the API chooses by the file's size, or with a chosen one.
void BM_LoopReferenceHost(benchmark::State &state, const std::string &name,
                          std::optional<uint32_t> buffer) {
    const BenchDatabase &database = Database(name);
    const std::string path = Files().path(name);
    const ValueTally expected = MinimalDecoder(database).decodeAll();
    host::OpenOptions options;
    if (buffer) options.bufferKilobytes = BufferKilobytes(database, *buffer);
    int64_t records = 0;
    for (auto _ : state) {
        auto opened = host::Database::Open(Filter(), path, options);
        if (!opened) {
            state.SkipWithError(opened.error().message.c_str());
            break;
        }
        host::Record record;
        records = 0;
        while ((*opened)->next(record)) ++records;
        benchmark::DoNotOptimize(record);
    }
    if (records != expected.records) state.SkipWithError("records were lost");
    SetRates(state, database, expected.records);
}

// The same through the reading API's record batches, the values in typed
// columns, kBatchRows records per call.
constexpr size_t kBatchRows = 4096;

void BM_LoopReferenceHostBatches(benchmark::State &state, const std::string &name) {
    const BenchDatabase &database = Database(name);
    const std::string path = Files().path(name);
    const ValueTally expected = MinimalDecoder(database).decodeAll();
    int64_t records = 0;
    host::RecordBatch batch;
    for (auto _ : state) {
        auto opened = host::Database::Open(Filter(), path);
        if (!opened) {
            state.SkipWithError(opened.error().message.c_str());
            break;
        }
        records = 0;
        while ((*opened)->nextBatch(batch, kBatchRows)) records += static_cast<int64_t>(batch.rows);
        benchmark::DoNotOptimize(batch);
    }
    if (records != expected.records) state.SkipWithError("records were lost");
    SetRates(state, database, expected.records);
}

// Every database of the batch from set-up to release, as a host converting
// many files in one process does: instance record, stream with a window that
// holds the file, open, section, records.
void BM_SmallFilesCountingHost(benchmark::State &state) {
    const std::vector<BenchDatabase> &databases = SmallDatabases();
    int64_t records = 0;
    for (auto _ : state) {
        records = 0;
        for (const BenchDatabase &database : databases) {
            FilterSession session(database.built.bytes,
                                  WholeFileKilobytes(database.built.bytes.size()));
            session.open();
            session.section();
            session.read();
            records += session.host.tally.records;
        }
    }
    const auto passes = static_cast<int64_t>(state.iterations());
    state.SetItemsProcessed(passes * static_cast<int64_t>(databases.size()));
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(passes * records), benchmark::Counter::kIsRate);
}

// The same batch from files through the reading API.
void BM_SmallFilesReferenceHost(benchmark::State &state) {
    std::vector<std::string> paths;
    for (int n = 0; n < kSmallDatabaseCount; ++n) paths.push_back(Files().smallPath(n));
    int64_t records = 0;
    for (auto _ : state) {
        records = 0;
        for (const std::string &path : paths) {
            auto opened = host::Database::Open(Filter(), path);
            if (!opened) {
                state.SkipWithError(opened.error().message.c_str());
                return;
            }
            host::Record record;
            while ((*opened)->next(record)) ++records;
        }
    }
    const auto passes = static_cast<int64_t>(state.iterations());
    state.SetItemsProcessed(passes * static_cast<int64_t>(paths.size()));
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(passes * records), benchmark::Counter::kIsRate);
}

void BM_MinimalDecoder(benchmark::State &state, const std::string &name) {
    const BenchDatabase &database = Database(name);
    const MinimalDecoder decoder(database);
    ValueTally tally;
    for (auto _ : state) {
        tally = decoder.decodeAll();
        benchmark::DoNotOptimize(tally);
    }
    SetRates(state, database, tally.records);
}

void RegisterAll() {
    using benchmark::RegisterBenchmark;
    const uint32_t kBuffers[] = {kDefaultBufferKilobytes, kMediumBufferKilobytes, kWholeFile};
    // The open: 99 data blocks (one walk from 2048 per block), 250 fields,
    // and one block holding 10 to 1000 records (the open reads no record).
    const char *const kOpenDatabases[] = {"mixed",      "numbers",     "wide",
                                          "records_10", "records_100", "records_1000"};
    for (const char *name : kOpenDatabases) {
        for (uint32_t buffer : kBuffers) {
            RegisterBenchmark(("open/" + std::string(name) + "/" + BufferName(buffer)).c_str(),
                              BM_Open, name, buffer);
        }
    }
    RegisterBenchmark("section/wide", BM_Section, "wide");
    // items_per_second is files per second.
    RegisterBenchmark("files/1000_small/counting_host", BM_SmallFilesCountingHost)
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark("files/1000_small/reference_host", BM_SmallFilesReferenceHost)
        ->Unit(benchmark::kMillisecond);
    for (const char *name : {"mixed", "five_columns", "numbers"}) {
        RegisterBenchmark(("minimal_decoder/" + std::string(name)).c_str(), BM_MinimalDecoder,
                          name)->Unit(benchmark::kMillisecond);
        for (uint32_t buffer : kBuffers) {
            RegisterBenchmark(
                ("loop/counting_host/" + std::string(name) + "/" + BufferName(buffer)).c_str(),
                BM_LoopCountingHost, name, buffer)->Unit(benchmark::kMillisecond);
        }
        RegisterBenchmark(("loop/reference_host/" + std::string(name) + "/by_file_size").c_str(),
                          BM_LoopReferenceHost, name, std::nullopt)
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark(("loop/reference_host/" + std::string(name) + "/2KB").c_str(),
                          BM_LoopReferenceHost, name, kDefaultBufferKilobytes)
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark(("loop/reference_host_batches/" + std::string(name)).c_str(),
                          BM_LoopReferenceHostBatches, name)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace
}  // namespace zazid::bench

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zazid::bench::RegisterAll();
    // Colours only on a terminal, so a report saved to a file reads plainly.
    zazid::bench::RatioReporter reporter(isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
