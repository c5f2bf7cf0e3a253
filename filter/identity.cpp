// The filter's identity record and its version marker, both read-only data
// the host reads by name.
// The public declarations of the two objects must carry the exported
// visibility themselves: a definition cannot change it afterwards.
#pragma GCC visibility push(default)
#include "zazid/filter.h"
#pragma GCC visibility pop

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
