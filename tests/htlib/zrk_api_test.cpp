// The library's entry points through the internal build: the return-code table, creation with its
// blobs, set-value keys, job start and its refusals, the queries, and a failing allocator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "halftone/bnrz_controller.h"
#include "halftone/bnrz_every_color.h"
#include "halftone/dot_counter.h"
#include "colour/color_cvt_clr.h"
#include "colour/color_cvt_controller.h"
#include "colour/lut3d_kernels.h"
#include "colour/lut_pd_kernels.h"
#include "halftone/ht_controller.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_instance.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_prcl2_data.h"
#include "support/byte_writer.h"
#include "support/colour_fixtures.h"
#include "support/sample_ht_job.h"
#include "support/slut_reader.h"
#include "support/zrk_dither_writer.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sample_resources.h"
#include "support/zrk_sml_writer.h"
#include "zrk.h"

namespace {

using qrtest::Bytes;

constexpr int32_t kWidth = 64;
constexpr int32_t kHalve = 0x20001;

class ZrkApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZRKSetErrorInfo(0);
        ZRK_GetDefaultValue(&job_.opt);
    }
    void TearDown() override
    {
        for (ZRKInstance *h : made_) ZRK_DeleteInstance(h);
        ZRKSetErrorInfo(0);
    }
    static int32_t Slot() { return ZRKGetErrorInfo(nullptr); }

    // A created instance for the sample colour mode; null when creation fails.
    ZRKInstance *Create(int32_t kinds = ZRK_OUTPUT_HALFTONE_DATA)
    {
        ZRKInstance *h = nullptr;
        if (ZRK_CreateInstanceEx(&h, &job_.image, &job_.ht, &job_.opt, job_.host.callbacks_ptr(), kinds) != 0)
            return nullptr;
        made_.push_back(h);
        return h;
    }
    ZRKInstance *Started(int32_t kinds = ZRK_OUTPUT_HALFTONE_DATA)
    {
        ZRKInstance *h = Create(kinds);
        return h != nullptr && ZRK_StartJob(h) == 0 ? h : nullptr;
    }

    // The resources the RH record's own tests are built on: its LUT part takes the source LUT as a
    // 17-point cube, its dither part matrices 16 wide placed with horizontal offsets only.
    void UseRHResources()
    {
        qrtest::ZrkFakeHost &host = job_.host;
        host.reset_resources();
        for (auto &[id, bytes] : qrtest::ZrkSampleResources()) host.add_resource(id, bytes);
        qrtest::ZrkLutResource lut;
        lut.add(qrtest::ZrkClutBlock(qrtest::ZrkSampleClut(3, 17, {1, 2, 3, 0}, 5)));
        lut.add(qrtest::ZrkDbgBlock("cdbg", 100, 100))
            .add(qrtest::ZrkDbgBlock("mdbg", 100, 100))
            .add(qrtest::ZrkGamaBlock(220));
        host.add_resource(qrtest::kZrkSampleLut, qrtest::WriteZrkLutResource(lut));
        qrtest::ZrkDitherSwitch sw;
        const int m = qrtest::kZrkSamplePlainMatrix;
        sw.areas = {{m, m, m, m}};
        host.add_resource(qrtest::kZrkSampleSwitch, qrtest::WriteZrkDitherSwitch(sw));
        qrtest::ZrkPlainMatrix matrix;
        matrix.width = 16;
        matrix.height = 2;
        for (int i = 0; i < 32; ++i) matrix.values.push_back(uint16_t(100 + 7 * i));
        host.add_resource(m, qrtest::WriteZrkPlainMatrix(matrix));
        qrtest::ZrkDitherOffset off;
        off.entries = {{{0, 1, 0, 0, 1, 0}}, {{1, 2, 0, 0, 1, 0}}, {{1, 4, 1, 0, 1, 0}}, {{3, 4, 0, 0, 1, 0}}};
        host.add_resource(qrtest::kZrkSampleOffset, qrtest::WriteZrkDitherOffset(off));
        const qrtest::ZrkSampleRequest r;
        job_.ht = {r.color_set_id, r.media, r.doc_type, r.sub_type, r.halftone, r.h_res, r.v_res, r.out_bit, 0, 1, 0};
    }

    qrtest::SampleHtJob job_{kWidth};
    std::vector<ZRKInstance *> made_;
};

struct CodeCase {
    const char *name;
    std::function<int32_t()> call;
    int32_t want;
};

void ExpectCodes(const std::vector<CodeCase> &cases)
{
    for (const CodeCase &c : cases) {
        ZRKSetErrorInfo(0);
        EXPECT_EQ(c.call(), c.want) << c.name;
    }
}

// Each entry point's null handle, job-not-started and inner-failure codes. Inner failures come from
// an instance without the object the call needs: output kind 2 alone keeps no halftone controller,
// kind 1 makes neither tone-table stream nor RH record.
TEST_F(ZrkApiTest, ReturnCodeTable)
{
    ZRKInstance *fresh = Create();
    ZRKInstance *data = Started(ZRK_OUTPUT_HALFTONE_DATA);
    ZRKInstance *slut = Started(ZRK_OUTPUT_SLUT);
    ASSERT_TRUE(fresh && data && slut) << Slot();
    ASSERT_EQ(slut->ht, nullptr);
    void *p = nullptr;
    uint8_t *bytes = nullptr;
    int32_t n = 0, words[ZRK_DOT_COUNT_ENTRIES] = {}, g0 = 0, g255 = 0, s0[ZRK_MAX_INKS], s255[ZRK_MAX_INKS];
    uint32_t counts[ZRK_DOT_COUNT_ENTRIES];
    uint64_t counts64[ZRK_DOT_COUNT_ENTRIES];
    int8_t codes[ZRK_MAX_INKS];
    const ZRK_BRS_FUNC brs{[](void *, void *) { return int32_t(0); }, nullptr};
    const int32_t shift[2] = {1, 1};
    uint8_t *out[8] = {};
    const void *in[6] = {};
    const ZRK_CALLBACK_FUNC &cb = job_.host.callbacks();
    ZRK_IMAGE_INFO &im = job_.image;
    ZRK_HALFTONE_INFO &ht = job_.ht;
    ExpectCodes({
        {"GetDefaultValue null", [&] { return ZRK_GetDefaultValue(nullptr); }, 101},
        {"CreateInstance null", [&] { return ZRK_CreateInstance(nullptr, &im, &ht, nullptr, &cb, 1); }, 201},
        {"SetBRSFunc null", [&] { return ZRK_SetBRSFunc(nullptr, nullptr); }, 301},
        {"SetBRSFunc not started", [&] { return ZRK_SetBRSFunc(fresh, nullptr); }, 303},
        {"SetBRSFunc refused", [&] { return ZRK_SetBRSFunc(data, &brs); }, 302},
        {"SetBRSFunc empty", [&] { return ZRK_SetBRSFunc(data, nullptr); }, 0},
        {"SetDataShiftFunc null", [&] { return ZRK_SetDataShiftFunc(nullptr, nullptr); }, 401},
        {"SetDataShiftFunc not started", [&] { return ZRK_SetDataShiftFunc(fresh, nullptr); }, 403},
        {"SetDataShiftFunc refused", [&] { return ZRK_SetDataShiftFunc(data, shift); }, 402},
        {"ResetSwitchingPos null", [&] { return ZRK_ResetSwitchingPos(nullptr, nullptr); }, 501},
        {"ResetSwitchingPos no controller", [&] { return ZRK_ResetSwitchingPos(slut, nullptr); }, 502},
        {"StartPage null", [&] { return ZRK_StartPage(nullptr, nullptr); }, 601},
        {"StartPage not started", [&] { return ZRK_StartPage(fresh, nullptr); }, 603},
        {"StartPage no controller", [&] { return ZRK_StartPage(slut, nullptr); }, 602},
        {"Halftone null", [&] { return ZRK_Halftone(nullptr, out, nullptr, in, nullptr, kWidth, 0, 2, 0); }, 701},
        {"Halftone no controller", [&] { return ZRK_Halftone(slut, out, nullptr, in, nullptr, kWidth, 0, 2, 0); }, 702},
        {"Halftone negative width", [&] { return ZRK_Halftone(data, out, nullptr, in, nullptr, -1, 0, 2, 0); }, 702},
        {"ConvertColor null", [&] { return ZRK_ConvertColor(nullptr, out, &n, &n, in, nullptr, kWidth, 0, 2, 0); },
         801},
        {"ConvertColor no controller",
         [&] { return ZRK_ConvertColor(slut, out, &n, &n, in, nullptr, kWidth, 0, 2, 0); }, 802},
        {"EndPage null", [&] { return ZRK_EndPage(nullptr); }, 901},
        {"EndPage started", [&] { return ZRK_EndPage(data); }, 0},
        {"GetOutputBufferSize null", [&] { return ZRK_GetOutputBufferSize(nullptr, words); }, 1001},
        {"GetOutputBufferSize null array", [&] { return ZRK_GetOutputBufferSize(data, nullptr); }, 1001},
        {"GetOutputBufferSize not started", [&] { return ZRK_GetOutputBufferSize(fresh, words); }, 1004},
        {"GetOutputBufferSize no controller", [&] { return ZRK_GetOutputBufferSize(slut, words); }, 1003},
        {"GetInkBufferSize null", [&] { return ZRK_GetInkBufferSize(nullptr, &n); }, 1101},
        {"GetInkBufferSize not started", [&] { return ZRK_GetInkBufferSize(fresh, &n); }, 1103},
        {"GetInkBufferSize no controller", [&] { return ZRK_GetInkBufferSize(slut, &n); }, 1102},
        {"GetDotCount null", [&] { return ZRK_GetDotCount(nullptr, counts, 0); }, 1201},
        {"GetDotCount exponent 10", [&] { return ZRK_GetDotCount(data, counts, 10); }, 1203},
        {"GetDotCount no controller", [&] { return ZRK_GetDotCount(slut, counts, 0); }, 1202},
        {"GetDotCount64 null", [&] { return ZRK_GetDotCount64(nullptr, counts64); }, 1301},
        {"GetDotCount64 no controller", [&] { return ZRK_GetDotCount64(slut, counts64); }, 1302},
        {"GetSlut null", [&] { return ZRK_GetSlut(nullptr, &bytes, &n); }, 1401},
        {"GetSlut not started", [&] { return ZRK_GetSlut(fresh, &bytes, &n); }, 1403},
        {"GetSlut without kind 2", [&] { return ZRK_GetSlut(data, &bytes, &n); }, 1402},
        {"GetDoubleGamma null", [&] { return ZRK_GetDoubleGamma(nullptr, &g0, &g255, s0, s255); }, 1501},
        {"GetDoubleGamma not started", [&] { return ZRK_GetDoubleGamma(fresh, &g0, &g255, s0, s255); }, 1508},
        {"GetDoubleGamma null array", [&] { return ZRK_GetDoubleGamma(data, &g0, &g255, nullptr, s255); }, 1502},
        {"SetABRFunc null", [&] { return ZRK_SetABRFunc(nullptr, 0); }, 1601},
        {"SetABRFunc not started", [&] { return ZRK_SetABRFunc(fresh, 0); }, 1603},
        {"SetABRFunc no RH record", [&] { return ZRK_SetABRFunc(data, 0); }, 1602},
        {"GetRHData null", [&] { return ZRK_GetRHData(nullptr, &p, &n); }, 1701},
        {"GetRHData not started", [&] { return ZRK_GetRHData(fresh, &p, &n); }, 1703},
        {"GetRHData no RH record", [&] { return ZRK_GetRHData(data, &p, &n); }, 1702},
        {"GetRHCommonData null", [&] { return ZRK_GetRHCommonData(nullptr, &p, &n, 0); }, 1801},
        {"GetRHCommonData not started", [&] { return ZRK_GetRHCommonData(fresh, &p, &n, 0); }, 1803},
        {"GetRHCommonData no RH record", [&] { return ZRK_GetRHCommonData(data, &p, &n, 0); }, 1802},
        {"GetRHLutData null", [&] { return ZRK_GetRHLutData(nullptr, &p, &n, 0); }, 1901},
        {"GetRHLutData not started", [&] { return ZRK_GetRHLutData(fresh, &p, &n, 0); }, 1903},
        {"GetRHLutData no RH record", [&] { return ZRK_GetRHLutData(data, &p, &n, 0); }, 1902},
        {"GetRHDitherData null", [&] { return ZRK_GetRHDitherData(nullptr, &p, &n, 0); }, 2001},
        {"GetRHDitherData not started", [&] { return ZRK_GetRHDitherData(fresh, &p, &n, 0); }, 2003},
        {"GetRHDitherData no RH record", [&] { return ZRK_GetRHDitherData(data, &p, &n, 0); }, 2002},
        {"GetRHUBECData null", [&] { return ZRK_GetRHUBECData(nullptr, &p, &n, 0); }, 2101},
        {"GetRHUBECData not started", [&] { return ZRK_GetRHUBECData(fresh, &p, &n, 0); }, 2103},
        {"GetRHUBECData no RH record", [&] { return ZRK_GetRHUBECData(data, &p, &n, 0); }, 2102},
        {"SetDutyFactorValue null", [&] { return ZRK_SetDutyFactorValue(nullptr, 1024); }, 2201},
        {"GetColorConvertData", [&] { return ZRK_GetColorConvertData(); }, 2305},
        {"CreateInstanceEx null", [&] { return ZRK_CreateInstanceEx(nullptr, &im, &ht, nullptr, &cb, 1); }, 20001},
        {"SetValue null", [&] { return ZRK_SetValue(nullptr, 16, words); }, 20101},
        {"SetValue null value", [&] { return ZRK_SetValue(fresh, 16, nullptr); }, 20102},
        {"SetValue started", [&] { return ZRK_SetValue(data, 16, words); }, 20105},
        {"StartJob null", [&] { return ZRK_StartJob(nullptr); }, 20201},
        {"StartJob again", [&] { return ZRK_StartJob(data); }, 20204},
        {"EndJob null", [&] { return ZRK_EndJob(nullptr); }, 20301},
        {"EndJob", [&] { return ZRK_EndJob(data); }, 0},
        {"colour order, null", [&] { return ZRK_GetOutputColorOrder(nullptr, codes); }, 0},
        {"colour order, not started", [&] { return ZRK_GetOutputColorOrder(fresh, codes); }, 0},
        {"rough colour order, null block", [&] { return ZRK_GetOutputColorOrderRough(1, codes, nullptr); }, 0},
        {"rough colour order, unknown set", [&] { return ZRK_GetOutputColorOrderRough(23, codes, &cb); }, 0},
    });
}

// ZRK_CreateInstanceEx's refusals before anything is allocated, and ZRK_CreateInstance's two.
TEST_F(ZrkApiTest, CreationRefusals)
{
    ZRK_CALLBACK_FUNC noStrings = job_.host.callbacks();
    noStrings.atoi = nullptr;
    ZRK_CALLBACK_FUNC noFree = job_.host.callbacks();
    noFree.free = nullptr;
    ZRKInstance *h = reinterpret_cast<ZRKInstance *>(&noFree); // must be cleared by the call
    EXPECT_EQ(ZRK_CreateInstanceEx(&h, &job_.image, &job_.ht, nullptr, &noStrings, 1), 20002);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Slot(), 9021);
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRK_CreateInstanceEx(&h, &job_.image, &job_.ht, nullptr, &noFree, 1), 20003);
    EXPECT_EQ(Slot(), 9022);
    EXPECT_EQ(ZRK_CreateInstanceEx(&h, nullptr, &job_.ht, nullptr, &noFree, 1), 20001);
    EXPECT_EQ(ZRK_CreateInstanceEx(&h, &job_.image, nullptr, nullptr, &noFree, 1), 20001);
    EXPECT_EQ(ZRK_CreateInstanceEx(&h, &job_.image, &job_.ht, nullptr, nullptr, 1), 20001);

    // A job start that fails keeps the handle, which must still be deleted.
    const size_t before = job_.host.live_blocks();
    job_.ht.media = 5; // no print mode
    EXPECT_EQ(ZRK_CreateInstance(&h, &job_.image, &job_.ht, nullptr, job_.host.callbacks_ptr(), 1), 202);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZRK_DeleteInstance(h), 0);
    EXPECT_EQ(job_.host.live_blocks(), before);
    EXPECT_EQ(job_.host.outstanding_resources(), 0);

    // Made whole: neither set-value nor a second job start.
    job_.ht.media = 0;
    ASSERT_EQ(ZRK_CreateInstance(&h, &job_.image, &job_.ht, nullptr, job_.host.callbacks_ptr(), 1), 0);
    made_.push_back(h);
    const int32_t zero = 0;
    EXPECT_EQ(ZRK_SetValue(h, 16, &zero), 20103);
    EXPECT_EQ(ZRK_StartJob(h), 20202);
    // A record that was never created (state word without the created bit).
    ZRKInstance bare{};
    EXPECT_EQ(ZRK_SetValue(&bare, 16, &zero), 20104);
    EXPECT_EQ(ZRK_StartJob(&bare), 20203);
}

// A null option record stands for the defaults; the defaults as the option table gives them, and
// the job values a new instance starts with.
TEST_F(ZrkApiTest, DefaultsAndJobValuesAtCreation)
{
    ZRK_OPTION_INFO o;
    std::memset(&o, 0x5a, sizeof o);
    ASSERT_EQ(ZRK_GetDefaultValue(&o), 0);
    EXPECT_EQ(o.gamma, -1);
    EXPECT_EQ(o.mono_gamma, 220);
    EXPECT_EQ(o.brightness, 0);
    EXPECT_EQ(o.highlight_point, 0);
    EXPECT_EQ(o.correction_ids, nullptr);
    EXPECT_EQ(o.calibration_table, nullptr);
    EXPECT_EQ(o.user_lut, nullptr);
    for (int32_t d : o.duty_factor) EXPECT_EQ(d, 1024);
    EXPECT_EQ(o.ink10_lut_mode0, 0);
    EXPECT_EQ(o.second_doc_type, -1);
    EXPECT_EQ(o.ink10_lut_mode1, -1);

    ZRKInstance *a = nullptr, *b = nullptr;
    ASSERT_EQ(ZRK_CreateInstanceEx(&a, &job_.image, &job_.ht, nullptr, job_.host.callbacks_ptr(), 3), 0);
    made_.push_back(a);
    ASSERT_EQ(ZRK_CreateInstanceEx(&b, &job_.image, &job_.ht, &o, job_.host.callbacks_ptr(), 3), 0);
    made_.push_back(b);
    EXPECT_EQ(std::memcmp(&a->option, &o, sizeof o), 0);
    EXPECT_EQ(std::memcmp(&a->job, &b->job, sizeof a->job), 0);
    EXPECT_EQ(a->state, kZRKStateCreated);
    EXPECT_EQ(a->output_kinds, 3);
    const ZRKJobValues &j = a->job;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(j.duty0[i], 1024);
        EXPECT_EQ(j.duty1[i], 1024);
        EXPECT_EQ(j.pattern_dither_upper0[i], 0);
        EXPECT_EQ(j.pattern_dither_upper1[i], 0);
    }
    EXPECT_EQ(j.wprint_param.output_info, -1);
    EXPECT_EQ(j.wprint_param.flags, 0);
    EXPECT_EQ(j.under_white, 0);
    EXPECT_EQ(j.additional_lut0, nullptr);
    EXPECT_EQ(j.reduction_method, -1);
    EXPECT_EQ(j.text_enhance, 0);
    EXPECT_EQ(std::memcmp(&a->image, &job_.image, sizeof job_.image), 0);
    EXPECT_EQ(std::memcmp(&a->halftone, &job_.ht, sizeof job_.ht), 0);
}

TEST_F(ZrkApiTest, DutyFactorBlock)
{
    ZRK_OPTION_INFO o;
    ZRK_GetDefaultValue(&o);
    ASSERT_EQ(ZRK_SetDutyFactorValue(&o, 2048), 0);
    EXPECT_EQ(std::memcmp(o.duty_factor, "DUTY_FACTOR_MODE", 16), 0);
    EXPECT_EQ(o.duty_factor[4], 2048);
    for (int i = 5; i < 12; ++i) EXPECT_EQ(o.duty_factor[i], -1);
    EXPECT_EQ(ZRKCheckPRCL2LutSlcDutyFactorParam(o.duty_factor, "DUTY_FACTOR_MODE"), 0);
    for (uint32_t f : {128u, 8192u}) EXPECT_EQ(ZRK_SetDutyFactorValue(&o, f), 0) << f;
    for (uint32_t f : {0u, 127u, 8193u, 0x80000000u}) {
        ZRKSetErrorInfo(0);
        EXPECT_EQ(ZRK_SetDutyFactorValue(&o, f), 2203) << f;
        EXPECT_EQ(Slot(), 2203);
    }
    EXPECT_EQ(o.duty_factor[4], 8192); // a refused factor writes nothing
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRK_SetDutyFactorValue(nullptr, 1024), 2201);
    EXPECT_EQ(Slot(), 2201);
}

// The three option blobs: checked by their headers, copied by the size they state into the
// instance, and released again at job start.
TEST_F(ZrkApiTest, OptionBlobsAreCheckedAndCopied)
{
    qrtest::ZrkCalib calib;
    calib.tables.push_back({1, {}});
    const Bytes goodCalib = qrtest::WriteZrkCalib(calib);
    Bytes oldCalib = goodCalib;
    oldCalib[8] = 0x8f; // version 399
    Bytes shortCalib = goodCalib;
    shortCalib[0] = 31, shortCalib[1] = shortCalib[2] = shortCalib[3] = 0;
    const Bytes goodIds = qrtest::WriteZrkCrctIds({1, 2, 3}, false);
    const Bytes longIds = qrtest::WriteZrkCrctIds({1, 2, 3, 4}, true);
    Bytes badIds = goodIds;
    badIds[0] = 'x';
    const Bytes goodLut = qrtest::WriteZrkUserLut(4, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    Bytes noInks = goodLut;
    noInks[0] = 0;
    Bytes manyEntries = goodLut;
    manyEntries[2] = 1, manyEntries[3] = 1; // 257 entries
    struct Case {
        const char *name;
        const Bytes *ids, *calib, *lut;
        int32_t want;
    };
    const Case cases[] = {
        {"all three", &goodIds, &goodCalib, &goodLut, 0},
        {"long-form id list", &longIds, nullptr, nullptr, 0},
        {"id list of unknown form", &badIds, nullptr, nullptr, 20005},
        {"calibration of another version", nullptr, &oldCalib, nullptr, 20005},
        {"calibration shorter than its header", nullptr, &shortCalib, nullptr, 20005},
        {"user LUT without inks", nullptr, nullptr, &noInks, 20005},
        {"user LUT of 257 entries", nullptr, nullptr, &manyEntries, 20005},
        {"valid lists after a bad user LUT", &goodIds, &goodCalib, &noInks, 20005},
    };
    const size_t before = job_.host.live_blocks();
    for (const Case &c : cases) {
        Bytes ids = c.ids ? *c.ids : Bytes{}, cal = c.calib ? *c.calib : Bytes{}, lut = c.lut ? *c.lut : Bytes{};
        ZRK_OPTION_INFO o;
        ZRK_GetDefaultValue(&o);
        o.correction_ids = c.ids ? ids.data() : nullptr;
        o.calibration_table = c.calib ? cal.data() : nullptr;
        o.user_lut = c.lut ? lut.data() : nullptr;
        ZRKInstance *h = nullptr;
        ASSERT_EQ(ZRK_CreateInstanceEx(&h, &job_.image, &job_.ht, &o, job_.host.callbacks_ptr(), 1), c.want) << c.name;
        EXPECT_EQ(Slot(), 0) << c.name; // no code recorded
        if (c.want != 0) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(job_.host.live_blocks(), before) << c.name;
            continue;
        }
        const Bytes *originals[3] = {c.ids, c.calib, c.lut};
        void *copies[3] = {h->option.correction_ids, h->option.calibration_table, h->option.user_lut};
        for (int k = 0; k < 3; ++k) {
            if (originals[k] == nullptr) {
                EXPECT_EQ(copies[k], nullptr);
                continue;
            }
            ASSERT_NE(copies[k], nullptr);
            const void *original = k == 0 ? ids.data() : k == 1 ? cal.data() : lut.data();
            EXPECT_NE(copies[k], original) << c.name << " " << k;
            ASSERT_EQ(size_t(ZRKGetMemSize(h->mem, copies[k])), originals[k]->size()) << c.name << " " << k;
            EXPECT_EQ(std::memcmp(copies[k], originals[k]->data(), originals[k]->size()), 0);
        }
        ZRK_DeleteInstance(h);
    }
}

// Job start releases the blob copies after building the tables from them, and gives the host back
// every resource it lent.
TEST_F(ZrkApiTest, JobStartReleasesBlobsAndResources)
{
    const Bytes ids = qrtest::WriteZrkCrctIds({1, 2, 3}, false);
    job_.opt.correction_ids = const_cast<uint8_t *>(ids.data());
    ZRKInstance *h = Create();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->option.correction_ids, nullptr);
    ASSERT_EQ(ZRK_StartJob(h), 0) << Slot();
    EXPECT_EQ(h->option.correction_ids, nullptr);
    EXPECT_EQ(job_.host.outstanding_resources(), 0);
    EXPECT_EQ(h->state, kZRKStateCreated | kZRKStateStarted);
    EXPECT_NE(h->ht, nullptr);
    EXPECT_NE(h->data, nullptr);
    EXPECT_EQ(h->slut, nullptr);
    EXPECT_EQ(h->rh, nullptr);
}

struct KeyCase {
    const char *name;
    uint32_t key;
    std::vector<int32_t> value;
    int32_t scale_code;
    int32_t want;
    std::function<bool(const ZRKJobValues &)> stored;
};

// Set-value keys on the sample colour mode, whose output inks are codes 1, 2, 3 and 0 (codes 1
// and 2 at indexes 0 and 1). Each case runs on a new instance.
TEST_F(ZrkApiTest, SetValueKeys)
{
    const std::vector<int32_t> w12(12, 700);
    std::vector<int32_t> upper(12, 0);
    upper[0] = 255, upper[1] = 17;
    std::vector<int32_t> upperHigh = upper;
    upperHigh[1] = 256;
    std::vector<int32_t> upperOther = upper;
    upperOther[3] = 1;
    std::vector<int32_t> weights(kWPrintWInfoWords, 0);
    std::vector<int32_t> badWeights = weights;
    badWeights[0] = 0x8001;
    const std::vector<KeyCase> cases = {
        {"reduction 1", 16, {1}, kHalve, 0, [](const ZRKJobValues &j) { return j.reduction_method == 1; }},
        {"reduction 0", 16, {0}, kHalve, 0, [](const ZRKJobValues &j) { return j.reduction_method == 0; }},
        {"reduction, plain scale", 16, {1}, 1, 20124, [](const ZRKJobValues &j) { return j.reduction_method == -1; }},
        {"reduction 2", 16, {2}, kHalve, 20123, [](const ZRKJobValues &j) { return j.reduction_method == -1; }},
        {"text enhance 3", 17, {3}, kHalve, 0, [](const ZRKJobValues &j) { return j.text_enhance == 3; }},
        {"text enhance 0", 17, {0}, 1, 0, [](const ZRKJobValues &j) { return j.text_enhance == 0; }},
        {"text enhance, plain scale", 17, {3}, 1, 20122, [](const ZRKJobValues &j) { return j.text_enhance == 0; }},
        {"text enhance 1", 17, {1}, kHalve, 20121, [](const ZRKJobValues &j) { return j.text_enhance == 0; }},
        {"pattern dither 0", 256, upper, 1, 0,
         [](const ZRKJobValues &j) { return j.pattern_dither_upper0[0] == 255 && j.pattern_dither_upper0[1] == 17; }},
        {"pattern dither 0 above 255", 256, upperHigh, 1, 20112,
         [](const ZRKJobValues &j) { return j.pattern_dither_upper0[0] == 255 && j.pattern_dither_upper0[1] == 0; }},
        {"pattern dither 0 on another ink", 256, upperOther, 1, 20117,
         [](const ZRKJobValues &j) { return j.pattern_dither_upper0[1] == 17 && j.pattern_dither_upper0[3] == 0; }},
        {"pattern dither 1", 257, upper, 1, 0, [](const ZRKJobValues &j) { return j.pattern_dither_upper1[1] == 17; }},
        {"pattern dither 1 above 255", 257, upperHigh, 1, 20113,
         [](const ZRKJobValues &j) { return j.pattern_dither_upper1[0] == 255; }},
        {"pattern dither 1 on another ink", 257, upperOther, 1, 20118,
         [](const ZRKJobValues &j) { return j.pattern_dither_upper1[3] == 0; }},
        {"under white 0", 258, {0}, 1, 0, [](const ZRKJobValues &j) { return j.under_white == 0; }},
        {"under white on 3D input", 258, {1}, 1, 20115, [](const ZRKJobValues &j) { return j.under_white == 1; }},
        {"under white 2", 258, {2}, 1, 20114, [](const ZRKJobValues &j) { return j.under_white == 0; }},
        {"duty 0", 768, w12, 1, 0, [](const ZRKJobValues &j) { return j.duty0[11] == 700 && j.duty1[11] == 1024; }},
        {"duty 1", 769, w12, 1, 0, [](const ZRKJobValues &j) { return j.duty1[0] == 700 && j.duty0[0] == 1024; }},
        {"white output 2", 1024, {2}, 1, 0, [](const ZRKJobValues &j) { return j.wprint_param.output_info == 2; }},
        {"white output 3", 1024, {3}, 1, 20109, [](const ZRKJobValues &j) { return j.wprint_param.output_info == -1; }},
        {"white weights", 1025, weights, 1, 0, [](const ZRKJobValues &j) { return j.wprint_param.flags == 1; }},
        {"white weight too big", 1025, badWeights, 1, 20110,
         [](const ZRKJobValues &j) { return j.wprint_param.flags == 0; }},
        {"additional LUT without RH output",
         1280,
         {4, 0},
         1,
         20119,
         [](const ZRKJobValues &j) { return j.additional_lut0 == nullptr; }},
        {"unknown key", 18, {0}, 1, 20106, [](const ZRKJobValues &) { return true; }},
    };
    for (const KeyCase &c : cases) {
        job_.ht.scale_code = c.scale_code;
        ZRKInstance *h = Create();
        ASSERT_NE(h, nullptr);
        ZRKSetErrorInfo(0);
        EXPECT_EQ(ZRK_SetValue(h, c.key, c.value.data()), c.want) << c.name;
        if (c.key == 1280) {
            EXPECT_EQ(Slot(), 20401) << c.name; // no output kind 4
        }
        EXPECT_TRUE(c.stored(h->job)) << c.name;
        EXPECT_EQ((h->state & kZRKStateValueSet) != 0, c.want == 0) << c.name;
    }
}

// Key 1026 takes the white-print reduction pairs and copies two curves out of the curve resource
// it points at into the instance's memory (given back with the instance); a record naming a curve
// the resource does not hold is refused and keeps nothing.
TEST_F(ZrkApiTest, WhitePrintReductionCurvesAreCopiedIntoTheInstance)
{
    qrtest::ByteWriter w; // two curves of 256 16-bit values: curve k holds 500 k + i
    w.u8(2).u16le(256).u8(2).u8(12);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 256; ++i) w.u16le(500 * k + i);
    const qrtest::Bytes res = w.take();
    auto record = [&](intptr_t colour, intptr_t white) {
        return std::vector<intptr_t>{3,   4,  5, 6,      0,     40,
                                     250, 90, 0, colour, white, reinterpret_cast<intptr_t>(res.data())};
    };
    ZRKInstance *h = Create();
    ASSERT_NE(h, nullptr);
    const size_t blocks = job_.host.live_blocks();
    ASSERT_EQ(ZRK_SetValue(h, 1026, record(1, 0).data()), 0);
    const ZRKColorCvtWPrintParam &p = h->job.wprint_param;
    EXPECT_EQ(p.a[1], 5);
    EXPECT_EQ(p.b[2], 90);
    EXPECT_EQ(p.threshold, 250); // the largest b
    ASSERT_NE(p.colour_curve, nullptr);
    ASSERT_NE(p.white_curve, nullptr);
    EXPECT_EQ(p.colour_curve[0], 500);
    EXPECT_EQ(p.colour_curve[255], 755);
    EXPECT_EQ(p.white_curve[77], 77);
    EXPECT_GT(job_.host.live_blocks(), blocks); // the copies live in the instance's memory
    EXPECT_TRUE((h->state & kZRKStateValueSet) != 0);

    ZRKInstance *refused = Create();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(ZRK_SetValue(refused, 1026, record(2, 0).data()), 20111);
    EXPECT_EQ(refused->job.wprint_param.colour_curve, nullptr);
}

// Keys 768 and 769 refuse to replace a duty-factor block; keys 1280 and 1281 need output kind 4 and
// a duty-factor block in the intent-1 words, and keep a private copy of the LUT.
TEST_F(ZrkApiTest, DutyBlocksAndAdditionalLuts)
{
    ZRK_SetDutyFactorValue(&job_.opt, 1500);
    const std::vector<int32_t> w12(12, 700);
    ZRKInstance *h = Create(ZRK_OUTPUT_HALFTONE_DATA | ZRK_OUTPUT_RH_DATA);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZRK_SetValue(h, 768, w12.data()), 20107);
    EXPECT_EQ(ZRK_SetValue(h, 769, w12.data()), 20108);
    EXPECT_EQ(h->job.duty0[4], 1500);

    std::vector<uint8_t> bytes = {9, 8, 7, 6, 5};
    ZRKPRCL2AdditionalLut lut{int32_t(bytes.size()), bytes.data()};
    ASSERT_EQ(ZRK_SetValue(h, 1280, &lut), 0);
    ASSERT_EQ(ZRK_SetValue(h, 1281, &lut), 0);
    bytes[0] = 0;
    for (uint8_t *copy : {h->job.additional_lut0, h->job.additional_lut1}) {
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, bytes.data());
        EXPECT_EQ(copy[0], 9);
        EXPECT_EQ(copy[4], 5);
    }
    EXPECT_EQ(h->job.additional_lut0_length, 5);
    // Given again, the new copy replaces the old one.
    const size_t blocks = job_.host.live_blocks();
    ASSERT_EQ(ZRK_SetValue(h, 1280, &lut), 0);
    EXPECT_EQ(job_.host.live_blocks(), blocks);
    EXPECT_EQ(h->job.additional_lut0[0], 0);
    ZRKPRCL2AdditionalLut empty{0, bytes.data()};
    EXPECT_EQ(ZRK_SetValue(h, 1281, &empty), 20120);
    ZRKPRCL2AdditionalLut nowhere{4, nullptr};
    EXPECT_EQ(ZRK_SetValue(h, 1281, &nowhere), 20120);

    // Per-ink duty words in intent 1: the additional LUT is refused and 20402 recorded.
    ZRK_GetDefaultValue(&job_.opt);
    ZRKInstance *plain = Create(ZRK_OUTPUT_RH_DATA);
    ASSERT_NE(plain, nullptr);
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRK_SetValue(plain, 1281, &lut), 20120);
    EXPECT_EQ(Slot(), 20402);
    EXPECT_EQ(ZRK_SetValue(plain, 768, w12.data()), 0);
}

// Set-value builds its colour manager once: many calls do not grow the instance.
TEST_F(ZrkApiTest, SetValueDoesNotGrowTheInstance)
{
    ZRKInstance *h = Create();
    ASSERT_NE(h, nullptr);
    const int32_t zero = 0;
    ASSERT_EQ(ZRK_SetValue(h, 258, &zero), 0);
    const size_t blocks = job_.host.live_blocks();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(ZRK_SetValue(h, 258, &zero), 0);
    const int32_t two = 2;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(ZRK_SetValue(h, 258, &two), 20114);
    EXPECT_EQ(job_.host.live_blocks(), blocks);
    // State refusals come before it is built.
    ZRKInstance *fresh = Create();
    ASSERT_NE(fresh, nullptr);
    fresh->state |= kZRKStateStarted;
    EXPECT_EQ(ZRK_SetValue(fresh, 258, &zero), 20105);
    EXPECT_EQ(fresh->clr, nullptr);
}

// Set-value's own allocations: the colour manager it builds once, and the additional LUT's copy.
TEST_F(ZrkApiTest, SetValueAllocationFailures)
{
    ZRK_SetDutyFactorValue(&job_.opt, 1024);
    ZRKInstance *h = Create(ZRK_OUTPUT_RH_DATA);
    ASSERT_NE(h, nullptr);
    const int32_t zero = 0;
    job_.host.fail_alloc_at(1);
    EXPECT_EQ(ZRK_SetValue(h, 258, &zero), 20116);
    EXPECT_EQ(ZRK_SetValue(h, 258, &zero), 0);
    std::vector<uint8_t> bytes(8, 1);
    const ZRKPRCL2AdditionalLut lut{8, bytes.data()};
    job_.host.fail_alloc_at(1);
    EXPECT_EQ(ZRK_SetValue(h, 1280, &lut), 20119);
    EXPECT_EQ(h->job.additional_lut0, nullptr);
    EXPECT_EQ(ZRK_SetValue(h, 1280, &lut), 0);
}

// Job start's refusals after the state checks.
TEST_F(ZrkApiTest, JobStartRefusals)
{
    // White-print weights without an output choice.
    std::vector<int32_t> weights(kWPrintWInfoWords, 0);
    ZRKInstance *h = Create();
    ASSERT_EQ(ZRK_SetValue(h, 1025, weights.data()), 0);
    EXPECT_EQ(ZRK_StartJob(h), 20217);

    job_.ht.scale_code = kHalve;
    h = Create();
    EXPECT_EQ(ZRK_StartJob(h), 0) << Slot();
    // Halving with user colours: the averaged pixel pair would mix two user colours.
    const Bytes lut = qrtest::WriteZrkUserLut(4, {{1, 2, 3, 4}});
    job_.opt.user_lut = const_cast<uint8_t *>(lut.data());
    h = Create();
    EXPECT_EQ(ZRK_StartJob(h), 20218) << Slot();
    job_.opt.user_lut = nullptr;
    // Inputs that colour conversion itself cannot halve are refused when its controller is made.
    job_.image.input_kind = 104;
    h = Create();
    EXPECT_EQ(ZRK_StartJob(h), 20206);
    EXPECT_EQ(job_.host.outstanding_resources(), 0);

    // A halftone request that no print mode matches.
    job_.image.input_kind = 3;
    job_.ht.scale_code = 1;
    job_.ht.h_res = 333;
    h = Create();
    EXPECT_EQ(ZRK_StartJob(h), 20205);
    EXPECT_EQ(job_.host.outstanding_resources(), 0);
}

// A print-mode table with two rows for the request fails job start with the index's code.
TEST_F(ZrkApiTest, TwoMatchingRows)
{
    qrtest::ZrkFakeHost &host = job_.host;
    host.reset_resources();
    for (auto &[id, bytes] : qrtest::ZrkSampleResources()) host.add_resource(id, bytes);
    const size_t before = host.live_blocks();
    const qrtest::ZrkSampleRequest r{.doc_type = 4};
    const ZRK_HALFTONE_INFO ht{r.color_set_id, r.media,   r.doc_type, r.sub_type, r.halftone, r.h_res,
                               r.v_res,        r.out_bit, 0,          1,          0};
    ZRKInstance *h = nullptr;
    ZRKSetErrorInfo(0);
    ASSERT_EQ(ZRK_CreateInstanceEx(&h, &job_.image, &ht, nullptr, host.callbacks_ptr(), 1), 0);
    EXPECT_EQ(ZRK_StartJob(h), 20205);
    EXPECT_EQ(Slot(), 4152);
    EXPECT_EQ(ZRK_DeleteInstance(h), 0);
    EXPECT_EQ(host.live_blocks(), before);
    EXPECT_EQ(host.outstanding_resources(), 0);
}

// Output kind 2 alone: the halftone controller is made for the stream and not kept; the stream
// reads back as blocks and its size is the one reported.
TEST_F(ZrkApiTest, ToneTableStreamOnly)
{
    ZRKInstance *h = Started(ZRK_OUTPUT_SLUT);
    ASSERT_NE(h, nullptr) << Slot();
    EXPECT_EQ(h->ht, nullptr);
    EXPECT_EQ(h->data, nullptr);
    uint8_t *bytes = nullptr;
    int32_t size = 0;
    ASSERT_EQ(ZRK_GetSlut(h, &bytes, &size), 0);
    ASSERT_NE(bytes, nullptr);
    ASSERT_GT(size, 0);
    std::string error;
    const auto blocks = qrtest::ReadSlutBlocks(bytes, size_t(size), &error);
    ASSERT_TRUE(blocks.has_value()) << error;
    EXPECT_FALSE(blocks->empty());
}

// The RH getters on an instance with output kind 4.
TEST_F(ZrkApiTest, RHRecordGetters)
{
    UseRHResources();
    ZRKInstance *h = Create(ZRK_OUTPUT_RH_DATA);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ZRK_StartJob(h), 0) << Slot();
    void *p = nullptr;
    int32_t size = 0;
    ASSERT_EQ(ZRK_GetRHData(h, &p, &size), 0);
    EXPECT_NE(p, nullptr);
    EXPECT_GT(size, 0);
    ASSERT_EQ(ZRK_GetRHCommonData(h, &p, &size, 0), 0);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(ZRK_SetABRFunc(h, 0), 0);
}

// Direct monochrome-photo input (six ink planes, DocType 7) halftoned at both widths. The page is
// 64 x 16 pixels in 16 x 4 cells of one value each; with the sample photo mode's 16 x 4 matrix
// (thresholds 64 m, m = 0 to 63, unshifted) a cell covers every threshold once, wherever the ink's
// offsets place it, so its dots and dot sizes follow from the value's rates alone. The reference
// works them from the sample rates R[l] = {l x 15/4, l x 10/4, l x 5/4} (small, medium, large):
// 16-bit values u are levels of R expanded to 16-bit steps, level 256 k + j being
// R[k] + round((R[k + 1] - R[k]) x j / 256), halves up, and level 255 x 256 (full ink, reached
// by every u from 0xFF00 up) repeating the level before it; an 8-bit value v is level 256 v.
TEST_F(ZrkApiTest, DirectMonochromePhotoPrintsEveryTone)
{
    constexpr int kLines = 16, kInks = 6, kCells = (kWidth / 16) * (kLines / 4);
    auto R = [](int l, int size) { return l * (15 - 5 * size) / 4; };
    auto rateAt = [&](uint32_t level, int size) {
        const int k = int(std::min(level, 65279u) >> 8), j = int(std::min(level, 65279u) & 255);
        if (k == 255) return R(255, size);
        return R(k, size) + ((R(k + 1, size) - R(k, size)) * j + 128) / 256;
    };
    struct Tally {
        int64_t dots = 0, sizes = 0;
    };
    // Dots (pixels with any dot) and the sum of the 2-bit codes of one cell of level L.
    auto expected = [&](uint32_t level) {
        int32_t cumulative[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int s = k; s < 3; ++s) cumulative[k] += rateAt(level, s);
        Tally t;
        for (int m = 0; m < 64; ++m) {
            int code = 0;
            for (int k = 0; k < 3; ++k) code += 64 * m < cumulative[k] ? 1 : 0;
            t.dots += code != 0;
            t.sizes += code;
        }
        return t;
    };
    struct Case {
        const char *what;
        int bytes;
        std::vector<uint32_t> values; // one per cell, cells row by row of 4
    };
    std::vector<uint32_t> ramp8, ramp16, full8(kCells, 0xFF), full16(kCells, 0xFFFF);
    for (uint32_t c = 0; c < kCells; ++c) {
        ramp8.push_back(17 * c);
        ramp16.push_back(c == 15 ? 0xFF80 : c == 14 ? 0xFF00 : 4369 * c + (c % 3) * 100);
    }
    const Case cases[] = {{"8-bit full ink", 1, full8},
                          {"16-bit full ink", 2, full16},
                          {"8-bit ramp", 1, ramp8},
                          {"16-bit ramp", 2, ramp16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        job_.host.reset_resources();
        for (auto &[id, bytes] : qrtest::ZrkSamplePhotoResources()) job_.host.add_resource(id, bytes);
        const qrtest::ZrkSamplePhotoRequest r;
        job_.ht = {r.color_set_id, r.media, r.doc_type, r.sub_type, r.halftone, r.h_res, r.v_res, r.out_bit, 0, 1, 0};
        job_.image = qrtest::ImageInfo(100 + kInks, c.bytes, 1, 0, kWidth);
        ZRKInstance *h = Started();
        ASSERT_NE(h, nullptr) << Slot();
        ASSERT_EQ(ZRK_StartPage(h, nullptr), 0);
        std::vector<Tally> got(kCells), want(kCells);
        for (int cell = 0; cell < kCells; ++cell) {
            const Tally one = expected(c.bytes == 1 ? c.values[size_t(cell)] << 8 : c.values[size_t(cell)]);
            want[size_t(cell)] = {kInks * one.dots, kInks * one.sizes};
        }
        for (int y = 0; y < kLines; y += 2) {
            std::vector<std::vector<uint8_t>> in(2 * kInks, std::vector<uint8_t>(size_t(kWidth * c.bytes)));
            std::vector<std::vector<uint8_t>> out(2 * kInks, std::vector<uint8_t>(kWidth / 4));
            std::vector<const void *> inp;
            std::vector<uint8_t *> outp;
            for (int l = 0; l < 2; ++l)
                for (int i = 0; i < kInks; ++i) {
                    std::vector<uint8_t> &plane = in[size_t(l * kInks + i)];
                    for (int x = 0; x < kWidth; ++x) {
                        const uint32_t v = c.values[size_t(((y + l) / 4) * 4 + x / 16)];
                        if (c.bytes == 1)
                            plane[size_t(x)] = uint8_t(v);
                        else
                            std::memcpy(&plane[size_t(2 * x)], &v, 2); // little-endian host
                    }
                    inp.push_back(plane.data());
                }
            for (auto &o : out) outp.push_back(o.data());
            ASSERT_EQ(ZRK_Halftone(h, outp.data(), nullptr, inp.data(), nullptr, kWidth, 0, 2, y), 0) << y;
            for (int l = 0; l < 2; ++l)
                for (int i = 0; i < kInks; ++i)
                    for (int x = 0; x < kWidth; ++x) {
                        const int code = (out[size_t(l * kInks + i)][size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3;
                        Tally &t = got[size_t(((y + l) / 4) * 4 + x / 16)];
                        t.dots += code != 0;
                        t.sizes += code;
                    }
        }
        for (int cell = 0; cell < kCells; ++cell) {
            EXPECT_EQ(got[size_t(cell)].dots, want[size_t(cell)].dots) << "cell " << cell;
            EXPECT_EQ(got[size_t(cell)].sizes, want[size_t(cell)].sizes) << "cell " << cell;
        }
        EXPECT_EQ(ZRK_EndPage(h), 0);
    }
    // Full ink, worked by hand: level 255 x 256 holds R[255] = {956, 637, 318}, cumulative
    // {1911, 955, 318}, so 30 of the 64 thresholds lie below the first: 30 / 64 of the pixels print.
    const Tally fullCell = expected(255u << 8);
    EXPECT_EQ(fullCell.dots, 30);
    EXPECT_EQ(kCells * kInks * fullCell.dots, 2880);
}

// Monochrome photo from RGB: the conversion-only output is every ink's 16-bit amount of the pixel's
// gray level, stored little-endian at twice the pixel's byte position, so the range it reports is
// doubled. Grey pixels are their own gray level; the sample photo LUT gives level i the amount
// i x {256, 192, 160, 128, 96, 96} in its planes (the inks of codes 1, 2, 3, black, 4, 5; black is
// the print mode's ink 12).
TEST_F(ZrkApiTest, MonochromePhotoConversionGivesSixteenBitAmounts)
{
    job_.host.reset_resources();
    for (auto &[id, bytes] : qrtest::ZrkSamplePhotoResources()) job_.host.add_resource(id, bytes);
    const qrtest::ZrkSamplePhotoRequest r;
    job_.ht = {r.color_set_id, r.media, r.doc_type, r.sub_type, r.halftone, r.h_res, r.v_res, r.out_bit, 0, 1, 0};
    job_.image = qrtest::ImageInfo(3, 1, 1, 0, kWidth);
    ZRKInstance *h = Started();
    ASSERT_NE(h, nullptr) << Slot();
    ASSERT_EQ(ZRK_StartPage(h, nullptr), 0);
    int8_t codes[ZRK_MAX_INKS];
    const int32_t inks = ZRK_GetOutputColorOrder(h, codes);
    ASSERT_EQ(inks, 6);
    const std::map<int, int> perLevel = {{1, 256}, {2, 192}, {3, 160}, {12, 128}, {4, 96}, {5, 96}};

    // Grey levels along the line; both lines the same, the second shifted by one level.
    std::vector<std::vector<uint8_t>> planes(6, std::vector<uint8_t>(kWidth));
    for (int l = 0; l < 2; ++l)
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < kWidth; ++x) planes[size_t(3 * l + c)][size_t(x)] = uint8_t(4 * x + 3 + l);
    std::vector<const void *> in;
    for (auto &p : planes) in.push_back(p.data());
    std::vector<std::vector<uint8_t>> out(size_t(2 * inks), std::vector<uint8_t>(size_t(2 * kWidth + 8), 0xEE));
    std::vector<uint8_t *> outp;
    for (auto &o : out) outp.push_back(o.data());
    const int32_t first = 5, count = kWidth - 9;
    int32_t start = -1, length = -1;
    ASSERT_EQ(ZRK_ConvertColor(h, outp.data(), &start, &length, in.data(), nullptr, count, first, 2, 0), 0);
    EXPECT_EQ(start, 2 * first);
    EXPECT_EQ(length, 2 * count);
    for (int l = 0; l < 2; ++l)
        for (int32_t j = 0; j < inks; ++j) {
            const std::vector<uint8_t> &o = out[size_t(l * inks + j)];
            for (int x = 0; x < 2 * kWidth + 8; ++x) {
                const int pixel = x / 2;
                if (pixel < first || pixel >= first + count) {
                    ASSERT_EQ(o[size_t(x)], 0xEE) << "line " << l << " ink " << j << " byte " << x;
                    continue;
                }
                if (x % 2 == 1) continue;
                const uint32_t want = uint32_t(4 * pixel + 3 + l) * uint32_t(perLevel.at(codes[j]));
                ASSERT_EQ(o[size_t(x)] | o[size_t(x + 1)] << 8, want)
                    << "line " << l << " ink " << j << " px " << pixel;
            }
        }
}

// Colour order of the job and, without an instance, of a colour set; colour set 11 has a dot-size
// row only for the special two-bit table and six real inks.
TEST_F(ZrkApiTest, OutputColourOrder)
{
    ZRKInstance *h = Started();
    ASSERT_NE(h, nullptr);
    int8_t codes[ZRK_MAX_INKS];
    std::memset(codes, 0x7f, sizeof codes);
    ASSERT_EQ(ZRK_GetOutputColorOrder(h, codes), 4);
    const int8_t colour[ZRK_MAX_INKS] = {1, 2, 3, 0};
    EXPECT_EQ(std::memcmp(codes, colour, sizeof codes), 0);

    const size_t before = job_.host.live_blocks();
    std::memset(codes, 0x7f, sizeof codes);
    ASSERT_EQ(ZRK_GetOutputColorOrderRough(11, codes, job_.host.callbacks_ptr()), 6);
    const int8_t set11[ZRK_MAX_INKS] = {1, 2, 3, 0, 4, 5};
    EXPECT_EQ(std::memcmp(codes, set11, sizeof codes), 0);
    ASSERT_EQ(ZRK_GetOutputColorOrderRough(0, codes, job_.host.callbacks_ptr()), 1);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(job_.host.live_blocks(), before);
    job_.host.fail_alloc_at(1);
    EXPECT_EQ(ZRK_GetOutputColorOrderRough(1, codes, job_.host.callbacks_ptr()), 0);
}

// Dot counts scaled by powers of ten, halves upward, and the 32-bit overflow. The counts are put
// into the job's dot counter directly: colour 0 small, medium, large, then colour 1 small.
TEST_F(ZrkApiTest, DotCountScaling)
{
    ZRKInstance *h = Started();
    ASSERT_NE(h, nullptr);
    ZRKCountDot *counter = h->ht->bnrz->everyColor->dotCounter;
    auto put = [&] {
        ZRKClearDotCounter(counter);
        counter->count[0][0] = {1499, 0};
        counter->count[0][1] = {1500, 0};
        counter->count[0][2] = {0, 5}; // 5 x 2^32
        counter->count[1][0] = {7, 0};
    };
    uint32_t counts[ZRK_DOT_COUNT_ENTRIES];
    put();
    ASSERT_EQ(ZRK_GetDotCount(h, counts, 3), 0);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(counts[2], 21474836u); // 21474836.48
    EXPECT_EQ(counts[3], 0u);
    put();
    ASSERT_EQ(ZRK_GetDotCount(h, counts, 0), 1204);
    EXPECT_EQ(counts[0], 1499u);
    EXPECT_EQ(counts[2], 0xFFFFFFFFu);
    EXPECT_EQ(counts[3], 7u); // converted after the overflow
    for (int i = 12; i < ZRK_DOT_COUNT_ENTRIES; ++i) EXPECT_EQ(counts[i], 0u) << i;
    // Reading cleared them.
    ASSERT_EQ(ZRK_GetDotCount(h, counts, 0), 0);
    EXPECT_EQ(counts[2], 0u);
    put();
    counter->count[0][0] = {0xFFFFFFFF, 0xFFFFFFFF};
    ASSERT_EQ(ZRK_GetDotCount(h, counts, 9), 1204);
    EXPECT_EQ(counts[0], 0xFFFFFFFFu); // 18446744073.7..: no wrap near 2^64
    uint64_t wide[ZRK_DOT_COUNT_ENTRIES];
    put();
    ASSERT_EQ(ZRK_GetDotCount64(h, wide), 0);
    EXPECT_EQ(wide[2], 5ull << 32);
    EXPECT_EQ(wide[3], 7u);
}

// The double gammas of the sample colour mode: the LUT's and every ink's SML pair agree.
TEST_F(ZrkApiTest, DoubleGammas)
{
    ZRKInstance *h = Started();
    ASSERT_NE(h, nullptr);
    int32_t g0 = 0, g255 = 0, s0[ZRK_MAX_INKS], s255[ZRK_MAX_INKS];
    const int32_t r = ZRK_GetDoubleGamma(h, &g0, &g255, s0, s255);
    EXPECT_EQ(g0, h->lut_gamma[0]);
    EXPECT_EQ(g255, h->lut_gamma[1]);
    struct Case {
        const char *name;
        std::function<void(ZRKInstance *)> change;
        int32_t want;
    };
    // The sample's LUT double gammas differ from its index row, so the LUT pair is unknown.
    EXPECT_EQ(r, 1504);
    EXPECT_EQ(g0, -1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s0[i], 0) << i;
        EXPECT_EQ(s255[i], 8160) << i;
    }
    const Case cases[] = {
        {"agreeing pairs", [](ZRKInstance *) {}, 0},
        {"LUT pair unknown", [](ZRKInstance *i) { i->lut_gamma[1] = -1; }, 1504},
        {"SML pair unknown", [](ZRKInstance *i) { i->sml_gamma[3][0] = -1; }, 1505},
        {"inks differ", [](ZRKInstance *i) { i->sml_gamma[2][1] = 21; }, 1506},
        {"LUT differs", [](ZRKInstance *i) { i->lut_gamma[0] = 11; }, 1507},
        {"no inks", [](ZRKInstance *i) { i->clr = nullptr; }, 1503},
    };
    ZRKClrMgr *clr = h->clr;
    for (const Case &c : cases) {
        h->clr = clr;
        h->lut_gamma[0] = 10, h->lut_gamma[1] = 20;
        for (auto &pair : h->sml_gamma) pair[0] = 10, pair[1] = 20;
        c.change(h);
        EXPECT_EQ(ZRK_GetDoubleGamma(h, &g0, &g255, s0, s255), c.want) << c.name;
    }
    h->clr = clr;
}

// Light RGB input in runs of eight equal pixels on both lines, so every 2x2 block is uniform and
// the LUT inks mostly take light tones; the runs step through the light end of the cube.
std::vector<std::vector<uint8_t>> LightBand(int32_t pair)
{
    std::vector<std::vector<uint8_t>> planes(6, std::vector<uint8_t>(size_t(kWidth)));
    for (int32_t x = 0; x < kWidth; ++x) {
        const int32_t run = x / 8 + 8 * pair;
        for (int32_t c = 0; c < 3; ++c) {
            const uint8_t v = uint8_t(255 - ((run * (3 + 2 * c) + 5 * c) % 48));
            planes[size_t(c)][size_t(x)] = planes[size_t(3 + c)][size_t(x)] = v;
        }
    }
    return planes;
}

// Pattern-dither values given through the set-value entry make the job's converter bind the
// pattern-dither kernels; the same light band then converts as without them except in LUT inks 0
// and 2, and there only where the plain value is a light tone (1 to that ink's upper value in the
// job's LUT). The halftoned planes of the other inks stay the same.
TEST_F(ZrkApiTest, PatternDitherValuesChangeOnlyLightTonesOfInks0And2)
{
    std::vector<int32_t> upper(12, 0);
    upper[0] = upper[1] = 255; // the output indexes of codes 1 and 2
    ZRKInstance *pd = Create();
    ZRKInstance *plain = Create();
    ASSERT_NE(pd, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(ZRK_SetValue(pd, 256, upper.data()), 0);
    ASSERT_EQ(ZRK_StartJob(pd), 0) << Slot();
    ASSERT_EQ(ZRK_StartJob(plain), 0) << Slot();

    const auto converter = [](ZRKInstance *h) {
        return static_cast<const ZRKColorCvtClr *>(h->ht->colorCvt->converter);
    };
    EXPECT_EQ(converter(pd)->mainPair[0], ZRKColorConvert3D4CPdNormal);
    EXPECT_EQ(converter(plain)->mainPair[0], ZRKColorConvert3D4CNormal);
    const ZRKPRCL2LutColorData *lut = ZRKGetLut3DData(pd->data, 0);
    ASSERT_NE(lut, nullptr);
    const int32_t lightMax[4] = {lut->pattern_dither_upper[0], 0, lut->pattern_dither_upper[2], 0};
    ASSERT_GT(lightMax[0] + lightMax[2], 0);

    const int32_t inks = ZRKGetLutColorNum(pd->clr);
    ASSERT_EQ(inks, 4);
    ASSERT_EQ(ZRK_StartPage(pd, nullptr), 0);
    ASSERT_EQ(ZRK_StartPage(plain, nullptr), 0);
    int lightTones = 0;
    for (int32_t pair = 0; pair < 4; ++pair) {
        const auto band = LightBand(pair);
        std::vector<const void *> in;
        for (const auto &p : band) in.push_back(p.data());
        std::vector<std::vector<uint8_t>> got[2];
        for (int k = 0; k < 2; ++k) {
            got[k].assign(size_t(2 * inks), std::vector<uint8_t>(size_t(kWidth), 0));
            std::vector<uint8_t *> out;
            for (auto &l : got[k]) out.push_back(l.data());
            int32_t start = -1, length = -1;
            ASSERT_EQ(ZRK_ConvertColor(k == 0 ? pd : plain, out.data(), &start, &length, in.data(), nullptr, kWidth, 0,
                                       2, 2 * pair),
                      0);
            ASSERT_EQ(start, 0);
            ASSERT_EQ(length, kWidth);
        }
        for (int32_t l = 0; l < 2; ++l)
            for (int32_t k = 0; k < inks; ++k)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const int v = got[1][size_t(l * inks + k)][size_t(x)];
                    if (got[0][size_t(l * inks + k)][size_t(x)] == v) continue;
                    EXPECT_TRUE(v >= 1 && v <= lightMax[k]) << pair << " " << l << " " << k << " " << x << " " << v;
                    ++lightTones;
                }
    }
    EXPECT_GT(lightTones, 10);

    // Halftoned, the planes of inks whose LUT plane is neither 0 nor 2 stay the same.
    std::vector<int32_t> lutPlane;
    for (int32_t i = 0; i < ZRKGetHalftoneColorNum(pd->clr); ++i)
        lutPlane.push_back(ZRKGetLutColorOrder(pd->clr, ZRKGetHalftoneColorCode(pd->clr, i)));
    const int32_t planes = int32_t(lutPlane.size());
    bool changed = false;
    for (int32_t pair = 0; pair < 4; ++pair) {
        const auto band = LightBand(pair);
        std::vector<const void *> in;
        for (const auto &p : band) in.push_back(p.data());
        std::vector<std::vector<uint8_t>> dots[2];
        for (int k = 0; k < 2; ++k) {
            dots[k].assign(size_t(2 * planes), std::vector<uint8_t>(size_t(kWidth / 4), 0));
            std::vector<uint8_t *> out;
            for (auto &l : dots[k]) out.push_back(l.data());
            ASSERT_EQ(
                ZRK_Halftone(k == 0 ? pd : plain, out.data(), nullptr, in.data(), nullptr, kWidth, 0, 2, 8 + 2 * pair),
                0);
        }
        for (int32_t l = 0; l < 2; ++l)
            for (int32_t i = 0; i < planes; ++i) {
                const bool same = dots[0][size_t(l * planes + i)] == dots[1][size_t(l * planes + i)];
                if (lutPlane[size_t(i)] != 0 && lutPlane[size_t(i)] != 2) {
                    EXPECT_TRUE(same) << pair << " " << l << " " << i;
                }
                changed = changed || !same;
            }
    }
    EXPECT_TRUE(changed);
    ASSERT_EQ(ZRK_EndPage(pd), 0);
    ASSERT_EQ(ZRK_EndPage(plain), 0);
}

// An allocator that fails at the n-th call, for every n through creation with all three blobs and
// job start: each failure gives a documented code, and once the instance is deleted the host has
// every block and resource back. The input is one plane per ink, so job start builds every table of
// the halftone job but a LUT, whose rebuild would make each step slow; the builders' own tests fail
// every allocation of the LUT, the tone-table stream and the RH record.
TEST_F(ZrkApiTest, FailingAllocatorThroughCreateAndJobStart)
{
    qrtest::ZrkCalib calib;
    calib.tables.push_back({1, {}});
    const Bytes cal = qrtest::WriteZrkCalib(calib);
    const Bytes ids = qrtest::WriteZrkCrctIds({1, 2, 3}, false);
    const Bytes lut = qrtest::WriteZrkUserLut(4, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    job_.image.input_kind = 104;
    job_.opt.correction_ids = const_cast<uint8_t *>(ids.data());
    job_.opt.calibration_table = const_cast<uint8_t *>(cal.data());
    job_.opt.user_lut = const_cast<uint8_t *>(lut.data());
    qrtest::ZrkFakeHost &host = job_.host;
    const size_t before = host.live_blocks();
    bool finished = false;
    for (long n = 1; !finished; ++n) {
        ASSERT_LT(n, 100000);
        ZRKSetErrorInfo(0);
        const long calls = host.allocations();
        host.fail_alloc_at(n);
        ZRKInstance *h = nullptr;
        const int32_t created = ZRK_CreateInstanceEx(&h, &job_.image, &job_.ht, &job_.opt, host.callbacks_ptr(), 1);
        const int32_t started = created == 0 ? ZRK_StartJob(h) : -1;
        const bool failedOne = host.allocations() - calls >= n;
        host.fail_alloc_at(0);
        if (n <= 3) {
            ASSERT_EQ(created, 20002 + n) << n; // manager, record, first blob copy
        }
        if (created != 0) {
            EXPECT_TRUE(created >= 20003 && created <= 20005) << n << ": " << created;
            EXPECT_EQ(h, nullptr);
        } else {
            ASSERT_EQ(started == 0, !failedOne) << n << ": " << started;
            if (started != 0) {
                EXPECT_TRUE(started >= 20205 && started <= 20211) << n << ": " << started;
            }
            EXPECT_EQ(ZRK_DeleteInstance(h), 0);
            finished = !failedOne;
        }
        ASSERT_EQ(host.live_blocks(), before) << n;
        ASSERT_EQ(host.outstanding_resources(), 0) << n;
    }
}

} // namespace
