// What a test's stream holds, read back from its start.
#pragma once

#include <cstdio>
#include <string>

namespace zazid::rfxdump {

inline std::string Contents(std::FILE *file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    return text;
}

}  // namespace zazid::rfxdump
