/*
 * Checks that FailCounter counts from the moment of arming, fails once or from a point on as
 * asked, and lets a new arming replace the old.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/fail_counter.h"

using qrtest::FailCounter;

namespace {

// Which of the next calls fail, as a string of '.' (passes) and 'x' (fails).
std::string pattern(FailCounter &c, int calls)
{
    std::string s;
    for (int i = 0; i < calls; ++i) s += c.next() ? 'x' : '.';
    return s;
}

} // namespace

TEST(FailCounter, CountsFromTheMomentItIsArmed)
{
    struct Case {
        int before; // calls made before arming
        bool from_then_on;
        long n;
        const char *expected; // the six calls after arming
    };
    // In the row with 5 calls before and n = 3, the target becomes call 8, which is the third one
    // after arming. A negative n disarms just as 0 does.
    const Case cases[] = {
        {0, false, 0, "......"}, {0, false, 1, "x....."}, {0, false, 3, "..x..."}, {5, false, 3, "..x..."},
        {0, true, 0, "......"},  {0, true, 1, "xxxxxx"},  {2, true, 4, "...xxx"},  {0, false, -2, "......"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.from_then_on << " " << c.n);
        FailCounter counter;
        // An unarmed counter lets each call pass but still counts it, which moves the base for the
        // arming below.
        EXPECT_EQ(pattern(counter, c.before), std::string(c.before, '.'));
        if (c.from_then_on) {
            counter.fail_from(c.n);
        } else {
            counter.fail_at(c.n);
        }
        EXPECT_EQ(pattern(counter, 6), c.expected);
        EXPECT_EQ(counter.calls(), c.before + 6);
    }
}

TEST(FailCounter, ArmingAgainReplacesTheEarlierChoice)
{
    FailCounter c;
    c.fail_from(1);
    EXPECT_EQ(pattern(c, 2), "xx");
    c.fail_at(2);
    EXPECT_EQ(pattern(c, 4), ".x..");
    c.fail_at(3);
    c.fail_at(0);
    EXPECT_EQ(pattern(c, 4), "....");
    c.fail_at(5);
    // The pending failure at call 5 is dropped, and the run of failures starts at the second call.
    c.fail_from(2);
    EXPECT_EQ(pattern(c, 6), ".xxxxx");
}
