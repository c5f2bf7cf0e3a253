#include "conversion/dropped_nuls.h"

#include <algorithm>

namespace zazid::rfxdump {

void DroppedNuls::note(uint64_t count, uint64_t record, const std::string &column) {
    if (characters_ == 0) {
        firstRecord_ = record;
        firstColumn_ = column;
    }
    characters_ += count;
    ++texts_;
}

std::optional<std::string> DroppedNuls::message(std::string_view holder) const {
    if (characters_ == 0) return std::nullopt;
    std::string text = std::to_string(characters_);
    text += characters_ == 1 ? " NUL character" : " NUL characters";
    text += " dropped from " + std::to_string(texts_) + (texts_ == 1 ? " text" : " texts");
    text += ", which ";
    text += holder;
    text += " cannot store (the first in record " + std::to_string(firstRecord_) + ", column " +
            firstColumn_ + ")";
    return text;
}

uint64_t EraseNuls(std::string &text) {
    const auto kept = std::remove(text.begin(), text.end(), '\0');
    const auto erased = static_cast<uint64_t>(text.end() - kept);
    text.erase(kept, text.end());
    return erased;
}

}  // namespace zazid::rfxdump
