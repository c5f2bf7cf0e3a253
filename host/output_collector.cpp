/*
 * Collects what the filter reports through its C callbacks into field definitions and one Record
 * at a time. bind passes the collector as user1, from which the static routines recover it and
 * forward the call. Fields must be defined before beginRecord, which sizes the record by them;
 * values then fill the slots in call order until finishRecord closes the record and stops the
 * filter's loop. Calls that do not fit the definitions mark the record misaligned instead of
 * failing.
 */
#include "host/output_collector.h"

#include <cstring>

#include "zazid/host/julian_date.h"
#include "zazid/host/routine_binder.h"

namespace zazid::host {
namespace {

// The answer to a record break that ends the filter's loop after the record.
constexpr int32_t kStopAfterRecord = SO_BREAK_STOP;
constexpr int32_t kMostPieceBytes = SO_TEXT_PIECE_BYTES;
// Leaves out the last byte of the array, the place of the terminator.
constexpr size_t kMostNameBytes = sizeof(SoFieldInfo::name) - 1;

OutputCollector &Self(void *user1) { return *static_cast<OutputCollector *>(user1); }

// Brings a reported count into range: -3 gives 0, and a count above the piece size gives the piece
// size.
size_t PieceLength(int32_t count) {
    if (count <= 0) return 0;
    return static_cast<size_t>(count < kMostPieceBytes ? count : kMostPieceBytes);
}

// A slot that already holds Text keeps it, so its storage can be used again; the old bytes stay
// until the caller assigns new ones.
Text &TextIn(Value &slot) {
    if (!std::holds_alternative<Text>(slot)) slot.emplace<Text>();
    return std::get<Text>(slot);
}

}  // namespace

// Keeps a plain pointer, so the record must stay alive until finishRecord. Values from an earlier
// use remain in their slots until they are overwritten or set to null there.
void OutputCollector::beginRecord(Record &record) {
    record_ = &record;
    record.aborted = false;
    record.misaligned = false;
    record.values.resize(fields_.size());
    valuesStarted_ = 0;
    openText_ = nullptr;
    pieceExpected_ = false;
    recordComplete_ = false;
}

Value *OutputCollector::nextSlot(FieldKind &kind) {
    if (record_ == nullptr) return nullptr;  // a value outside a record read
    // Surplus values are counted too: with 3 fields, a fourth value gets index 3, finds no slot
    // and marks the record.
    const size_t index = valuesStarted_++;
    if (index >= fields_.size()) {
        record_->misaligned = true;
        return nullptr;
    }
    kind = fields_[index].kind;
    return &record_->values[index];
}

void OutputCollector::storeField(const void *value) {
    // Has to come before pieceExpected_ is cleared, or a text cut short by this value would go
    // unnoticed.
    flagUnfinishedText();
    openText_ = nullptr;
    pieceExpected_ = false;
    FieldKind kind = FieldKind::Other;
    Value *slot = nextSlot(kind);
    if (slot == nullptr) return;
    if (value == nullptr) {
        *slot = NullValue{};
        return;
    }
    int32_t whole = 0;
    switch (kind) {
        case FieldKind::Number: {
            double number = 0;
            // Copied bytewise, so the filter's pointer need not be aligned for the type.
            std::memcpy(&number, value, sizeof number);
            *slot = number;
            return;
        }
        case FieldKind::Date:
            // The day is added to the base in 64 bits, so the sum cannot overflow.
            std::memcpy(&whole, value, sizeof whole);
            *slot = CalendarDateFromJulianDay(int64_t{dateBase_} + whole);
            return;
        case FieldKind::Integer:
            std::memcpy(&whole, value, sizeof whole);
            *slot = whole;
            return;
        // The slot is used up, which keeps later values in line with their fields.
        case FieldKind::Other:
            *slot = NullValue{};
            return;
        case FieldKind::Text:
            break;
    }
    // A text field that received a plain value: the calls have slipped.
    record_->misaligned = true;
    *slot = NullValue{};
}

void OutputCollector::startText(const char *text, int32_t count, bool more) {
    flagUnfinishedText();
    openText_ = nullptr;
    // Set even when no slot takes the text: its further pieces are then still expected, and
    // continueText drops them because openText_ is null.
    pieceExpected_ = more;
    FieldKind kind = FieldKind::Other;
    Value *slot = nextSlot(kind);
    if (slot == nullptr) return;
    if (kind != FieldKind::Text) {
        record_->misaligned = true;
        *slot = NullValue{};
        return;
    }
    Text &value = TextIn(*slot);
    // A null pointer gives an empty text, whereas storeField turns one into a null value.
    value.bytes.assign(text == nullptr ? "" : text, text == nullptr ? 0 : PieceLength(count));
    openText_ = &value;
}

void OutputCollector::flagUnfinishedText() {
    if (pieceExpected_ && record_ != nullptr) record_->misaligned = true;
}

void OutputCollector::continueText(const char *text, int32_t count, bool more) {
    // A piece that nothing announced belongs to no text, so it marks the record and is dropped.
    if (!pieceExpected_) {
        if (record_ != nullptr) record_->misaligned = true;
        return;
    }
    pieceExpected_ = more;
    if (openText_ != nullptr && text != nullptr) openText_->bytes.append(text, PieceLength(count));
}

int32_t OutputCollector::finishRecord(uint32_t position) {
    if (record_ == nullptr) return kStopAfterRecord;
    // Catches too few values as well as too many, and a text still waiting for its next piece.
    if (valuesStarted_ != fields_.size() || pieceExpected_) record_->misaligned = true;
    // Fields that got no value become null, so nothing from the record's previous use shows
    // through.
    for (size_t i = valuesStarted_; i < fields_.size(); ++i) record_->values[i] = NullValue{};
    std::vector<Value> &values = record_->values;
    record_->undefinedTexts.clear();
    // Decoding waits until here because a character may be split between two pieces.
    for (Value &value : values) {
        Text *text = std::get_if<Text>(&value);
        if (text == nullptr) continue;
        if (const uint64_t undefined = decoder_.decodeCounted(text->bytes, text->utf8)) {
            const auto field = static_cast<size_t>(&value - values.data());
            record_->undefinedTexts.push_back({field, undefined});
        }
    }
    record_->position = position;
    // Misaligned and aborted records are numbered as well, so numbers follow the filter's record
    // breaks.
    record_->number = ++recordsRead_;
    recordComplete_ = true;
    // Detaches the record: values arriving before the next beginRecord are ignored.
    record_ = nullptr;
    return kStopAfterRecord;
}

// The routines' work; the C functions below hand each call on to it.
struct CollectorRoutines {
    static int32_t OnBreak(int32_t kind, uint32_t position, void *user1, void *) {
        OutputCollector &self = Self(user1);
        if (kind == SO_BREAK_RECORD) return self.finishRecord(position);
        return 0;
    }

    static int32_t OnField(const void *value, void *user1, void *) {
        Self(user1).storeField(value);
        return 0;
    }

    static int32_t OnVarField(const char *text, int32_t count, int32_t more, void *user1, void *) {
        Self(user1).startText(text, count, more != 0);
        return 0;
    }

    static int32_t OnMoreVarField(const char *text, int32_t count, int32_t more, void *user1,
                                  void *) {
        Self(user1).continueText(text, count, more != 0);
        return 0;
    }

    static int32_t OnBeginFields(void *user1, void *) {
        Self(user1).fields_.clear();
        return 0;
    }

    static int32_t OnFieldInfo(const SoFieldInfo *info, void *user1, void *) {
        OutputCollector &self = Self(user1);
        if (info == nullptr) return 0;
        FieldDefinition field;
        // The bounded length copes with a name that has no terminator.
        field.name.assign(info->name, strnlen(info->name, kMostNameBytes));
        // The undecoded name is kept beside the result, which lets decodeNamesAgain start from the
        // original bytes.
        self.decoder_.decode(field.name, field.nameUtf8);
        field.kind = KindOf(*info);
        field.width = info->width;
        field.typeCode = info->typeCode;
        field.subtype = info->subtype;
        field.displayFlags = info->displayFlags;
        field.displayParam = info->displayParam;
        field.alignment = info->alignment;
        self.fields_.push_back(std::move(field));
        return 0;
    }

    static int32_t OnEndFields(void *, void *) { return 0; }

    static int32_t OnSectionKind(int32_t, int32_t, int32_t, void *, void *) { return 0; }

    // Only marks the record; it stays open until its record break.
    static int32_t OnAbort(int32_t, void *user1, void *) {
        OutputCollector &self = Self(user1);
        if (self.record_ != nullptr) self.record_->aborted = true;
        return 0;
    }

    static int32_t OnSectionAttr(int32_t attribute, int32_t value, int32_t, int32_t, void *user1,
                                 void *) {
        // Applies to dates stored from now on; those already converted are not adjusted.
        if (attribute == SO_SECTION_ATTR_DATE_BASE) Self(user1).dateBase_ = value;
        return 0;
    }
};


// The filter side holds the address of this object, so it must not move or be destroyed while
// calls can still arrive.
void OutputCollector::bind(const FilterEntryPoints &entry, RfxProc *proc) {
    entry.setUser(this, nullptr, proc);
    BindRoutines<CollectorRoutines>(entry, proc);
}

void OutputCollector::decodeNamesAgain() {
    for (FieldDefinition &field : fields_) decoder_.decode(field.name, field.nameUtf8);
}

}  // namespace zazid::host
