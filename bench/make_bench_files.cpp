// Writes the databases that bench/compare times whole programs on:
//   DIR/large.rfx      99 blocks of 32 KB of the five comparison columns
//   DIR/numbers.rfx    99 blocks of 1 MB of five number columns
//   DIR/small/NNNN.rfx 1000 databases of one 4 KB block each
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_databases.h"

namespace {

bool Write(const std::filesystem::path &path, const zazid::bench::BenchDatabase &database) {
    std::ofstream out(path, std::ios::binary);
    const std::vector<uint8_t> &bytes = database.built.bytes;
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_bench_files: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

std::string SmallName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.rfx", n);
    return name;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace zazid::bench;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_files DIR\n");
        return EXIT_FAILURE;
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory / "small");
    bool ok = Write(directory / "large.rfx", LargeCompareDatabase());
    ok = Write(directory / "numbers.rfx", NumberDatabase()) && ok;
    for (int n = 0; n < kSmallDatabaseCount && ok; ++n) {
        ok = Write(directory / "small" / SmallName(n), SmallCompareDatabase(n));
    }
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
