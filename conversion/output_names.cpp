#include "conversion/output_names.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <set>

#include "conversion/utf8_text.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

constexpr const char *kFallbackStem = "database";
constexpr const char *kStandardInputName = "-";
constexpr const char *kStandardInputStem = "stdin";

bool IsSafeByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

// Letters and digits of any script, by the C library's Unicode tables, and
// the combining marks that go with them (a name in decomposed form).
class UnicodeLetters {
public:
    UnicodeLetters()
        : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})),
          combining_(locale_ != locale_t{} ? wctype_l("combining", locale_) : wctype_t{}) {}
    ~UnicodeLetters() {
        if (locale_ != locale_t{}) freelocale(locale_);
    }
    UnicodeLetters(const UnicodeLetters &) = delete;
    UnicodeLetters &operator=(const UnicodeLetters &) = delete;

    bool isLetterOrDigit(char32_t point) const {
        return locale_ != locale_t{} && iswalnum_l(static_cast<wint_t>(point), locale_) != 0;
    }
    bool isCombining(char32_t point) const {
        return combining_ != wctype_t{} &&
               iswctype_l(static_cast<wint_t>(point), combining_, locale_) != 0;
    }

private:
    locale_t locale_;
    wctype_t combining_;
};

const UnicodeLetters &Letters() {
    static const UnicodeLetters kLetters;
    return kLetters;
}

// The name with every byte or character that is not safe in a file or table
// name replaced by '_': ASCII letters, digits, '_', '-' and '.' stay, and so
// do the letters and digits of other scripts (with their combining marks);
// a byte that is not valid UTF-8 becomes one '_' each.
std::string SafeCharacters(const std::string &name) {
    std::string safe;
    bool afterKept = false;  // a combining mark is kept after a kept character only
    for (size_t at = 0; at < name.size();) {
        const size_t length = Utf8SequenceLength(name, at);
        if (length <= 1) {
            const bool kept = length == 1 && IsSafeByte(name[at]);
            safe += kept ? name[at] : '_';
            afterKept = kept;
            ++at;
            continue;
        }
        const char32_t point = Utf8CodePoint(name, at, length);
        const bool kept = Letters().isLetterOrDigit(point) ||
                          (afterKept && Letters().isCombining(point));
        safe += kept ? name.substr(at, length) : "_";
        afterKept = kept;
        at += length;
    }
    return safe;
}

// The text cut to at most `most` bytes, at a character boundary.
void CutAtCharacter(std::string &text, size_t most) {
    if (text.size() <= most) return;
    size_t end = 0;
    while (end < text.size()) {
        const size_t length = std::max<size_t>(Utf8SequenceLength(text, end), 1);
        if (end + length > most) break;
        end += length;
    }
    text.resize(end);
}

}  // namespace

std::string SafeStem(const std::string &inputPath) {
    if (inputPath == kStandardInputName) return kStandardInputStem;
    // The file name: what follows the last '/' (nothing after a trailing one).
    std::string name = inputPath.substr(inputPath.rfind('/') + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    name = SafeCharacters(name);
    const size_t first = name.find_first_not_of(".-");
    name = first == std::string::npos ? std::string() : name.substr(first);
    CutAtCharacter(name, kMostStemBytes);
    return name.empty() ? kFallbackStem : name;
}

std::vector<std::string> DistinctStems(const std::vector<std::string> &inputPaths) {
    std::vector<std::string> bases;
    std::set<std::string> ownNames;  // every input's own stem, in lower case
    for (const std::string &path : inputPaths) {
        bases.push_back(SafeStem(path));
        ownNames.insert(AsciiLowerCase(bases.back()));
    }
    std::vector<std::string> stems;
    std::set<std::string> taken;  // in lower case: names differing only in case clash
    for (const std::string &base : bases) {
        std::string stem = base;
        if (taken.count(AsciiLowerCase(stem)) != 0) {
            // The first suffix free of what earlier inputs took and of what
            // any input is named itself, so no input loses its own name.
            for (int suffix = 2;; ++suffix) {
                stem = base + "-" + std::to_string(suffix);
                const std::string lower = AsciiLowerCase(stem);
                if (taken.count(lower) == 0 && ownNames.count(lower) == 0) break;
            }
        }
        taken.insert(AsciiLowerCase(stem));
        stems.push_back(stem);
    }
    return stems;
}

}  // namespace zazid::rfxdump
