/*
 * Turns one record's values into the bytes of its slot and works out whether a record still fits a
 * data block. Encoding never decides where a text goes: it leaves a placeholder in the record and
 * lists the text with its offset, so the caller can patch the word once the place is known.
 * DataBlockFit does the matching arithmetic on encoded records without writing any bytes.
 */
#include "testkit/record_writer.h"

#include <cstring>
#include <stdexcept>

namespace zazid::testkit {
namespace {

constexpr size_t kMaxShortText = layout::kMaxShortText;
constexpr size_t kMaxLongText = layout::kMaxLongText;
// The null number: sign clear, every exponent bit set, mantissa 0.
constexpr uint8_t kNullNumber[layout::kNumberWidth] = {
    0, 0, 0, 0, 0, 0, layout::kNullExponentBits, layout::kNullHighByte};
// Ties the bytes above to the layout's own null test at compile time.
static_assert(layout::IsNullNumber(kNullNumber));
constexpr uint16_t kNullDate = layout::kNullDate;
constexpr uint16_t kNullInteger = static_cast<uint16_t>(layout::kNullInteger);
constexpr uint16_t kNoText = 0;

const char *KindName(const Value &value) {
    // Indexed by value.index(), so the order must follow the alternatives of Value: a uint16_t is
    // alternative 3, "a date (uint16_t)".
    static const char *const kNames[] = {"no value", "a string", "a double", "a date (uint16_t)",
                                         "an integer (int16_t)", "a long text", "raw number bytes",
                                         "a raw word"};
    return kNames[value.index()];
}

// Encodes a single record: encode() moves out_ away at the end, so each record needs a fresh
// encoder. Values are appended in field order, which makes out_.values.size() the offset of the
// field being written, counted from the first value.
class RecordEncoder {
public:
    RecordEncoder(const std::vector<FieldDef> &fields, size_t recordNumber)
        : fields_(fields), recordNumber_(recordNumber) {}

    EncodedRecord encode(const Record &record) {
        if (record.size() != fields_.size()) {
            throw std::invalid_argument("record " + std::to_string(recordNumber_) + " has " +
                                        std::to_string(record.size()) + " values for " +
                                        std::to_string(fields_.size()) + " fields");
        }
        // The loop counter is a member because encodeField() takes the type from it and refuse()
        // names the field by it.
        for (field_ = 0; field_ < fields_.size(); ++field_) encodeField(record[field_]);
        return std::move(out_);
    }

private:
    [[noreturn]] void refuse(const Value &value, const std::string &why) const {
        throw std::invalid_argument("record " + std::to_string(recordNumber_) + " field " +
                                    std::to_string(field_) + " (" + fields_[field_].name +
                                    ", type " + std::to_string(fields_[field_].type) + "): " +
                                    KindName(value) + " " + why);
    }
    [[noreturn]] void refuse(const Value &value) const { refuse(value, "does not fit"); }

    void word(uint16_t value) {
        out_.values.push_back(static_cast<uint8_t>(value & 0xFF));
        out_.values.push_back(static_cast<uint8_t>(value >> 8));
    }
    void bytes(const uint8_t *from, size_t count) {
        out_.values.insert(out_.values.end(), from, from + count);
    }

    // Matches the exact alternative, with no conversion between number kinds: an int16_t given to
    // a date field is refused. On false, `into` keeps its value.
    template <typename T>
    bool take(const Value &value, T &into) const {
        if (const T *held = std::get_if<T>(&value)) {
            into = *held;
            return true;
        }
        return false;
    }

    // Handles the two kinds every 2-byte field accepts, Null and RawWord. On false nothing has
    // been written and the caller refuses the value.
    bool wordOr(const Value &value, uint16_t nullWord) {
        RawWord raw{};
        if (std::holds_alternative<Null>(value)) {
            word(nullWord);
        } else if (take(value, raw)) {
            word(raw.word);
        } else {
            return false;
        }
        return true;
    }

    void encodeField(const Value &value) {
        switch (fields_[field_].type) {
        case kNoValue:
            if (!std::holds_alternative<Null>(value)) refuse(value, "for a field without bytes");
            return;
        case kText:
            return encodeText(value);
        case kNumber:
            return encodeNumber(value);
        case kDate: {
            uint16_t day = 0;
            if (take(value, day)) return word(day);
            if (!wordOr(value, kNullDate)) refuse(value);
            return;
        }
        case kInteger: {
            int16_t number = 0;
            if (take(value, number)) return word(static_cast<uint16_t>(number));
            if (!wordOr(value, kNullInteger)) refuse(value);
            return;
        }
        case kLongText:
            return encodeLongText(value);
        default:
            // A field of unknown type still takes its two bytes, so the fields after it keep their
            // offsets.
            if (!wordOr(value, 0)) refuse(value);
            return;
        }
    }

    // An empty string is not the same as Null: it is listed in texts and takes room in the block,
    // while Null just writes the zero word.
    void encodeText(const Value &value) {
        std::string text;
        if (!take(value, text)) {
            if (!wordOr(value, kNoText)) refuse(value);
            return;
        }
        if (text.size() > kMaxShortText) {
            refuse(value, "is longer than " + std::to_string(kMaxShortText) + " bytes");
        }
        // The offset has to be taken before word() grows the values. For a text field right behind
        // a single number field it is 8.
        out_.texts.push_back({out_.values.size(), std::move(text)});
        word(kNoText);
    }

    void encodeNumber(const Value &value) {
        double number = 0;
        RawNumber raw{};
        if (take(value, number)) {
            uint8_t stored[layout::kNumberWidth];
            std::memcpy(stored, &number, sizeof stored);  // little-endian machine
            bytes(stored, sizeof stored);
        } else if (take(value, raw)) {
            bytes(raw.bytes, sizeof raw.bytes);
        } else if (std::holds_alternative<Null>(value)) {
            bytes(kNullNumber, sizeof kNullNumber);
        } else {
            refuse(value);
        }
    }

    void encodeLongText(const Value &value) {
        const size_t start = out_.values.size();
        // The whole descriptor is zeroed up front, so the branches below write only the bytes they
        // need and a short inline text is followed by zeros.
        out_.values.resize(start + layout::kLongTextWidth, 0);
        LongText text;
        RawWord raw{};
        std::string plain;
        if (take(value, plain)) {
            text.text = std::move(plain);
        } else if (take(value, raw)) {
            return putWordAt(start, raw.word);
        } else if (std::holds_alternative<Null>(value)) {
            return putWordAt(start, kInlineLongText);  // byte 3 NUL: an empty text
        } else if (!take(value, text)) {
            refuse(value);
        }
        if (StoresInline(text)) {
            // Only a forced Inline placement can fail here, as Auto has already checked the
            // length.
            if (text.text.size() > kInlineTextMax) refuse(value, "is too long to store inline");
            putWordAt(start, kInlineLongText);
            std::memcpy(&out_.values[start + kInlineTextOffset], text.text.data(), text.text.size());
            return;
        }
        if (text.text.size() > kMaxLongText) {
            refuse(value, "is longer than " + std::to_string(kMaxLongText) + " bytes");
        }
        // The descriptor stays all zero for now; start tells the caller where the block's number
        // belongs.
        out_.blockTexts.push_back({start, std::move(text.text)});
    }

    // A forced Inline is not checked for NUL bytes, so a test can store one. Under Auto, a text of
    // 11 bytes goes inline and one of 12 gets a block.
    static bool StoresInline(const LongText &text) {
        switch (text.placement) {
        case LongText::Placement::Inline:
            return true;
        case LongText::Placement::Block:
            return false;
        case LongText::Placement::Auto:
            break;
        }
        return text.text.size() <= kInlineTextMax && text.text.find('\0') == std::string::npos;
    }

    void putWordAt(size_t at, uint16_t value) {
        out_.values[at] = static_cast<uint8_t>(value & 0xFF);
        out_.values[at + 1] = static_cast<uint8_t>(value >> 8);
    }

    const std::vector<FieldDef> &fields_;
    size_t recordNumber_;
    size_t field_ = 0;
    EncodedRecord out_;
};

}  // namespace

EncodedRecord EncodeRecord(const std::vector<FieldDef> &fields, const Record &record,
                           size_t recordNumber) {
    return RecordEncoder(fields, recordNumber).encode(record);
}

// One byte more than the text itself: an empty text takes 1, a text of 255 bytes takes 256.
size_t StoredTextSize(const std::string &text) { return 1 + text.size(); }

DataBlockFit::DataBlockFit(uint32_t blockSize, int recordLen)
    : blockSize_(blockSize), recordLen_(static_cast<uint32_t>(recordLen)),
      textEnd_(kFirstTextOffset) {}

// Adds the record whole or not at all: the counters change only after every test has passed, so
// after false the same record can be tried on a new block. Texts in blockTexts are not counted,
// since they lie outside this block.
bool DataBlockFit::tryAdd(const EncodedRecord &record) {
    if (records_ >= kMaxRecordsPerBlock) return false;
    uint64_t textEnd = textEnd_;
    for (const EncodedRecord::TextRef &text : record.texts) {
        // Tests where the text starts, not where it ends, so the last text may run past the limit.
        if (textEnd > kMaxTextOffset) return false;
        textEnd += StoredTextSize(text.text);
    }
    // Slots grow down from the block's end while texts grow up, and the two may touch. With 1024
    // bytes, 18-byte records and three already in, the fourth makes slotsSize 72, so texts may end
    // at 952 at most. The slots are compared first because the unsigned subtraction would
    // otherwise wrap.
    const uint64_t slotsSize = static_cast<uint64_t>(records_ + 1) * recordLen_;
    if (slotsSize > blockSize_ || textEnd > blockSize_ - slotsSize) return false;
    textEnd_ = static_cast<uint32_t>(textEnd);
    ++records_;
    return true;
}

}  // namespace zazid::testkit
