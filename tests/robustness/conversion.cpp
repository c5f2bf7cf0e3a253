#include "tests/robustness/conversion.h"

#include <cstring>

#include "testkit/recording_host.h"
#include "zazid/filter.h"

namespace zazid::robustness {
namespace {

constexpr size_t kFileRecordSize = 64;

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

host::FilterEntryPoints LinkedEntryPoints() {
    host::FilterEntryPoints entry;
    entry.streamOpen = &VwStreamOpen;
    entry.streamSection = &VwStreamSection;
    entry.streamRead = &VwStreamRead;
    entry.streamTell = &VwStreamTell;
    entry.streamSeek = &VwStreamSeek;
    entry.getInfo = &VwGetInfo;
    entry.getData = &VwGetData;
    entry.setData = &VwSetData;
    entry.localUp = &VwLocalUp;
    entry.localDown = &VwLocalDown;
    entry.allocProc = &VwAllocProc;
    entry.freeProc = &VwFreeProc;
    entry.setUser = &VwSetUser;
    entry.setSoRtn = &VwSetSoRtn;
    entry.streamClose = &VwStreamClose;
    entry.streamReadRecord = &VwStreamReadRecord;
    entry.doSpecial = &VwDoSpecial;
    return entry;
}

Conversion ConvertRecorded(const host::FilterEntryPoints &entry, const std::vector<uint8_t> &bytes,
                           const HostSetup &setup) {
    host::InstrumentedFile file(bytes.data(), bytes.size());
    SetUpFile(file, setup);
    RfxProc *proc = entry.allocProc();
    RfxStream *stream = nullptr;
    entry.localUp(file.hostFile(), &stream, proc);
    testkit::RecordingHost recorder;
    recorder.bind(entry, proc);

    Conversion result;
    uint8_t fileRecord[kFileRecordSize] = {};
    result.openResult = entry.streamOpen(stream, nullptr, nullptr, fileRecord, proc);
    if (result.openResult == RFX_OPEN_OK) {
        entry.streamSection(stream, proc);
        entry.streamRead(stream, proc);
    }
    entry.freeProc(proc);
    HostFile *handedBack = nullptr;
    entry.localDown(stream, &handedBack);

    result.dump = recorder.dump();
    result.records = recorder.records();
    result.definitions = CountCalls(recorder, SO_RTN_FIELD_INFO);
    for (const testkit::OutputCall &call : recorder.calls) {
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
        for (int slot = 0; slot < host::kFileSlotCount; ++slot) {
            run.slotCalls[slot] = session.file().calls(static_cast<host::FileSlot>(slot));
        }
    }
    return run;
}

}  // namespace zazid::robustness
