// The answer of a linked-table lookup: a list of {value type, value} items with a cursor.
#ifndef QRELL_CORE_RSC_LINK_RESULT_H
#define QRELL_CORE_RSC_LINK_RESULT_H

#include <cstdint>
#include <vector>

struct RscLinkItem {
    int16_t type;
    int16_t value;
};

class RscLinkResult {
public:
    explicit RscLinkResult(int capacity);

    int capacity() const { return static_cast<int>(items_.size()); }
    int16_t count() const { return count_; }
    // Appends an item; false when the list is full.
    bool Append(int16_t type, int16_t value);

    // Value of the first item whose type equals `type` (as 16-bit), else -1.
    int16_t GetKeyedValue(int16_t type) const;
    // Item i; -1 when i is not below the count.
    int16_t GetIndexedType(int i) const;
    int16_t GetIndexedValue(int i) const;
    // Item at the cursor; -1 when the cursor is past the last item.
    int16_t GetCurType() const { return GetIndexedType(cursor_); }
    int16_t GetCurValue() const { return GetIndexedValue(cursor_); }
    void ResetIndex() { cursor_ = 0; }
    // Advances the cursor; true when an item exists there.
    bool NextIndex();
    bool IsMoreElement() const { return cursor_ < count_; }

private:
    std::vector<RscLinkItem> items_;
    int16_t count_ = 0;
    int16_t cursor_ = 0;
};

#endif
