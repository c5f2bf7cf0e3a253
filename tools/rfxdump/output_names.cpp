#include "tools/rfxdump/output_names.h"

#include <filesystem>
#include <set>

namespace zazid::rfxdump {
namespace {

constexpr const char *kFallbackStem = "database";
constexpr const char *kStandardInputName = "-";
constexpr const char *kStandardInputStem = "stdin";

bool IsSafeByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

}  // namespace

std::string SafeStem(const std::string &inputPath) {
    if (inputPath == kStandardInputName) return kStandardInputStem;
    std::string name = std::filesystem::path(inputPath).filename().string();
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    for (char &c : name) {
        if (!IsSafeByte(c)) c = '_';
    }
    const size_t first = name.find_first_not_of(".-");
    name = first == std::string::npos ? std::string() : name.substr(first);
    if (name.size() > kMostStemBytes) name.resize(kMostStemBytes);
    return name.empty() ? kFallbackStem : name;
}

std::vector<std::string> DistinctStems(const std::vector<std::string> &inputPaths) {
    std::vector<std::string> stems;
    std::set<std::string> taken;
    for (const std::string &path : inputPaths) {
        const std::string base = SafeStem(path);
        std::string stem = base;
        for (int suffix = 2; taken.count(stem) != 0; ++suffix) {
            stem = base + "-" + std::to_string(suffix);
        }
        taken.insert(stem);
        stems.push_back(stem);
    }
    return stems;
}

}  // namespace zazid::rfxdump
