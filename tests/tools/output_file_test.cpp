// OutputFile on both of its ways to a new file: unnamed (O_TMPFILE, linked
// at commit) and under a hidden name beside the final one (renamed at
// commit), the way taken where the file system has no unnamed files.
// The rules of names in an output directory, and the mode a replaced file
// keeps, hold on both ways.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tools/rfxdump/output_file.h"

namespace zazid::rfxdump {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Names(const fs::path &directory) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory)) names.insert(entry.path().filename());
    return names;
}

class OutputFileTest : public ::testing::TestWithParam<bool> {
protected:
    // A directory of its own per test: a run keeps each output directory
    // open once it has met it, so one removed and made again under the
    // same name would still be the old one to later outputs.
    void SetUp() override {
        static int tests = 0;
        directory_ = fs::temp_directory_path() /
                     ("zazid-output-file-" + std::to_string(getpid()) + "-" + std::to_string(++tests) +
                      (GetParam() ? "-unnamed" : "-named"));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    OutputRules rules(bool replaceExisting) const {
        OutputRules rules;
        rules.replaceExisting = replaceExisting;
        rules.unnamedFiles = GetParam();
        return rules;
    }

    // Opens `name`, writes `text`, runs `beforeCommit` and commits; the
    // commit's problem, if any, which is always one of writing.
    std::optional<std::string> put(const std::string &name, const std::string &text,
                                   const OutputRules &rules,
                                   const std::function<void()> &beforeCommit = [] {}) {
        auto output = OutputFile::Open((directory_ / name).string(), rules);
        if (!output) return problemOf(output.error());
        std::fputs(text.c_str(), (*output)->stream());
        beforeCommit();
        const host::Result<void> committed = (*output)->commit();
        if (!committed) return problemOf(committed.error());
        return std::nullopt;
    }

    static std::string problemOf(const host::Error &error) {
        EXPECT_EQ(error.code, host::ErrorCode::CannotWrite) << error.message;
        return error.message;
    }

    fs::path directory_;
};

TEST_P(OutputFileTest, ANewFileTakesItsNameWholeWithTheUsualPermissions) {
    const mode_t mask = umask(027);
    std::set<std::string> whileWritten;
    const std::optional<std::string> problem =
        put("new.csv", "a,b\r\n", rules(false), [&] { whileWritten = Names(directory_); });
    umask(mask);
    if (GetParam()) {
        EXPECT_EQ(whileWritten, std::set<std::string>{}) << "an unnamed file has no name before the commit";
    } else {
        ASSERT_EQ(whileWritten.size(), 1u);
        EXPECT_EQ(whileWritten.begin()->rfind(".new.csv.tmp-", 0), 0u) << *whileWritten.begin();
    }
    ASSERT_EQ(problem, std::nullopt);
    EXPECT_EQ(Read(directory_ / "new.csv"), "a,b\r\n");
    struct stat status {};
    ASSERT_EQ(stat((directory_ / "new.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(directory_), std::set<std::string>{"new.csv"});
}

TEST_P(OutputFileTest, AReplacedFileChangesAtOnceAndALinkToItIsKept) {
    Write(directory_ / "target.csv", "old");
    fs::create_symlink("target.csv", directory_ / "link.csv");
    std::ifstream reader(directory_ / "target.csv", std::ios::binary);  // opened before the commit
    ASSERT_EQ(put("link.csv", "new", rules(true)), std::nullopt);
    EXPECT_EQ(Read(directory_ / "target.csv"), "new");
    EXPECT_TRUE(fs::is_symlink(directory_ / "link.csv"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old");
    EXPECT_EQ(Names(directory_), (std::set<std::string>{"link.csv", "target.csv"}));
}

TEST_P(OutputFileTest, CreateOrFailKeepsAFileThatAppearedWhileTheOutputWasWritten) {
    const std::optional<std::string> problem =
        put("raced.csv", "mine", rules(false), [&] { Write(directory_ / "raced.csv", "theirs"); });
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("exists; not replacing it"), std::string::npos) << *problem;
    EXPECT_EQ(Read(directory_ / "raced.csv"), "theirs");
    EXPECT_EQ(Names(directory_), std::set<std::string>{"raced.csv"});
}

TEST_P(OutputFileTest, AnOutputNeverCommittedLeavesNothingBehind) {
    Write(directory_ / "kept.csv", "old");
    for (const char *name : {"kept.csv", "never.csv"}) {
        auto output = OutputFile::Open((directory_ / name).string(), rules(true));
        ASSERT_TRUE(output) << output.error().message;
        std::fputs("half", (*output)->stream());
    }
    EXPECT_EQ(Read(directory_ / "kept.csv"), "old");
    EXPECT_EQ(Names(directory_), std::set<std::string>{"kept.csv"});
}

TEST_P(OutputFileTest, ANameOfAnOutputDirectoryIsNeverFollowedAndAReplacedFileKeepsItsMode) {
    fs::create_symlink("elsewhere.csv", directory_ / "link.csv");  // dangling
    OutputRules own = rules(false);
    own.followFinalLink = false;
    const std::optional<std::string> refused = put("link.csv", "new", own);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("link.csv is a symbolic link; not following it"), std::string::npos) << *refused;
    own.replaceExisting = true;
    ASSERT_EQ(put("link.csv", "new", own), std::nullopt);
    EXPECT_FALSE(fs::is_symlink(directory_ / "link.csv"));
    EXPECT_EQ(Read(directory_ / "link.csv"), "new");
    EXPECT_EQ(Names(directory_), std::set<std::string>{"link.csv"});

    chmod((directory_ / "link.csv").c_str(), 0604);
    ASSERT_EQ(put("link.csv", "newer", own), std::nullopt);
    struct stat status {};
    ASSERT_EQ(stat((directory_ / "link.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0604u);
    EXPECT_EQ(Read(directory_ / "link.csv"), "newer");
}

INSTANTIATE_TEST_SUITE_P(Ways, OutputFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &way) {
                             return way.param ? "Unnamed" : "HiddenName";
                         });

}  // namespace
}  // namespace zazid::rfxdump
