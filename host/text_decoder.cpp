/*
 * Turns text bytes of a named code page into UTF-8 with a borrowed converter, which goes back when
 * the decoder is destroyed or assigned over. Bytes that need no conversion are copied straight
 * through. Undefined bytes are tallied across calls, so decoding changes the decoder's state.
 */
#include "zazid/host/text_decoder.h"

#include <strings.h>

#include "host/iconv_converters.h"

namespace zazid::host {
namespace {

constexpr int kAsciiCount = 0x80;

// ORs all bytes together, so one high bit anywhere survives: 0x41 | 0xE9 gives 0xE9, which is not
// below 0x80. Empty text counts as ASCII.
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
    const std::optional<LentConverter> lent = BorrowConverter(encoding);
    if (!lent) {
        return Error{ErrorCode::UnknownEncoding, "unknown encoding \"" + encoding +
                     "\" (give a code page name that iconv knows, e.g. CP437, CP850, "
                     "CP1252, or raw)"};
    }
    TextDecoder decoder(lent->converter, encoding);
    decoder.asciiIsItself_ = lent->asciiIsItself;
    return decoder;
}

TextDecoder::TextDecoder(TextDecoder &&other) noexcept
    : converter_(other.converter_), encoding_(std::move(other.encoding_)),
      asciiIsItself_(other.asciiIsItself_), undefined_(other.undefined_) {
    // Leaves the source without a converter, so its destructor cannot return the same one a second
    // time.
    other.converter_ = kNoConverter;
}

TextDecoder &TextDecoder::operator=(TextDecoder &&other) noexcept {
    if (this != &other) {
        // Must run before encoding_ is overwritten, because the old converter is returned under
        // its old name.
        release();
        converter_ = other.converter_;
        encoding_ = std::move(other.encoding_);
        asciiIsItself_ = other.asciiIsItself_;
        undefined_ = other.undefined_;
        other.converter_ = kNoConverter;
    }
    return *this;
}

TextDecoder::~TextDecoder() { release(); }

void TextDecoder::release() {
    if (converter_ != kNoConverter) ReturnConverter(encoding_, converter_);
    converter_ = kNoConverter;
}

bool TextDecoder::keepsAsIs(std::string_view bytes) const {
    return raw() || (asciiIsItself_ && IsAscii(bytes));
}

void TextDecoder::decode(std::string_view bytes, std::string &utf8) { decodeCounted(bytes, utf8); }

uint64_t TextDecoder::decodeCounted(std::string_view bytes, std::string &utf8) {
    // Most texts are plain ASCII; where the code page keeps ASCII as it is,
    // those need no conversion.
    if (keepsAsIs(bytes)) {
        utf8.assign(bytes);
        return 0;
    }
    const size_t undefined = ConvertToUtf8(converter_, bytes, utf8);
    // A text with three undefined bytes adds 3 to bytes but only 1 to texts.
    if (undefined != 0) {
        undefined_.bytes += undefined;
        ++undefined_.texts;
    }
    return undefined;
}

}  // namespace zazid::host
