// Halftone types 5 and 6 through the halftone controller on the sample model's colour mode: the
// job start makes one error-diffusion binariser per colour, the page start re-seeds them, and each
// band line reaches every colour's binariser with the line's ink, matrix, offsets, working SML
// records and nozzle row, carrying the error on from line to line and band to band.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "colour/intermediate_data.h"
#include "halftone/all_ed_only.h"
#include "halftone/ht_controller.h"
#include "halftone/hybrid_ed.h"
#include "halftone/hybrid_ed_kernels.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_rand_num.h"
#include "support/sample_ht_job.h"
#include "support/sample_model.h"

namespace {

using R = qrtest::SampleResource;

constexpr int32_t kWidth = 203; // not a whole number of output bytes
constexpr int32_t kBands = 12;

struct Setting {
    int32_t halftoneType;
    int resolution; // index into the sample model's resolutions
    ZRKHybridEDKernel kernel;
};

// A band of RGB input that changes along the line and from line to line.
struct Band {
    std::vector<uint8_t> planes[6];
    const uint8_t *ptrs[6];
    Band(int32_t y0, bool white)
    {
        for (int i = 0; i < 6; ++i) {
            const int32_t y = y0 + i / 3;
            for (int32_t x = 0; x < kWidth; ++x)
                planes[i].push_back(white ? 255 : uint8_t(i % 3 == 0 ? x : i % 3 == 1 ? 255 - x / 2 : x * y));
            ptrs[i] = planes[i].data();
        }
    }
};

struct Planes {
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint8_t *> ptrs;
    Planes(int32_t count, int32_t bytes) : lines(size_t(count), std::vector<uint8_t>(size_t(bytes), 0))
    {
        for (auto &l : lines) ptrs.push_back(l.data());
    }
};

// The calls the every-colour driver makes for one colour, made here on a binariser of our own:
// created from the same records, re-seeded at page start, then per line the head switch, the
// error line, the binarisation and the last line.
struct Mirror {
    ZRKBnrzHybridED *b;
    ZRKRandNum random{};
    void StartPage() { ZRKSetHybridEDErrorBuffInitialValue(b, &random, 0); }
    std::vector<uint8_t> Line(const ZRKHtController *hc, int32_t j, int32_t i, int32_t y, int32_t bytes,
                              std::array<int32_t, 7> *dots)
    {
        const ZRKBnrzEvrClr *ec = hc->bnrz->everyColor;
        const int32_t code = ZRKGetHalftoneColorCode(ec->clrMgr, j);
        const int32_t o = ZRKGetOutputColorOrder(ec->clrMgr, code);
        const ZRKPRCL2DthDataMgr *dth = ec->runtimeDither->dthMgr;
        ZRKSmlColorData *pair[2] = {&ec->runtimeSml->work[0][j], &ec->runtimeSml->work[1][j]};
        int32_t start = 0, count = 0;
        EXPECT_EQ(ZRKGetWrittenArea(hc->buffer, &start, &count), 0);
        std::vector<uint8_t> out(size_t(bytes), 0);
        EXPECT_EQ(ZRKSwitchHybridEDErrorBuff(b, 1), 0);
        int32_t *e = ZRKGetHybridEDErrorBuffer(b, &random, y, 0);
        const uint8_t *ink = ZRKGetInkQuantityBuf(hc->buffer, ZRKGetLutColorOrder(ec->clrMgr, code), i);
        EXPECT_EQ(ZRKBinarizeHybridED(b, out.data(), dots->data(), ink, nullptr, e, start, count,
                                      ZRKGetPRCL2DthDataMgrDthSingleInfo(dth, 0, o),
                                      ZRKGetPRCL2DthDataMgrDthOffSingleInfo(dth, 0, o), pair, y),
                  0);
        EXPECT_EQ(ZRKSetHybridEDVPostion(b, y), 0);
        return out;
    }
};

class HybridEDBandTest : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override
    {
        ZRKSetErrorInfo(0);
        job.ht.halftone_type = GetParam().halftoneType;
        job.ht.h_res = R::kResolutions[GetParam().resolution].x;
        job.ht.v_res = R::kResolutions[GetParam().resolution].y;
    }
    void TearDown() override { ZRKSetErrorInfo(0); }

    qrtest::SampleHtJob job{kWidth};
};

TEST_P(HybridEDBandTest, PagesOfBandsThroughTheController)
{
    ZRKHtController *hc = job.start();
    ASSERT_NE(hc, nullptr) << ZRKGetErrorInfo(nullptr);
    const int32_t h = ZRKGetHtCtrlHalftoneColorNum(hc);
    ASSERT_EQ(h, 4);
    // Without its binarisers a mode-2 colour can neither be re-seeded nor binarised.
    const int32_t bytes = ZRKGetWriteOutBufSize(hc, 0);
    Planes early(2 * h, bytes);
    const Band white(0, true);
    EXPECT_EQ(ZRKStartPage(hc, nullptr, job.mgr), kZRKHtPageErrorLines);
    EXPECT_EQ(ZRKHalftone(hc, early.ptrs.data(), nullptr, white.ptrs, nullptr, kWidth, 0, 2, 0), kZRKHtBandBinarize);

    ASSERT_EQ(ZRKSetHybridED(hc, &job.image, &job.ht, &job.opt, job.clr, job.mgr), 0);
    const ZRKBnrzEvrClr *ec = hc->bnrz->everyColor;
    std::vector<Mirror> mirrors(static_cast<size_t>(h));
    for (int32_t j = 0; j < h; ++j) {
        ASSERT_NE(ec->hybrid[j], nullptr) << j;
        EXPECT_EQ(ec->hybrid[j]->kernel, GetParam().kernel) << j;
        const int32_t code = ZRKGetHalftoneColorCode(job.clr, j);
        const ZRKSmlColorData *org[4];
        for (int k = 0; k < 4; ++k) org[k] = ZRKGetRnrzOrgSmlTable(ec->runtimeSml, code, k / 2, k % 2, job.clr);
        mirrors[size_t(j)].b =
            ZRKCreateBinarizeHybridED(job.ht.color_set_id, job.ht.h_res, job.ht.v_res, 1, 1, job.ht.out_bit,
                                      job.ht.halftone_type, code, org, hc->buffer, &mirrors[size_t(j)].random, job.mgr);
        ASSERT_NE(mirrors[size_t(j)].b, nullptr);
    }
    for (int32_t j = h; j < 12; ++j) EXPECT_EQ(ec->hybrid[j], nullptr);

    std::vector<std::vector<uint8_t>> pages[2];
    for (auto &page : pages) {
        ASSERT_EQ(ZRKStartPage(hc, nullptr, job.mgr), 0);
        for (Mirror &m : mirrors) m.StartPage();
        std::array<std::array<int64_t, 4>, 4> counted{};
        // A white band sets no dot.
        Planes blank(2 * h, bytes);
        int32_t any = -1;
        ASSERT_EQ(ZRKHalftone(hc, blank.ptrs.data(), &any, white.ptrs, nullptr, kWidth, 0, 2, 0), 0);
        EXPECT_EQ(any, 0);
        for (const auto &l : blank.lines) EXPECT_EQ(l, std::vector<uint8_t>(size_t(bytes), 0));
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < 2; ++i) {
                std::array<int32_t, 7> dots{};
                mirrors[size_t(j)].Line(hc, j, i, i, bytes, &dots); // keeps the mirror's error lines in step
            }
        for (int32_t band = 1; band < kBands; ++band) {
            const int32_t y0 = 2 * band;
            const Band input(y0, false);
            Planes out(2 * h, bytes);
            ASSERT_EQ(ZRKHalftone(hc, out.ptrs.data(), &any, input.ptrs, nullptr, kWidth, 0, 2, y0), 0);
            EXPECT_EQ(any, 1);
            for (int32_t i = 0; i < 2; ++i)
                for (int32_t j = 0; j < h; ++j) {
                    std::array<int32_t, 7> dots{};
                    const std::vector<uint8_t> want = mirrors[size_t(j)].Line(hc, j, i, y0 + i, bytes, &dots);
                    const std::vector<uint8_t> &got = out.lines[size_t(i * h + j)];
                    ASSERT_EQ(got, want) << "line " << y0 + i << " colour " << j;
                    for (int32_t x = 0; x < 4 * bytes; ++x)
                        ++counted[size_t(j)][(got[size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3];
                    page.push_back(got);
                }
        }
        // The dot counter agrees with the planes, and the planes hold dots of every colour.
        ZRKDotCount64 counts[12][3];
        ASSERT_EQ(ZRKGetHtCtrlDotCounter(hc, &counts[0][0]), h * 3);
        for (int32_t j = 0; j < h; ++j) {
            EXPECT_GT(counted[size_t(j)][1] + counted[size_t(j)][2] + counted[size_t(j)][3], 0) << j;
            for (int32_t c = 1; c <= 3; ++c) EXPECT_EQ(counts[j][c - 1].low, uint64_t(counted[size_t(j)][size_t(c)]));
        }
        // Pixels past the written area stay clear.
        for (const auto &l : page)
            for (int32_t x = kWidth; x < 4 * bytes; ++x) EXPECT_EQ((l[size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3, 0);
    }
    // The page start re-seeds every colour: identical pages give identical planes.
    EXPECT_EQ(pages[0], pages[1]);
}

INSTANTIATE_TEST_SUITE_P(AllEDOnlyAndHybridED, HybridEDBandTest,
                         ::testing::Values(Setting{5, 0, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_SML},
                                           Setting{6, 0, ZRKBinarizeHybridEDIn8BitOut2Bit_1x1_SML},
                                           Setting{5, 1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_SML},
                                           Setting{6, 1, ZRKBinarizeHybridEDIn8BitOut2Bit_1x2_SML}),
                         [](const ::testing::TestParamInfo<Setting> &p) {
                             const R::Resolution &res = R::kResolutions[p.param.resolution];
                             return "Type" + std::to_string(p.param.halftoneType) + "_" + std::to_string(res.x) + "x" +
                                    std::to_string(res.y);
                         });

} // namespace
