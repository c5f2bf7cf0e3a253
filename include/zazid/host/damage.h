// Which values of a record the reading API can vouch for. A value is damaged
// when a byte it is made from lies outside the file or outside the block it
// must come from: the record's slot in its data block, a text in that block,
// or a long text in a block of its own; or when a slot and a text of a
// block overlap (the slots fill a block from its end down, its texts lie
// below them). The filter passes such values on as
// whatever it read there (bytes past the end of a file read as 0xFF), so a
// damaged value is never the stored one, and a caller should not take it as
// data.
#pragma once

#include <cstdint>
#include <string_view>

namespace zazid::host {

// Each reason with the short name that reports use and the sentence that
// messages use. A new reason is one line here.
#define ZAZID_HOST_DAMAGE_REASONS(X)                                                        \
    X(None, "none", "the value is sound")                                                   \
    X(SlotOutsideBlock, "slot-outside-block",                                               \
      "the record's slot lies outside its data block (the block counts more records than "  \
      "it holds)")                                                                          \
    X(SlotPastEnd, "slot-past-end", "the record's slot lies past the end of the file")      \
    X(TextOutsideBlock, "text-outside-block",                                               \
      "the text's offset points outside the record's data block")                           \
    X(TextPastBlock, "text-past-block", "the text runs past the end of the record's data block") \
    X(TextPastEnd, "text-past-end", "the text lies past the end of the file")               \
    X(LongTextBlockMissing, "long-text-block-missing",                                      \
      "the long text's block is not in the file")                                           \
    X(LongTextPastBlock, "long-text-past-block",                                            \
      "the long text's length runs past the end of its block")                              \
    X(LongTextPastEnd, "long-text-past-end", "the long text runs past the end of the file") \
    X(Misaligned, "misaligned",                                                             \
      "the filter's values did not match the fields one to one")                            \
    X(SlotOverTexts, "slot-over-texts",                                                     \
      "the record's slot overlaps the texts of its data block (the block counts more "      \
      "records than it holds between its slots and its texts)")                             \
    X(TextInSlots, "text-in-slots", "the text overlaps the record slots of its data block")

enum class Damage : uint8_t {
#define ZAZID_HOST_DAMAGE_ENUMERATOR(reason, name, sentence) reason,
    ZAZID_HOST_DAMAGE_REASONS(ZAZID_HOST_DAMAGE_ENUMERATOR)
#undef ZAZID_HOST_DAMAGE_ENUMERATOR
};

// The short name of a reason, e.g. "slot-past-end".
constexpr std::string_view DamageName(Damage reason) {
    switch (reason) {
#define ZAZID_HOST_DAMAGE_NAME(enumerator, name, sentence) \
    case Damage::enumerator:                               \
        return name;
        ZAZID_HOST_DAMAGE_REASONS(ZAZID_HOST_DAMAGE_NAME)
#undef ZAZID_HOST_DAMAGE_NAME
    }
    return "unknown";
}

// What a reason means, as a sentence without its full stop.
constexpr std::string_view DamageSentence(Damage reason) {
    switch (reason) {
#define ZAZID_HOST_DAMAGE_SENTENCE(enumerator, name, sentence) \
    case Damage::enumerator:                                   \
        return sentence;
        ZAZID_HOST_DAMAGE_REASONS(ZAZID_HOST_DAMAGE_SENTENCE)
#undef ZAZID_HOST_DAMAGE_SENTENCE
    }
    return "unknown damage";
}

struct ValueDamage {
    Damage reason = Damage::None;
    // The file position of the bytes at fault: the value's place in the
    // record's slot (also for a long text whose block is missing, whose
    // number is stored there), the text's position in the data block, or
    // the long text's block. It may lie before the start of the file.
    int64_t offset = 0;

    bool damaged() const { return reason != Damage::None; }
    friend bool operator==(const ValueDamage &, const ValueDamage &) = default;
};

}  // namespace zazid::host
