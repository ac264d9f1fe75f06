/*
 * Maps the key ids used by linked tables onto a flat array of slots and returns the selected slot
 * as a 16-bit word. A filler writes slots by index, while lookups read them by key id, so the two
 * numberings must stay in step through slot_of. Two ids read no slot of their own and are computed
 * from several slots instead.
 */
#include "core/lr_key_set.h"

namespace {

constexpr int kInkSetFirst = 16;
constexpr int kInkSetCount = 7;

// Slots whose reset value is 0; all others reset to -1.
bool resets_to_zero(int slot)
{
    switch (slot) {
    case 14:
    case 26:
    case 29:
    case 31:
    case 34:
    case 37:
    case 38:
    case 39:
    case 40:
    case 52: return true;
    default: return false;
    }
}

// Slot read by a key id; -1 for an id the set does not know, -2 for the resolution-link ids.
int slot_of(int key_id)
{
    if (key_id == 1000 || key_id == 2000) return -2;
    // Runs of consecutive ids map by offset: id 17 reads slot 16 + 2 = 18. Ids 15 to 21 cover
    // exactly the slots that InitInkSetData clears.
    if (key_id >= 15 && key_id <= 21) return 16 + (key_id - 15);
    if (key_id >= 47 && key_id <= 52) return 25 + (key_id - 47);
    if (key_id >= 56 && key_id <= 59) return 34 + (key_id - 56);
    if (key_id >= 62 && key_id <= 65) return 39 + (key_id - 62);
    if (key_id >= 11018 && key_id <= 11021) return 52 + (key_id - 11018);
    if (key_id >= 20000 && key_id <= 20004) return 45 + (key_id - 20000);
    switch (key_id) {
    case 0: return 43;
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 4: return 6;
    case 5: return 7;
    case 6: return 11;
    case 7: return 8;
    case 8: return 9;
    case 9: return 10;
    case 10: return 0;
    case 11: return 12;
    case 12: return 13;
    case 13: return 14;
    case 14: return 15;
    case 53: return 32;
    case 54: return 33;
    case 55: return 31;
    case 60: return 3;
    case 61: return 4;
    case 66: return 38;
    case 1001:
    case 2002: return 65;
    case 2001: return 64;
    case 10000: return 57;
    case 10002: return 44;
    case 10100: return 23;
    case 10101: return 24;
    case 10102: return 56;
    case 11000: return 51;
    case 11025: return 58;
    case 11035: return 59;
    case 11036: return 60;
    case 11037: return 61;
    case 12102: return 62;
    case 13001: return 63;
    default: return -1;
    }
}

} // namespace

void CLRKeySet::Init()
{
    for (int i = 0; i < LR_KEY_SLOTS; ++i) slot_[i] = resets_to_zero(i) ? 0 : -1;
}

void CLRKeySet::InitInkSetData()
{
    for (int i = kInkSetFirst; i < kInkSetFirst + kInkSetCount; ++i) slot_[i] = -1;
}

void CLRKeySet::Set(int slot, int32_t value)
{
    if (slot >= 0 && slot < LR_KEY_SLOTS) slot_[slot] = value;
}

int32_t CLRKeySet::Get(int slot) const
{
    return slot >= 0 && slot < LR_KEY_SLOTS ? slot_[slot] : -1;
}

int16_t CLRKeySet::GetLRTargetKey(int16_t key_id) const
{
    const int slot = slot_of(key_id);
    if (slot == -2) {
        // The same choice of resolution link the print-mode model makes: monochrome format,
        // monochrome photo, black on colour, else colour.
        if (slot_[0] == 0) return 20520;
        // The tests run in priority order. After Init, slots 0 and 50 hold -1 and slot 34 holds 0,
        // so the answer is 20500.
        if (slot_[50] == 1) return 20540;
        if (slot_[34] == 1) return 20560;
        return 20500;
    }
    if (slot < 0) return -1;
    // Keeps the bit pattern of the low word: 70000 gives 4464, and 65535 gives -1, the same answer
    // as an unknown id.
    return static_cast<int16_t>(static_cast<uint16_t>(slot_[slot] & 0xFFFF));
}
