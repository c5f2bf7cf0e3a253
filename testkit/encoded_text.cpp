#include "testkit/encoded_text.h"

#include <iconv.h>

#include <stdexcept>

namespace zazid::testkit {

std::string Encoded(const std::string &utf8, const char *codePage) {
    iconv_t converter = iconv_open(codePage, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::invalid_argument(std::string("iconv does not know ") + codePage);
    }
    // No code page takes more bytes for a character than UTF-8 does.
    std::string out(utf8.size(), '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *to = out.data();
    size_t outLeft = out.size();
    const size_t converted = iconv(converter, &in, &inLeft, &to, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<size_t>(-1)) {
        throw std::invalid_argument("\"" + utf8 + "\" cannot be written in " + codePage);
    }
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace zazid::testkit
