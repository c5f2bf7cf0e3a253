// One database opened in the filter as a host would: the library loaded
// from its path, an instance record and a stream over an InstrumentedFile, and a
// recording host bound to every output routine. Every call goes through the
// entry table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/proc.h"
#include "zazid/host/filter_library.h"
#include "host/testing/instrumented_file.h"
#include "testkit/database_builder.h"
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

class Session {
public:
    explicit Session(std::vector<uint8_t> bytes) : file_(std::move(bytes)) {
        const host::FilterEntryPoints &entry = Filter();
        proc_ = entry.allocProc();
        entry.localUp(file_.hostFile(), &stream_, proc_);
        host.bind(entry, proc_);
    }
    explicit Session(const testkit::DatabaseDef &database)
        : Session(testkit::Build(database).bytes) {}
    ~Session() {
        HostFile *returned = nullptr;
        Filter().freeProc(proc_);
        Filter().localDown(stream_, &returned);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int32_t open() { return Filter().streamOpen(stream_, nullptr, nullptr, &fileRecord, proc_); }
    int32_t section() { return Filter().streamSection(stream_, proc_); }
    int32_t read() { return Filter().streamRead(stream_, proc_); }
    int32_t readRecord(uint32_t position) {
        return Filter().streamReadRecord(stream_, position, proc_);
    }
    uint32_t tell() {
        uint32_t position = 0;
        Filter().streamTell(stream_, &position);
        return position;
    }

    // Opens, expecting success, and forgets nothing recorded so far.
    void openOk() { ASSERT_EQ(open(), RFX_OPEN_OK); }

    // The recorded calls as dump lines, then cleared.
    std::string take() {
        std::string dump = host.dump();
        host.clear();
        return dump;
    }

    // The per-file state, for what the host cannot see otherwise.
    const RfxState &state() const { return proc_->state; }
    host::InstrumentedFile &file() { return file_; }

    testkit::RecordingHost host;
    RfxFileRecord fileRecord{};

private:
    host::InstrumentedFile file_;
    RfxProc *proc_ = nullptr;
    RfxStream *stream_ = nullptr;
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
