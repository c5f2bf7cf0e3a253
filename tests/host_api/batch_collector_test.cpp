// The collector driven the way a filter calls it, one record at a time as
// Database::next reads them, including calls that do not line up with the
// fields, which the reading API must survive and flag.
#include "host/batch_collector.h"

#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "host/row_record.h"
#include "tests/host_api/value_printers.h"

namespace zazid::host {
namespace {

// What bind() hands over, caught by a stand-in for the filter's entry points.
std::map<int32_t, SoRoutine> gRoutines;
// The user pointer that bind() registers, passed back by FakeFilter with each call. It is global,
// like the routines, because the entry points are plain function pointers with no room for a
// test's own state.
void *gUser1 = nullptr;

void CatchUser(void *user1, void *, RfxProc *) { gUser1 = user1; }
void CatchRoutine(int32_t id, SoRoutine routine, RfxProc *) { gRoutines[id] = routine; }

// Constructing one binds the collector and so fills the globals above; from then on the calls
// reach whichever collector was bound last, not one held by this object.
class FakeFilter {
public:
    explicit FakeFilter(BatchCollector &collector) {
        // Without this, routines bound by an earlier test would stay callable after their
        // collector is gone.
        gRoutines.clear();
        FilterEntryPoints entry;
        entry.setUser = &CatchUser;
        entry.setSoRtn = &CatchRoutine;
        collector.bind(entry, nullptr);
    }

    void field(const SoFieldInfo &info) { call<SoRtnFieldInfoFn>(SO_RTN_FIELD_INFO, &info); }
    void sectionAttr(int32_t attribute, int32_t value) {
        call<SoRtnSectionAttrFn>(SO_RTN_SECTION_ATTR, attribute, value, 0, 0);
    }
    // A value travels as a bare address with no type or length, so the collector has to take its
    // width from the field that is due. Null stands for an empty value.
    void value(const void *bytes) { call<SoRtnFieldFn>(SO_RTN_FIELD, bytes); }
    // count: what the call claims, by default the piece's own length.
    void text(const std::string &piece, bool more, std::optional<int32_t> count = std::nullopt) {
        call<SoRtnVarFieldFn>(SO_RTN_VAR_FIELD, piece.data(),
                              count.value_or(static_cast<int32_t>(piece.size())), more ? 1 : 0);
    }
    void moreText(const std::string &piece, bool more) {
        call<SoRtnVarFieldFn>(SO_RTN_MORE_VAR_FIELD, piece.data(),
                              static_cast<int32_t>(piece.size()), more ? 1 : 0);
    }
    void abort() { call<SoRtnAbortFn>(SO_RTN_ABORT, SO_ABORT_BAD_RECORD); }
    int32_t recordBreak(uint32_t position) {
        return call<SoRtnBreakFn>(SO_RTN_BREAK, SO_BREAK_RECORD, position);
    }

private:
    // Fn must be the signature under which the routine of this id was registered: the cast checks
    // nothing. An id that bind() did not register makes at() throw instead of calling through a
    // null pointer.
    template <typename Fn, typename... Args>
    int32_t call(int32_t id, Args... args) {
        return reinterpret_cast<Fn>(gRoutines.at(id))(args..., gUser1, nullptr);
    }
};

SoFieldInfo Info(const char *name, uint32_t typeCode, uint32_t subtype = 0) {
    SoFieldInfo info{};
    info.size = sizeof info;
    // Copying one character less than the array holds, into a zeroed struct, keeps the name
    // terminated even where it is cut.
    std::strncpy(info.name, name, sizeof info.name - 1);
    info.typeCode = typeCode;
    info.subtype = subtype;
    return info;
}

class BatchCollectorTest : public ::testing::Test {
protected:
    // The tests' calls and expected values follow this order: text, number, date, integer. The
    // last two share a type code and differ by subtype alone.
    void SetUp() override {
        filter_.field(Info("T", SO_FIELD_TYPE_TEXT));
        filter_.field(Info("N", SO_FIELD_TYPE_NUMBER));
        filter_.field(Info("D", SO_FIELD_TYPE_INTEGER_OR_DATE, kDateSubtype));
        filter_.field(Info("I", SO_FIELD_TYPE_INTEGER_OR_DATE, 0));
    }

    void beginRecord() { collector_.beginRow(batch_); }
    // The record break, and the record it ends as Database::next hands it out.
    int32_t endRecord(uint32_t position) {
        const int32_t answer = filter_.recordBreak(position);
        // The flag is read before end() closes the row. If it is not set, record_ keeps the record
        // before; the mismatch cases below rely on it being set even when values are missing.
        complete_ = collector_.full();
        collector_.end();
        if (complete_) RecordFromRow(batch_, collector_.dateBase(), decoder_, record_);
        return answer;
    }

    // Members are constructed in the order written, and each of the first three needs the one
    // before it: the collector takes the decoder, and the filter binds the collector.
    TextDecoder decoder_ = std::move(*TextDecoder::Create("CP437"));
    BatchCollector collector_{decoder_};
    FakeFilter filter_{collector_};
    RecordBatch batch_;
    bool complete_ = false;
    Record record_;
    const double number_ = 1.5;
    const int32_t day_ = 1;
    const int32_t integer_ = -7;
};

TEST_F(BatchCollectorTest, FieldKindsComeFromTheTypeCodeAndSubtype) {
    const std::vector<FieldDefinition> &fields = collector_.fields();
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].kind, FieldKind::Text);
    EXPECT_EQ(fields[1].kind, FieldKind::Number);
    EXPECT_EQ(fields[2].kind, FieldKind::Date);
    EXPECT_EQ(fields[3].kind, FieldKind::Integer);
    // The date subtype counts under the integer-or-date type code and must not turn another type
    // into a date.
    EXPECT_EQ(KindOf(Info("X", SO_FIELD_TYPE_OTHER, kDateSubtype)), FieldKind::Other);
}

TEST_F(BatchCollectorTest, ARecordOfWellFormedCallsBecomesTypedValues) {
    beginRecord();
    // Byte 0x81 is the u umlaut in CP437, C3 BC in UTF-8. The record is expected to keep both
    // forms, with the two pieces joined.
    filter_.text("M\x81", true);
    filter_.moreText("ller", false);
    filter_.value(&number_);
    filter_.value(&day_);
    filter_.value(&integer_);
    EXPECT_EQ(endRecord(0x10002), 1) << "each record stops the filter's loop";
    ASSERT_TRUE(complete_);
    EXPECT_FALSE(record_.misaligned || record_.aborted);
    EXPECT_EQ(record_.position, 0x10002u);
    EXPECT_EQ(record_.values, (std::vector<Value>{Text{"M\x81ller", "M\xC3\xBCller"}, 1.5,
                                                  CalendarDate{1900, 1, 1}, int32_t{-7}}));
}

TEST_F(BatchCollectorTest, TheDeclaredDateBaseTurnsDaysIntoDates) {
    // The base is day 0, so day 1 is Julian day 2440588. endRecord passes the base on when it
    // converts the row, not when the value arrives.
    filter_.sectionAttr(SO_SECTION_ATTR_DATE_BASE, 2440587);  // day 1 = 1970-01-01
    beginRecord();
    filter_.text("", false);
    filter_.value(nullptr);
    filter_.value(&day_);
    filter_.value(nullptr);
    endRecord(0);
    EXPECT_EQ(record_.values[2], Value(CalendarDate{1970, 1, 1}));
    EXPECT_EQ(record_.values[1], Value(NullValue{}));
}

TEST_F(BatchCollectorTest, CallsThatDoNotMatchTheFieldsAreFlaggedNotTrusted) {
    struct Case {
        const char *what;
        std::function<void(FakeFilter &)> calls;
        std::vector<Value> values;
    };
    const double number = 2.0;
    const Case cases[] = {
        {"a value missing",
         [](FakeFilter &f) { f.text("a", false); },
         {Text{"a", "a"}, NullValue{}, NullValue{}, NullValue{}}},
        {"a value too many",
         [&](FakeFilter &f) {
             f.text("a", false);
             f.value(&number);
             f.value(&day_);
             f.value(&integer_);
             // No field is left for this fifth value, so it is dropped and the four before it
             // stand.
             f.value(&number);
         },
         {Text{"a", "a"}, 2.0, CalendarDate{1900, 1, 1}, int32_t{-7}}},
        {"a plain value for a text",
         [&](FakeFilter &f) {
             // The text field becomes null, yet the call uses the field up, so the second value
             // lands in N and nothing shifts.
             f.value(&number);
             f.value(&number);
             f.value(nullptr);
             f.value(nullptr);
         },
         {NullValue{}, 2.0, NullValue{}, NullValue{}}},
        {"a text for a number",
         [](FakeFilter &f) {
             f.text("a", false);
             // The mirror case: N becomes null, and the two values after it still meet D and I.
             f.text("b", false);
             f.value(nullptr);
             f.value(nullptr);
         },
         {Text{"a", "a"}, NullValue{}, NullValue{}, NullValue{}}},
        {"a further piece nobody announced",
         [](FakeFilter &f) {
             f.text("a", false);
             // The text was already closed, so this piece is dropped without using up a field; the
             // three nulls still land on N, D and I.
             f.moreText("zz", false);
             f.value(nullptr);
             f.value(nullptr);
             f.value(nullptr);
         },
         {Text{"a", "a"}, NullValue{}, NullValue{}, NullValue{}}},
        {"a text whose last piece never came",
         [](FakeFilter &f) {
             f.text("a", true);
             // This value ends the open text, which keeps the piece it had, and goes to N itself.
             f.value(nullptr);
             f.value(nullptr);
             f.value(nullptr);
         },
         {Text{"a", "a"}, NullValue{}, NullValue{}, NullValue{}}},
    };
    for (const Case &test : cases) {
        // The cases share one collector, so a mismatch carried over from one record would show in
        // the values of the next.
        beginRecord();
        test.calls(filter_);
        endRecord(0);
        EXPECT_TRUE(record_.misaligned) << test.what;
        EXPECT_EQ(record_.values, test.values) << test.what;
    }
}

TEST_F(BatchCollectorTest, PieceCountsOutsideTheirRangeReadNoFurther) {
    // Long enough to hold more than the 128 bytes expected, and shorter than the 500 claimed,
    // which would run past its end.
    const std::string bytes(200, 'x');
    beginRecord();
    filter_.text(bytes, false, 500);  // claims more than a piece may hold
    filter_.value(nullptr);
    filter_.value(nullptr);
    filter_.value(nullptr);
    endRecord(0);
    EXPECT_EQ(std::get<Text>(record_.values[0]).bytes, std::string(128, 'x'));

    beginRecord();
    filter_.text(bytes, false, -5);
    endRecord(0);
    // A negative count gives an empty text, not a null: std::get would throw on a null value.
    EXPECT_EQ(std::get<Text>(record_.values[0]).bytes, "");
}

TEST_F(BatchCollectorTest, AnAbortMarksOnlyItsOwnRecord) {
    beginRecord();
    filter_.abort();
    endRecord(5);
    EXPECT_TRUE(record_.aborted);
    // This record gets no values at all; the abort flag alone is looked at, which must not carry
    // over from the record before.
    beginRecord();
    endRecord(6);
    EXPECT_FALSE(record_.aborted);
}

}  // namespace
}  // namespace zazid::host
