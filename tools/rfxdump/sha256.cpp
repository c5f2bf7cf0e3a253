/*
 * Computes SHA-256 digests of bytes in memory or of a file read in chunks. Both functions feed one
 * Sha256 object with add and then call hex; a failure at any step is remembered and shows only in
 * hex, as an empty optional.
 */
#include "tools/rfxdump/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace zazid::rfxdump {
namespace {

// 1,048,576 bytes, so memory use does not grow with the file.
constexpr size_t kReadChunk = 1 << 20;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr int kBitsPerDigit = 4;
constexpr unsigned kLowDigit = 0xF;

struct DigestContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

struct FileClose {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// Feeds bytes to SHA-256 and gives the digest in hexadecimal.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        ok_ = context_ != nullptr && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
    }
    void add(const uint8_t *bytes, size_t count) {
        // Once ok_ is false the library is not called again, so a context that could not be made
        // is never used.
        ok_ = ok_ && EVP_DigestUpdate(context_.get(), bytes, count) == 1;
    }
    // Ends the digest, so call it once, after the last add.
    std::optional<std::string> hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return std::nullopt;
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            // High half first: the byte 167 gives 167 >> 4 = 10, "a", then 167 & 15 = 7, "7".
            text += kHexDigits[digest[i] >> kBitsPerDigit];
            text += kHexDigits[digest[i] & kLowDigit];
        }
        return text;
    }

private:
    DigestContext context_;
    bool ok_ = false;
};

}  // namespace

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    Sha256 digest;
    digest.add(bytes.data(), bytes.size());
    // A failed digest becomes an empty text, which no real digest is.
    return digest.hex().value_or("");
}

std::optional<std::string> Sha256OfFile(const std::string &path) {
    const std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    Sha256 digest;
    std::vector<uint8_t> chunk(kReadChunk);
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
        digest.add(chunk.data(), got);
    }
    // fread gives 0 at the end and on an error alike; without this test the digest of a partly
    // read file would pass for that of the whole.
    if (std::ferror(file.get()) != 0) return std::nullopt;
    return digest.hex();
}

}  // namespace zazid::rfxdump
