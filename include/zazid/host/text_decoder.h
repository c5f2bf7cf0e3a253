// Decodes texts from a database's code page to UTF-8 with iconv. Decoders of
// one encoding share the converters the process made for it (one per decoder
// alive at a time), so making a decoder per file costs no iconv_open.
#pragma once

#include <iconv.h>

#include <cstdint>

#include <string>
#include <string_view>

#include "zazid/host/export.h"
#include "zazid/host/result.h"

namespace zazid::host {

// The code page of DOS, in which such databases were usually written.
inline constexpr const char *kDefaultEncoding = "CP437";
// The encoding name that passes the stored bytes through unchanged.
inline constexpr const char *kRawEncoding = "raw";

// The bytes a decoder met that its code page does not define, each written
// as U+FFFD, and the texts they were in.
struct UndefinedBytes {
    uint64_t bytes = 0;
    uint64_t texts = 0;
};

class ZAZID_HOST_API TextDecoder {
public:
    // A decoder from the named code page (any name iconv knows, or "raw").
    static Result<TextDecoder> Create(const std::string &encoding);

    TextDecoder(TextDecoder &&other) noexcept;
    TextDecoder &operator=(TextDecoder &&other) noexcept;
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;
    ~TextDecoder();

    // Replaces utf8 with the decoded bytes. A byte sequence the code page
    // does not define becomes U+FFFD, and decoding goes on after it; such
    // bytes are counted in undefined().
    void decode(std::string_view bytes, std::string &utf8);
    // decode that also gives the bytes of this text the code page does not
    // define (0 for most texts), so that a caller can tell which texts held
    // them; a text kept as it is costs nothing more.
    uint64_t decodeCounted(std::string_view bytes, std::string &utf8);

    // What every decode so far met that the code page does not define.
    const UndefinedBytes &undefined() const { return undefined_; }

    // Whether these bytes are their own UTF-8 for this decoder (the raw
    // encoding, or ASCII in a code page that keeps ASCII as it is), so that
    // decode would only copy them.
    bool keepsAsIs(std::string_view bytes) const;
    // Whether every ASCII text is its own UTF-8 for this decoder: the raw
    // encoding, or a code page that keeps ASCII as it is.
    bool keepsAscii() const { return raw() || asciiIsItself_; }

    bool raw() const { return converter_ == kNoConverter; }
    const std::string &encoding() const { return encoding_; }

private:
    static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

    TextDecoder(iconv_t converter, std::string encoding)
        : converter_(converter), encoding_(std::move(encoding)) {}

    // Gives the converter back to the process's converters for the encoding.
    void release();

    iconv_t converter_ = kNoConverter;
    std::string encoding_;
    bool asciiIsItself_ = false;
    UndefinedBytes undefined_;
};

}  // namespace zazid::host
