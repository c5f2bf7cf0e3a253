#include "host/iconv_converters.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace zazid::host {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
// Room for the UTF-8 of one input byte in any single-byte code page.
constexpr size_t kUtf8BytesPerInputByte = 3;
constexpr size_t kSpareOutputBytes = 16;
constexpr int kAsciiCount = 0x80;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

bool MapsAsciiToItself(iconv_t converter) {
    std::string all;
    std::string utf8;
    for (int code = 0; code < kAsciiCount; ++code) {
        const std::string one(1, static_cast<char>(code));
        ConvertToUtf8(converter, one, utf8);
        if (utf8 != one) return false;
        all += one;
    }
    ConvertToUtf8(converter, all, utf8);
    return utf8 == all;
}

// What the process knows of one encoding: the converters not lent out, and
// the answer of MapsAsciiToItself, found with the first converter made.
struct EncodingConverters {
    std::vector<iconv_t> idle;
    bool asciiIsItself = false;
};

class ConverterPool {
public:
    std::optional<LentConverter> borrow(const std::string &encoding) {
        {
            std::lock_guard lock(mutex_);
            auto known = encodings_.find(encoding);
            if (known != encodings_.end() && !known->second.idle.empty()) {
                const iconv_t converter = known->second.idle.back();
                known->second.idle.pop_back();
                return LentConverter{converter, known->second.asciiIsItself};
            }
            if (known != encodings_.end()) {
                const bool asciiIsItself = known->second.asciiIsItself;
                const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
                if (converter == kNoConverter) return std::nullopt;
                return LentConverter{converter, asciiIsItself};
            }
        }
        // The first converter of an encoding, tested outside the lock.
        const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
        if (converter == kNoConverter) return std::nullopt;
        const bool asciiIsItself = MapsAsciiToItself(converter);
        std::lock_guard lock(mutex_);
        encodings_.try_emplace(encoding).first->second.asciiIsItself = asciiIsItself;
        return LentConverter{converter, asciiIsItself};
    }

    void giveBack(const std::string &encoding, iconv_t converter) {
        std::lock_guard lock(mutex_);
        encodings_[encoding].idle.push_back(converter);
    }

private:
    std::mutex mutex_;
    std::map<std::string, EncodingConverters> encodings_;
};

// Made on first use and never destroyed, so a decoder that outlives static
// destruction can still give its converter back.
ConverterPool &Pool() {
    static ConverterPool *const pool = new ConverterPool;
    return *pool;
}

}  // namespace

std::optional<LentConverter> BorrowConverter(const std::string &encoding) {
    return Pool().borrow(encoding);
}

void ReturnConverter(const std::string &encoding, iconv_t converter) {
    Pool().giveBack(encoding, converter);
}

size_t ConvertToUtf8(iconv_t converter, std::string_view bytes, std::string &utf8) {
    utf8.clear();
    size_t undefined = 0;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char *in = const_cast<char *>(bytes.data());  // iconv does not write through it
    size_t inLeft = bytes.size();
    size_t written = 0;
    utf8.resize(bytes.size() * kUtf8BytesPerInputByte + kSpareOutputBytes);
    while (true) {
        char *out = utf8.data() + written;
        size_t outLeft = utf8.size() - written;
        const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        written = utf8.size() - outLeft;
        if (result != static_cast<size_t>(-1)) {
            // Flush any state the converter still holds.
            out = utf8.data() + written;
            iconv(converter, nullptr, nullptr, &out, &outLeft);
            written = utf8.size() - outLeft;
            break;
        }
        if (errno == E2BIG) {
            utf8.resize(utf8.size() * 2);
        } else {
            // EILSEQ or EINVAL: an undefined or incomplete sequence.
            utf8.resize(written);
            utf8.append(kReplacementCharacter);
            ++undefined;
            written = utf8.size();
            utf8.resize(written + inLeft * kUtf8BytesPerInputByte + kSpareOutputBytes);
            ++in;
            --inLeft;
            if (inLeft == 0) break;
        }
    }
    utf8.resize(written);
    return undefined;
}

}  // namespace zazid::host
