// What finding the code page costs each file: the sample of its texts taken
// from the file's bytes and the scoring of the candidates, on the databases
// bench/compare converts (the large five-column file and a small one of the
// 1000-file batch). Compare with the conversion's time per file in
// bench/compare (docs/code-pages.md).
#include <benchmark/benchmark.h>

#include "bench/bench_databases.h"
#include "host/layout_check.h"
#include "host/text_sampling.h"
#include "zazid/host/code_page.h"

namespace {

using namespace zazid;

void Detect(benchmark::State &state, const bench::BenchDatabase &database) {
    const std::vector<uint8_t> &bytes = database.built.bytes;
    const host::Result<host::DatabaseLayout> layout = host::CheckLayout(bytes);
    if (!layout) {
        state.SkipWithError(layout.error().message.c_str());
        return;
    }
    for (auto _ : state) {
        host::TextSample sample;
        host::SampleRecordTexts(*layout, bytes, sample);
        const host::CodePageChoice choice = host::ChooseCodePage(sample, host::CandidateCodePages());
        benchmark::DoNotOptimize(choice.encoding.data());
    }
}

void BM_DetectLargeFile(benchmark::State &state) {
    static const bench::BenchDatabase database = bench::LargeCompareDatabase();
    Detect(state, database);
}
BENCHMARK(BM_DetectLargeFile)->Unit(benchmark::kMicrosecond);

void BM_DetectSmallFile(benchmark::State &state) {
    static const bench::BenchDatabase database = bench::SmallCompareDatabase(7);
    Detect(state, database);
}
BENCHMARK(BM_DetectSmallFile)->Unit(benchmark::kMicrosecond);

// The scoring alone, on texts with many letters beyond ASCII (Western
// European names in CP850, 40 different bytes): the most a sample costs to
// score, whatever its size.
void BM_ScoreManyLetters(benchmark::State &state) {
    host::TextSample sample;
    std::string text;
    for (int b = 0x80; b < 0xA8; ++b) {
        text += "Name";
        text += static_cast<char>(b);
        text += "son ";
    }
    for (int i = 0; i < 100; ++i) sample.add(text);
    for (auto _ : state) {
        const host::CodePageChoice choice = host::ChooseCodePage(sample, host::CandidateCodePages());
        benchmark::DoNotOptimize(choice.encoding.data());
    }
}
BENCHMARK(BM_ScoreManyLetters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
