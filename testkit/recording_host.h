// A host for tests that binds every output routine the filter calls and
// records each call with its arguments. What a pointer argument points at is
// copied during the call, since it is valid only then. The result of each
// record break can be scripted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zazid/host/filter_library.h"
#include "zazid/filter.h"

namespace zazid::testkit {

struct OutputCall {
    int id = 0;                  // SO_RTN_...
    std::vector<int64_t> args;   // integer arguments in order (break kind and position,
                                 // piece count and more flag, section kind, ...)
    bool null = false;           // SoRtnField with a null pointer
    std::vector<uint8_t> bytes;  // SoRtnField: 8 bytes of a number, 4 of an integer;
                                 // the text piece for var fields
    SoFieldInfo info{};          // SoRtnFieldInfo: the record as passed
    // SoRtnField: the value's field was defined as a number (typeCode 4) in
    // the most recent section, so its 8 bytes are a double; otherwise its
    // first 4 bytes are a native int32_t (a date or an integer).
    bool number = false;
    int fieldIndex = -1;         // SoRtnField / SoRtnVarField: the value's field, from 0
    void *user1 = nullptr;
    void *user2 = nullptr;
};

class RecordingHost {
public:
    RecordingHost() = default;
    // The filter holds this host's address as user word 1.
    RecordingHost(const RecordingHost &) = delete;
    RecordingHost &operator=(const RecordingHost &) = delete;

    // Binds all routines (ids 5, 9, 10, 11, 13, 15, 17, 18, 20, 99) of proc
    // through the library's VwSetSoRtn and sets the user words to this host
    // and to userTag.
    void bind(const host::FilterEntryPoints &entry, RfxProc *proc, void *userTag = nullptr);

    // The result of each record break (kind 5), given its position; 0 when unset.
    std::function<int32_t(uint32_t position)> breakResult;

    std::vector<OutputCall> calls;
    // Forgets the calls; the field definitions of the latest section are
    // kept, so values recorded later are still told apart.
    void clear() { calls.clear(); }

    // One line per call, for golden comparisons, e.g.
    //   break 5 0x00000002
    //   field null / field number 1.5 / field int 42
    //   var "abc" 3 more=0 / morevar "..." 44 more=0
    //   fieldinfo "NAME" width=10 type=12 sub=0 flags=0x0 param=0 align=1
    std::string dump() const;

    // The values of each record, as text, one vector per record break:
    // "null", a number as %.17g, an integer as decimal, a text (pieces joined).
    // Date and integer fields both arrive as integers. A number is told from
    // an integer by the field definitions of the most recent section (see
    // OutputCall::number): without a section, every value is an integer.
    std::vector<std::vector<std::string>> records() const;

private:
    friend struct RecordingRoutines;

    std::vector<uint32_t> sectionTypeCodes_;  // typeCode of each field of the latest section
    int nextFieldIndex_ = 0;                  // field of the next value within its record
};

}  // namespace zazid::testkit
