// rfxdump run as a process: its standard output and error caught in files,
// and a scratch directory of its own for every test.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/database_builder.h"

// Starts a child process with its standard streams redirected, waits for it, and gives back its
// exit status with the text it printed. RunProgram calls SpawnProgram, WaitForExit and ReadFile in
// that order, so the capture files are read only after the child has ended. The fixture keeps a
// test's inputs and these capture files together in scratch_, which is emptied before and after
// the test. environ hands the test's own environment on to the child.
extern char **environ;

namespace zazid {

namespace fs = std::filesystem;

struct ProgramRun {
    // The value WaitForExit gives; -1 means the child could not be started or waited for, so it
    // never equals a real exit status.
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps CR LF pairs as stored. A file that cannot be opened reads as an empty string,
// just like an empty file.
inline std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Starts program with arguments, its standard output and error going to the
// given files; the child's process id, or -1.
inline pid_t SpawnProgram(const std::string &program, const std::vector<std::string> &arguments,
                          const fs::path &outPath, const fs::path &errPath,
                          const fs::path &inPath = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers lead into words, so words must be complete before this loop and must outlive
    // the posix_spawn call.
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawn returns an error number and may leave child unspecified on failure, hence the
    // reset to -1.
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The exit status of a child, or 128 + the signal that killed it.
inline int WaitForExit(pid_t child) {
    int status = 0;
    // The sign is tested first because waitpid with -1 would wait for just any child of the test
    // process.
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    // A child that calls exit(2) gives 2; one killed by signal 9 gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs program with arguments, its standard output and error caught in files.
inline ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &arguments,
                             const fs::path &scratch, const fs::path &inPath = "/dev/null") {
    const fs::path outPath = scratch / "stdout.txt";
    const fs::path errPath = scratch / "stderr.txt";
    ProgramRun run;
    run.status = WaitForExit(SpawnProgram(program, arguments, outPath, errPath, inPath));
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    // Removed so that a test listing its scratch directory finds no capture files among its own.
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

using testkit::DatabaseDef;

// A database of one integer field N holding first, first + 1, ...
inline DatabaseDef Numbers(int first, int count) {
    DatabaseDef database;
    database.fields = {{"N", testkit::kInteger}};
    std::vector<testkit::Record> records;
    for (int i = 0; i < count; ++i) records.push_back({static_cast<int16_t>(first + i)});
    database.blocks = {{2, records, std::nullopt}};
    return database;
}

// Numbers(first, count) as CSV.
inline std::string NumbersCsv(int first, int count) {
    std::string csv = "N\r\n";
    for (int i = 0; i < count; ++i) csv += std::to_string(first + i) + "\r\n";
    return csv;
}

class RfxdumpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name together keep tests that run at the same time in separate
        // directories.
        scratch_ = fs::temp_directory_path() /
                   ("rfxdump_test_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    ProgramRun rfxdump(const std::vector<std::string> &arguments,
                       const fs::path &inPath = "/dev/null") {
        return RunProgram(RFXDUMP_PATH, arguments, scratch_, inPath);
    }

    // The names in the scratch directory, at any depth, that look like
    // rfxdump's temporary files.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(scratch_)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos) found.push_back(name);
        }
        return found;
    }

    std::string write(const std::string &name, const DatabaseDef &database) {
        return write(name, testkit::Build(database).bytes);
    }
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) {
        const fs::path path = scratch_ / name;
        // Lets a name hold directories, as in "a/data.rfx".
        fs::create_directories(path.parent_path());
        WriteFile(path, bytes);
        return path.string();
    }

    // The file names in dir, sorted.
    static std::vector<std::string> Listing(const fs::path &dir) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator promises no order, so callers can compare the list only once it is
        // sorted.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path scratch_;
};

}  // namespace zazid
