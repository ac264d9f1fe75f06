// A LUT slice built from a LUT resource drives the 3D Normal kernel: the record passes the
// kernel's entry check and a level on a rebuild grid point reads exactly its rebuilt node.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_lut_adjust.h"
#include "htlib/zrk_lut_res.h"
#include "htlib/zrk_lut_slice.h"
#include "support/colour_fixtures.h"
#include "support/zrk_fake_host.h"
#include "support/zrk_lut_writer.h"

namespace {

TEST(LutSliceKernel, BuiltSliceFeedsTheNormalKernel)
{
    qrtest::ZrkFakeHost host;
    qrtest::ColourMem mem;
    qrtest::ZrkLutResource r;
    r.add(qrtest::ZrkClutBlock(qrtest::ZrkSampleClut(3, 17, {1, 4, 2, 5, 3, 0}, 9)))
        .add(qrtest::ZrkDbgBlock("cdbg", 160, 100))
        .add(qrtest::ZrkGamaBlock(220));
    const qrtest::Bytes bytes = qrtest::WriteZrkLutResource(r);
    const ZRKLutResParser *parser = ZRKCreateLutResParser(bytes.data(), bytes.size(), host.callbacks().strncmp,
                                                          host.callbacks().atoi, host.callbacks().memcmp, mem);
    ASSERT_NE(parser, nullptr);
    ZRK_HALFTONE_INFO ht{};
    ht.color_set_id = 3;
    ZRK_OPTION_INFO option{};
    option.gamma = -1;
    ZRKPRCL2LutSlc *slice = ZRKCreatePRCL2LutSlc(parser, 3, 64, 3, &ht, &option, kZRKDutyFactorModeId, 0,
                                                 ZRKCreateClrMgr(3, 1, 12, mem), mem);
    ASSERT_NE(slice, nullptr);
    const ZRKPRCL2LutColorData *rec = ZRKGetPRCL2Lut3DColor(slice);

    // Levels 0, 100, 5 and 255 are rebuild grid points 0, 23, 1 and 63; the two pixels of a pair differ
    // by more than the uniform bound, so every pixel is looked up on its own.
    const int levels[4] = {0, 100, 5, 255}, index[4] = {0, 23, 1, 63};
    constexpr int kWidth = 16;
    std::vector<uint8_t> planes[3];
    for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) planes[c].push_back(static_cast<uint8_t>(levels[(x + c * (x / 4)) % 4]));
    const uint8_t *ptrs[6] = {planes[0].data(), planes[1].data(), planes[2].data(),
                              planes[0].data(), planes[1].data(), planes[2].data()};
    const int32_t off[12] = {};
    ZRKIntermediateData *buf = ZRKCreateIntermediateData(6, kWidth, 1, 0, off, -1, mem);
    ASSERT_NE(buf, nullptr);
    const uint8_t zero = 0;
    const uint8_t *attrs[2] = {&zero, &zero};
    const ZRKPRCL2LutColorData *pair[2] = {rec, rec};
    const uint8_t **holder = ptrs;
    ASSERT_NE(ZRKColorConvert3D6CNormal(pair, nullptr, buf, 12345, 1, 1, 1, &holder, attrs, 0, 0, kWidth), 0);
    for (int x = 0; x < kWidth; ++x) {
        int q[3];
        for (int c = 0; c < 3; ++c) q[c] = index[(x + c * (x / 4)) % 4];
        const uint32_t *node = rec->node_table + ((q[0] * 64 + q[1]) * 64 + q[2]) * 2;
        const int shift[4] = {0, 16, 8, 24};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(ZRKGetInkQuantityBuf(buf, k, 0)[x], static_cast<uint8_t>(node[k / 4] >> shift[k % 4]))
                << "pixel " << x << " ink " << k;
    }
}

} // namespace
