#include "tools/rfxdump/existing_database.h"

#include <set>

#include "conversion/sqlite_database.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

// At most this many of the other tables are named in the message.
constexpr size_t kTablesNamed = 5;

bool ReplacesADatabase(const Options &options) {
    return options.format->holdsTables && !options.schema && !options.append &&
           !options.overwrite && options.output && *options.output != kStandardStreamName;
}

}  // namespace

host::Result<void> CheckReplacedDatabase(const Options &options, const std::vector<Job> &jobs) {
    if (!ReplacesADatabase(options)) return {};
    host::Result<std::vector<std::string>> existing = SqliteDatabase::ExistingTables(*options.output);
    if (!existing) {
        return host::Error{
            existing.error().code,
            existing.error().message + "; not replacing it (give --overwrite to replace it)"};
    }
    std::set<std::string> written;  // in lower case, as SQLite compares names
    for (const Job &job : jobs) written.insert(AsciiLowerCase(options.table.value_or(job.stem)));
    std::vector<std::string> others;
    for (const std::string &table : *existing) {
        if (written.count(AsciiLowerCase(table)) == 0) others.push_back(table);
    }
    if (others.empty()) return {};
    std::string named;
    for (size_t i = 0; i < others.size() && i < kTablesNamed; ++i) {
        named += (i > 0 ? ", \"" : "\"") + others[i] + "\"";
    }
    if (others.size() > kTablesNamed) {
        named += " and " + std::to_string(others.size() - kTablesNamed) + " more";
    }
    return host::Error{
        host::ErrorCode::CannotWrite,
        *options.output + " is a SQLite database with " +
            (others.size() == 1 ? "a table" : "tables") + " this run does not write (" + named +
            "); not replacing it: give --append to add to it, or --overwrite to replace it"};
}

}  // namespace zazid::rfxdump
