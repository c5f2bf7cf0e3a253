// Benchmarks of the buffered input stream, compiled in: byte and word reads
// through the buffer, seeks inside the window (no host call) and outside it
// (a host seek and a refill on the next read), for several buffer sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/testing/instrumented_file.h"
#include "input/stream.h"

namespace zazid::bench {
namespace {

constexpr int64_t kFileSize = 4 << 20;
constexpr uint32_t kKilobyte = 1024;

const std::vector<uint8_t> &FileBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> made(static_cast<size_t>(kFileSize));
        for (size_t i = 0; i < made.size(); ++i) made[i] = static_cast<uint8_t>(i * 131 + 7);
        return made;
    }();
    return bytes;
}

// A stream over the file in memory with a buffer of `kilobytes`.
class StreamOverMemory {
public:
    explicit StreamOverMemory(int64_t kilobytes)
        : file_(FileBytes().data(), FileBytes().size()),
          buffer_(static_cast<size_t>(kilobytes) * kKilobyte) {
        stream_.host = file_.hostFile();
        stream_.buffer = buffer_.data();
        stream_.capacity = static_cast<uint32_t>(buffer_.size());
    }
    RfxStream *get() { return &stream_; }
    void rewind() { RfxBufSeek(&stream_, 0, 0); }

private:
    host::InstrumentedFile file_;
    std::vector<uint8_t> buffer_;
    RfxStream stream_{};
};

void BM_GetByte(benchmark::State &state) {
    StreamOverMemory stream(state.range(0));
    for (auto _ : state) {
        stream.rewind();
        int sum = 0;
        for (int64_t i = 0; i < kFileSize; ++i) sum += RfxGetByte(stream.get());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_GetWord(benchmark::State &state) {
    StreamOverMemory stream(state.range(0));
    for (auto _ : state) {
        stream.rewind();
        int sum = 0;
        for (int64_t i = 0; i < kFileSize / 2; ++i) sum += RfxGetWord(stream.get());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// Positions spread over a range, visited in a scrambled order.
std::vector<uint32_t> Positions(uint32_t range) {
    constexpr int kCount = 4096;
    std::vector<uint32_t> positions;
    uint32_t x = 12345;
    for (int i = 0; i < kCount; ++i) {
        x = x * 1103515245u + 12345u;
        positions.push_back((x >> 8) % range);
    }
    return positions;
}

// A seek that stays inside the buffered window, then a byte read: what the
// decoders do before almost every structure they read.
void BM_SeekInWindow(benchmark::State &state) {
    StreamOverMemory stream(state.range(0));
    const auto window = static_cast<uint32_t>(state.range(0) * kKilobyte);
    const std::vector<uint32_t> positions = Positions(window);
    RfxGetByte(stream.get());  // fills the window [0, window)
    int sum = 0;
    for (auto _ : state) {
        for (uint32_t position : positions) {
            RfxBufSeek(stream.get(), position, 0);
            sum += RfxGetByte(stream.get());
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(positions.size()));
}

// A seek outside the window, then a byte read: a host seek, the host's
// query and tell, and a read of a whole buffer.
void BM_SeekOutOfWindow(benchmark::State &state) {
    StreamOverMemory stream(state.range(0));
    const std::vector<uint32_t> positions = Positions(static_cast<uint32_t>(kFileSize));
    int sum = 0;
    for (auto _ : state) {
        for (uint32_t position : positions) {
            RfxBufSeek(stream.get(), position, 0);
            sum += RfxGetByte(stream.get());
            // Leaves the window, so the next seek always misses it.
            RfxBufSeek(stream.get(), static_cast<uint32_t>(kFileSize), 0);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(positions.size()));
}

void BufferSizes(benchmark::internal::Benchmark *benchmark) {
    for (int64_t kilobytes : {2, 64, 1024}) benchmark->Arg(kilobytes);
    benchmark->ArgName("buffer_kb");
}

BENCHMARK(BM_GetByte)->Apply(BufferSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetWord)->Apply(BufferSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeekInWindow)->Apply(BufferSizes);
BENCHMARK(BM_SeekOutOfWindow)->Apply(BufferSizes);

}  // namespace
}  // namespace zazid::bench

BENCHMARK_MAIN();
