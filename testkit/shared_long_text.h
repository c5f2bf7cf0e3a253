// A database whose records all name one long text: the text is stored once,
// in a block of its own, and every long-text field of every record names
// that block. A small file that stands for a large output, for tests and
// benchmarks of memory and output limits.
#pragma once

#include <cstddef>

#include "testkit/database_builder.h"

namespace zazid::testkit {

// An integer field ID (the record's number from 0) and `longTexts` long-text
// fields T0, T1, ..., in data blocks of 32 KB; the text is `textBytes` 'x's.
BuiltDatabase SharedLongText(int records, int longTexts, size_t textBytes = 32767);

}  // namespace zazid::testkit
