#include "tools/rfxdump/record_census.h"

#include "zazid/host/record_batch.h"

namespace zazid::rfxdump {
namespace {

constexpr size_t kRowsPerBatch = 1024;

}  // namespace

RecordCensus CountRecords(host::Database &database, OnDamage policy) {
    RecordCensus census;
    host::RecordBatch batch;
    while (database.nextBatch(batch, kRowsPerBatch)) {
        for (size_t row = 0; row < batch.rows; ++row) {
            const size_t damaged = batch.info[row].damagedValues;
            census.damagedValues += damaged;
            // Marked records go out whole; skip leaves out, stop ends at, a
            // record with a damaged value.
            if (damaged == 0 || policy == OnDamage::Mark) {
                ++census.rows;
            } else if (policy == OnDamage::Stop) {
                return census;
            }
        }
    }
    return census;
}

}  // namespace zazid::rfxdump
