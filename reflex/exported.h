// Marks a definition as one of the filter's exported entry points. The
// library is built with hidden visibility; the version script then lists
// what the host may see.
#pragma once

#define RFX_EXPORTED extern "C" __attribute__((visibility("default")))
