// rfxdump's outputs and inputs as the file system has them: regular files
// replaced only when complete, pipes and devices written straight into,
// create-or-fail under -d against concurrent runs, outputs that are inputs,
// long names, write errors, signals during a slow input, standard streams.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "tests/tools/rfxdump_process.h"

namespace zazid {
namespace {

using testkit::DatabaseDef;

// The polling loops below look again after each step and stop as soon as the awaited file shows,
// so the limit of 2000 steps costs time just when the file never comes. Running out is not a
// failure in itself: the loop ends, and the checks after it report what is wrong.
constexpr auto kPollStep = std::chrono::milliseconds(5);
constexpr int kMostPolls = 2000;  // ten seconds

// Uses lstat, not stat, so a symbolic link answers S_IFLNK for itself instead of the type of its
// target. A path that cannot be looked up gives 0, which equals none of the S_IF types, so a
// missing node fails a comparison with an expected type.
mode_t NodeType(const fs::path &path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & S_IFMT;
}

// Adds nothing to the fixture but a suite name. The tests call rfxdump() when they need just the
// finished run, and SpawnProgram with WaitForExit when they must act while the child is running,
// by a signal or by a second run beside it.
class RfxdumpOutputTest : public RfxdumpFixture {};

// Runs the same conversion once for each kind of -o name. A case first makes its node ready, then
// rfxdump runs, then the case fetches what arrived; the bytes must be the same CSV each time, and
// the node must still be of the expected type, so a link or a FIFO must not have been swapped for
// a regular file.
TEST_F(RfxdumpOutputTest, EachKindOfOutputIsReplacedOrWrittenIntoAsItShouldBe) {
    const std::string input = write("numbers.rfx", Numbers(1, 3));
    const std::string csv = NumbersCsv(1, 3);
    struct Case {
        const char *what;
        std::function<fs::path()> make;  // the -o name, made ready
        // 0 means that the type is not checked: "-" names no node in the file system.
        mode_t typeAfter;                // of the -o name, after the run
        // Takes the run because two of the cases find their bytes in the captured standard output.
        // The character device keeps nothing to read back, so its case returns the expected text
        // itself and tests just the status, the node type and the leftovers.
        std::function<std::string(const ProgramRun &)> written;
    };
    const fs::path target = scratch_ / "target.csv";
    // Lives outside the table because the FIFO case fills it in make and empties it in written. A
    // future gives its value once, so written may be called a single time per run.
    std::future<std::string> fromFifo;
    const Case cases[] = {
        {"a regular file",
         [&] {
             WriteFile(scratch_ / "old.csv", {'o', 'l', 'd'});
             return scratch_ / "old.csv";
         },
         S_IFREG, [&](const ProgramRun &) { return ReadFile(scratch_ / "old.csv"); }},
        {"a new name in missing directories", [&] { return scratch_ / "new" / "deep" / "out.csv"; },
         S_IFREG, [&](const ProgramRun &) { return ReadFile(scratch_ / "new" / "deep" / "out.csv"); }},
        {"a symbolic link to a file",
         [&] {
             WriteFile(target, {'o', 'l', 'd'});
             // The target is relative and is resolved from the link's own directory, so it leads
             // to scratch_/target.csv. The run must change that file and leave the link in place.
             fs::create_symlink("target.csv", scratch_ / "link.csv");
             return scratch_ / "link.csv";
         },
         S_IFLNK, [&](const ProgramRun &) { return ReadFile(target); }},
        {"a FIFO",
         [&] {
             const fs::path fifo = scratch_ / "fifo";
             mkfifo(fifo.c_str(), 0600);
             // The reader has to run beside rfxdump, since opening a FIFO for writing normally
             // blocks until someone opens it for reading. With a deferred launch the read would
             // start at get(), after the run that is waiting for it. The path is captured by value
             // because the local goes out of scope when make returns.
             fromFifo = std::async(std::launch::async, [fifo] { return ReadFile(fifo); });
             return fifo;
         },
         S_IFIFO, [&](const ProgramRun &) { return fromFifo.get(); }},
        {"a character device",
         [&] {
             const fs::path device = scratch_ / "null";
             // Making a device node takes privileges that the test may not have. The result is not
             // looked at here; the loop checks the node's type before it runs rfxdump.
             mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3));  // as /dev/null
             return device;
         },
         S_IFCHR, [&](const ProgramRun &) { return csv; }},
        {"standard output as -", [&] { return fs::path("-"); }, 0,
         [&](const ProgramRun &run) { return run.out; }},
        {"a symbolic link to standard output",
         [&] {
             // /proc/self is resolved by the process that opens the link, so it leads to the
             // standard output of rfxdump, not to that of the test.
             fs::create_symlink("/proc/self/fd/1", scratch_ / "stdout-link");
             return scratch_ / "stdout-link";
         },
         S_IFLNK, [&](const ProgramRun &run) { return run.out; }},
    };
    for (const Case &c : cases) {
        const fs::path output = c.make();
        // The test is marked as failed, but the remaining cases still run.
        if (c.typeAfter == S_IFCHR && NodeType(output) != S_IFCHR) {
            ADD_FAILURE() << "cannot make a character device here; " << c.what << " not tried";
            continue;
        }
        const ProgramRun run = rfxdump({"-q", "--sync", "-o", output.string(), input});
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
        // For the FIFO this waits until the reader thread has seen the end of the stream, which
        // comes when the last writer has closed it.
        EXPECT_EQ(c.written(run), csv) << c.what;
        if (c.typeAfter != 0) {
            EXPECT_EQ(NodeType(output), c.typeAfter) << c.what;
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.what;
    }
}

// Takes a database from standard input, written to standard output and then under -d, where the
// output is called stdin.csv, and after that from a FIFO given by name. A run with "-" and no
// input file must fail with a message that names standard input.
TEST_F(RfxdumpOutputTest, StandardInputAndPipesAreReadAsInputs) {
    const std::string input = write("numbers.rfx", Numbers(4, 2));
    const ProgramRun fromStdin = rfxdump({"-"}, input);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, NumbersCsv(4, 2));
    const ProgramRun named = rfxdump({"-q", "-d", (scratch_ / "out").string(), "-"}, input);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(ReadFile(scratch_ / "out" / "stdin.csv"), NumbersCsv(4, 2));
    const ProgramRun empty = rfxdump({"-"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("standard input"), std::string::npos) << empty.err;

    const fs::path fifo = scratch_ / "pipe.rfx";
    mkfifo(fifo.c_str(), 0600);
    // Opening the FIFO for writing blocks until rfxdump opens it for reading, so the feeding needs
    // a thread of its own. The stream is a temporary, closed at the end of the statement, and that
    // close is what gives rfxdump the end of its input.
    std::thread feeder([&] {
        const std::vector<uint8_t> bytes = testkit::Build(Numbers(7, 2)).bytes;
        std::ofstream(fifo, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    });
    const ProgramRun fromFifo = rfxdump({fifo.string()});
    feeder.join();
    EXPECT_EQ(fromFifo.status, 0) << fromFifo.err;
    EXPECT_EQ(fromFifo.out, NumbersCsv(7, 2));
}

// Both inputs are called data.rfx, in different directories, so under -d they ask for the same
// output name. The second run must fail and leave the first output byte for byte as it was; with
// --overwrite the same command must replace it.
TEST_F(RfxdumpOutputTest, AnExistingFileUnderOutputDirIsReplacedOnlyWithOverwrite) {
    const std::string first = write("a/data.rfx", Numbers(1, 2));
    const std::string second = write("b/data.rfx", Numbers(5, 1));
    const fs::path out = scratch_ / "out";
    for (const char *format : {"csv", "sqlite"}) {
        const std::string name = std::string("data.") + (std::string(format) == "csv" ? "csv" : "sqlite");
        ASSERT_EQ(rfxdump({"-q", "-f", format, "-d", out.string(), first}).status, 0);
        // Comparing with the earlier bytes works for both formats, also for sqlite, for which the
        // test has no expected content at hand.
        const std::string before = ReadFile(out / name);
        const ProgramRun again = rfxdump({"-q", "-f", format, "-d", out.string(), second});
        EXPECT_EQ(again.status, 1) << format;
        EXPECT_NE(again.err.find((out / name).string() + " exists; not replacing it (give --overwrite"),
                  std::string::npos)
            << again.err;
        EXPECT_EQ(ReadFile(out / name), before) << format;
        const ProgramRun replaced = rfxdump({"-q", "--overwrite", "-f", format, "-d", out.string(), second});
        EXPECT_EQ(replaced.status, 0) << format << ": " << replaced.err;
        EXPECT_NE(ReadFile(out / name), before) << format;
    }
    EXPECT_EQ(ReadFile(out / "data.csv"), NumbersCsv(5, 1));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Starts two runs that want the same output name at the same time. Exactly one may succeed, and
// the other must say that the file exists. A single round could pass by lucky timing, so each
// format gets eight.
TEST_F(RfxdumpOutputTest, ConcurrentRunsIntoOneDirectoryNeverLoseAnOutput) {
    const std::string first = write("a/data.rfx", Numbers(1, 200));
    const std::string second = write("b/data.rfx", Numbers(3000, 200));
    constexpr int kRounds = 8;
    for (const char *format : {"csv", "sqlite"}) {
        for (int round = 0; round < kRounds; ++round) {
            // A fresh directory for each round: with the output of an earlier round in place, both
            // runs would be refused.
            const fs::path out = scratch_ / ("out-" + std::string(format) + std::to_string(round));
            const pid_t one = SpawnProgram(RFXDUMP_PATH, {"-q", "-f", format, "-d", out.string(), first},
                                           "/dev/null", scratch_ / "one.err");
            const pid_t two = SpawnProgram(RFXDUMP_PATH, {"-q", "-f", format, "-d", out.string(), second},
                                           "/dev/null", scratch_ / "two.err");
            // Both children are waited for before any file is looked at, so neither is still
            // writing during the checks.
            const int statuses[] = {WaitForExit(one), WaitForExit(two)};
            const int succeeded = (statuses[0] == 0) + (statuses[1] == 0);
            EXPECT_EQ(succeeded, 1) << format << " round " << round << ": " << ReadFile(scratch_ / "one.err")
                                    << ReadFile(scratch_ / "two.err");
            const std::string loser = statuses[0] == 0 ? "two.err" : "one.err";
            EXPECT_NE(ReadFile(scratch_ / loser).find("exists; not replacing it"), std::string::npos)
                << ReadFile(scratch_ / loser);
            if (std::string(format) == "csv") {
                // The inputs start at 1 and at 3000, so the content shows which run wrote the
                // file. It must be the one that reported success.
                EXPECT_EQ(ReadFile(out / "data.csv"),
                          statuses[0] == 0 ? NumbersCsv(1, 200) : NumbersCsv(3000, 200));
            }
            EXPECT_EQ(Listing(out).size(), 1u) << format;
        }
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(RfxdumpOutputTest, EightJobsWriteHundredsOfOutputsEachWholeWithTheUsualPermissions) {
    constexpr int kFiles = 300;
    std::vector<std::string> arguments = {"-q", "-j", "8", "-d", (scratch_ / "out").string()};
    for (int i = 0; i < kFiles; ++i) arguments.push_back(write("in/f" + std::to_string(i) + ".rfx", Numbers(i, 3)));
    // The mask can be read only by setting it, so it is set to 0 and put back at once, before the
    // child is started and inherits it.
    const mode_t mask = umask(0);
    umask(mask);
    const ProgramRun run = rfxdump(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path output = scratch_ / "out" / ("f" + std::to_string(i) + ".csv");
        ASSERT_EQ(ReadFile(output), NumbersCsv(i, 3)) << output;
        struct stat status {};
        ASSERT_EQ(stat(output.c_str(), &status), 0);
        // The usual mode of a new file: with a mask of 022, 0666 & ~022 is 0644. An output left
        // with the narrower mode of a private temporary file would fail here.
        ASSERT_EQ(status.st_mode & 0777, 0666 & ~mask) << output;
    }
}

// With -d d, a.rfx asks for d/a.csv, which is the second input of the same run, so that conversion
// is refused and the input must keep its bytes. The second input asks for a.csv too, and gets
// a-2.csv. One file of two is therefore converted, with its one record.
TEST_F(RfxdumpOutputTest, NoOutputReplacesAnInputOfTheSameRun) {
    const std::string first = write("a.rfx", Numbers(1, 2));
    const std::string second = write("d/a.csv", Numbers(9, 1));  // a database, by an odd name
    const std::vector<uint8_t> secondBytes = testkit::Build(Numbers(9, 1)).bytes;
    const ProgramRun run = rfxdump({"-d", (scratch_ / "d").string(), first, second});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(first + ": the output " + second + " is the input " + second +
                           " of this run; not overwriting it"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(second), std::string(secondBytes.begin(), secondBytes.end()));
    EXPECT_EQ(ReadFile(scratch_ / "d" / "a-2.csv"), NumbersCsv(9, 1));
    EXPECT_NE(run.err.find("1 of 2 files converted, 1 record, 1 failed"), std::string::npos) << run.err;
}

TEST_F(RfxdumpOutputTest, NamesAsLongAsTheFileSystemAllowsAreWritten) {
    const std::string input = write("numbers.rfx", Numbers(1, 1));
    for (const char *format : {"csv", "sqlite"}) {
        // Fills the name to the limit: with a NAME_MAX of 255 it is 251 letters, a dot and three
        // more characters ("sqlite" is cut to "sql"), 255 in all. A temporary name made by adding
        // to this one would be too long for the file system.
        const fs::path output = scratch_ / (std::string(NAME_MAX - 4, 'x') + "." + std::string(format).substr(0, 3));
        const ProgramRun run = rfxdump({"-q", "-f", format, "-o", output.string(), input});
        EXPECT_EQ(run.status, 0) << format << ": " << run.err;
        EXPECT_TRUE(fs::is_regular_file(output)) << format;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Each write to /dev/full fails with ENOSPC, so the error path is reached without filling a disk.
// The message must name input, output and reason, and the summary must count neither the file nor
// its three records.
TEST_F(RfxdumpOutputTest, AWriteErrorNamesTheOutputAndTheReasonAndIsNotCounted) {
    const std::string input = write("numbers.rfx", Numbers(1, 3));
    const ProgramRun run = rfxdump({"-o", "/dev/full", input});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(input + ": cannot write /dev/full: " + std::strerror(ENOSPC)),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("0 of 1 file converted, 0 records, 1 failed"), std::string::npos) << run.err;
}

// Holds rfxdump in the middle of its input, sends it a signal and checks that it exits with 128
// plus the signal number, for example 143 for SIGTERM, and that neither an output nor a temporary
// file remains.
TEST_F(RfxdumpOutputTest, ASignalDuringASlowInputRemovesTheTemporaryFileAndSetsTheStatus) {
    const std::vector<uint8_t> bytes = testkit::Build(Numbers(1, 50)).bytes;
    const std::pair<int, const char *> cases[] = {
        {SIGINT, "csv"},    {SIGTERM, "csv"},  {SIGHUP, "csv"},
        {SIGTERM, "sqlite"}, {SIGTERM, "xlsx"}, {SIGHUP, "xlsx"},
    };
    for (const auto &[signalNumber, format] : cases) {
        const fs::path fifo = scratch_ / "slow.rfx";
        const fs::path output = scratch_ / "out" / "slow.out";
        mkfifo(fifo.c_str(), 0600);
        const pid_t child = SpawnProgram(RFXDUMP_PATH, {"-q", "-f", format, "-o", output.string(), fifo.string()},
                                         "/dev/null", scratch_ / "err.txt");
        {
            std::ofstream feed(fifo, std::ios::binary);  // opens once rfxdump reads
            // A mere 100 bytes are sent and the stream stays open to the end of this block, past
            // the signal and the wait. Closing it earlier would give rfxdump the end of its input,
            // and the run could finish by itself before the signal came.
            feed.write(reinterpret_cast<const char *>(bytes.data()), 100);
            feed.flush();
            // The output is open (a named temporary file for xlsx, whose
            // writer opens it by name) before the input is read.
            const bool named = std::string(format) == "xlsx";
            // Waits just for xlsx. For the other formats the condition is false at once, as no
            // named temporary file is expected that could show how far rfxdump has come.
            for (int poll = 0; poll < kMostPolls && named && leftovers().empty(); ++poll) {
                std::this_thread::sleep_for(kPollStep);
            }
            if (named) {
                EXPECT_EQ(leftovers().size(), 1u) << format;
            }
            kill(child, signalNumber);
            EXPECT_EQ(WaitForExit(child), 128 + signalNumber) << format << ": " << ReadFile(scratch_ / "err.txt");
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << format << " after signal " << signalNumber;
        EXPECT_FALSE(fs::exists(output));
        // The next case makes a FIFO by the same name, and mkfifo fails when the name exists.
        fs::remove(fifo);
    }
}

// Standard error a pipe whose reader is gone (`2>&1 | head -1` once head
// has its line): the first message raises SIGPIPE while the output's
// temporary file is there; rfxdump removes it and exits with 141 itself.
TEST_F(RfxdumpOutputTest, AClosedStandardErrorRemovesTheTemporaryFilesAndExitsWith141) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal back until the thread that raised it
    // reaches a point of its own choosing, and the writing thread's
    // hand-over of SIGPIPE then never reaches the waiting thread.
    GTEST_SKIP() << "ThreadSanitizer defers the SIGPIPE that is handed on";
#endif
    const std::string input = write("garbage.rfx", std::vector<uint8_t>(600, 0x5A));
    for (const char *format : {"csv", "xlsx"}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // The read end is closed before the child starts, so its first write to standard error
        // already meets a pipe without a reader.
        close(ends[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        std::vector<std::string> words = {RFXDUMP_PATH, "-f", format, "-o",
                                          (scratch_ / "out" / "garbage.out").string(), input};
        std::vector<char *> argv;
        // posix_spawn takes pointers to writable characters, ended by a null pointer. They point
        // into the strings of words, which must not be changed or moved until the spawn is done.
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t child = -1;
        fs::create_directories(scratch_ / "out");
        ASSERT_EQ(posix_spawn(&child, RFXDUMP_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copy of the write end; without this close the test would lose a
        // descriptor in each round.
        close(ends[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Death by SIGPIPE and an exit with 128 + 13 = 141 look the same in a shell's status, but
        // waitpid tells them apart. Just the exit is accepted, since a process killed by the
        // signal would have had no chance to clean up.
        EXPECT_TRUE(WIFEXITED(status)) << format << ": killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + SIGPIPE) << format;
        EXPECT_EQ(Listing(scratch_ / "out"), std::vector<std::string>{}) << format;
    }
}

// The lines of a text file.
std::vector<std::string> LinesOf(const fs::path &path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    // A final newline adds no empty line, so the size of the result is the number of manifest
    // lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// First interrupts a run of three inputs when two are done, then lets --resume convert the third,
// then changes one thing at a time around the complete batch and checks how many inputs are
// converted again.
TEST_F(RfxdumpOutputTest, ASignalKeepsTheManifestOfWhatFinishedAndResumeConvertsTheRest) {
    const std::string first = write("a.rfx", Numbers(1, 2));
    const std::string second = write("b.rfx", Numbers(3, 2));
    const fs::path slow = scratch_ / "c.rfx";
    const fs::path out = scratch_ / "out";
    const std::string manifest = (scratch_ / "m.jsonl").string();
    mkfifo(slow.c_str(), 0600);
    const std::vector<std::string> command = {"-d", out.string(), "--manifest", manifest, first,
                                              second, slow.string()};
    // The third input never comes: the run waits for it until the signal.
    const pid_t child = SpawnProgram(RFXDUMP_PATH, command, "/dev/null", scratch_ / "err.txt");
    // b.csv is the sign that the run has come to the third input: the inputs are given in the
    // order a, b, c, and the message expected below counts two as finished.
    for (int poll = 0; poll < kMostPolls && !fs::exists(out / "b.csv"); ++poll) {
        std::this_thread::sleep_for(kPollStep);
    }
    kill(child, SIGINT);
    EXPECT_EQ(WaitForExit(child), 128 + SIGINT);
    EXPECT_EQ(ReadFile(scratch_ / "err.txt"),
              "rfxdump: interrupted by SIGINT: the outputs not yet complete were discarded; the "
              "manifest " + manifest + " records the 2 of 3 inputs that finished; to convert the "
              "rest, run the same command with --resume\n");
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.csv", "b.csv"}));
    const std::vector<std::string> finished = LinesOf(manifest);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    // The FIFO must go first: opening it to write the database would block, as nobody reads it any
    // more. The regular file takes its path, so the resumed command names the same three inputs.
    fs::remove(slow);
    write("c.rfx", Numbers(5, 1));
    std::vector<std::string> resume = command;
    resume.push_back("--resume");
    const ProgramRun resumed = rfxdump(resume);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err,
              "rfxdump: 1 of 3 files converted, 1 record, 2 skipped as converted before (--resume)\n");
    EXPECT_EQ(ReadFile(out / "c.csv"), NumbersCsv(5, 1));
    const std::vector<std::string> all = LinesOf(manifest);
    ASSERT_EQ(all.size(), 3u);
    // The first two lines must be unchanged, and the line of the newly converted input comes after
    // them.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 2), finished)
        << "a skipped input keeps the line of the run that converted it";

    // Over the complete batch: an input is skipped only while the manifest
    // vouches for it and its files are as recorded.
    struct Case {
        const char *what;
        std::function<void()> change;
        std::vector<std::string> arguments;  // after the command and --resume
        // Looked for anywhere in standard error. Where it ends in a newline right after the record
        // count, it also proves that no count of skipped inputs follows.
        const char *summary;
    };
    // The order matters, as each case starts from the files and the manifest that the one before
    // left. After the second case the inputs hold 1, 2 and 1 records, hence the 4 when all are
    // converted. Going back to the first options converts all three again, because the manifest
    // then records the run with --null. The case of the missing output does without --overwrite,
    // since nothing stands in its way.
    const Case cases[] = {
        {"unchanged, other -j and -q", [] {}, {"-j", "2", "--overwrite"},
         "0 of 3 files converted, 0 records, 3 skipped as converted before"},
        {"an input changed", [&] { write("a.rfx", Numbers(7, 1)); }, {"--overwrite"},
         "1 of 3 files converted, 1 record, 2 skipped"},
        {"an output changed", [&] { WriteFile(out / "b.csv", {'N'}); }, {"--overwrite"},
         "1 of 3 files converted, 2 records, 2 skipped"},
        {"an output gone", [&] { fs::remove(out / "c.csv"); }, {},
         "1 of 3 files converted, 1 record, 2 skipped"},
        {"other options", [] {}, {"--null", "-", "--overwrite"}, "3 of 3 files converted, 4 records\n"},
        {"the options back", [] {}, {"--overwrite"}, "3 of 3 files converted, 4 records\n"},
        {"no manifest", [&] { fs::remove(manifest); }, {"--overwrite"}, "3 of 3 files converted"},
    };
    for (const Case &c : cases) {
        c.change();
        // A copy, so that the options of one case do not carry over into the next.
        std::vector<std::string> arguments = resume;
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = rfxdump(arguments);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.summary), std::string::npos) << c.what << ": " << run.err;
        // b.rfx does not change in any case, so its output must always come out the same, also
        // after the case that damaged it.
        EXPECT_EQ(ReadFile(out / "b.csv"), NumbersCsv(3, 2)) << c.what;
        // An input converted again must replace its line in the manifest, not add a second one.
        EXPECT_EQ(LinesOf(manifest).size(), 3u) << c.what;
    }
    // The content of the changed a.rfx, not of the one converted before the interruption.
    EXPECT_EQ(ReadFile(out / "a.csv"), NumbersCsv(7, 1));
}

}  // namespace
}  // namespace zazid
