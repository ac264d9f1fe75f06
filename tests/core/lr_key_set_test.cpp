/*
 * Checks how a key id is turned into the content of a numbered slot, and what the slots hold after
 * each kind of reset. Most ids read one fixed slot, while 1000 and 2000 are answered with a link
 * id worked out from slots 0, 50 and 34. Slots store 32 bits, but a lookup by key id gives 16, and
 * -1 also stands for an unknown id.
 */
#include "core/lr_key_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

TEST(LRKeySet, KeyIdsReadTheirSlots)
{
    // (key id, slot) from the key map.
    const struct {
        int16_t key;
        int slot;
    } map[] = {
        {0, 43},     {1, 1},      {2, 2},      {3, 5},      {4, 6},      {5, 7},      {6, 11},     {7, 8},
        {8, 9},      {9, 10},     {10, 0},     {11, 12},    {12, 13},    {13, 14},    {14, 15},    {15, 16},
        {21, 22},    {47, 25},    {52, 30},    {53, 32},    {54, 33},    {55, 31},    {56, 34},    {59, 37},
        {60, 3},     {61, 4},     {62, 39},    {65, 42},    {66, 38},    {1001, 65},  {2002, 65},  {2001, 64},
        {10000, 57}, {10002, 44}, {10100, 23}, {10101, 24}, {10102, 56}, {11000, 51}, {11018, 52}, {11021, 55},
        {11025, 58}, {11035, 59}, {11036, 60}, {11037, 61}, {12102, 62}, {13001, 63}, {20000, 45}, {20004, 49},
    };
    CLRKeySet keys;
    // Each slot holds its own number plus 1000, so the value returned tells which slot was read
    // and cannot be mistaken for -1.
    for (int s = 0; s < LR_KEY_SLOTS; ++s) keys.Set(s, 1000 + s);
    for (const auto &m : map) EXPECT_EQ(1000 + m.slot, keys.GetLRTargetKey(m.key)) << m.key;
    for (int16_t unknown : {-1, 22, 46, 67, 999, 1002, 10001, 11001, 11022, 20005, 32767})
        EXPECT_EQ(-1, keys.GetLRTargetKey(unknown)) << unknown;
}

TEST(LRKeySet, LookupGivesTheLow16Bits)
{
    CLRKeySet keys;
    keys.Set(1, 0x12345678);
    EXPECT_EQ(0x5678, keys.GetLRTargetKey(1));
    // The low half 0xFFFF reads as -1 in 16 signed bits, the same answer as for an unknown key id.
    keys.Set(1, 0x0001FFFF);
    EXPECT_EQ(-1, keys.GetLRTargetKey(1));
}

TEST(LRKeySet, ResetValuesAndInkSet)
{
    CLRKeySet keys;
    // The filler 77 is neither of the reset values 0 and -1, so it shows which slots a reset left
    // alone. The ink set reset clears only 16 to 22; the full one must then replace every
    // remaining 77.
    for (int s = 0; s < LR_KEY_SLOTS; ++s) keys.Set(s, 77);
    keys.InitInkSetData();
    for (int s = 0; s < LR_KEY_SLOTS; ++s) EXPECT_EQ(s >= 16 && s <= 22 ? -1 : 77, keys.Get(s)) << s;
    keys.Init();
    const int zero_slots[] = {14, 26, 29, 31, 34, 37, 38, 39, 40, 52};
    for (int s = 0; s < LR_KEY_SLOTS; ++s) {
        const bool zero = std::find(std::begin(zero_slots), std::end(zero_slots), s) != std::end(zero_slots);
        EXPECT_EQ(zero ? 0 : -1, keys.Get(s)) << s;
    }
    keys.Set(LR_KEY_SLOTS, 5); // outside: ignored
    EXPECT_EQ(-1, keys.Get(LR_KEY_SLOTS));
    EXPECT_EQ(-1, keys.Get(-1));
}

TEST(LRKeySet, ResolutionLinkIds)
{
    // (slot 0 prt_format, slot 50 mw_type bit 7, slot 34 CB) -> link
    const struct {
        int32_t format, photo, cb;
        int16_t link;
    } cases[] = {
        {0, 1, 1, 20520}, {1, 1, 1, 20540},       {1, 0, 1, 20560},
        {1, 0, 0, 20500}, {1, 0x10001, 0, 20500}, // whole slots compared, not their low 16 bits
    };
    for (const auto &c : cases) {
        // A new set for each case keeps slots from carrying over. Key ids 1000 and 2000 must give
        // the same link.
        CLRKeySet keys;
        keys.Set(0, c.format);
        keys.Set(50, c.photo);
        keys.Set(34, c.cb);
        EXPECT_EQ(c.link, keys.GetLRTargetKey(1000));
        EXPECT_EQ(c.link, keys.GetLRTargetKey(2000));
    }
}

} // namespace
