// Readable names for the cases of parameterised tests: a case's description
// becomes its name in the test list and in CTest ("an empty first entry" is
// AnEmptyFirstEntry), instead of an index or a dump of its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace zazid::tests {

// The description in words of letters and digits, each word capitalised;
// every other character ends a word.
inline std::string TestNameOf(std::string_view description) {
    std::string name;
    bool wordStart = true;
    for (const char c : description) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
        wordStart = false;
    }
    return name;
}

// The name generator of a suite whose parameters describe themselves in
// the member `Description`: INSTANTIATE_TEST_SUITE_P(..., NamedBy<&Case::what>()).
template <auto Description>
struct NamedBy {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param> &info) const {
        return TestNameOf(info.param.*Description);
    }
};

}  // namespace zazid::tests
