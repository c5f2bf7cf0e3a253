// rfxdump in file systems others can write to: links and nodes planted in an
// output directory, logs that name an output or an input, standard input's
// file as an output, the owner and mode of a replaced file, and a writable
// file in a directory that takes no new file. Each situation is tried as
// this process and, where it is root, as nobody through runuser.
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

#include "tests/tools/rfxdump_process.h"

namespace zazid {
namespace {

// Serves as the account name for getpwnam and runuser, and as the user label in the cases. An
// empty user string stands for this process instead.
constexpr const char *kNobody = "nobody";
// Access for the owner alone. The planted secret must still have exactly this mode after a run, so
// a chmod that went through a followed link shows too.
constexpr mode_t kSecretMode = 0600;

// Tries fixed locations in order and returns the first that is executable, without consulting
// PATH. With none, NobodyWhyNot turns the empty result into a reason to leave out the runs as
// nobody.
std::optional<std::string> RunuserPath() {
    for (const char *path : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return std::nullopt;
}

// Uses lstat, so a symbolic link is reported as a link and not as its target, which the checks on
// planted links need. The result starts zeroed: a missing path gives mode 0, which S_ISREG
// rejects.
struct stat StatusOf(const fs::path &path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

// Prints without a leading zero: 0640 becomes "640" and 04640 becomes "4640".
std::string Octal(mode_t mode) {
    std::ostringstream text;
    text << std::oct << mode;
    return text.str();
}

// The rows of a table of an SQLite database, or -1.
int64_t RowsOf(const fs::path &path, const std::string &table) {
    sqlite3 *database = nullptr;
    int64_t rows = -1;
    sqlite3_stmt *count = nullptr;
    // Opened read-only so that a missing file is an error and is not created by the check itself.
    // The chain stops at the first step that fails and leaves rows at -1, which matches no
    // expected count.
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(database, ("SELECT count(*) FROM \"" + table + "\"").c_str(), -1, &count,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW) {
        rows = sqlite3_column_int64(count, 0);
    }
    // The statement goes before the connection, because sqlite3_close refuses to close while a
    // statement is outstanding. Both calls accept null, and a failed open can still leave a handle
    // to release, so this runs on each path.
    sqlite3_finalize(count);
    sqlite3_close(database);
    return rows;
}

// Whether a file holds the output of Numbers(first, count) in the format.
bool HoldsNumbers(const fs::path &path, const std::string &format, int first, int count) {
    const std::string bytes = ReadFile(path);
    if (format == "csv") return bytes == NumbersCsv(first, count);
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // The cells of the workbook are not compared.
    if (format == "xlsx") return bytes.rfind("PK", 0) == 0;  // a zip archive
    // Any other format is taken for an SQLite database, where only the number of rows is checked:
    // Numbers(1, 3) needs 3 rows, whatever their values.
    return RowsOf(path, "numbers") == count;
}

// Extends the fixture with runs under a second user. SetUp decides once whether nobody can be used
// and keeps the reason if not; runuser_ and nobody_ may be relied on only while nobodyWhyNot_ is
// empty. The helpers then build directories and files with a chosen owner and mode, and runAs
// starts rfxdump as either user.
class RfxdumpFileSystemTest : public RfxdumpFixture {
protected:
    void SetUp() override {
        RfxdumpFixture::SetUp();
        fs::permissions(scratch_, fs::perms(0755));  // whatever the umask, nobody reaches it
        input_ = write("numbers.rfx", Numbers(1, 3));
        fs::permissions(input_, fs::perms(0644));
        // Comes last because the probe reads input_ as nobody, so the file must already exist with
        // its final mode.
        nobodyWhyNot_ = NobodyWhyNot();
    }

    // Why runs as nobody cannot be tried here, or "" when they can.
    std::string NobodyWhyNot() {
        // The checks build on each other: the probe at the end needs the runuser path and an
        // existing account. Each failure returns a reason that the tests print or skip with,
        // instead of failing.
        if (geteuid() != 0) return "not root: runs as nobody not tried";
        runuser_ = RunuserPath();
        if (!runuser_) return "no runuser: runs as nobody not tried";
        const passwd *entry = getpwnam(kNobody);
        if (entry == nullptr) return "no user nobody: runs as nobody not tried";
        nobody_ = {entry->pw_uid, entry->pw_gid};
        // Tries the real access as nobody, since a parent of the scratch directory may deny
        // passage even though the scratch directory itself is open to everyone.
        if (RunProgram(*runuser_, {"-u", kNobody, "--", "test", "-r", input_}, scratch_).status != 0) {
            return "nobody cannot read " + input_ + ": runs as nobody not tried";
        }
        return "";
    }

    // The users each situation is tried as: this process ("") and nobody.
    std::vector<std::string> users() {
        // The reason goes to the test output so that a shortened run is visible; the situations
        // are still tried as this process.
        if (!nobodyWhyNot_.empty()) {
            std::cout << nobodyWhyNot_ << "\n";
            return {""};
        }
        return {"", kNobody};
    }

    // An empty user runs rfxdump directly. Any other goes through *runuser_, which is not checked
    // here, so callers pass such a user only when nobodyWhyNot_ is empty.
    ProgramRun runAs(const std::string &user, const std::vector<std::string> &arguments,
                     const fs::path &inPath = "/dev/null") {
        if (user.empty()) return rfxdump(arguments, inPath);
        // The "--" ends runuser's own options, so that "-q" or "-f" reach rfxdump and are not read
        // by runuser.
        std::vector<std::string> words = {"-u", user, "--", RFXDUMP_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return RunProgram(*runuser_, words, scratch_, inPath);
    }

    // A directory of the user's own (which only the user can write).
    fs::path directoryOf(const std::string &user, const fs::path &path, mode_t mode = 0755) {
        // Missing parents are created too, but only the last directory gets the mode and the
        // owner. A test that needs a parent owned by the user calls this for the parent first.
        fs::create_directories(path);
        // Set explicitly because the umask may have narrowed the mode at creation.
        chmod(path.c_str(), mode);
        if (!user.empty()) {
            EXPECT_EQ(chown(path.c_str(), nobody_.first, nobody_.second), 0);
        }
        return path;
    }

    // A file with `text`, the owner, group and mode given.
    static void PlantFile(const fs::path &path, const std::string &text, uid_t owner, gid_t group,
                      mode_t mode) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before its owner and mode change.
        std::ofstream(path, std::ios::binary) << text;
        // The owner changes before the mode, because chown can clear set-ID bits and a planted
        // 04640 would then lose its 04000.
        EXPECT_EQ(chown(path.c_str(), owner, group), 0) << path;
        EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    }

    std::string input_;
    // Empty when runs as nobody are possible; otherwise the reason to print or skip with.
    std::string nobodyWhyNot_;
    std::optional<std::string> runuser_;
    // The user ID, then the group ID. Until NobodyWhyNot has found the account both are 0, which
    // are root's IDs.
    std::pair<uid_t, gid_t> nobody_{};
};

TEST_F(RfxdumpFileSystemTest, NothingPlantedInAnOutputDirectoryIsFollowedOrWrittenInto) {
    struct Planted {
        const char *what;
        // Puts the link or node at `name`, the path rfxdump will want for its output. `secret` is
        // an existing file in a sibling directory.
        std::function<void(const fs::path &name, const fs::path &secret)> make;
        // The file type that must still be found at the name after a refusal.
        mode_t type;
        // The text expected in the error output directly after the path of the name.
        const char *refusal;
    };
    const Planted plants[] = {
        {"a dangling link",
         [](const fs::path &name, const fs::path &secret) {
             fs::create_symlink(secret.parent_path() / "new", name);
         },
         S_IFLNK, " is a symbolic link; not following it (give --overwrite to replace the link itself)"},
        {"a link to a private file",
         [](const fs::path &name, const fs::path &secret) { fs::create_symlink(secret, name); }, S_IFLNK,
         " is a symbolic link; not following it"},
        {"a FIFO", [](const fs::path &name, const fs::path &) { mkfifo(name.c_str(), 0666); }, S_IFIFO,
         " is not a regular file; not writing into it (give --overwrite to replace it)"},
    };
    int run = 0;
    for (const std::string &user : users()) {
        for (const Planted &plant : plants) {
            for (const std::string format : {"csv", "xlsx"}) {
                for (const bool overwrite : {false, true}) {
                    const std::string what = plant.what + (" as " + (user.empty() ? "self" : user)) + ", " +
                                             format + (overwrite ? ", --overwrite" : "");
                    // Each combination gets a fresh numbered directory, so no run sees what an
                    // earlier one left: 3 plants, 2 formats and 2 overwrite settings make 12 runs
                    // for each user.
                    const fs::path base = directoryOf(user, scratch_ / ("run" + std::to_string(++run)));
                    const fs::path out = directoryOf(user, base / "out");
                    // The private directory and the secret belong to the same user who runs
                    // rfxdump. Permissions would therefore not stop a write through a followed
                    // link, and an intact secret shows that rfxdump did not follow it.
                    const fs::path secret = directoryOf(user, base / "private", 0700) / "secret";
                    const uid_t owner = user.empty() ? geteuid() : nobody_.first;
                    const gid_t group = user.empty() ? getegid() : nobody_.second;
                    PlantFile(secret, "secret", owner, group, kSecretMode);
                    const fs::path name = out / ("numbers." + format);
                    // Made by this process, so in runs as nobody the link or FIFO is root's while
                    // the directory around it is nobody's.
                    plant.make(name, secret);
                    // A reader, so that writing into the FIFO shows instead of blocking.
                    const int fifo = plant.type == S_IFIFO ? open(name.c_str(), O_RDONLY | O_NONBLOCK) : -1;
                    std::vector<std::string> arguments = {"-q", "-f", format, "-d", out.string(), input_};
                    if (overwrite) arguments.insert(arguments.begin(), "--overwrite");
                    const ProgramRun result = runAs(user, arguments);
                    if (overwrite) {
                        EXPECT_EQ(result.status, 0) << what << ": " << result.err;
                        const bool regular = S_ISREG(StatusOf(name).st_mode);  // a FIFO is not read
                        EXPECT_TRUE(regular) << what;
                        EXPECT_TRUE(regular && HoldsNumbers(name, format, 1, 3)) << what;
                    } else {
                        EXPECT_EQ(result.status, 1) << what;
                        EXPECT_NE(result.err.find(name.string() + plant.refusal), std::string::npos)
                            << what << ": " << result.err;
                        // The mask drops the permission bits and leaves the type, so this shows
                        // that the planted node is still in place and was not replaced by a file.
                        EXPECT_EQ(StatusOf(name).st_mode & S_IFMT, plant.type) << what;
                    }
                    // Checked with and without --overwrite: replacing a link must leave its target
                    // alone just as refusing does.
                    EXPECT_EQ(ReadFile(secret), "secret") << what;
                    EXPECT_EQ(StatusOf(secret).st_mode & 07777, kSecretMode) << what;
                    // The dangling link points here, so a file at this path would mean that the
                    // link was followed and its target created.
                    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "private" / "new"))) << what;
                    if (fifo >= 0) {
                        char byte = 0;
                        // An empty FIFO gives 0 without a writer and -1 while a writer holds it
                        // open; only a byte that arrived gives 1. The descriptor still reaches the
                        // FIFO after --overwrite has replaced its name.
                        EXPECT_LE(read(fifo, &byte, 1), 0) << what << ": the FIFO was written into";
                        close(fifo);
                    }
                }
            }
        }
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(RfxdumpFileSystemTest, AReplacedFileKeepsItsPermissionsAndTheOwnerAndGroupThatCanBeGiven) {
    struct Case {
        std::string user;    // who runs rfxdump
        std::string format;
        bool intoDirectory;  // -d --overwrite, else -o
        uid_t owner;         // of the file replaced
        gid_t group;
        mode_t mode;
        uid_t ownerAfter;
        gid_t groupAfter;
        mode_t modeAfter;
    };
    std::vector<Case> cases;
    const uid_t self = geteuid();
    const gid_t selfGroup = getegid();
    cases.push_back({"", "csv", false, self, selfGroup, 0600, self, selfGroup, 0600});
    // Wider than the umask leaves a new file, and the mode a new file has already.
    cases.push_back({"", "csv", false, self, selfGroup, 0666, self, selfGroup, 0666});
    cases.push_back({"", "csv", true, self, selfGroup, 0644, self, selfGroup, 0644});
    if (nobodyWhyNot_.empty()) {
        const auto [nobody, nogroup] = nobody_;
        // Root gives the owner and the group; set-ID bits are never kept.
        for (const char *format : {"csv", "xlsx", "sqlite"}) {
            // The set-user-ID bit is planted and must be gone: 04640 becomes 0640, while owner and
            // group stay nobody's.
            cases.push_back({"", format, false, nobody, nogroup, 04640, nobody, nogroup, 0640});
        }
        // In 0604 the group has less access than others, a mode no umask would leave on a new file
        // by the usual route from 0666 unless it were 0062, so keeping it is unlikely to be
        // chance.
        cases.push_back({"", "xlsx", true, nobody, nogroup, 0604, nobody, nogroup, 0604});
        // Nobody may give neither root's ownership nor root's group, but
        // its own group, to a file in its own directory.
        cases.push_back({kNobody, "csv", true, 0, nogroup, 0604, nobody, nogroup, 0604});
        // Nobody can only read this file, being neither its owner nor in its group, but owns the
        // directory and so can put a new file in its place. The mode survives although both IDs
        // change.
        cases.push_back({kNobody, "sqlite", false, 0, 0, 0664, nobody, nogroup, 0664});
        // A read-only file of its own: the workbook writer opens the new
        // file again by its path while it is written.
        cases.push_back({kNobody, "xlsx", false, nobody, nogroup, 0444, nobody, nogroup, 0444});
    } else {
        std::cout << nobodyWhyNot_ << "\n";
    }
    int run = 0;
    for (const Case &c : cases) {
        const std::string what = c.format + (c.intoDirectory ? " -d" : " -o") + " as " +
                                 (c.user.empty() ? "self" : c.user) + ", mode " + Octal(c.mode);
        const fs::path out = directoryOf(c.user, scratch_ / ("run" + std::to_string(++run)));
        const fs::path name = out / ("numbers." + c.format);
        PlantFile(name, "old", c.owner, c.group, c.mode);
        std::vector<std::string> arguments = {"-q", "-f", c.format, input_};
        const std::vector<std::string> target =
            c.intoDirectory ? std::vector<std::string>{"--overwrite", "-d", out.string()}
                            : std::vector<std::string>{"-o", name.string()};
        // Inserted after "-q", which gives for example "-q", "-o", the name, "-f", "csv" and the
        // input.
        arguments.insert(arguments.begin() + 1, target.begin(), target.end());
        const ProgramRun result = runAs(c.user, arguments);
        EXPECT_EQ(result.status, 0) << what << ": " << result.err;
        EXPECT_TRUE(HoldsNumbers(name, c.format, 1, 3)) << what;
        const struct stat after = StatusOf(name);
        EXPECT_EQ(after.st_uid, c.ownerAfter) << what;
        EXPECT_EQ(after.st_gid, c.groupAfter) << what;
        // The mask 07777 includes the set-ID bits, so a kept 04000 would fail the comparison.
        EXPECT_EQ(after.st_mode & 07777, c.modeAfter) << what;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(RfxdumpFileSystemTest, NoLogOrOutputIsAnInputAnotherOutputOrTheOtherLog) {
    const std::string bytes = ReadFile(input_);
    const std::string out = (scratch_ / "out").string();
    const std::string csv = (scratch_ / "x.csv").string();
    const std::string report = (scratch_ / "r.jsonl").string();
    // Named as rfxdump names the output for "-" under -d, so that a run into this directory would
    // write over its own standard input.
    const std::string stdinFile = write("in/stdin.csv", Numbers(5, 1));
    const std::string stdinBytes = ReadFile(stdinFile);
    // A second name for the same inode: comparing paths, even resolved ones, could not tell that
    // it is the input.
    fs::create_hard_link(input_, scratch_ / "hard.rfx");
    // Has to exist for the path "sub/../x.csv" below to resolve.
    fs::create_directories(scratch_ / "sub");
    fs::create_symlink("out/numbers.csv", scratch_ / "to-output");  // dangling: out/ is not made yet
    fs::create_symlink("r.jsonl", scratch_ / "to-report");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        // Clashes that involve a log expect 2, the default here; an output that is the file on
        // standard input expects 1.
        int status = 2;
        std::string standardInput = "/dev/null";
    };
    const Case cases[] = {
        {{"-d", out, "--report", out + "/numbers.csv", input_},
         "--report " + out + "/numbers.csv is the output of " + input_ + " too"},
        {{"-d", out, "--manifest", (scratch_ / "./out//numbers.csv").string(), input_}, "is the output of"},
        {{"-d", out, "--report", (scratch_ / "to-output").string(), input_}, "is the output of"},
        {{"-o", csv, "--manifest", (scratch_ / "sub/../x.csv").string(), input_}, "is the output too"},
        {{"-o", csv, "--report", (scratch_ / "hard.rfx").string(), input_}, "is an input; not overwriting it"},
        {{"-d", out, "--report", input_, "-"}, "is an input; not overwriting it", 2, input_},
        {{"-d", out, "--report", report, "--manifest", (scratch_ / "to-report").string(), input_},
         "--report and --manifest need two different files"},
        {{"-o", input_, "-"}, "the output " + input_ + " is the file on standard input; not overwriting it", 1,
         input_},
        {{"--overwrite", "-d", (scratch_ / "in").string(), "-"}, "the output " + stdinFile + " is the file on standard input",
         1, stdinFile},
    };
    for (const Case &c : cases) {
        const ProgramRun run = rfxdump(c.arguments, c.standardInput);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadFile(input_), bytes);
    EXPECT_EQ(ReadFile(stdinFile), stdinBytes);
    // Not even the output directory may exist, so each refusal has to come before anything is
    // created.
    for (const std::string &never : {out, csv, report}) EXPECT_FALSE(fs::exists(never)) << never;
}

TEST_F(RfxdumpFileSystemTest, AWritableFileInADirectoryThatTakesNoNewFileIsWrittenInPlaceWhenComplete) {
    // Root is not held back by directory permissions, so this situation cannot be tried as root
    // itself.
    if (!nobodyWhyNot_.empty()) GTEST_SKIP() << nobodyWhyNot_;
    const auto [nobody, nogroup] = nobody_;
    const fs::path locked = directoryOf("", scratch_ / "locked");  // root's, which nobody cannot write
    // A hundred zero bytes serve as an input whose conversion fails. It is made readable below, so
    // that the failure comes from the content and not from access.
    const std::string cut = write("cut.rfx", std::vector<uint8_t>(100, 0));
    fs::permissions(cut, fs::perms(0644));
    for (const std::string format : {"csv", "xlsx", "sqlite"}) {
        const fs::path name = locked / ("numbers." + format);
        PlantFile(name, "old", nobody, nogroup, 0640);
        // An unchanged inode number afterwards shows that the file was written in place and not
        // replaced by a new one.
        const ino_t inode = StatusOf(name).st_ino;
        // The failing run comes first, while the file still holds "old", so that any early write
        // into it would show.
        const ProgramRun failed = runAs(kNobody, {"-q", "-f", format, "-o", name.string(), cut});
        EXPECT_EQ(failed.status, 1) << format;
        EXPECT_EQ(ReadFile(name), "old") << format << ": a failed conversion reached the file";
        const ProgramRun written = runAs(kNobody, {"-q", "-f", format, "-o", name.string(), input_});
        EXPECT_EQ(written.status, 0) << format << ": " << written.err;
        EXPECT_TRUE(HoldsNumbers(name, format, 1, 3)) << format;
        const struct stat after = StatusOf(name);
        EXPECT_EQ(after.st_ino, inode) << format;
        EXPECT_EQ(after.st_uid, nobody) << format;
        EXPECT_EQ(after.st_mode & 07777, 0640u) << format;
    }
    // The expected message names the directory with its links resolved, hence canonical.
    const std::string cannotCreate =
        "cannot create a file in " + fs::canonical(locked).string() + ": " + std::strerror(EACCES);
    const fs::path readOnly = locked / "read-only.csv";
    // Its owner may not write it and the directory takes no new file, so both ways are closed and
    // the message must give both reasons.
    PlantFile(readOnly, "old", nobody, nogroup, 0444);
    const ProgramRun refused = runAs(kNobody, {"-q", "-o", readOnly.string(), input_});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(cannotCreate + ", and " + readOnly.string() + " cannot be written"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(readOnly), "old");
    // Nothing exists at this name, so there is no file to fall back on and the directory's refusal
    // is the reason expected.
    const ProgramRun fresh = runAs(kNobody, {"-q", "-o", (locked / "new.csv").string(), input_});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.err.find(cannotCreate), std::string::npos) << fresh.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zazid
