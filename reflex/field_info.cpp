#include "reflex/field_info.h"

#include <cstdint>
#include <optional>

#include "format/layout.h"

namespace zazid {
namespace {

// How a number field is displayed, by its format character. A parameter of
// nullopt stands for the field's flags byte.
struct NumberFormat {
    uint8_t format;
    std::optional<uint32_t> subtype;  // nullopt: left as the previous field had it
    uint32_t displayFlags;
    std::optional<uint32_t> displayParam;
};

constexpr uint32_t kNumberGrouped = 8;

constexpr NumberFormat kNumberFormats[] = {
    {'!', 0, 0, 1},
    {'"', 3, 0, std::nullopt},
    {'#', 1, kNumberGrouped, std::nullopt},
    {'%', 0, kNumberGrouped, std::nullopt},
    {'&', 0, 0, 1},
};
constexpr NumberFormat kOtherNumberFormat = {0, std::nullopt, 0, std::nullopt};

// How a date field is displayed, by its format character and the bits of
// its flags byte.
struct DateFormat {
    uint8_t format;
    uint32_t plain;      // flags bit 1 clear
    uint32_t bit1;       // flags bit 1 set
    uint32_t bit2Adds;   // ored in when flags bit 2 is set
    uint32_t displayParam;
};

constexpr uint32_t kDateBit0Adds = 0x200000;
constexpr uint8_t kFlagBit0 = 1;
constexpr uint8_t kFlagBit1 = 2;
constexpr uint8_t kFlagBit2 = 4;

constexpr DateFormat kDateFormats[] = {
    {'1', 0x100, 0x4100, 0x10000, 1672},
    {'2', 0x200, 0x2200, 0x10000, 1616},
};
constexpr DateFormat kOtherDateFormat = {0, 0x800, 0x1800, 0x8000, 1672};

// Alignment codes as the host takes them, by the field's alignment byte;
// every byte not listed gives kDefaultAlignment.
struct AlignmentCode {
    uint8_t field;
    uint32_t host;
};

constexpr AlignmentCode kAlignmentCodes[] = {{2, 3}, {3, 2}};
constexpr uint32_t kDefaultAlignment = 1;

const NumberFormat &NumberFormatOf(uint8_t format) {
    for (const NumberFormat &entry : kNumberFormats) {
        if (entry.format == format) return entry;
    }
    return kOtherNumberFormat;
}

const DateFormat &DateFormatOf(uint8_t format) {
    for (const DateFormat &entry : kDateFormats) {
        if (entry.format == format) return entry;
    }
    return kOtherDateFormat;
}

void FillNumber(SoFieldInfo &info, const RfxField &field) {
    const NumberFormat &number = NumberFormatOf(field.format);
    if (number.subtype) info.subtype = *number.subtype;
    info.displayFlags = number.displayFlags;
    info.displayParam = number.displayParam.value_or(field.flags);
}

void FillDate(SoFieldInfo &info, const RfxField &field) {
    const DateFormat &date = DateFormatOf(field.format);
    uint32_t flags = (field.flags & kFlagBit1) != 0 ? date.bit1 : date.plain;
    if ((field.flags & kFlagBit2) != 0) flags |= date.bit2Adds;
    if ((field.flags & kFlagBit0) != 0) flags |= kDateBit0Adds;
    info.subtype = SO_DATE_SUBTYPE;
    info.displayFlags = flags;
    info.displayParam = date.displayParam;
}

uint32_t AlignmentOf(uint8_t align) {
    for (const AlignmentCode &code : kAlignmentCodes) {
        if (code.field == align) return code.host;
    }
    return kDefaultAlignment;
}

}  // namespace

void FillFieldInfo(SoFieldInfo &info, const RfxField &field) {
    info.width = field.width;
    info.alignment = AlignmentOf(field.align);
    switch (field.type) {
    case layout::kTypeText:
    case layout::kTypeLongText:
        info.typeCode = SO_FIELD_TYPE_TEXT;
        break;
    case layout::kTypeNumber:
        info.typeCode = SO_FIELD_TYPE_NUMBER;
        FillNumber(info, field);
        break;
    case layout::kTypeDate:
        info.typeCode = SO_FIELD_TYPE_INTEGER_OR_DATE;
        FillDate(info, field);
        break;
    case layout::kTypeInteger:
        info.typeCode = SO_FIELD_TYPE_INTEGER_OR_DATE;
        info.subtype = 0;
        info.displayFlags = 0;
        info.displayParam = 0;
        break;
    default:
        info.typeCode = SO_FIELD_TYPE_OTHER;
        break;
    }
}

}  // namespace zazid
