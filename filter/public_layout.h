// The layouts of the public structures a host compiles against, pinned so
// the filter and every host agree on them byte for byte
// (docs/compatibility.md, "Fixed structure layouts").
#pragma once

#include <cstddef>

#include "zazid/filter.h"

static_assert(sizeof(SoFieldInfo) == 68);
static_assert(offsetof(SoFieldInfo, size) == 0);
static_assert(offsetof(SoFieldInfo, width) == 4);
static_assert(offsetof(SoFieldInfo, name) == 8);
static_assert(offsetof(SoFieldInfo, typeCode) == 48);
static_assert(offsetof(SoFieldInfo, subtype) == 52);
static_assert(offsetof(SoFieldInfo, displayFlags) == 56);
static_assert(offsetof(SoFieldInfo, displayParam) == 60);
static_assert(offsetof(SoFieldInfo, alignment) == 64);

static_assert(sizeof(RfxIdentity) == 360);
static_assert(offsetof(RfxIdentity, filterId) == 0);
static_assert(offsetof(RfxIdentity, formatCode) == 2);
static_assert(offsetof(RfxIdentity, displayName) == 3);
static_assert(offsetof(RfxIdentity, reserved) == 23);

static_assert(offsetof(RfxFileRecord, format) == 0);
static_assert(sizeof(RfxFileRecord::format) == 8);
static_assert(offsetof(RfxFileRecord, displayName) == 24);
