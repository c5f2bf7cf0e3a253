// A host for the fuzz targets that binds every output routine the filter
// calls and checks each call as it arrives: the order of the section calls,
// the validity of every pointer for its stated length, the piece sizes of
// texts, one value per field per record of the kind the field's type stores,
// and a bound on the number of records a read loop may pass. A broken
// invariant ends the process with a message, so libFuzzer keeps the input.
#pragma once

#include <cstdint>
#include <string>

#include "filter/proc.h"
#include "zazid/filter.h"

namespace zazid::fuzz {

// Reports the broken invariant, with the calling thread's context, and aborts.
[[noreturn]] void Fail(const char *what);

// What the calling thread is running, printed with a broken invariant (a
// test names the file and the fault it injects).
void SetFailureContext(std::string context);

inline void Require(bool holds, const char *what) {
    if (!holds) Fail(what);
}

// What the filter is doing while the host receives calls.
enum class Phase { Idle, Section, Records };

class CheckingHost {
public:
    // Binds every routine the filter calls and sets the user words to this
    // host and to a tag the calls must hand back.
    void bind(RfxProc *proc);

    // Calls VwStreamSection and checks its calls and that the stream stands
    // where it stood before.
    void runSection(RfxStream *stream);

    // Calls VwStreamRead. The break of the stopAfter-th record asks to stop
    // (0: never). Checks that the loop passes no more records than the
    // database holds and ends with exactly one end-of-data break unless it
    // was stopped.
    void runReadLoop(RfxStream *stream, int64_t stopAfter);

    // Calls VwStreamReadRecord for one record; checks that exactly one
    // record comes out, closed by a break carrying position.
    void runDirectRead(RfxStream *stream, uint32_t position);

    // Whether the per-field checks apply: only after an open that succeeded.
    void setOpened(bool opened) { opened_ = opened; }

    // An upper bound on the records a read loop may pass from where the
    // state stands now.
    int64_t recordBound() const;

    int64_t records() const { return records_; }

    // The output routines; the user words lead back to the host.
    static int32_t OnBreak(int32_t kind, uint32_t position, void *user1, void *user2);
    static int32_t OnField(const void *value, void *user1, void *user2);
    static int32_t OnVarField(const char *text, int32_t count, int32_t more, void *user1,
                              void *user2);
    static int32_t OnMoreVarField(const char *text, int32_t count, int32_t more, void *user1,
                                  void *user2);
    static int32_t OnBeginFields(void *user1, void *user2);
    static int32_t OnEndFields(void *user1, void *user2);
    static int32_t OnFieldInfo(const SoFieldInfo *info, void *user1, void *user2);
    static int32_t OnSectionKind(int32_t kind, int32_t zero1, int32_t zero2, void *user1,
                                 void *user2);
    static int32_t OnAbort(int32_t code, void *user1, void *user2);
    static int32_t OnSectionAttr(int32_t attribute, int32_t value, int32_t zero1, int32_t zero2,
                                 void *user1, void *user2);

private:
    static CheckingHost &From(void *user1, void *user2);

    // The field that the next value belongs to, after checking there is one.
    int nextFieldType();
    void checkPiece(const char *text, int32_t count, int32_t more);
    void closeRecord(int32_t kind, uint32_t position);
    bool fieldChecksApply() const;

    RfxProc *proc_ = nullptr;
    bool opened_ = false;
    Phase phase_ = Phase::Idle;

    // Section state.
    int sectionStep_ = 0;
    int fieldInfos_ = 0;

    // Record state.
    int valuesInRecord_ = 0;
    bool pieceOpen_ = false;  // the last piece said more = 1
    int currentType_ = 0;     // type of the field whose pieces are arriving
    int piecesInValue_ = 0;
    int64_t records_ = 0;
    int64_t recordLimit_ = 0;
    int64_t stopAfter_ = 0;
    int64_t recordsThisCall_ = 0;
    int endBreaks_ = 0;
    bool checkPosition_ = false;  // a direct read: the break must carry this
    uint32_t expectedPosition_ = 0;
};

}  // namespace zazid::fuzz
