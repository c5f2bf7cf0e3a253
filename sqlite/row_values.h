// A record of a scan as SQLite values: its data columns as rfxdump's SQLite
// tables hold them (a damaged value NULL), and the texts that say what of
// it is damaged.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "sqlite/record_scan.h"
#include "sqlite/sqlite_api.h"
#include "conversion/date_texts.h"
#include "zazid/host/record_batch.h"

namespace zazid::sqlite {

// Field `field` of the scan's current record as the result of `context`;
// raw: texts are the stored bytes, given as BLOBs.
void ResultFieldValue(sqlite3_context *context, const RecordScan &scan, size_t field, bool raw,
                      const rfxdump::DateTexts &dates);

// "NAME: reason" for each damaged value, "; " between them (the _damage column).
std::string DamageText(const std::vector<std::string> &columns,
                       std::span<const host::DamagedValue> damage);

// on_damage=error's message, as rfxdump words a damaged value.
std::string DamageError(const std::string &path, const std::vector<std::string> &columns,
                        uint64_t record, const host::DamagedValue &value);

}  // namespace zazid::sqlite
