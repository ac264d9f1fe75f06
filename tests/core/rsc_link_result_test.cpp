/*
 * Exercises a fixed-capacity list of type and value pairs, read by key, by index or through a
 * cursor that appending leaves on the first item.
 */
#include "core/rsc_link_result.h"

#include <gtest/gtest.h>

namespace {

TEST(RscLinkResult, CursorAndKeyedLookups)
{
    RscLinkResult r(3);
    EXPECT_FALSE(r.IsMoreElement());
    EXPECT_EQ(-1, r.GetCurType());
    ASSERT_TRUE(r.Append(12000, 5));
    // 60000 - 65536 = -5536, so the cast key below finds this item.
    ASSERT_TRUE(r.Append(-5536, 6)); // type 60000 as 16-bit
    ASSERT_TRUE(r.Append(12000, 7));
    EXPECT_FALSE(r.Append(1, 1)); // full
    EXPECT_EQ(3, r.count());

    EXPECT_EQ(5, r.GetKeyedValue(12000)); // the first of two
    EXPECT_EQ(6, r.GetKeyedValue(static_cast<int16_t>(60000)));
    EXPECT_EQ(-1, r.GetKeyedValue(12001));

    EXPECT_TRUE(r.IsMoreElement());
    EXPECT_EQ(12000, r.GetCurType());
    EXPECT_TRUE(r.NextIndex());
    EXPECT_EQ(6, r.GetCurValue());
    EXPECT_TRUE(r.NextIndex());
    // From the last item, index 2, this step returns false yet still moves the cursor past the
    // end.
    EXPECT_FALSE(r.NextIndex());
    EXPECT_FALSE(r.IsMoreElement());
    EXPECT_EQ(-1, r.GetCurValue()); // past the end: no read outside the items
    EXPECT_EQ(-1, r.GetIndexedType(3));
    EXPECT_EQ(-1, r.GetIndexedValue(-1));
    r.ResetIndex();
    EXPECT_EQ(5, r.GetCurValue());
}

TEST(RscLinkResult, ZeroCapacityHoldsNothing)
{
    RscLinkResult r(0);
    EXPECT_FALSE(r.Append(1, 1));
    EXPECT_FALSE(r.IsMoreElement());
    // A negative capacity is taken as 0.
    RscLinkResult negative(-4);
    EXPECT_EQ(0, negative.capacity());
}

} // namespace
