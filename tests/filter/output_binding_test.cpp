// Binding output routines by id in the loaded filter: the filter's map of
// ids to slots is the documented one, each accepted id changes exactly its
// own slot, everything else changes nothing; the typed binder accepts only a
// routine of its id's type that throws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "filter/proc.h"
#include "filter/routine_ids.h"
#include "host/testing/instrumented_file.h"
#include "host/testing/service_controls.h"
#include "input/stream.h"
#include "tests/filter/loaded_filter.h"

namespace zazid::filtertest {
namespace {

constexpr int kSlots = 150;

// The routine table as the host documentation lays it out: runs of slots
// holding runs of consecutive ids. Written out here on its own, so a slip in
// the filter's map shows.
struct Run {
    int firstSlot, lastSlot, firstId;
};
constexpr Run kDocumentedRuns[] = {
    {0, 0, 1},       {1, 2, 138},     {3, 3, 129},     {4, 4, 146},     {5, 6, 131},
    {7, 31, 2},      {32, 33, 135},   {34, 37, 27},    {38, 38, 113},   {39, 42, 109},
    {43, 47, 31},    {48, 48, 104},   {49, 82, 36},    {83, 83, 122},   {84, 89, 70},
    {90, 90, 114},   {91, 118, 76},   {119, 122, 105}, {123, 126, 115}, {129, 129, 121},
    {130, 135, 123}, {136, 136, 130}, {137, 138, 133}, {139, 139, 137}, {140, 140, 140},
    {141, 141, 143}, {142, 143, 141}, {144, 145, 144}, {146, 149, 147},
};

std::optional<int> DocumentedSlot(int id) {
    for (const Run &run : kDocumentedRuns) {
        const int last = run.firstId + (run.lastSlot - run.firstSlot);
        if (id >= run.firstId && id <= last) return run.firstSlot + (id - run.firstId);
    }
    return std::nullopt;
}

extern "C" {
static int32_t NothrowBreak(int32_t, uint32_t, void *, void *) noexcept { return 0; }
static int32_t ThrowingBreak(int32_t, uint32_t, void *, void *) { return 0; }
static int32_t NothrowFieldInfo(const SoFieldInfo *, void *, void *) noexcept { return 0; }
}

void MarkerRoutine() {}
SoRoutine Marker() { return &MarkerRoutine; }

class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetServices();
        entry.localUp(file.hostFile(), &stream, &proc);
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override { entry.localDown(stream, nullptr); }

    std::array<SoRoutine, kSlots> Routines() const {
        std::array<SoRoutine, kSlots> routines;
        std::copy(std::begin(proc.rtns), std::end(proc.rtns), routines.begin());
        return routines;
    }

    const host::FilterEntryPoints &entry = LoadedFilter().entry();
    const SoRoutine dummy = FilterSymbol<SoRoutine>("SODummy");
    host::InstrumentedFile file{std::vector<uint8_t>{}};
    RfxProc proc{};
    RfxStream *stream = nullptr;
};

TEST(RoutineMap, TheFiltersMapIsTheDocumentedTable) {
    for (int id = -3; id <= kSlots + 2; ++id) {
        EXPECT_EQ(RoutineSlot(id), DocumentedSlot(id).value_or(kNoSlot)) << "id " << id;
    }
}

// Every id from -3 to 152, and some whose low 16 bits select another id.
TEST_F(Binding, EachIdChangesExactlyItsOwnSlot) {
    struct IdCase {
        int32_t id;
        int selected;  // the id the low 16 bits give
    };
    std::vector<IdCase> cases;
    for (int id = -3; id <= 152; ++id) cases.push_back({id, id});
    cases.push_back({65545, 9});
    cases.push_back({65536 + 5, 5});
    cases.push_back({-65531, 5});  // low 16 bits 0x0005
    cases.push_back({65536, 0});
    cases.push_back({0x0001FFFF, -1});
    cases.push_back({65536 + 119, 119});

    for (const IdCase &c : cases) {
        const auto before = Routines();
        entry.setSoRtn(c.id, Marker(), &proc);
        auto expected = before;
        if (const auto slot = DocumentedSlot(c.selected)) expected[*slot] = Marker();
        EXPECT_EQ(Routines(), expected) << "id " << c.id;

        entry.setSoRtn(c.id, nullptr, &proc);  // back to SODummy
        EXPECT_EQ(Routines(), before) << "id " << c.id << " bound to null";
    }
}

TEST_F(Binding, BindingAgainReplacesAndNullBindsTheDummy) {
    constexpr int kBreakSlot = 10;
    const SoRoutine other = reinterpret_cast<SoRoutine>(&DocumentedSlot);
    entry.setSoRtn(SO_RTN_BREAK, Marker(), &proc);
    entry.setSoRtn(SO_RTN_BREAK, other, &proc);
    EXPECT_EQ(proc.rtns[kBreakSlot], other);
    entry.setSoRtn(SO_RTN_BREAK, nullptr, &proc);
    EXPECT_EQ(proc.rtns[kBreakSlot], dummy);
}

TEST_F(Binding, TheTypedBinderFillsTheSlotOfItsId) {
    Bind<SO_RTN_FIELD_INFO>(entry.setSoRtn, &proc, &NothrowFieldInfo);
    Bind<SO_RTN_BREAK>(entry.setSoRtn, &proc, &NothrowBreak);
    EXPECT_EQ(proc.rtns[*DocumentedSlot(SO_RTN_FIELD_INFO)],
              reinterpret_cast<SoRoutine>(&NothrowFieldInfo));
    EXPECT_EQ(proc.rtns[*DocumentedSlot(SO_RTN_BREAK)], reinterpret_cast<SoRoutine>(&NothrowBreak));
}

// What the binder refuses to compile.
template <int Id, auto Routine>
concept Bindable = requires(VwSetSoRtnFn setSoRtn, RfxProc *proc) {
    Bind<Id>(setSoRtn, proc, Routine);
};
static_assert(Bindable<SO_RTN_BREAK, &NothrowBreak>);
static_assert(Bindable<SO_RTN_FIELD_INFO, &NothrowFieldInfo>);
static_assert(!Bindable<SO_RTN_FIELD, &NothrowBreak>, "a routine of another id's type");
static_assert(!Bindable<SO_RTN_BREAK, &ThrowingBreak>, "a routine that may throw");
constexpr int kIdNeverCalled = 12;
static_assert(!Bindable<kIdNeverCalled, &NothrowBreak>, "an id the filter never calls");

}  // namespace
}  // namespace zazid::filtertest
