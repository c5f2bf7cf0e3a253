// The information items the host asks for with VwGetInfo: fixed numbers, the
// filter identifier and the build date and time.
#include <cstdint>
#include <cstring>

#include "filter/export.h"
#include "reflex/state.h"
#include "zazid/filter.h"

// The texts are the build's settings (ZAZID_BUILD_DATE and ZAZID_BUILD_TIME
// in CMakeLists.txt), written in one place only.
#if !defined(ZAZID_BUILD_DATE) || !defined(ZAZID_BUILD_TIME)
#error "ZAZID_BUILD_DATE and ZAZID_BUILD_TIME come from the build"
#endif

namespace {

// "Mmm dd yyyy" and "hh:mm:ss", each with its NUL: item 8 writes 12 bytes,
// item 9 writes 9.
constexpr char kBuildDate[] = ZAZID_BUILD_DATE;
constexpr char kBuildTime[] = ZAZID_BUILD_TIME;
static_assert(sizeof(kBuildDate) == 12, "the build date must be 11 characters, Mmm dd yyyy");
static_assert(sizeof(kBuildTime) == 9, "the build time must be 8 characters, hh:mm:ss");

// The length of the record VwGetData and VwSetData copy.
constexpr uint16_t kDataRecordLength = 16;
// The byte-order probe of item 12.
constexpr uint32_t kByteOrderProbe = 0x12345678;
// Fixed answers the host gives its own meaning to.
constexpr uint16_t kItem4Value = 400;
constexpr uint16_t kItem5Value = 440;
constexpr uint16_t kItem6Value = 1;

template <typename T>
void WriteValue(void *area, T value) {
    std::memcpy(area, &value, sizeof value);
}

}  // namespace

extern "C" RFX_EXPORT int32_t VwGetInfo(void *area, uint32_t item) {
    switch (static_cast<uint16_t>(item)) {
        case RFX_INFO_DATA_LENGTH: WriteValue(area, kDataRecordLength); break;
        case RFX_INFO_STATE_SIZE: WriteValue(area, static_cast<uint16_t>(sizeof(RfxState))); break;
        case 3: WriteValue<uint16_t>(area, 0); break;
        case 4: WriteValue(area, kItem4Value); break;
        case 5: WriteValue(area, kItem5Value); break;
        case 6: WriteValue(area, kItem6Value); break;
        case RFX_INFO_FILTER_ID: WriteValue(area, VwRfxId.filterId); break;
        case RFX_INFO_BUILD_DATE: std::memcpy(area, kBuildDate, sizeof kBuildDate); break;
        case RFX_INFO_BUILD_TIME: std::memcpy(area, kBuildTime, sizeof kBuildTime); break;
        case 10: WriteValue<uint16_t>(area, 0); break;
        case 11: WriteValue<uint16_t>(area, 0); break;
        case RFX_INFO_BYTE_ORDER: WriteValue(area, kByteOrderProbe); break;
        case RFX_INFO_LAST: WriteValue<uint32_t>(area, 0); break;
        default: return 0;
    }
    return 1;
}
