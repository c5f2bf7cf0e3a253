// The reading API's output routines: it binds them into an instance record
// and turns the filter's calls into field definitions and typed records.
// Private to the host library: Database holds one.
#pragma once

#include <cstdint>
#include <vector>

#include "zazid/host/field_definition.h"
#include "zazid/host/filter_library.h"
#include "zazid/host/text_decoder.h"
#include "zazid/host/value.h"
#include "zazid/filter.h"

namespace zazid::host {

class OutputCollector {
public:
    explicit OutputCollector(TextDecoder &decoder) : decoder_(decoder) {}
    OutputCollector(const OutputCollector &) = delete;
    OutputCollector &operator=(const OutputCollector &) = delete;

    // Binds every routine the filter calls, with this collector as user word 1.
    void bind(const FilterEntryPoints &entry, RfxProc *proc);

    const std::vector<FieldDefinition> &fields() const { return fields_; }
    // The Julian day number of day value 0, as the section declared it.
    int32_t dateBase() const { return dateBase_; }
    // Decodes the field names again, after the decoder changed its code page.
    void decodeNamesAgain();

    // The values of the next record go into `record`, whose storage is
    // reused. Each record break answers "stop", so the filter's record loop
    // hands over one record per call.
    void beginRecord(Record &record);
    bool recordComplete() const { return recordComplete_; }

private:
    // The output routines the collector binds.
    friend struct CollectorRoutines;

    // The slot of the next value, or null when the record has no more fields.
    Value *nextSlot(FieldKind &kind);
    void storeField(const void *value);
    void startText(const char *text, int32_t count, bool more);
    void continueText(const char *text, int32_t count, bool more);
    // A new value began while the last text still announced a further piece.
    void flagUnfinishedText();
    int32_t finishRecord(uint32_t position);

    TextDecoder &decoder_;
    std::vector<FieldDefinition> fields_;
    int32_t dateBase_ = SO_DATE_BASE_JULIAN_DAY;

    Record *record_ = nullptr;
    size_t valuesStarted_ = 0;
    Text *openText_ = nullptr;  // the text that further pieces extend
    bool pieceExpected_ = false;
    bool recordComplete_ = false;
    uint64_t recordsRead_ = 0;
};

}  // namespace zazid::host
