// rfxdump on hostile inputs. Inputs that change while they are read: cut
// short (the mapped pages past the new end would raise SIGBUS) or written in
// place. The change is made by a preloaded library right after rfxdump maps
// the input, so it falls inside the read every time. The file is refused as
// changed while read; the other inputs of the run are converted; nothing is
// left behind and the manifest vouches for no digest of the changed file.
// A FIFO that never ends, stopped by Ctrl-C; outputs that would grow past
// --max-output.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "testkit/shared_long_text.h"
#include "tests/tools/rfxdump_process.h"

namespace zazid {
namespace {

using testkit::DatabaseDef;
using testkit::LongText;

// Sets the variables for the children spawned while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char *, std::string>> variables) {
        for (const auto &[name, value] : variables) {
            setenv(name, value.c_str(), 1);
            names_.push_back(name);
        }
    }
    ~ScopedEnvironment() {
        for (const char *name : names_) unsetenv(name);
    }

private:
    std::vector<const char *> names_;
};

// Names and long texts in blocks of their own after the data block: well
// over the size below which a file is read whole instead of mapped.
testkit::BuiltDatabase LongTexts() {
    DatabaseDef database;
    database.fields = {{"NAME", testkit::kText}, {"NOTES", testkit::kLongText}};
    std::vector<testkit::Record> records;
    for (int i = 0; i < 8; ++i) {
        records.push_back({std::string("n") + std::to_string(i),
                           LongText{std::string(30000, static_cast<char>('a' + i)),
                                    LongText::Placement::Block}});
    }
    database.blocks = {{2, records, std::nullopt}};
    return testkit::Build(database);
}

class RfxdumpChangingInputTest : public RfxdumpFixture {
protected:
    void SetUp() override {
        RfxdumpFixture::SetUp();
#if defined(__SANITIZE_THREAD__)
        // The shim maps the input by a system call of its own, behind the
        // back of ThreadSanitizer, whose bookkeeping of the map then fails.
        GTEST_SKIP() << "the input-changing shim maps files behind ThreadSanitizer";
#endif
    }

    ProgramRun rfxdumpChanging(const std::string &input, const std::string &how,
                               const std::vector<std::string> &arguments, uint32_t cutTo = 0) {
        const ScopedEnvironment environment{{"LD_PRELOAD", INPUT_CHANGE_SHIM},
                                            {"ZAZID_TEST_CHANGE_INPUT", input},
                                            {"ZAZID_TEST_CHANGE", how},
                                            {"ZAZID_TEST_CHANGE_TO", std::to_string(cutTo)},
                                            // a sanitizer build's runtime need not come first
                                            {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
        return rfxdump(arguments);
    }

    std::string manifestLineOf(const std::string &input) {
        const std::string manifest = ReadFile(scratch_ / "m.jsonl");
        const size_t at = manifest.find("{\"input\":\"" + input + "\"");
        if (at == std::string::npos) return "";
        return manifest.substr(at, manifest.find('\n', at) - at);
    }
};

TEST_F(RfxdumpChangingInputTest, AFileCutShortWhileReadIsRefusedAndTheOtherFilesAreConverted) {
    const testkit::BuiltDatabase built = LongTexts();
    const std::string cut = write("cut.rfx", built.bytes);
    const std::string good = write("good.rfx", built.bytes);
    // Every long text's block lies past the new end.
    const uint32_t cutTo = built.layout.longTextBlockPos.front();
    for (const char *jobs : {"1", "2"}) {
        const ProgramRun run = rfxdumpChanging(
            cut, "shorten",
            {"-q", "-j", jobs, "-d", (scratch_ / "out").string(), "--manifest",
             (scratch_ / "m.jsonl").string(), cut, good},
            cutTo);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(cut + ": changed while it was read"), std::string::npos) << run.err;
        EXPECT_EQ(Listing(scratch_ / "out"), std::vector<std::string>{"good.csv"});
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        const std::string line = manifestLineOf(cut);
        EXPECT_NE(line.find("\"sha256\":null"), std::string::npos) << line;
        EXPECT_NE(line.find("\"code\":\"changed-while-read\""), std::string::npos) << line;
        EXPECT_NE(manifestLineOf(good).find("\"refusal\":null"), std::string::npos);
        fs::remove_all(scratch_ / "out");
        WriteFile(cut, built.bytes);
    }
}

// Into one database with a sound input: the changed input's table is rolled
// back, the other's is kept.
TEST_F(RfxdumpChangingInputTest, AChangedInputLeavesNoTableInADatabaseItShares) {
    const testkit::BuiltDatabase built = LongTexts();
    const std::string cut = write("cut.rfx", built.bytes);
    const std::string good = write("good.rfx", built.bytes);
    const fs::path shared = scratch_ / "shared.sqlite";
    const ProgramRun run = rfxdumpChanging(cut, "shorten", {"-q", "-f", "sqlite", "-o", shared.string(), cut, good},
                                           built.layout.longTextBlockPos.front());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(cut + ": changed while it was read"), std::string::npos) << run.err;
    sqlite3 *database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(shared.c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string tables;
    sqlite3_exec(
        database, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
        [](void *into, int, char **values, char **) {
            *static_cast<std::string *>(into) += std::string(values[0]) + ";";
            return 0;
        },
        &tables, nullptr);
    sqlite3_close(database);
    EXPECT_EQ(tables, "good;");
}

// In place, the same size: only the file's times tell, so they are set back
// first (a rewrite within the clock's tick of the last change would keep them).
TEST_F(RfxdumpChangingInputTest, AFileWrittenInPlaceWhileReadIsRefusedInEveryMode) {
    const testkit::BuiltDatabase built = LongTexts();
    const std::string input = write("db.rfx", built.bytes);
    const std::vector<std::vector<std::string>> modes = {
        {"-o", (scratch_ / "db.csv").string()},
        {"-f", "sqlite", "-o", (scratch_ / "db.sqlite").string()},
        {"--check"},
    };
    for (const std::vector<std::string> &mode : modes) {
        WriteFile(input, built.bytes);
        const struct timespec old[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, input.c_str(), old, 0), 0);
        std::vector<std::string> arguments = {"-q", "--manifest", (scratch_ / "m.jsonl").string()};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        arguments.push_back(input);
        const ProgramRun run = rfxdumpChanging(input, "rewrite", arguments);
        EXPECT_EQ(run.status, 1) << mode.front() << run.err << run.out;
        EXPECT_NE((run.err + run.out).find("changed while it was read"), std::string::npos)
            << run.err << run.out;
        EXPECT_FALSE(fs::exists(scratch_ / "db.csv"));
        EXPECT_FALSE(fs::exists(scratch_ / "db.sqlite"));
        EXPECT_NE(manifestLineOf(input).find("\"sha256\":null"), std::string::npos);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace zazid

namespace zazid {
namespace {

class RfxdumpEndlessStreamTest : public RfxdumpFixture {};

// A FIFO whose writer never stops: rfxdump reads it into memory (up to the
// largest file a database can be) until Ctrl-C, which ends it cleanly.
TEST_F(RfxdumpEndlessStreamTest, CtrlCWhileAnEndlessFifoIsReadRemovesTheTemporaryFile) {
    signal(SIGPIPE, SIG_IGN);  // the writer stops at EPIPE once rfxdump is gone
    const fs::path fifo = scratch_ / "endless.rfx";
    const fs::path out = scratch_ / "out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = SpawnProgram(RFXDUMP_PATH, {"-q", "-f", "xlsx", "-d", out.string(), fifo.string()},
                                     "/dev/null", scratch_ / "err.txt");
    std::atomic<uint64_t> fed{0};
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const std::vector<char> piece(64 * 1024, '\0');
        while (fd >= 0 && ::write(fd, piece.data(), piece.size()) > 0) fed += piece.size();
        if (fd >= 0) close(fd);
    });
    // Well into the stream, and the output's temporary file is there.
    for (int poll = 0; poll < 2000 && (fed < (uint64_t{64} << 20) || leftovers().empty()); ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(leftovers().size(), 1u);
    kill(child, SIGINT);
    EXPECT_EQ(WaitForExit(child), 128 + SIGINT) << ReadFile(scratch_ / "err.txt");
    writer.join();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(Listing(out), std::vector<std::string>{});
}

class RfxdumpMaxOutputTest : public RfxdumpFixture {};

// 100 records of ten 32 767-byte texts: about 33 MB of output in every format.
TEST_F(RfxdumpMaxOutputTest, AnOutputThatWouldGrowPastTheLimitIsAbandonedAndRemoved) {
    const std::string big = write("big.rfx", testkit::SharedLongText(100, 10).bytes);
    const std::string small = write("small.rfx", testkit::SharedLongText(2, 10).bytes);
    // Batches of rows, and (with --on-damage stop) records one at a time.
    const std::vector<std::vector<std::string>> modes = {
        {"-f", "csv"}, {"-f", "jsonl"}, {"-f", "sqlite"}, {"-f", "pgsql"},
        {"-f", "csv", "--on-damage", "stop"}};
    for (const std::vector<std::string> &mode : modes) {
        const std::string format = mode[1];
        const fs::path out = scratch_ / "out";
        std::vector<std::string> arguments = {"-q", "-j", "2", "--max-output", "2M", "-d", out.string(),
                                              big, small};
        arguments.insert(arguments.begin(), mode.begin(), mode.end());
        const ProgramRun run = rfxdump(arguments);
        EXPECT_EQ(run.status, 1) << format << run.err;
        EXPECT_NE(run.err.find("it would grow past --max-output (2097152 bytes): abandoned and "
                               "removed"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find((out / "big.").string()), std::string::npos) << run.err;
        const std::vector<std::string> left = Listing(out);
        ASSERT_EQ(left.size(), 1u) << format;
        EXPECT_EQ(left.front().rfind("small.", 0), 0u) << left.front();
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        fs::remove_all(out);
    }
}

}  // namespace
}  // namespace zazid
