/*
 * Receives the filter's output calls during a fuzz run and aborts the process at the first one
 * that breaks a rule. A run method (section, read loop or direct read) sets the phase and clears
 * its counters, then calls the filter, which calls back into the static On routines before it
 * returns. They find the host through the user words and check the call against the phase and
 * counters; the run method then checks the totals. bind must come before a run.
 */
#include "fuzz/checking_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "input/stream.h"
#include "format/layout.h"
#include "testkit/database_builder.h"
#include "zazid/host/routine_binder.h"

namespace zazid::fuzz {
namespace {

// The second user word: a tag every call must hand back unchanged.
int gUserTag = 0;

constexpr int kMaxPiece = layout::kTextPieceSize;
constexpr int kNumberBytes = layout::kNumberWidth;
constexpr int kNoFieldType = -1;
// A type-1 text of up to 255 bytes comes in at most two pieces; a long text
// of up to 32767 bytes in at most 256.
constexpr int PiecesFor(int bytes) { return (bytes + kMaxPiece - 1) / kMaxPiece; }
// With 128-byte pieces, (255 + 127) / 128 gives 2 and (32767 + 127) / 128 gives 256, the limits
// checkPiece applies.
constexpr int kMaxTextPieces = PiecesFor(layout::kMaxShortText);
constexpr int kMaxLongTextPieces = PiecesFor(layout::kMaxLongText);
// A record number runs through all 16-bit values at most once per entry
// before the loop must reach the entry's count.
constexpr int64_t kRecordNumbers = 65536;

// The section calls in their order.
enum SectionStep { kSawNothing, kSawKind, kSawBegin, kSawEnd, kSawAttr };

// Reads every byte of a range the filter handed out, so that AddressSanitizer
// reports a pointer that is not valid for its stated length.
uint32_t TouchBytes(const void *data, size_t count) {
    // Volatile reads must be carried out, so the compiler cannot drop the loop even where the sum
    // goes unused.
    const auto *bytes = static_cast<const volatile uint8_t *>(data);
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

volatile uint32_t gTouchSink = 0;

bool IsTextType(int type) { return type == testkit::kText || type == testkit::kLongText; }

}  // namespace

static thread_local std::string tFailureContext;

void SetFailureContext(std::string context) { tFailureContext = std::move(context); }

void Fail(const char *what) {
    std::fprintf(stderr, "invariant broken: %s%s%s\n", what, tFailureContext.empty() ? "" : " in ",
                 tFailureContext.c_str());
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// Leads from the user words back to the host. The tag is compared by address and its value is not
// read; both checks come before the cast, so a null first word is reported and not dereferenced.
CheckingHost &CheckingHost::From(void *user1, void *user2) {
    Require(user1 != nullptr, "first user word lost");
    Require(user2 == &gUserTag, "second user word lost");
    return *static_cast<CheckingHost *>(user1);
}


// The filter is given this host's address and the host keeps proc, so both must stay in place
// while calls can arrive.
void CheckingHost::bind(RfxProc *proc) {
    proc_ = proc;
    VwSetUser(this, &gUserTag, proc);
    host::BindRoutines<CheckingHost>(VwSetSoRtn, proc);
}

// A field count outside 0 to kMaxFields turns the per-field checks off, which keeps nextFieldType
// from indexing the field table by it.
bool CheckingHost::fieldChecksApply() const {
    return opened_ && proc_->state.fieldCount >= 0 && proc_->state.fieldCount <= layout::kMaxFields;
}

// Judges the state as it stands, so it must run before the read moves it. With two entries of 3
// and 0 records the bound is 2 + 2 + 3 = 7; if the current place is not a known record, 65536 * 3
// is added, giving 196615.
int64_t CheckingHost::recordBound() const {
    // After a failed open the state holds whatever was read; the loop must
    // still end, and memory safety is all that can be checked.
    if (!opened_) return kRecordNumbers * (layout::kIndexEntries + 1);
    const RfxState &state = proc_->state;
    const int entries = state.indexCount;
    Require(entries >= 0 && entries <= layout::kMaxDataBlocks, "index count outside the table");
    int64_t bound = entries + 2;
    for (int e = 0; e < entries; ++e) {
        if (state.index[e].recCount > 0) bound += state.index[e].recCount;
    }
    const bool entryKnown = state.curBlock >= 0 && state.curBlock <= entries;
    const bool recordKnown =
        entryKnown && state.recInBlock >= 0 &&
        state.recInBlock <= (state.index[state.curBlock].recCount > 0
                                 ? state.index[state.curBlock].recCount
                                 : 0);
    // A host may have moved the state to a record outside an entry; the
    // loop may then count through every record number once.
    if (!recordKnown) bound += kRecordNumbers * (entries + 1);
    return bound;
}

// The reset lets the section run again on the same host, and the two tells catch a section that
// leaves the stream elsewhere.
void CheckingHost::runSection(RfxStream *stream) {
    uint32_t before = 0;
    uint32_t after = 0;
    Require(VwStreamTell(stream, &before) == 0, "tell failed");
    phase_ = Phase::Section;
    sectionStep_ = kSawNothing;
    fieldInfos_ = 0;
    Require(VwStreamSection(stream, proc_) == 0, "section result not 0");
    Require(sectionStep_ == kSawAttr, "section calls incomplete");
    if (fieldChecksApply()) {
        Require(fieldInfos_ == proc_->state.fieldCount, "one definition per field");
    }
    phase_ = Phase::Idle;
    Require(VwStreamTell(stream, &after) == 0, "tell failed");
    Require(before == after, "section moved the stream");
}

// Starts a fresh count for this call, while records_ keeps running over calls. The limit is fixed
// before VwStreamRead, as it depends on where the state stands at the start.
void CheckingHost::runReadLoop(RfxStream *stream, int64_t stopAfter) {
    phase_ = Phase::Records;
    stopAfter_ = stopAfter;
    recordsThisCall_ = 0;
    recordLimit_ = recordBound();
    endBreaks_ = 0;
    valuesInRecord_ = 0;
    pieceOpen_ = false;
    Require(VwStreamRead(stream, proc_) == 0, "read loop result not 0");
    Require(valuesInRecord_ == 0 && !pieceOpen_, "values after the last break");
    // With stopAfter 3, a loop that passes three records was stopped and must not have sent an
    // end-of-data break; one that finds only two must have sent exactly one.
    const bool stopped = stopAfter_ > 0 && recordsThisCall_ == stopAfter_;
    Require(endBreaks_ == (stopped ? 0 : 1), "one end-of-data break unless stopped");
    phase_ = Phase::Idle;
}

// Reuses the read loop's record checks with a limit of one record and no stop request. The read's
// result is not examined, and a read that closes no record passes too.
void CheckingHost::runDirectRead(RfxStream *stream, uint32_t position) {
    phase_ = Phase::Records;
    stopAfter_ = 0;
    recordsThisCall_ = 0;
    recordLimit_ = 1;
    endBreaks_ = 0;
    valuesInRecord_ = 0;
    pieceOpen_ = false;
    expectedPosition_ = position;
    checkPosition_ = true;
    VwStreamReadRecord(stream, position, proc_);
    checkPosition_ = false;
    Require(valuesInRecord_ == 0 && !pieceOpen_, "values after the break");
    Require(endBreaks_ == 0, "end-of-data break from a direct read");
    Require(recordsThisCall_ <= 1, "more than one record from a direct read");
    phase_ = Phase::Idle;
}

// Counts the value even when no type can be given, so the run can still notice values after the
// last break. With three fields, a fourth value has index 3 and fails before the table is read.
int CheckingHost::nextFieldType() {
    Require(phase_ == Phase::Records, "value outside a record read");
    Require(!pieceOpen_, "value while a text still had more pieces");
    const int index = valuesInRecord_++;
    if (!fieldChecksApply()) return kNoFieldType;
    Require(index < proc_->state.fieldCount, "more values than fields");
    return proc_->state.fields[index].type;
}

// Serves first and further pieces; OnVarField sets the type and zeroes the piece count beforehand.
// A 255-byte text can come as 128 bytes with more 1, then 127 with more 0.
void CheckingHost::checkPiece(const char *text, int32_t count, int32_t more) {
    Require(count >= 0 && count <= kMaxPiece, "text piece of 0 to 128 bytes");
    Require(more == 0 || more == 1, "more flag 0 or 1");
    Require(text != nullptr, "text piece without a pointer");
    // The range check above comes first, since a negative count would turn into a huge size_t
    // here.
    gTouchSink = TouchBytes(text, static_cast<size_t>(count));
    pieceOpen_ = more == 1;
    ++piecesInValue_;
    if (currentType_ == testkit::kText) {
        Require(piecesInValue_ <= kMaxTextPieces, "text of 1 or 2 pieces");
    }
    if (currentType_ == testkit::kLongText) {
        Require(piecesInValue_ <= kMaxLongTextPieces, "long text of at most 256 pieces");
    }
}

// Runs inside the filter's loop, so the record limit ends a read that would otherwise never
// return. An end-of-data break leaves the record counters alone; a record break empties the value
// count for the next record.
void CheckingHost::closeRecord(int32_t kind, uint32_t position) {
    Require(!pieceOpen_, "break while a text still had more pieces");
    if (kind == SO_BREAK_END_OF_DATA) {
        Require(position == 0, "end-of-data break position 0");
        Require(valuesInRecord_ == 0, "values before the end-of-data break");
        ++endBreaks_;
        return;
    }
    Require(kind == SO_BREAK_RECORD, "break kind 2 or 5");
    Require(endBreaks_ == 0, "record after the end-of-data break");
    if (fieldChecksApply()) {
        Require(valuesInRecord_ == proc_->state.fieldCount, "one value per field");
    }
    if (checkPosition_) Require(position == expectedPosition_, "break carries the position");
    valuesInRecord_ = 0;
    ++records_;
    ++recordsThisCall_;
    Require(recordsThisCall_ <= recordLimit_, "read passed more records than the database holds");
}

int32_t CheckingHost::OnBreak(int32_t kind, uint32_t position, void *user1, void *user2) {
    CheckingHost &host = From(user1, user2);
    Require(host.phase_ == Phase::Records, "break outside a record read");
    host.closeRecord(kind, position);
    if (kind != SO_BREAK_RECORD) return 0;
    const bool stop = host.stopAfter_ > 0 && host.recordsThisCall_ == host.stopAfter_;
    return stop ? 1 : 0;
}

// Accepts null as a missing value for a field that is not a text. The text check stands before the
// null check, so a text field has to come through OnVarField even when it has no value.
int32_t CheckingHost::OnField(const void *value, void *user1, void *user2) {
    CheckingHost &host = From(user1, user2);
    const int type = host.nextFieldType();
    if (type == kNoFieldType) {
        if (value != nullptr) gTouchSink = TouchBytes(value, sizeof(int32_t));
        return 0;
    }
    Require(!IsTextType(type), "text field passed as a plain value");
    if (value == nullptr) return 0;
    if (type == testkit::kNumber) {
        uint8_t bytes[kNumberBytes];
        std::memcpy(bytes, value, sizeof bytes);
        Require(!layout::IsNullNumber(bytes), "null number passed as a value");
        return 0;
    }
    int32_t number = 0;
    std::memcpy(&number, value, sizeof number);
    if (type == testkit::kDate) {
        Require(number >= 1 && number <= UINT16_MAX, "date of 1 to 65535");
    } else if (type == testkit::kInteger) {
        // Accepts -32767 to 32767; -32768 stands for null and must not arrive as a value.
        Require(number > INT16_MIN && number <= INT16_MAX, "integer of 16 bits, not the null");
    } else {
        Fail("value for a field that stores none");
    }
    return 0;
}

int32_t CheckingHost::OnVarField(const char *text, int32_t count, int32_t more, void *user1,
                                 void *user2) {
    CheckingHost &host = From(user1, user2);
    const int type = host.nextFieldType();
    if (type != kNoFieldType) Require(IsTextType(type), "text piece for a field of no text");
    host.currentType_ = type;
    host.piecesInValue_ = 0;
    host.checkPiece(text, count, more);
    return 0;
}

// Does not call nextFieldType: a further piece belongs to the value already counted.
int32_t CheckingHost::OnMoreVarField(const char *text, int32_t count, int32_t more, void *user1,
                                     void *user2) {
    CheckingHost &host = From(user1, user2);
    Require(host.phase_ == Phase::Records, "text piece outside a record read");
    Require(host.pieceOpen_, "further piece without a first one that said more");
    host.checkPiece(text, count, more);
    return 0;
}

int32_t CheckingHost::OnSectionKind(int32_t kind, int32_t zero1, int32_t zero2, void *user1,
                                    void *user2) {
    CheckingHost &host = From(user1, user2);
    Require(host.phase_ == Phase::Section, "section kind outside the section");
    Require(host.sectionStep_ == kSawNothing, "section kind first");
    Require(kind == SO_SECTION_KIND_DATABASE && zero1 == 0 && zero2 == 0, "section kind 2, 0, 0");
    host.sectionStep_ = kSawKind;
    return 0;
}

int32_t CheckingHost::OnBeginFields(void *user1, void *user2) {
    CheckingHost &host = From(user1, user2);
    Require(host.phase_ == Phase::Section, "begin fields outside the section");
    Require(host.sectionStep_ == kSawKind, "begin fields after the section kind");
    host.sectionStep_ = kSawBegin;
    return 0;
}

// Leaves the step at kSawBegin, so any number of definitions may follow, none included; runSection
// compares their count with the field count.
int32_t CheckingHost::OnFieldInfo(const SoFieldInfo *info, void *user1, void *user2) {
    CheckingHost &host = From(user1, user2);
    Require(host.phase_ == Phase::Section, "field definition outside the section");
    Require(host.sectionStep_ == kSawBegin, "field definition between begin and end");
    Require(info != nullptr, "field definition without a pointer");
    gTouchSink = TouchBytes(info, sizeof *info);
    Require(info->size == sizeof(SoFieldInfo), "definition size 68");
    Require(std::memchr(info->name, '\0', sizeof info->name) != nullptr, "name ends in a NUL");
    Require(info->alignment >= 1 && info->alignment <= 3, "alignment 1 to 3");
    const uint32_t type = info->typeCode;
    Require(type == SO_FIELD_TYPE_INTEGER_OR_DATE || type == SO_FIELD_TYPE_NUMBER ||
                type == SO_FIELD_TYPE_OTHER || type == SO_FIELD_TYPE_TEXT,
            "known type code");
    ++host.fieldInfos_;
    return 0;
}

int32_t CheckingHost::OnEndFields(void *user1, void *user2) {
    CheckingHost &host = From(user1, user2);
    Require(host.phase_ == Phase::Section, "end fields outside the section");
    Require(host.sectionStep_ == kSawBegin, "end fields after begin");
    host.sectionStep_ = kSawEnd;
    return 0;
}

int32_t CheckingHost::OnSectionAttr(int32_t attribute, int32_t value, int32_t zero1,
                                    int32_t zero2, void *user1, void *user2) {
    CheckingHost &host = From(user1, user2);
    Require(host.phase_ == Phase::Section, "section attribute outside the section");
    Require(host.sectionStep_ == kSawEnd, "section attribute last");
    Require(attribute == SO_SECTION_ATTR_DATE_BASE && value == SO_DATE_BASE_JULIAN_DAY &&
                zero1 == 0 && zero2 == 0,
            "date base attribute");
    host.sectionStep_ = kSawAttr;
    return 0;
}

// Changes no counter, so where the field checks apply, a record the filter gives up on still needs
// one value per field before its break.
int32_t CheckingHost::OnAbort(int32_t code, void *user1, void *user2) {
    CheckingHost &host = From(user1, user2);
    Require(host.phase_ == Phase::Records, "abort outside a record read");
    Require(code == SO_ABORT_BAD_RECORD, "abort code 9");
    return 0;
}

}  // namespace zazid::fuzz
