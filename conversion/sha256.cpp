#include "conversion/sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace zazid::rfxdump {
namespace {

constexpr size_t kReadChunk = 1 << 20;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr int kBitsPerDigit = 4;
constexpr unsigned kLowDigit = 0xF;

// libcrypto is loaded the first time a digest is made (--manifest): linked,
// its symbol lookups would cost every process start more than all the rest
// of rfxdump's libraries. Its file name carries the library's ABI version.
constexpr std::string_view kCryptoLibraryStem = "libcrypto.so.";

// The libcrypto routines a digest takes, typed as the header declares them.
struct Crypto {
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;

    bool complete() const { return newContext && freeContext && sha256 && init && update && final; }
};

template <typename Routine>
void Find(void *library, const char *name, Routine &routine) {
    routine = reinterpret_cast<Routine>(dlsym(library, name));
}

// Loads the routines from the library of that file name; the library stays
// loaded. The problem in words when it or a routine is missing.
host::Result<Crypto> LoadCrypto(const std::string &fileName) {
    void *library = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        return host::Error{host::ErrorCode::DigestsUnavailable,
                           std::string("cannot load ") + fileName + ": " +
                               (reason != nullptr ? reason : "unknown")};
    }
    Crypto crypto;
    Find(library, "EVP_MD_CTX_new", crypto.newContext);
    Find(library, "EVP_MD_CTX_free", crypto.freeContext);
    Find(library, "EVP_sha256", crypto.sha256);
    Find(library, "EVP_DigestInit_ex", crypto.init);
    Find(library, "EVP_DigestUpdate", crypto.update);
    Find(library, "EVP_DigestFinal_ex", crypto.final);
    if (!crypto.complete()) {
        return host::Error{host::ErrorCode::DigestsUnavailable,
                           fileName + " lacks the SHA-256 routines"};
    }
    return crypto;
}

std::string InstalledCryptoName() {
    return std::string(kCryptoLibraryStem) + std::to_string(OPENSSL_SHLIB_VERSION);
}

// The installed libcrypto's routines, loaded once; or why they cannot be.
const host::Result<Crypto> &InstalledCrypto() {
    static const host::Result<Crypto> kLoaded = LoadCrypto(InstalledCryptoName());
    return kLoaded;
}

// Null when libcrypto cannot be loaded; a digest then has no value.
const Crypto *LoadedCrypto() { return InstalledCrypto() ? &*InstalledCrypto() : nullptr; }

struct DigestContextFree {
    const Crypto *crypto;
    void operator()(EVP_MD_CTX *context) const { crypto->freeContext(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

struct FileClose {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// Feeds bytes to SHA-256 and gives the digest in hexadecimal.
class Sha256 {
public:
    Sha256()
        : crypto_(LoadedCrypto()),
          context_(crypto_ != nullptr ? crypto_->newContext() : nullptr, DigestContextFree{crypto_}) {
        ok_ = context_ != nullptr && crypto_->init(context_.get(), crypto_->sha256(), nullptr) == 1;
    }
    void add(const uint8_t *bytes, size_t count) {
        ok_ = ok_ && crypto_->update(context_.get(), bytes, count) == 1;
    }
    std::optional<std::string> hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok_ || crypto_->final(context_.get(), digest, &length) != 1) return std::nullopt;
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            text += kHexDigits[digest[i] >> kBitsPerDigit];
            text += kHexDigits[digest[i] & kLowDigit];
        }
        return text;
    }

private:
    const Crypto *crypto_;
    DigestContext context_;
    bool ok_ = false;
};

}  // namespace

host::Result<void> Sha256Available() {
    if (!InstalledCrypto()) return InstalledCrypto().error();
    return {};
}

host::Result<void> DigestLibraryUsable(const std::string &fileName) {
    if (fileName == InstalledCryptoName()) return Sha256Available();
    host::Result<Crypto> loaded = LoadCrypto(fileName);
    if (!loaded) return loaded.error();
    return {};
}

std::optional<std::string> Sha256Hex(std::span<const uint8_t> bytes) {
    Sha256 digest;
    digest.add(bytes.data(), bytes.size());
    return digest.hex();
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
    if (std::ferror(file.get()) != 0) return std::nullopt;
    return digest.hex();
}

}  // namespace zazid::rfxdump
