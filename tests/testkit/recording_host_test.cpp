// The recording host driven as the filter drives it: through the routines
// bind() hands over, called with the user words bind() set.
#include "testkit/recording_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace zazid::testkit {
namespace {

// Stands in for the filter's binding entry points.
struct FakeBinding {
    // Static because the entry points are plain function pointers and carry no object. The state
    // therefore outlives each test, while the fixture and its host are made anew.
    static inline std::map<int32_t, SoRoutine> routines;
    static inline void *user1 = nullptr;
    static inline void *user2 = nullptr;
    static void SetUser(void *first, void *second, RfxProc *) {
        user1 = first;
        user2 = second;
    }
    // A second routine for the same id replaces the first, so the map holds the last one bound.
    static void SetSoRtn(int32_t id, SoRoutine routine, RfxProc *) { routines[id] = routine; }
};

class RecordingHostTest : public testing::Test {
protected:
    void SetUp() override {
        // Without this, a routine left by an earlier test could hide one that bind() no longer
        // sets.
        FakeBinding::routines.clear();
        // The member named host does not get in the way: a name before :: is looked up among
        // namespaces and types only.
        host::FilterEntryPoints entry;
        entry.setUser = FakeBinding::SetUser;
        entry.setSoRtn = FakeBinding::SetSoRtn;
        // The proc pointer is just an address; the fake entry points ignore it. The address of tag
        // is what must come back as the second user word.
        host.bind(entry, reinterpret_cast<RfxProc *>(&procStandIn), &tag);
    }

    template <typename Fn>
    Fn routine(int32_t id) {
        // An id that was not bound makes at() throw, which fails the test. The cast is unchecked,
        // so Fn has to be the routine's real type.
        return reinterpret_cast<Fn>(FakeBinding::routines.at(id));
    }
    void *u1() const { return FakeBinding::user1; }
    void *u2() const { return FakeBinding::user2; }

    // Plays a section's opening in order: kind, begin, one info per type code, end, attributes.
    // Records sent later are read by the field types given here.
    void sendSection(std::initializer_list<uint32_t> typeCodes) {
        routine<SoRtnSectionKindFn>(SO_RTN_SECTION_KIND)(2, 0, 0, u1(), u2());
        routine<SoRtnBeginFieldsFn>(SO_RTN_BEGIN_FIELDS)(u1(), u2());
        SoFieldInfo info{};
        info.size = sizeof info;
        for (uint32_t typeCode : typeCodes) {
            info.typeCode = typeCode;
            // The one struct is reused, so after AMOUNT the name holds F, a NUL and the leftover
            // OUNT; the host must stop at the NUL.
            std::strcpy(info.name, typeCode == SO_FIELD_TYPE_NUMBER ? "AMOUNT" : "F");
            routine<SoRtnFieldInfoFn>(SO_RTN_FIELD_INFO)(&info, u1(), u2());
        }
        routine<SoRtnEndFieldsFn>(SO_RTN_END_FIELDS)(u1(), u2());
        routine<SoRtnSectionAttrFn>(SO_RTN_SECTION_ATTR)(84, 2415020, 0, 0, u1(), u2());
    }

    // A record of a number, an integer, a null and a text in two pieces,
    // passed from one reused buffer as the filter passes its values.
    int32_t sendRecord(uint32_t position) {
        char buffer[129] = {};
        const double number = 2.5;
        std::memcpy(buffer, &number, sizeof number);
        routine<SoRtnFieldFn>(SO_RTN_FIELD)(buffer, u1(), u2());
        const int32_t integer = -7;
        // Overwrites four of the eight bytes; the upper half of 2.5 stays behind it, so the host
        // must read by the field's type.
        std::memcpy(buffer, &integer, sizeof integer);
        routine<SoRtnFieldFn>(SO_RTN_FIELD)(buffer, u1(), u2());
        routine<SoRtnFieldFn>(SO_RTN_FIELD)(nullptr, u1(), u2());
        // No terminator is copied: the byte after these three is left from the integer, and only
        // the length of 3 ends the piece.
        std::memcpy(buffer, "a\"b", 3);
        routine<SoRtnVarFieldFn>(SO_RTN_VAR_FIELD)(buffer, 3, 1, u1(), u2());
        // The old third byte, b, still follows these two, so a length taken wrongly would bring it
        // into the text.
        std::memcpy(buffer, "\x01z", 2);
        routine<SoRtnVarFieldFn>(SO_RTN_MORE_VAR_FIELD)(buffer, 2, 0, u1(), u2());
        // Spoils the buffer before the break, so a host that had kept the pointers and not the
        // values would show X in its dump or records.
        std::memset(buffer, 'X', sizeof buffer);
        return routine<SoRtnBreakFn>(SO_RTN_BREAK)(SO_BREAK_RECORD, position, u1(), u2());
    }

    RecordingHost host;
    int procStandIn = 0;
    int tag = 0;
};

TEST_F(RecordingHostTest, BindsEveryRoutineAndSetsTheUserWords) {
    EXPECT_EQ(FakeBinding::user1, &host);
    EXPECT_EQ(FakeBinding::user2, &tag);
    std::vector<int32_t> ids;
    for (const auto &[id, routinePtr] : FakeBinding::routines) {
        ids.push_back(id);
        EXPECT_NE(routinePtr, nullptr) << id;
    }
    // The map walks its keys in ascending order, so this list must be sorted. It is exact: a
    // routine bound in addition fails the test too.
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 9, 10, 11, 13, 15, 17, 18, 20, 99}));
}

TEST_F(RecordingHostTest, DumpsOneLinePerCallWithWhatThePointersHeld) {
    sendSection({SO_FIELD_TYPE_NUMBER, SO_FIELD_TYPE_INTEGER_OR_DATE, SO_FIELD_TYPE_OTHER,
                 SO_FIELD_TYPE_TEXT});
    sendRecord(RFX_RECORD_POS(1, 2));
    routine<SoRtnAbortFn>(SO_RTN_ABORT)(9, u1(), u2());
    routine<SoRtnBreakFn>(SO_RTN_BREAK)(SO_BREAK_END_OF_DATA, 0, u1(), u2());

    // The position packs its first part above the lower 16 bits, so (1, 2) prints as 0x00010002.
    // The quote and the control byte inside texts appear as hex escapes.
    EXPECT_EQ(host.dump(),
              "sectionkind 2 0 0\n"
              "beginfields\n"
              "fieldinfo \"AMOUNT\" width=0 type=4 sub=0 flags=0x0 param=0 align=0\n"
              "fieldinfo \"F\" width=0 type=0 sub=0 flags=0x0 param=0 align=0\n"
              "fieldinfo \"F\" width=0 type=10 sub=0 flags=0x0 param=0 align=0\n"
              "fieldinfo \"F\" width=0 type=12 sub=0 flags=0x0 param=0 align=0\n"
              "endfields\n"
              "sectionattr 84 2415020 0 0\n"
              "field number 2.5\n"
              "field int -7\n"
              "field null\n"
              "var \"a\\x22b\" 3 more=1\n"
              "morevar \"\\x01z\" 2 more=0\n"
              "break 5 0x00010002\n"
              "abort 9\n"
              "break 2 0x00000000\n");
    for (const OutputCall &call : host.calls) {
        EXPECT_EQ(call.user1, &host) << call.id;
        EXPECT_EQ(call.user2, &tag) << call.id;
    }
}

TEST_F(RecordingHostTest, RecordsJoinTextPiecesAndKeepTheSectionAcrossClear) {
    sendSection({SO_FIELD_TYPE_NUMBER, SO_FIELD_TYPE_INTEGER_OR_DATE, SO_FIELD_TYPE_OTHER,
                 SO_FIELD_TYPE_TEXT});
    // Drops the section's calls but not its field types; otherwise the first value below could not
    // come back as 2.5.
    host.clear();
    sendRecord(RFX_RECORD_POS(0, 0));
    sendRecord(RFX_RECORD_POS(0, 1));
    const std::vector<std::string> expected = {"2.5", "-7", "null", "a\"b\x01z"};
    EXPECT_EQ(host.records(), (std::vector<std::vector<std::string>>{expected, expected}));
}

TEST_F(RecordingHostTest, WithoutANumberDefinitionValuesAreIntegers) {
    sendSection({SO_FIELD_TYPE_INTEGER_OR_DATE});
    // Sends four values though one field is defined; only the first is looked at.
    sendRecord(RFX_RECORD_POS(0, 0));
    ASSERT_EQ(host.records().size(), 1u);
    // 2.5's first four bytes are zero.
    EXPECT_EQ(host.records()[0][0], "0");
}

TEST_F(RecordingHostTest, BreakResultIsScriptedByPositionForRecordBreaksOnly) {
    std::vector<uint32_t> asked;
    // Logs each position it is asked about, so the test also sees that the end-of-data break never
    // gets here and yields 0.
    host.breakResult = [&](uint32_t position) {
        asked.push_back(position);
        return position == RFX_RECORD_POS(0, 1) ? 7 : 0;
    };
    EXPECT_EQ(sendRecord(RFX_RECORD_POS(0, 0)), 0);
    EXPECT_EQ(sendRecord(RFX_RECORD_POS(0, 1)), 7);
    EXPECT_EQ(routine<SoRtnBreakFn>(SO_RTN_BREAK)(SO_BREAK_END_OF_DATA, 0, u1(), u2()), 0);
    EXPECT_EQ(asked, (std::vector<uint32_t>{0, 1}));
}

}  // namespace
}  // namespace zazid::testkit
