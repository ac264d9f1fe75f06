/*
 * Keeps type and value pairs in storage sized once at construction. Append fills it in order, and
 * reads by type, index or cursor stop at the filled count, not the capacity.
 */
#include "core/rsc_link_result.h"

#include <cstddef>
#include <cstdint>

// The INT16_MAX cap keeps the 16-bit count from overflowing; a negative capacity gives a list that
// refuses every Append.
RscLinkResult::RscLinkResult(int capacity)
    : items_(static_cast<size_t>(capacity < 0           ? 0
                                 : capacity > INT16_MAX ? INT16_MAX
                                                        : capacity))
{}

bool RscLinkResult::Append(int16_t type, int16_t value)
{
    if (count_ >= capacity()) return false;
    items_[static_cast<size_t>(count_)] = {type, value};
    ++count_;
    return true;
}

int16_t RscLinkResult::GetKeyedValue(int16_t type) const
{
    for (int i = 0; i < count_; ++i)
        if (static_cast<uint16_t>(items_[static_cast<size_t>(i)].type) == static_cast<uint16_t>(type))
            return items_[static_cast<size_t>(i)].value;
    return -1;
}

int16_t RscLinkResult::GetIndexedType(int i) const
{
    return i >= 0 && i < count_ ? items_[static_cast<size_t>(i)].type : int16_t(-1);
}

int16_t RscLinkResult::GetIndexedValue(int i) const
{
    return i >= 0 && i < count_ ? items_[static_cast<size_t>(i)].value : int16_t(-1);
}

bool RscLinkResult::NextIndex()
{
    // Stops at INT16_MAX rather than wrapping to a negative index.
    if (cursor_ < INT16_MAX) ++cursor_;
    return cursor_ < count_;
}
