// The filter's identity record and its version marker, both read-only data
// the host reads by name.
#include "filter/export.h"

// A data object takes its visibility from its first declaration (a
// definition cannot change it), so the two are declared exported here,
// before the public header declares them again.
extern "C" {
typedef struct RfxIdentity RfxIdentity;
RFX_EXPORT extern const RfxIdentity VwRfxId;
RFX_EXPORT extern const char *const version;
}

#include "zazid/filter.h"

#include "filter/public_layout.h"

namespace {

// A NUL, the marker, and the marker's own NUL: 30 bytes. The exported pointer
// addresses the leading NUL.
constexpr char kVersionText[] = "\0ZAN_VER=8.5.8.210.2512230113";
static_assert(sizeof(kVersionText) == 30);

}  // namespace

extern "C" {

const RfxIdentity VwRfxId = {RFX_FILTER_ID, RFX_FORMAT_CODE, RFX_DISPLAY_NAME, {}};

const char *const version = kVersionText;

}  // extern "C"
