// Writes the seed corpora of both fuzz targets from the database builder:
//   fuzz_seed_corpus <directory>
// makes <directory>/read_loop (database files, valid and damaged) and
// <directory>/navigation (the same files behind a few operation scripts).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/seed_databases.h"

namespace {

namespace fs = std::filesystem;
using zazid::fuzz::NamedDatabase;

// Operation scripts for the navigation target; see navigation_fuzzer.cpp
// for the encoding. Each starts with the control byte and the step count.
struct Script {
    const char *name;
    std::vector<uint8_t> bytes;
};

const Script kScripts[] = {
    // default buffer: definitions, then every record
    {"all", {0x00, 2, 2, 0, 0, 0, 0, 0, 0, 0}},
    // 1 KB buffer, 32-bit positioning: a direct read, a stop after two
    // records, a resume, a seek, the definitions again
    {"navigate", {0x09, 6, 1, 0, 0, 0x00, 0, 2, 0, 0, 0, 0, 0, 0, 3, 0x10, 0x08, 0, 2, 0, 0, 0, 1, 1, 3, 0x40}},
    // 2 KB buffer without seek64: reopen, positions at and past entry edges
    {"edges", {0x12, 5, 1, 0, 1, 0xC0, 1, 1, 0, 0xC0, 4, 0, 0, 0, 1, 2, 0x40, 0x80, 0, 0, 0, 0}},
};

bool WriteFile(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool WriteCorpora(const fs::path &root, const std::vector<NamedDatabase> &databases) {
    const fs::path readLoop = root / "read_loop";
    const fs::path navigation = root / "navigation";
    fs::create_directories(readLoop);
    fs::create_directories(navigation);
    for (const NamedDatabase &db : databases) {
        if (!WriteFile(readLoop / db.name, db.bytes)) return false;
        for (const Script &script : kScripts) {
            std::vector<uint8_t> bytes = script.bytes;
            bytes.insert(bytes.end(), db.bytes.begin(), db.bytes.end());
            if (!WriteFile(navigation / (db.name + "_" + script.name), bytes)) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    std::vector<NamedDatabase> databases = zazid::fuzz::ValidDatabases();
    const std::vector<NamedDatabase> damaged = zazid::fuzz::DamagedDatabases();
    databases.insert(databases.end(), damaged.begin(), damaged.end());
    if (!WriteCorpora(argv[1], databases)) {
        std::fprintf(stderr, "cannot write the corpus under %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu databases written under %s\n", databases.size(), argv[1]);
    return 0;
}
