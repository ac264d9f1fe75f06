// Queries of the halftone library that no job path asks: the LUT blocks' output types, the
// colour-data duty block check, the process's error slot, and the forwarders (and the binding's
// buffer-size call) that only an outside caller uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/zrk_dll.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_lut_res.h"
#include "htlib/zrk_lut_slice.h"
#include "support/byte_writer.h"
#include "support/sample_ht_job.h"
#include "support/zrk_lut_writer.h"
#include "zrk.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;

using ZrkLutTypes = ZrkFixture;

// The output type is byte 6 of the "clut", "mlut" and "egry" blocks; the monochrome-photo block's
// is never read and always answers 0.
TEST_F(ZrkLutTypes, OutputTypesComeFromTheirBlocks)
{
    qrtest::ZrkLutResource r;
    qrtest::ZrkClut clut = qrtest::ZrkSampleClut(3, 2, {1, 2, 3, 0}, 5);
    clut.type = 2;
    r.add(qrtest::ZrkClutBlock(clut));
    qrtest::ZrkMlut mono;
    mono.type = 3;
    mono.grid_pos = {0, 255};
    mono.nodes = {0, 255};
    r.add(qrtest::ZrkMlutBlock(mono));
    qrtest::ZrkEgry gray;
    gray.type = 1;
    gray.inks = {0};
    gray.grid_pos = {0, 255};
    gray.nodes = {0, 255};
    r.add(qrtest::ZrkEgryBlock(gray));
    qrtest::ZrkMphx photo;
    photo.inks = {0};
    photo.grid_pos = {0, 255};
    photo.nodes = {0, 65535};
    Bytes mphx = qrtest::ZrkMphxBlock(photo);
    mphx[6] = 7; // a type byte the parser does not read
    r.add(qrtest::ZrkInkdBlock({20}, {2000}));
    r.add(mphx);
    const Bytes b = qrtest::WriteZrkLutResource(r);
    ZRKLutResParser *p = ZRKCreateLutResParser(Exact(b), b.size(), host_.callbacks().strncmp, host_.callbacks().atoi,
                                               host_.callbacks().memcmp, mgr_);
    ASSERT_NE(p, nullptr) << Slot();
    EXPECT_EQ(ZRKGetLutColorOutputType(p), 2);
    EXPECT_EQ(ZRKGetLutMonoOutputType(p), 3);
    EXPECT_EQ(ZRKGetLut16GrayOutputType(p), 1);
    EXPECT_EQ(ZRKGetLutMPHXDimension(p), 1);
    EXPECT_EQ(ZRKGetLutMPHXOutputType(p), 0);
    EXPECT_EQ(ZRKDeleteLutResParser(p, mgr_), 0);

    // Absent blocks: -1 for the three read ones, 0 for the photo block; -1 for no parser.
    qrtest::ZrkLutResource only;
    only.add(qrtest::ZrkClutBlock(clut));
    const Bytes c = qrtest::WriteZrkLutResource(only);
    p = ZRKCreateLutResParser(Exact(c), c.size(), host_.callbacks().strncmp, host_.callbacks().atoi,
                              host_.callbacks().memcmp, mgr_);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetLutMonoOutputType(p), -1);
    EXPECT_EQ(ZRKGetLut16GrayOutputType(p), -1);
    EXPECT_EQ(ZRKGetLutMPHXOutputType(p), 0);
    EXPECT_EQ(ZRKDeleteLutResParser(p, mgr_), 0);
    for (auto getter :
         {ZRKGetLutColorOutputType, ZRKGetLutMonoOutputType, ZRKGetLut16GrayOutputType, ZRKGetLutMPHXOutputType})
        EXPECT_EQ(getter(nullptr), -1);
}

// The DUTY_FACTOR_MODE block as twelve words: the 16 identifying bytes, the factor, seven -1 words.
std::vector<int32_t> DutyBlock(int32_t factor)
{
    std::vector<int32_t> w(12, -1);
    std::memcpy(w.data(), "DUTY_FACTOR_MODE", 16);
    w[4] = factor;
    return w;
}

TEST(ZrkDutyBlock, ColourDataCheckAnswersLikeTheSliceCheck)
{
    const char *id = "DUTY_FACTOR_MODE";
    struct Case {
        const char *what;
        std::vector<int32_t> words;
        bool null_words;
        const char *id;
        int32_t want;
    };
    std::vector<int32_t> wrong_id = DutyBlock(1024);
    reinterpret_cast<char *>(wrong_id.data())[15] = 'D';
    std::vector<int32_t> trailing = DutyBlock(1024);
    trailing[11] = 0;
    const Case cases[] = {
        {"valid", DutyBlock(1024), false, id, 0},
        {"lowest factor", DutyBlock(128), false, id, 0},
        {"highest factor", DutyBlock(8192), false, id, 0},
        {"factor too low", DutyBlock(127), false, id, 2},
        {"factor too high", DutyBlock(8193), false, id, 2},
        {"another identifier", wrong_id, false, id, 1},
        {"a trailing word not -1", trailing, false, id, 1},
        {"no block", {}, true, id, 0},
        {"no identifier", DutyBlock(1024), false, nullptr, 1},
    };
    for (const Case &c : cases) {
        const int32_t *words = c.null_words ? nullptr : c.words.data();
        EXPECT_EQ(ZRKCheckPRCL2LutColorDataDutyFactorParam(words, c.id), c.want) << c.what;
        EXPECT_EQ(ZRKCheckPRCL2LutSlcDutyFactorParam(words, c.id), c.want) << c.what;
    }
}

TEST(ZrkErrorSlot, TheFirstRecordedCodeIsKeptUntilCleared)
{
    ZRKSetErrorInfo(0);
    const char *message = nullptr;
    EXPECT_EQ(ZRK_GetErrorInfo(&message), 0);
    ASSERT_NE(message, nullptr);
    ZRKFail(6852);
    ZRKFail(7701);
    EXPECT_EQ(ZRK_GetErrorInfo(nullptr), 6852);
    EXPECT_EQ(ZRK_GetErrorInfo(&message), 6852);
    EXPECT_STREQ(message, "");
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRK_GetErrorInfo(nullptr), 0);
}

// The forwarders pass their arguments through unchanged: on one started instance each answers
// as the entry point it forwards to, and so does the binding's buffer-size call.
TEST(ZrkForwarders, AnswerAsTheEntryPointsTheyForwardTo)
{
    ZRKSetErrorInfo(0);
    qrtest::SampleHtJob job(64);
    ZRK_GetDefaultValue(&job.opt);
    ZRKInstance *h = nullptr;
    ASSERT_EQ(
        ZRK_CreateInstanceEx(&h, &job.image, &job.ht, &job.opt, job.host.callbacks_ptr(), ZRK_OUTPUT_HALFTONE_DATA), 0);
    ASSERT_EQ(ZRK_StartJob(h), 0);

    int32_t direct[ZRK_MAX_INKS] = {}, forwarded[ZRK_MAX_INKS] = {}, bound[ZRK_MAX_INKS] = {};
    const int32_t r = ZRK_GetOutputBufferSize(h, direct);
    EXPECT_EQ(r, 0);
    EXPECT_GT(direct[0], 0);
    EXPECT_EQ(A_QrhtZRK_GetOutputBufferSize(h, forwarded), r);
    CZRKDLL zrk("zrk");
    EXPECT_EQ(zrk.ZRK_GetOutputBufferSize(h, bound), r);
    EXPECT_EQ(zrk.ZRK_GetOutputBufferSize(h, nullptr), r);
    for (int i = 0; i < ZRK_MAX_INKS; ++i) {
        EXPECT_EQ(forwarded[i], direct[i]) << i;
        EXPECT_EQ(bound[i], direct[i]) << i;
    }
    EXPECT_EQ(A_QrhtZRK_GetOutputBufferSize(nullptr, forwarded), ZRK_GetOutputBufferSize(nullptr, direct));

    int8_t rough_direct[ZRK_MAX_INKS] = {}, rough_forwarded[ZRK_MAX_INKS] = {};
    const int32_t n = ZRK_GetOutputColorOrderRough(job.ht.color_set_id, rough_direct, job.host.callbacks_ptr());
    EXPECT_GT(n, 0);
    EXPECT_EQ(A_QrhtZRK_GetOutputColorOrderRough(job.ht.color_set_id, rough_forwarded, job.host.callbacks_ptr()), n);
    EXPECT_EQ(std::memcmp(rough_direct, rough_forwarded, sizeof rough_direct), 0);
    EXPECT_EQ(A_QrhtZRK_GetOutputColorOrderRough(23, rough_forwarded, job.host.callbacks_ptr()), 0);

    // An empty correction is taken; a correction function is refused, through either name.
    const ZRK_BRS_FUNC brs{[](void *, void *) -> int32_t { return 0; }, nullptr};
    EXPECT_EQ(A_QrhtZRK_SetBRSFunc(h, nullptr), 0);
    EXPECT_EQ(A_QrhtZRK_SetBRSFunc(h, &brs), ZRK_SetBRSFunc(h, &brs));
    EXPECT_NE(ZRK_SetBRSFunc(h, &brs), 0);
    EXPECT_EQ(A_QrhtZRK_SetBRSFunc(nullptr, nullptr), ZRK_SetBRSFunc(nullptr, nullptr));

    EXPECT_EQ(ZRK_DeleteInstance(h), 0);
    ZRKSetErrorInfo(0);
}

} // namespace
