// A pass over a database's records ahead of writing them, for a document
// whose head states what its table will hold before the rows stream out.
#pragma once

#include <cstdint>

#include "tools/rfxdump/damage_handling.h"
#include "tools/rfxdump/record_writer.h"
#include "zazid/host/database.h"

namespace zazid::rfxdump {

// Reads every record of a freshly opened database (up to the first damaged
// one under --on-damage stop) and counts what the conversion with this
// policy will write; the database is read to its end, or to that record.
RecordCensus CountRecords(host::Database &database, OnDamage policy);

}  // namespace zazid::rfxdump
