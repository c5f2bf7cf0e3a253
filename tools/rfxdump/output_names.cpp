#include "tools/rfxdump/output_names.h"

#include <filesystem>
#include <set>

#include "tools/rfxdump/value_text.h"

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
    std::vector<std::string> bases;
    std::set<std::string> ownNames;  // every input's own stem, in lower case
    for (const std::string &path : inputPaths) {
        bases.push_back(SafeStem(path));
        ownNames.insert(AsciiLowerCase(bases.back()));
    }
    std::vector<std::string> stems;
    std::set<std::string> taken;  // in lower case: names differing only in case clash
    for (const std::string &base : bases) {
        std::string stem = base;
        if (taken.count(AsciiLowerCase(stem)) != 0) {
            // The first suffix free of what earlier inputs took and of what
            // any input is named itself, so no input loses its own name.
            for (int suffix = 2;; ++suffix) {
                stem = base + "-" + std::to_string(suffix);
                const std::string lower = AsciiLowerCase(stem);
                if (taken.count(lower) == 0 && ownNames.count(lower) == 0) break;
            }
        }
        taken.insert(AsciiLowerCase(stem));
        stems.push_back(stem);
    }
    return stems;
}

}  // namespace zazid::rfxdump
