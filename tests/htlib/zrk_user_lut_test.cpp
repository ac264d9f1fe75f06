/*
 * Checks that a well-formed user LUT blob gives back its counts and entries, and that a malformed
 * one yields an empty parser and the expected error code.
 */
#include "htlib/zrk_user_lut.h"

#include <gtest/gtest.h>

#include "htlib/zrk_error.h"
#include "support/zrk_lut_writer.h"
#include "zrk_fixture.h"

namespace {

class ZrkUserLut : public ZrkFixture {};

TEST_F(ZrkUserLut, ReadsEntries)
{
    const qrtest::Bytes blob = qrtest::WriteZrkUserLut(3, {{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(ZRKGetUserLutBlobSize(blob.data()), blob.size());
    ZRKUserLutParser p = ZRKCreateUserLutParser(Exact(blob), blob.size());
    EXPECT_EQ(p.ink_count, 3);
    EXPECT_EQ(p.entry_count, 2);
    int32_t out[12] = {};
    EXPECT_EQ(ZRKGetUserLutData(&p, 1, out), 3);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[2], 6);
    // Two entries make 0 and 1 the valid indices, so 2 is the first past the end; a refused read
    // returns 0, not the ink count.
    EXPECT_EQ(ZRKGetUserLutData(&p, 2, out), 0);
    EXPECT_EQ(ZRKGetUserLutData(&p, -1, out), 0);
    EXPECT_EQ(ZRKGetUserLutData(nullptr, 0, out), 0);
}

TEST_F(ZrkUserLut, Refusals)
{
    const struct {
        int inks;
        size_t entries;
        size_t cut; // bytes removed from the end
        // 0 means the refusal shows only in the empty parser, with no error recorded.
        int32_t code;
    } cases[] = {
        {3, 257, 0, kZRKUserLutBadEntryCount},
        {3, 0, 0, kZRKUserLutBadEntryCount},
        {0, 4, 0, 0},
        {13, 4, 0, 0},
        {3, 4, 1, 0}, // shorter than it says
    };
    for (const auto &c : cases) {
        // Without this reset, the code from the 257-entry case could pass for that of the 0-entry
        // case, which expects the same one.
        ZRKSetErrorInfo(0);
        qrtest::Bytes blob = qrtest::WriteZrkUserLut(
            c.inks, std::vector<std::vector<uint8_t>>(c.entries, std::vector<uint8_t>(c.inks, 9)));
        blob.resize(blob.size() - c.cut);
        ZRKUserLutParser p = ZRKCreateUserLutParser(Exact(blob), blob.size());
        EXPECT_EQ(p.ink_count, 0);
        EXPECT_EQ(p.entry_count, 0);
        EXPECT_EQ(p.data, nullptr);
        EXPECT_EQ(ZRKGetErrorInfo(nullptr), c.code) << c.inks << " " << c.entries;
    }
    ZRKSetErrorInfo(0);
}

} // namespace
