// Where each output-routine id lives in the instance record's routine table.
//
// The table has 150 slots. Every id from 1 to 150 except 119 and 120 owns
// exactly one slot; slots 127 and 128 belong to no id and stay null.
#pragma once

#include <array>
#include <cstdint>

namespace zazid {

inline constexpr int kRoutineSlots = 150;
inline constexpr int kFirstRoutineId = 1;
inline constexpr int kLastRoutineId = 150;
inline constexpr int kNoSlot = -1;

// A run of consecutive slots holding consecutive ids.
struct RoutineRun {
    int firstSlot;
    int lastSlot;
    int firstId;
};

inline constexpr RoutineRun kRoutineRuns[] = {
    {0, 0, 1},       {1, 2, 138},     {3, 3, 129},     {4, 4, 146},     {5, 6, 131},
    {7, 31, 2},      {32, 33, 135},   {34, 37, 27},    {38, 38, 113},   {39, 42, 109},
    {43, 47, 31},    {48, 48, 104},   {49, 82, 36},    {83, 83, 122},   {84, 89, 70},
    {90, 90, 114},   {91, 118, 76},   {119, 122, 105}, {123, 126, 115}, {129, 129, 121},
    {130, 135, 123}, {136, 136, 130}, {137, 138, 133}, {139, 139, 137}, {140, 140, 140},
    {141, 141, 143}, {142, 143, 141}, {144, 145, 144}, {146, 149, 147},
};

// Slot of each id, kNoSlot for an id without one; index 0 is unused.
inline constexpr std::array<int16_t, kLastRoutineId + 1> kSlotOfId = [] {
    std::array<int16_t, kLastRoutineId + 1> slots{};
    slots.fill(kNoSlot);
    for (const RoutineRun &run : kRoutineRuns) {
        for (int slot = run.firstSlot; slot <= run.lastSlot; ++slot) {
            slots[run.firstId + (slot - run.firstSlot)] = static_cast<int16_t>(slot);
        }
    }
    return slots;
}();

// The slot of an id, kNoSlot when the id has none.
constexpr int RoutineSlot(int id) {
    if (id < kFirstRoutineId || id > kLastRoutineId) return kNoSlot;
    return kSlotOfId[id];
}

// The map is one to one: 148 ids, each in a slot of its own.
inline constexpr bool kRoutineMapIsOneToOne = [] {
    std::array<int, kRoutineSlots> owners{};
    int ids = 0;
    for (int id = kFirstRoutineId; id <= kLastRoutineId; ++id) {
        const int slot = kSlotOfId[id];
        if (slot == kNoSlot) continue;
        if (owners[slot]++ != 0) return false;
        ++ids;
    }
    return ids == 148 && kSlotOfId[119] == kNoSlot && kSlotOfId[120] == kNoSlot &&
           owners[127] == 0 && owners[128] == 0;
}();
static_assert(kRoutineMapIsOneToOne);
static_assert(RoutineSlot(5) == 10 && RoutineSlot(9) == 14 && RoutineSlot(99) == 114);

}  // namespace zazid
