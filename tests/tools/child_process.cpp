/*
 * Starts a child process, waits for it to end and hands back its status and what it wrote.
 * RunProgram sends the child's two streams to files, so a child with much output cannot block on a
 * full pipe, then loads them through ReadFile and removes them. The file names are fixed, so runs
 * at the same time need separate scratch directories.
 */
#include "tests/tools/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char **environ;

namespace zazid::testing_tools {

namespace fs = std::filesystem;

constexpr mode_t kCaughtFileMode = 0644;
constexpr int kSignalStatusBase = 128;

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &arguments,
                      const fs::path &scratch, const std::optional<fs::path> &input) {
    const fs::path outPath = scratch / ".caught-stdout";
    const fs::path errPath = scratch / ".caught-stderr";
    const std::string inPath = input ? input->string() : "/dev/null";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, kCaughtFileMode);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, kCaughtFileMode);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of words, which must not grow or go away until the spawn
    // is done.
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ProgramRun run;
    // When the spawn fails, status keeps its -1; a catch file that was never made reads as empty
    // text, and removing it does no harm.
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalStatusBase + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

}  // namespace zazid::testing_tools
