/*
 * Counts the rows and damaged values of a database by reading it in batches under a damage policy,
 * either in the caller's thread or behind a shared future that carries the count or the opening
 * error.
 */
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
            // Added before the policy is applied, so damage in a skipped record, or in the one
            // that stops the count, is included though its row is not.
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

std::shared_future<host::Result<RecordCensus>> StartCountingRecords(DatabaseOpener open,
                                                                    OnDamage policy) {
    const auto count = [open = std::move(open), policy]() -> host::Result<RecordCensus> {
        host::Result<std::unique_ptr<host::Database>> database = open();
        if (!database) return database.error();
        return CountRecords(**database, policy);
    };
    // Destroying the last copy of the future waits for a launched count to end.
    return std::async(std::launch::async | std::launch::deferred, count).share();
}

}  // namespace zazid::rfxdump
