// One database opened in the filter as a host would: the library loaded
// from its path, the shared session over the database's bytes, and a
// recording host bound to every output routine. Every call goes through the
// entry table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filter/proc.h"
#include "zazid/host/filter_library.h"
#include "testkit/database_builder.h"
#include "testkit/filter_session.h"
#include "testkit/recording_host.h"
#include "zazid/filter.h"

namespace zazid::reflex_test {

inline const host::FilterEntryPoints &Filter() {
    static const std::unique_ptr<host::FilterLibrary> library = [] {
        auto loaded = host::FilterLibrary::Load(ZAZID_FILTER_PATH);
        if (!loaded) {
            ADD_FAILURE() << loaded.error().message;
            std::abort();
        }
        return std::move(*loaded);
    }();
    return library->entry();
}

// The shared session, with the recording host bound to every output routine.
class Session : public testkit::FilterSession {
public:
    // With bufferKilobytes the stream's buffer is that size, else the host
    // services' default.
    explicit Session(std::vector<uint8_t> bytes,
                     std::optional<uint32_t> bufferKilobytes = std::nullopt)
        : FilterSession(Filter(), std::move(bytes), bufferKilobytes) {
        host.bind(entry(), proc());
    }
    explicit Session(const testkit::DatabaseDef &database)
        : Session(testkit::Build(database).bytes) {}

    // Opens, expecting success, and forgets nothing recorded so far.
    void openOk() { ASSERT_EQ(open(), RFX_OPEN_OK); }

    // The recorded calls as dump lines, then cleared.
    std::string take() {
        std::string dump = host.dump();
        host.clear();
        return dump;
    }

    // The per-file state, for what the host cannot see otherwise.
    const RfxState &state() { return proc()->state; }

    testkit::RecordingHost host;
};

// A database of these fields and no records.
inline testkit::DatabaseDef Fields(std::vector<testkit::FieldDef> fields) {
    testkit::DatabaseDef database;
    database.fields = std::move(fields);
    return database;
}

// The values of every record, read by the record loop after an open.
inline std::vector<std::vector<std::string>> ReadAll(const testkit::DatabaseDef &database) {
    Session session(database);
    EXPECT_EQ(session.open(), RFX_OPEN_OK);
    session.read();
    return session.host.records();
}

}  // namespace zazid::reflex_test
