// The process's iconv converters to UTF-8. Making one costs far more than a
// file's worth of short texts (iconv_open loads the code page's tables, and
// whether it keeps ASCII as it is takes 129 test conversions to learn), so
// each is made once per encoding and lent to one decoder at a time: an iconv
// descriptor holds conversion state and serves one thread only.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace zazid::host {

struct LentConverter {
    iconv_t converter;
    // Whether the code page turns each ASCII byte into itself, alone and in
    // sequence, so that a text of ASCII bytes is its own UTF-8.
    bool asciiIsItself;
};

// A converter from `encoding` to UTF-8, made now or taken from those given
// back; nothing when iconv does not know the encoding. Safe from any thread.
std::optional<LentConverter> BorrowConverter(const std::string &encoding);
// Gives a converter from BorrowConverter back for the next decoder.
void ReturnConverter(const std::string &encoding, iconv_t converter);

// Replaces utf8 with bytes converted through `converter`. A byte the code
// page does not define (alone or as the start of a sequence) becomes U+FFFD,
// and conversion goes on after it. Gives the number of such bytes.
size_t ConvertToUtf8(iconv_t converter, std::string_view bytes, std::string &utf8);

}  // namespace zazid::host
