// A pass over a database's records ahead of writing them, for a document
// whose head states what its table will hold before the rows stream out.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>

#include "conversion/damage_handling.h"
#include "conversion/record_writer.h"
#include "zazid/host/database.h"

namespace zazid::rfxdump {

// Reads every record of a freshly opened database (up to the first damaged
// one under --on-damage stop) and counts what the conversion with this
// policy will write; the database is read to its end, or to that record.
RecordCensus CountRecords(host::Database &database, OnDamage policy);

// Opens the database a second time.
using DatabaseOpener = std::function<host::Result<std::unique_ptr<host::Database>>()>;

// Opens the database with `open` and counts its records, on a thread of its
// own; where no thread can be started, when the result is first asked for.
std::shared_future<host::Result<RecordCensus>> StartCountingRecords(DatabaseOpener open,
                                                                    OnDamage policy);

}  // namespace zazid::rfxdump
