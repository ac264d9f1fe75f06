// The RH record's gray table: a colour LUT with a 16-bit gray block gives the record one gray table
// per intent, 64 nodes of one byte per output ink, each ink's byte taken from the slice's rebuilt
// gray table at that ink's LUT plane.
#include <gtest/gtest.h>

#include <vector>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_prcl2_data.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_rh_data.h"
#include "support/zrk_dither_writer.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sample_resources.h"
#include "zrk_fixture.h"
#include "zrk_rh_fixture.h"

namespace {

// The gray block gives ink code c the value 40 + 50 c at every grid point.
uint8_t GrayValue(int code)
{
    return static_cast<uint8_t>(40 + 50 * code);
}

class ZrkRHGrayTest : public qrtest::ZrkRHDataTest {
protected:
    // The fixture's LUT, with or without a gray block over its four inks.
    void UseLut(bool gray)
    {
        qrtest::ZrkLutResource lut;
        lut.add(qrtest::ZrkClutBlock(clut_));
        if (gray) {
            qrtest::ZrkEgry e;
            e.unit = 4;
            e.inks = clut_.inks;
            e.max_index = 2; // 255
            e.grid_pos = {0, 90, 180, 255};
            for (size_t g = 0; g < e.grid_pos.size(); ++g)
                for (uint8_t code : clut_.inks) e.nodes.push_back(GrayValue(code));
            lut.add(qrtest::ZrkEgryBlock(e));
        }
        lut.add(qrtest::ZrkDbgBlock("cdbg", 100, 100))
            .add(qrtest::ZrkDbgBlock("mdbg", 100, 100))
            .add(qrtest::ZrkGamaBlock(220));
        host_.add_resource(qrtest::kZrkSampleLut, qrtest::WriteZrkLutResource(lut));
    }
};

TEST_F(ZrkRHGrayTest, GrayTableHoldsEachOutputInksValueAtEveryNode)
{
    UseLut(true);
    ZRKRHData *rh = Build();
    ASSERT_NE(rh, nullptr) << Slot();
    const ZRKRHHeader *h = rh->header;
    ASSERT_NE(h->gray[0], nullptr);
    EXPECT_EQ(h->gray[1], nullptr); // one intent
    const int32_t n = ZRKGetOutputColorNum(clr_);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(ZRKGetMemSize(mgr_, h->gray[0]), 64 * 4);
    for (int node = 0; node < 64; ++node)
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(h->gray[0][node * 4 + k], GrayValue(ZRKGetOutputColorCode(clr_, k))) << node << " " << k;

    // The LUT record lists the table among the intent's tables and counts it in its size.
    ZRKRHLutData *lut = nullptr;
    int32_t size = 0, without = 0;
    ASSERT_EQ(ZRKGetRHLutData(rh, &lut, &size, 0, mgr_), 0);
    EXPECT_EQ(lut->tables[4], h->gray[0]);

    UseLut(false);
    ZRKRHData *plain = Build();
    ASSERT_NE(plain, nullptr) << Slot();
    EXPECT_EQ(plain->header->gray[0], nullptr);
    ASSERT_EQ(ZRKGetRHLutData(plain, &lut, &without, 0, mgr_), 0);
    EXPECT_EQ(lut->tables[4], nullptr);
    EXPECT_EQ(size - without, 64 * 4);
}

// A dither offset with a vertical part cannot be described: no record, 7701 in the error slot.
TEST_F(ZrkRHGrayTest, VerticalDitherOffsetsRefuseTheRecord)
{
    UseLut(true);
    qrtest::ZrkDitherOffset off;
    off.entries = {{{0, 1, 0, 0, 1, 0}}, {{1, 2, 0, 0, 1, 0}}, {{1, 4, 1, 0, 1, 3}}, {{3, 4, 0, 0, 1, 0}}};
    host_.add_resource(qrtest::kZrkSampleOffset, qrtest::WriteZrkDitherOffset(off));
    const size_t before = ZRKGetAllMemSize(mgr_);
    EXPECT_EQ(Build(), nullptr);
    EXPECT_EQ(Slot(), kZRKRHDthOffsetV);
    ZRKDeleteClrMgr(clr_, mgr_);
    EXPECT_EQ(ZRKGetAllMemSize(mgr_), before);
}

// The table writer alone: its size query, and what it refuses.
TEST_F(ZrkRHGrayTest, WriterSizesAndRefusals)
{
    std::vector<uint8_t> gray(64 * 8);
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i * 7);
    ZRKPRCL2LutColorData rec{};
    rec.gray_table = gray.data();
    const int32_t planes[8] = {2, 0, 1, 3, 5, 4, 7, 6};
    EXPECT_EQ(ZRKGetRHGrayData(nullptr, &rec, planes, 8), 64 * 8);
    std::vector<uint8_t> out(64 * 8);
    ASSERT_EQ(ZRKGetRHGrayData(out.data(), &rec, planes, 8), 64 * 8);
    for (int node = 0; node < 64; ++node)
        for (int k = 0; k < 8; ++k) EXPECT_EQ(out[node * 8 + k], gray[node * 8 + planes[k]]);
    EXPECT_EQ(ZRKGetRHGrayData(nullptr, nullptr, planes, 4), 0);
    EXPECT_EQ(ZRKGetRHGrayData(nullptr, &rec, planes, 3), 0);
    EXPECT_EQ(ZRKGetRHGrayData(nullptr, &rec, planes, 12), 0);
    rec.gray_table = nullptr;
    EXPECT_EQ(ZRKGetRHGrayData(nullptr, &rec, planes, 4), 0);
}

} // namespace
