#include "conversion/encoding_setting.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "zazid/host/code_page.h"
#include "zazid/host/text_decoder.h"

namespace zazid::rfxdump {

host::Result<void> CheckEncodingSetting(const std::string &encoding, const std::string &setting) {
    // iconv takes a name of nothing but punctuation for the locale's own
    // code page, which is never what a database holds.
    const bool named = std::any_of(encoding.begin(), encoding.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
    if (!named) return host::Error{host::ErrorCode::Usage, setting + " needs a name (or \"raw\")"};
    if (host::AsksForDetection(encoding)) {
        host::Result<std::vector<std::string>> candidates = host::DetectionCandidates(encoding);
        if (!candidates) return host::Error{candidates.error().code, setting + ": " + candidates.error().message};
        return {};
    }
    host::Result<host::TextDecoder> decoder = host::TextDecoder::Create(encoding);
    if (!decoder) return decoder.error();
    return {};
}

}  // namespace zazid::rfxdump
