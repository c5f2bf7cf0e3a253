#include "zazid/host/text_decoder.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace zazid::host {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
// Room for the UTF-8 of one input byte in any single-byte code page.
constexpr size_t kUtf8BytesPerInputByte = 3;
constexpr size_t kSpareOutputBytes = 16;
constexpr int kAsciiCount = 0x80;

bool IsAscii(std::string_view bytes) {
    unsigned char seen = 0;
    for (const char c : bytes) seen |= static_cast<unsigned char>(c);
    return seen < kAsciiCount;
}

}  // namespace

Result<TextDecoder> TextDecoder::Create(const std::string &encoding) {
    if (strcasecmp(encoding.c_str(), kRawEncoding) == 0) {
        return TextDecoder(kNoConverter, kRawEncoding);
    }
    const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (converter == kNoConverter) {
        return Error{ErrorCode::UnknownEncoding, "unknown encoding \"" + encoding +
                     "\" (give a code page name that iconv knows, e.g. CP437, CP850, "
                     "CP1252, or raw)"};
    }
    TextDecoder decoder(converter, encoding);
    decoder.asciiIsItself_ = decoder.mapsAsciiToItself();
    return decoder;
}

bool TextDecoder::mapsAsciiToItself() {
    std::string all;
    std::string utf8;
    for (int code = 0; code < kAsciiCount; ++code) {
        const std::string one(1, static_cast<char>(code));
        convert(one, utf8);
        if (utf8 != one) return false;
        all += one;
    }
    convert(all, utf8);
    return utf8 == all;
}

TextDecoder::TextDecoder(TextDecoder &&other) noexcept
    : converter_(other.converter_), encoding_(std::move(other.encoding_)),
      asciiIsItself_(other.asciiIsItself_) {
    other.converter_ = kNoConverter;
}

TextDecoder &TextDecoder::operator=(TextDecoder &&other) noexcept {
    if (this != &other) {
        if (converter_ != kNoConverter) iconv_close(converter_);
        converter_ = other.converter_;
        encoding_ = std::move(other.encoding_);
        asciiIsItself_ = other.asciiIsItself_;
        other.converter_ = kNoConverter;
    }
    return *this;
}

TextDecoder::~TextDecoder() {
    if (converter_ != kNoConverter) iconv_close(converter_);
}

void TextDecoder::decode(std::string_view bytes, std::string &utf8) {
    // Most texts are plain ASCII; where the code page keeps ASCII as it is,
    // those need no conversion.
    if (raw() || (asciiIsItself_ && IsAscii(bytes))) {
        utf8.assign(bytes);
        return;
    }
    convert(bytes, utf8);
}

void TextDecoder::convert(std::string_view bytes, std::string &utf8) {
    utf8.clear();
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char *in = const_cast<char *>(bytes.data());  // iconv does not write through it
    size_t inLeft = bytes.size();
    size_t written = 0;
    utf8.resize(bytes.size() * kUtf8BytesPerInputByte + kSpareOutputBytes);
    while (true) {
        char *out = utf8.data() + written;
        size_t outLeft = utf8.size() - written;
        const size_t result = iconv(converter_, &in, &inLeft, &out, &outLeft);
        written = utf8.size() - outLeft;
        if (result != static_cast<size_t>(-1)) {
            // Flush any state the converter still holds.
            out = utf8.data() + written;
            iconv(converter_, nullptr, nullptr, &out, &outLeft);
            written = utf8.size() - outLeft;
            break;
        }
        if (errno == E2BIG) {
            utf8.resize(utf8.size() * 2);
        } else {
            // EILSEQ or EINVAL: an undefined or incomplete sequence.
            utf8.resize(written);
            utf8.append(kReplacementCharacter);
            written = utf8.size();
            utf8.resize(written + inLeft * kUtf8BytesPerInputByte + kSpareOutputBytes);
            ++in;
            --inLeft;
            if (inLeft == 0) break;
        }
    }
    utf8.resize(written);
}

}  // namespace zazid::host
