// Runs a program to its end with its standard output and error caught.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zazid::testing_tools {

struct ProgramRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Runs program (a path) with arguments; its standard input is the file
// `input` (or /dev/null), its output and error go through files made in
// scratch, which must exist.
ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &arguments,
                      const std::filesystem::path &scratch,
                      const std::optional<std::filesystem::path> &input = std::nullopt);

std::string ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const std::string &text);

}  // namespace zazid::testing_tools
