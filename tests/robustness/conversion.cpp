/*
 * Runs a database's bytes through the filter and gathers the outcome in one of two ways: as a dump
 * of the recorded output calls, or as records plus a call count per file slot. Both ways set the
 * query answer and the faults before the open, and go on to the section and the read loop only if
 * it succeeds.
 */
#include "tests/robustness/conversion.h"

#include <cstring>

#include "testkit/filter_session.h"
#include "testkit/recording_host.h"
#include "zazid/filter.h"

namespace zazid::robustness {
namespace {

constexpr size_t kFileRecordSize = 64;

// The query answer is inverted: 0 when the setup offers 64 bits, 1 when it does not.
void SetUpFile(host::InstrumentedFile &file, const HostSetup &setup) {
    file.setQueryAnswer(setup.offer64 ? 0 : 1);
    for (const host::FileFault &fault : setup.faults) file.addFault(fault);
}

size_t CountCalls(const testkit::RecordingHost &host, int id) {
    size_t count = 0;
    for (const testkit::OutputCall &call : host.calls) count += call.id == id ? 1 : 0;
    return count;
}

}  // namespace

Conversion ConvertRecorded(const host::FilterEntryPoints &entry, const std::vector<uint8_t> &bytes,
                           const HostSetup &setup) {
    testkit::FilterSession session(entry, bytes);
    SetUpFile(session.file(), setup);
    testkit::RecordingHost recorder;
    recorder.bind(entry, session.proc());

    Conversion result;
    uint8_t fileRecord[kFileRecordSize] = {};
    result.openResult = session.open(fileRecord);
    if (result.openResult == RFX_OPEN_OK) {
        session.section();
        session.read();
    }
    // Released before the dump is taken, so output calls made during the release would show up in
    // it too.
    session.release();

    result.dump = recorder.dump();
    result.records = recorder.records();
    result.definitions = CountCalls(recorder, SO_RTN_FIELD_INFO);
    for (const testkit::OutputCall &call : recorder.calls) {
        // Counted rather than flagged, so a missing end (0) and a repeated one (2) can both be
        // told from the normal 1.
        if (call.id == SO_RTN_BREAK && !call.args.empty() && call.args[0] == SO_BREAK_END_OF_DATA) {
            ++result.endBreaks;
        }
    }
    return result;
}

CheckedRun ConvertChecked(const std::vector<uint8_t> &bytes, std::optional<uint32_t> bufferKB,
                          const HostSetup &setup) {
    fuzz::SessionOptions options;
    options.bufferKB = bufferKB;
    options.queryAnswer = setup.offer64 ? 0 : 1;
    CheckedRun run;
    {
        fuzz::FilterSession session(bytes.data(), bytes.size(), options);
        for (const host::FileFault &fault : setup.faults) session.file().addFault(fault);
        run.openResult = session.open();
        if (run.openResult == RFX_OPEN_OK) {
            session.host().runSection(session.stream());
            session.host().runReadLoop(session.stream(), 0);
        }
        run.records = session.host().records();
        // Read while the session still exists, so file calls made by its destructor are not in
        // these counts.
        for (int slot = 0; slot < host::kFileSlotCount; ++slot) {
            run.slotCalls[slot] = session.file().calls(static_cast<host::FileSlot>(slot));
        }
    }
    return run;
}

}  // namespace zazid::robustness
