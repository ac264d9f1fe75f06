/*
 * Tests the parser for a blob holding a list of ids. Blobs come from a writer helper, are parsed
 * into a small struct, and are then read by index or tested for being all zero.
 */
#include "htlib/zrk_crct_id.h"

#include <gtest/gtest.h>

#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;

class ZrkCrctIdTest : public ZrkFixture {};

TEST_F(ZrkCrctIdTest, BothForms)
{
    // The short and long forms must give identical answers for the same ids.
    for (bool long_form : {false, true}) {
        const Bytes b = qrtest::WriteZrkCrctIds({0, 7, 0}, long_form);
        EXPECT_EQ(ZRKGetCrctIdBlobSize(b.data()), b.size());
        ZRKCrctIdParser p = ZRKCreateCrctIdParser(Exact(b), b.size());
        EXPECT_EQ(p.count, 3);
        EXPECT_EQ(ZRKGetCrctId(&p, 1), 7);
        EXPECT_EQ(ZRKGetCrctId(&p, 3), -1);
        EXPECT_EQ(ZRKGetCrctId(&p, -1), -1);
        EXPECT_EQ(ZRKIsCrctIdAllZero(&p), 0);
    }
    const Bytes zeros = qrtest::WriteZrkCrctIds({0, 0}, false);
    ZRKCrctIdParser z = ZRKCreateCrctIdParser(Exact(zeros), zeros.size());
    EXPECT_EQ(ZRKIsCrctIdAllZero(&z), 1);
    EXPECT_EQ(ZRKIsCrctIdAllZero(nullptr), -1);
}

TEST_F(ZrkCrctIdTest, Refusals)
{
    Bytes one = qrtest::WriteZrkCrctIds({}, false); // length 1
    ZRKCrctIdParser p = ZRKCreateCrctIdParser(Exact(one), one.size());
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(Slot(), kZRKCrctIdBadLength);
    // An empty list counts as all zero, even though parsing it set an error.
    EXPECT_EQ(ZRKIsCrctIdAllZero(&p), 1);

    // Clears the error left by the empty list, so the zero expected below shows that a wrong first
    // byte reports nothing.
    ZRKSetErrorInfo(0);
    Bytes other = qrtest::WriteZrkCrctIds({1, 2}, false);
    other[0] = 'x';
    p = ZRKCreateCrctIdParser(Exact(other), other.size());
    EXPECT_EQ(p.ids, nullptr);
    EXPECT_EQ(Slot(), 0);
    EXPECT_EQ(ZRKGetCrctIdBlobSize(other.data()), 0u);

    Bytes shorter = qrtest::WriteZrkCrctIds({1, 2, 3}, true);
    shorter.pop_back();
    p = ZRKCreateCrctIdParser(Exact(shorter), shorter.size());
    EXPECT_EQ(p.ids, nullptr);
}

} // namespace
