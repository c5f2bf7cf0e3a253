// Texts as a database written in a given code page holds them, for tests of
// the code-page detection.
#pragma once

#include <string>

namespace zazid::testkit {

// `utf8` in the code page named (any name iconv knows); throws
// std::invalid_argument when it cannot be written there.
std::string Encoded(const std::string &utf8, const char *codePage);

}  // namespace zazid::testkit
