// Marks a definition as one of the library's exported entry points or data.
// The library is built with hidden visibility, and the version script
// (exports.map) lists exactly the names that leave it.
#pragma once

#define RFX_EXPORT __attribute__((visibility("default")))
