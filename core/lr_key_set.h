// The key values a linked-table lookup selects rows and leaf values by. The print-mode model fills
// the slots before each lookup; the tables name keys by id, and each id reads one slot.
#ifndef QRELL_CORE_LR_KEY_SET_H
#define QRELL_CORE_LR_KEY_SET_H

#include <cstdint>

constexpr int LR_KEY_SLOTS = 66;

class CLRKeySet {
public:
    CLRKeySet() { Init(); }

    // The reset values of every slot.
    void Init();
    // Clears only the seven ink-set slots.
    void InitInkSetData();
    // The low 16 bits of the slot that key_id reads; -1 for an unknown id.
    int16_t GetLRTargetKey(int16_t key_id) const;

    // Slot access for the filler; an index outside the slots is ignored (reads give -1).
    void Set(int slot, int32_t value);
    int32_t Get(int slot) const;

private:
    int32_t slot_[LR_KEY_SLOTS];
};

#endif
