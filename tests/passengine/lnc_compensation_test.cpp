#include "passengine/lnc_compensation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <random>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/mle_queries.h"
#include "passengine/pmc_complement.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using qrtest::SampleResource;
using R = qrtest::SampleResource;
using namespace irac;

// Switched off (the engine never switches it on) the compensation never
// changes a byte: every sample mode prints the same stream with its sections
// present and absent.
TEST(LossNozzleCompensation, SwitchedOffChangesNoByteOfAnySampleMode)
{
    const Bytes with = qrtest::sample_engine_model();
    const Bytes without = qrtest::write_model_resource(qrtest::sample_engine_model_desc_without_compensation());
    ASSERT_NE(with, without);
    std::mt19937 rng(7);
    for (const R::Mode &mode : R::kModes)
        for (const R::Resolution &res : R::kResolutions)
            for (int speed : R::kHighSpeedValues) {
                qrtest::EngineJobSetup job;
                job.key = R::engine_key(mode.engine_key_0, res.engine_key_1, speed);
                SCOPED_TRACE(job.key);
                qrtest::DotPage pg(mode.planes, 420, 40);
                for (uint8_t &v : pg.v) v = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
                const qrtest::EnginePageRun a = qrtest::run_engine_page(with, job, pg, mode.halftone_inks);
                const qrtest::EnginePageRun b = qrtest::run_engine_page(without, job, pg, mode.halftone_inks);
                ASSERT_EQ(a.status, 0);
                ASSERT_EQ(b.status, 0);
                EXPECT_GT(a.stream.size(), 1000u);
                EXPECT_TRUE(a.stream == b.stream);
                EXPECT_EQ(a.leaked, 0u);
            }
}

namespace {

ResourceCursor cursor(const Bytes &b)
{
    return ResourceCursor(b.data(), b.size());
}

class LncSections : public ::testing::Test {
public:
    qrtest::QrfStub stub;
    IracServices s = make_services(stub.common());
    LncBlock holder{};
    void TearDown() override
    {
        LNC_FreeResourceMemory(&holder, s);
        EXPECT_EQ(stub.live_blocks(), 0u);
    }
};

} // namespace

// Byte layouts typed from the section tables.
TEST_F(LncSections, MaskStrengthUnitWithoutItsTableTakesFourBytes)
{
    const Bytes b = qrtest::hex("00 AA BB CC 7F");
    ResourceCursor cur = cursor(b);
    ASSERT_EQ(LNC_LoadUnitResource(LNC_CMS, &holder, cur, true, s), 0);
    EXPECT_EQ(cur.pos(), 4u);
    EXPECT_EQ(holder.mask_strength->count, 0);
    const Bytes t = qrtest::hex("01 000000 03 00 40 80 01 02 03 7F");
    ResourceCursor c2 = cursor(t);
    ASSERT_EQ(LNC_LoadUnitResource(LNC_CMS, &holder, c2, false, s), 0);
    EXPECT_EQ(c2.pos(), 11u);
    ASSERT_EQ(holder.mask_strength->count, 3);
    EXPECT_EQ(holder.mask_strength->thresholds[2], 0x80);
    EXPECT_EQ(holder.mask_strength->types[0], 1);
    // Cut short: refused, nothing read past the end.
    const Bytes short_table = qrtest::hex("01 000000 03 00 40 80 01 02");
    ResourceCursor c3 = cursor(short_table);
    EXPECT_EQ(LNC_LoadUnitResource(LNC_CMS, &holder, c3, true, s), CMS_ERR_RESOURCE);
}

TEST_F(LncSections, ComplementUnitSkipsOneByteOnlyWithoutTheGate)
{
    const Bytes gated = qrtest::hex("05 0200 0102 FF");
    ResourceCursor cur = cursor(gated);
    ASSERT_EQ(LNC_LoadUnitResource(LNC_PMC, &holder, cur, true, s), 0);
    EXPECT_EQ(cur.pos(), 3u + 2u);
    const Bytes plain = qrtest::hex("06 EE 0300 010201 FF");
    ResourceCursor c2 = cursor(plain);
    ASSERT_EQ(LNC_LoadUnitResource(LNC_PMC, &holder, c2, false, s), 0);
    EXPECT_EQ(c2.pos(), 4u + 3u);
    // Without a model section the unit section made the record itself.
    EXPECT_EQ(holder.complement->unit_value, 6);
    ASSERT_EQ(holder.complement->unit_length, 3);
    EXPECT_EQ(holder.complement->unit_table[1], 2);
    const Bytes negative = qrtest::hex("05 FFFF");
    ResourceCursor c3 = cursor(negative);
    EXPECT_EQ(LNC_LoadUnitResource(LNC_PMC, &holder, c3, true, s), PMC_ERR_RESOURCE);
}

TEST_F(LncSections, ModelSectionSetWithoutTablesATakesFiveBytes)
{
    // Gated: flags 1, 3 reserved, two sets: the first with count A 0 (5 bytes,
    // no B part), the second with one 1 x 2 table A and no B tables; then w 1,
    // c 2, d 2 and the 4-byte table.
    const Bytes b = qrtest::hex("01 000000 02"
                                " 0300 0400 00"
                                " 0100 0200 01 0700 0800 0000 0000 00"
                                " 01 0200 02 0A0B0C0D EE");
    ResourceCursor cur = cursor(b);
    ASSERT_EQ(LNC_LoadModelResource(LNC_PMC, &holder, cur, true, s), 0);
    EXPECT_EQ(cur.pos(), b.size() - 1);
    const PmcResource &r = *holder.complement;
    ASSERT_EQ(r.set_count, 2);
    EXPECT_EQ(r.sets[0].count_a, 0);
    EXPECT_EQ(r.sets[0].rows_a, 3);
    EXPECT_EQ(r.sets[0].count_b, 0);
    EXPECT_EQ(r.sets[1].tables_a[0][1], 8);
    int32_t size = 0, width = 0, rows = 0;
    const uint8_t *table = nullptr;
    PMC_GetPOLMaskTable(&r, &size, &width, &rows, &table);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(rows, 4); // c x d
    EXPECT_EQ(table[3], 0x0D);
    // A flag word without bit 0 ends the section after the sets.
    LncBlock other{};
    const Bytes no_table = qrtest::hex("00 000000 00 EE");
    ResourceCursor c2 = cursor(no_table);
    ASSERT_EQ(LNC_LoadModelResource(LNC_PMC, &other, c2, true, s), 0);
    EXPECT_EQ(c2.pos(), 5u);
    LNC_FreeResourceMemory(&other, s);
    // Table sizes beyond the section are refused before anything is read.
    LncBlock broken{};
    const Bytes big = qrtest::hex("01 FF7F FF7F 7F 00");
    ResourceCursor c3 = cursor(big);
    EXPECT_EQ(LNC_LoadModelResource(LNC_PMC, &broken, c3, false, s), PMC_ERR_RESOURCE);
    LNC_FreeResourceMemory(&broken, s);
}

TEST(LossNozzleCompensation, MaskStrengthTypesByInterval)
{
    uint8_t thresholds[] = {0, 64, 128}, types[] = {1, 2, 3};
    const CmsUnitTable t{3, thresholds, types};
    EXPECT_EQ(CMS_TypeOf(&t, 2, 10), 1);
    EXPECT_EQ(CMS_TypeOf(&t, 2, 100), 2);
    EXPECT_EQ(CMS_TypeOf(&t, 3, 200), 3);
    EXPECT_EQ(CMS_TypeOf(&t, 0x83, 64), 2); // bit 7 of the code ignored
    EXPECT_EQ(CMS_TypeOf(&t, 1, 0), 2);     // whole raster
    EXPECT_EQ(CMS_TypeOf(&t, 4, 10), 0);
    const CmsUnitTable empty{0, nullptr, nullptr};
    EXPECT_EQ(CMS_TypeOf(&empty, 2, 10), 0);
}

TEST(LossNozzleCompensation, SwitchesAndLimits)
{
    qrtest::QrfStub stub;
    const IracServices s = make_services(stub.common());
    LncController *c = nullptr;
    ASSERT_EQ(LNC_Allocate(&c, &s), 0);
    // Every switch off: the work-area and per-pass functions do nothing.
    const long before = stub.allocations();
    EXPECT_EQ(LNC_InitWorkArea(c, 4, 1, 1, nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(LNC_Proc(c, nullptr, nullptr), 0);
    EXPECT_EQ(LNC_UpdateLossNozzleInfo(c, nullptr), 0);
    EXPECT_EQ(LNC_UpdatePassMaskInfo(c, nullptr, 0, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(LNC_IsSkipOlMaskProc(c, nullptr, 0, 0, 0, 0), 0);
    LNC_Next(c, nullptr);
    LNC_ExitWorkArea(c);
    EXPECT_EQ(stub.allocations(), before);
    EXPECT_EQ(LNC_GetOnOff(LNC_COMMON, c), 0);
    LNC_SetOnOff(LNC_PMC | LNC_CMS, c);
    EXPECT_EQ(LNC_GetOnOff(LNC_COMMON, c), 1);
    EXPECT_EQ(LNC_GetOnOff(LNC_PMC, c), 1);
    EXPECT_EQ(LNC_GetOnOff(LNC_NHC, c), 0);
    EXPECT_EQ(LNC_GetOnOff(LNC_CMS, c), 1);
    EXPECT_EQ(LNC_GetOnOff(3, c), 0);
    EXPECT_EQ(LNC_SetLossNozzleMax(static_cast<int16_t>(0x8000), c), CCMN_ERR_LIMIT);
    // A limit of 10 over 4 inks holds 2 lost nozzles per ink; 3 over 4 inks none.
    const uint8_t codes[4] = {1, 2, 3, 0};
    const int16_t planes[4] = {0, 1, 2, 3};
    const LncPlaneInfo info{codes, 4, 1, 4, 4, planes};
    ASSERT_EQ(LNC_SetLossNozzleMax(10, c), 0);
    ASSERT_EQ(LNC_InitWorkArea(c, 4, 1, 1, &info, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(CCMN_GetLossNozzleMaxPerInk(c->common), 2);
    EXPECT_EQ(CCMN_GetComplatePassNumMax(c->common), 32);
    LNC_ExitWorkArea(c);
    ASSERT_EQ(LNC_SetLossNozzleMax(3, c), 0);
    EXPECT_EQ(LNC_InitWorkArea(c, 4, 1, 1, &info, 0, nullptr, nullptr, nullptr), CCMN_ERR_PER_INK);
    LNC_ExitWorkArea(c);
    LNC_Free(c, &s);
    EXPECT_EQ(stub.live_blocks(), 0u);
    // Allocation failures, each module with its code.
    const int32_t expected[] = {930, 931, 945, 950, 960};
    for (size_t n = 1; n <= std::size(expected); ++n) {
        qrtest::QrfStub local;
        const IracServices ls = make_services(local.common());
        local.fail_alloc_at(static_cast<long>(n));
        LncController *f = nullptr;
        EXPECT_EQ(LNC_Allocate(&f, &ls), expected[n - 1]);
        EXPECT_EQ(local.live_blocks(), 0u);
    }
}

TEST(LossNozzleCompensation, PassRingKeepsOneEntryPerKey)
{
    qrtest::QrfStub stub;
    const IracServices s = make_services(stub.common());
    PmcModule *m = nullptr;
    ASSERT_EQ(PMC_Allocate(&m, s), 0);
    CcmnArea area{};
    area.ink_count = 2;
    area.loss_nozzle_max_per_ink = 1; // 32 entries per slot and ink
    EXPECT_EQ(PMC_InitWorkArea(nullptr, &area), PMC_ERR_NO_MODULE);
    PMC_SetOnOff(m, 1);
    ASSERT_EQ(PMC_InitWorkArea(m, &area), 0);
    PMC_SetPassComplateInfo(m, 3, 1, 17, 5, -1);
    PMC_SetPassComplateInfo(m, 3, 1, 17, 9, 9); // same key: not added
    PMC_SetPassComplateInfo(m, 3, 0, 17, 9, 9); // another ink
    EXPECT_EQ(PMC_SlotCount(m, 3, 1), 1);
    EXPECT_EQ(PMC_SlotEntries(m, 3, 1)[0].value, 5);
    EXPECT_EQ(PMC_SlotCount(m, 3, 0), 1);
    for (int16_t k = 0; k < 40; ++k) PMC_SetPassComplateInfo(m, 0, 0, k, 1, 1);
    EXPECT_EQ(PMC_SlotCount(m, 0, 0), 32);
    // Three passes on, the entry of pass 3 is the current one; after it the slot is empty.
    PMC_Next(m);
    PMC_Next(m);
    PMC_Next(m);
    EXPECT_EQ(PMC_SlotCount(m, 0, 1), 1);
    PMC_Next(m);
    EXPECT_EQ(PMC_SlotCount(m, 31, 1), 0);
    PMC_SetPassComplateInfo(m, 1, 1, 4, 0, 0);
    PMC_ResetPassComplateInfo(m);
    EXPECT_EQ(PMC_SlotCount(m, 1, 1), 0);
    PMC_Free(m);
    EXPECT_EQ(stub.live_blocks(), 0u);
}

// ---- one lost nozzle on the sample model's one-pass weave ---------------------------

namespace {

LncLossList g_losses;
std::vector<NhcEntry> g_output;
int32_t g_output_calls = 0;

int32_t query(int32_t a, int32_t b, LncLossList **out)
{
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    *out = &g_losses;
    return 1;
}

int32_t output(int32_t kind, NhcList *list)
{
    EXPECT_EQ(kind, 2);
    ++g_output_calls;
    g_output.assign(list->entries, list->entries + list->count);
    return 1;
}

class OneLostNozzle : public ::testing::Test {
public:
    void SetUp() override
    {
        stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::sample_engine_model());
        IRACS_IDENTIFIER id{};
        id.version = 1;
        id.sub_version = 4;
        id.mode_key = mode_key();
        id.paper_source = 1;
        IRACS_PRINTDATA_INFO pd{};
        pd.line_bytes = 8;
        pd.page_length = 500;
        pd.plane_count = 4;
        IRACS_OPTION opt{};
        opt.pixel_shift = shifts;
        IRACS_VALUE value{};
        ASSERT_EQ(IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common()), 0);
        const int8_t codes[4] = {1, 2, 3, 0};
        ASSERT_EQ(IRAC_StartPage(handle, 0, codes), 0);
        inst = reinterpret_cast<IcmInstance *>(handle);
        lnc = inst->lnc;
        mle = inst->scheduler;
        lnc->common->services.loss_nozzle_query = reinterpret_cast<void *>(&query);
        lnc->nhc->services.complement_output = reinterpret_cast<void *>(&output);
        g_output.clear();
        g_output_calls = 0;
    }
    void TearDown() override
    {
        LNC_ExitWorkArea(lnc);
        IRAC_AbortJob(handle);
        EXPECT_EQ(stub.live_blocks(), 0u);
    }
    // 600 x 600 high speed: one pass a raster, the head fed 180 rasters a pass.
    virtual uint32_t mode_key() const
    {
        return R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 1);
    }
    int32_t init(uint32_t switches)
    {
        LNC_SetOnOff(switches, lnc);
        EXPECT_EQ(LNC_SetLossNozzleMax(8, lnc), 0);
        return LNC_InitWorkArea(lnc, 4, 1, 1, &info, 0, nullptr, &inst->masks, inst->icm_resource->mask_defs);
    }

    qrtest::QrfStub stub;
    int8_t shifts[32] = {};
    IRAC_INSTANCE_DEF *handle = nullptr;
    IcmInstance *inst = nullptr;
    LncController *lnc = nullptr;
    MleScheduler *mle = nullptr;
    const uint8_t codes[4] = {1, 2, 3, 0};
    const int16_t planes[4] = {0, 1, 2, 3};
    const LncPlaneInfo info{codes, 4, 1, 4, 4, planes};
};

} // namespace

// Nozzle 10 of the magenta line (colour 2, ink 1) is lost.  The weave prints
// raster V_k + n with nozzle n in pass k, V_k = V_0 + 180 k: the lost nozzle
// would have printed rasters V_0 + 10, V_0 + 190, V_0 + 370 of the 500-raster
// page.  Each search looks at the rasters from the first one still to
// compensate to the last one under the current pass, so each pass finds one.
// Each raster is covered by its pass alone, so no other pass can take the
// dot: the mask complement marks the nozzle off (value 0, the partner left
// alone) in that pass and the host complement lists the raster.
TEST_F(OneLostNozzle, ComplementRastersOfTheLostNozzleAreFoundAndListed)
{
    ASSERT_EQ(init(LNC_PMC | LNC_NHC), 0);
    LncLossEntry lost[2] = {{0, 2, 10, 1}, {0, 5, 3, 1}};
    g_losses = {1, lost};
    ASSERT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), 0);
    CcmnArea *a = lnc->common;
    EXPECT_EQ(CCMN_GetLossNozzleNum(a, 1), 1);
    EXPECT_EQ(CCMN_GetLossNozzleOffset(a, 1, 0), 10);
    EXPECT_EQ(CCMN_GetNozzleState(a, 1, 0, 10, 2), 1);
    // A colour that is not in the list.
    g_losses = {2, lost};
    EXPECT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), CCMN_ERR_COLOUR);

    const int32_t v0 = inst->vpos;
    std::vector<int32_t> expected;
    for (int32_t k = 0; v0 + 180 * k + 10 < 500; ++k) expected.push_back(v0 + 180 * k + 10);
    ASSERT_EQ(expected.size(), 3u);
    std::vector<int32_t> found;
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(LNC_Proc(lnc, inst->icm_resource->lnc_block, mle), 0);
        for (int16_t i : {0, 2, 3}) EXPECT_EQ(CCMN_GetComplateRasterNum(a, i), 0);
        ASSERT_EQ(CCMN_GetComplateRasterNum(a, 1), 1);
        found.push_back(CCMN_GetComplateRasterPos(a, 1, 0));
        ASSERT_EQ(g_output.size(), 1u);
        EXPECT_EQ(g_output[0].raster, found.back());
        EXPECT_EQ(g_output[0].loss, CCMN_GetLossNozzleInfo(a, 1, 0));
        EXPECT_EQ(CCMN_GetComplateStackPassNum(a, 1, 0, 0), 1);
        ASSERT_EQ(PMC_SlotCount(lnc->pmc, 0, 1), 1);
        const PmcEntry &e = PMC_SlotEntries(lnc->pmc, 0, 1)[0];
        EXPECT_EQ(e.key, 10);
        EXPECT_EQ(e.value, 0);
        EXPECT_EQ(e.value2, -1);
        // The pass being sent rewrites the lost nozzle's code and value only.
        LNC_SetMaskIndex(lnc, 3);
        std::vector<uint8_t> nozzle_codes(180, 0x02);
        std::vector<int32_t> values(180, 7);
        ASSERT_EQ(LNC_UpdatePassMaskInfo(lnc, mle, 1, 0, 180, 2, nozzle_codes.data(), values.data()), 0);
        EXPECT_EQ(nozzle_codes[10], 0x62);
        EXPECT_EQ(values[10], 0);
        EXPECT_EQ(nozzle_codes[9], 0x02);
        EXPECT_EQ(values[11], 7);
        // Another line of the head is left alone.
        ASSERT_EQ(LNC_UpdatePassMaskInfo(lnc, mle, 1, 0, 180, 3, nozzle_codes.data(), values.data()), 0);
        EXPECT_EQ(LNC_UpdatePassMaskInfo(lnc, mle, 1, 0, 10, 2, nozzle_codes.data(), values.data()), PMC_ERR_LIMIT);
        EXPECT_EQ(LNC_IsSkipOlMaskProc(lnc, mle, 1, 0, 10, 2), 1);
        EXPECT_EQ(LNC_IsSkipOlMaskProc(lnc, mle, 1, 0, 11, 2), 0);
        // After the pass: its slot is emptied, the base raster moves past it.
        LNC_Next(lnc, mle);
        EXPECT_EQ(PMC_SlotCount(lnc->pmc, 31, 1), 0);
        // (the last pass ends with the page)
        EXPECT_EQ(CCMN_GetBaseRaster(a, 1), std::min(v0 + 180 * int32_t(k + 1), 500));
        int32_t v = 0;
        uint8_t finished = 0;
        ASSERT_EQ(MLE_Next(mle, &v, &finished), 0);
    }
    EXPECT_EQ(found, expected);
    // The nozzle fires again: state 0 removes it, and nothing is searched.
    lost[0].state = 0;
    g_losses = {1, lost};
    ASSERT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), 0);
    EXPECT_EQ(CCMN_GetLossNozzleNum(a, 1), 0);
    g_output.clear();
    ASSERT_EQ(LNC_Proc(lnc, inst->icm_resource->lnc_block, mle), 0);
    EXPECT_TRUE(g_output.empty());
}

// With the mask strength on, a nozzle printing its whole raster (code 1, no
// mask in a one-pass weave) is a type-2 raster: whole-raster complement only.
TEST_F(OneLostNozzle, MaskStrengthSendsWholeRastersToTheHost)
{
    ASSERT_EQ(init(LNC_PMC | LNC_NHC | LNC_CMS), 0);
    LncLossEntry lost[1] = {{0, 3, 20, 1}};
    g_losses = {1, lost};
    ASSERT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), 0);
    ASSERT_EQ(LNC_Proc(lnc, inst->icm_resource->lnc_block, mle), 0);
    CcmnArea *a = lnc->common;
    ASSERT_GT(CCMN_GetComplateRasterNum(a, 2), 0);
    for (int16_t j = 0; j < CCMN_GetComplateRasterNum(a, 2); ++j) EXPECT_EQ(CCMN_GetCMSComplateType(a, 2, j), 2);
    EXPECT_EQ(g_output.size(), static_cast<size_t>(CCMN_GetComplateRasterNum(a, 2)));
    EXPECT_EQ(PMC_SlotCount(lnc->pmc, 0, 2), 0); // the pass-mask complement takes type-1 rasters only
}

TEST_F(OneLostNozzle, BadLossEntriesAreRefused)
{
    ASSERT_EQ(init(LNC_NHC), 0);
    struct Case {
        LncLossEntry e;
        int32_t status;
    };
    const Case cases[] = {
        {{1, 2, 10, 1}, CCMN_ERR_HEAD},   {{-1, 2, 10, 1}, CCMN_ERR_HEAD},  {{0, 2, 180, 1}, CCMN_ERR_NOZZLE},
        {{0, 2, -1, 1}, CCMN_ERR_NOZZLE}, {{0, 9, 10, 1}, CCMN_ERR_COLOUR},
    };
    for (const Case &c : cases) {
        LncLossEntry e = c.e;
        g_losses = {1, &e};
        EXPECT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), c.status);
    }
    g_losses = {1, nullptr};
    EXPECT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), CCMN_ERR_LIST);
    g_losses = {0, nullptr};
    EXPECT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), 0);
    // The limit per ink (8 over 4 inks): a third lost nozzle of one ink is not kept.
    LncLossEntry three[3] = {{0, 1, 1, 1}, {0, 1, 2, 1}, {0, 1, 3, 1}};
    g_losses = {3, three};
    ASSERT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), 0);
    EXPECT_EQ(CCMN_GetLossNozzleNum(lnc->common, 0), 2);
    // State 0 for a nozzle that is not held changes nothing; for a held one it
    // removes it and keeps the order of the others.
    LncLossEntry off[2] = {{0, 1, 7, 0}, {0, 1, 1, 0}};
    g_losses = {2, off};
    ASSERT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), 0);
    ASSERT_EQ(CCMN_GetLossNozzleNum(lnc->common, 0), 1);
    EXPECT_EQ(CCMN_GetLossNozzleOffset(lnc->common, 0, 0), 2);
}

// ---- a lost nozzle in a pass overlap -------------------------------------------------

namespace {

class OverlapLostNozzle : public OneLostNozzle {
public:
    // 600 x 1200: two passes, 177 and 175 rasters apart, nozzles 2 rasters
    // apart; the last 4 nozzles of a pass share their rasters with the first
    // 4 of the pass after next.
    uint32_t mode_key() const override
    {
        return R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[1].engine_key_1, 0);
    }
};

} // namespace

// Nozzle 177 of pass 0 prints raster V_0 + 354, which nozzle 1 of pass 2
// (at V_0 + 177 + 175) prints too; pass 1 (odd offset) never meets it.  Two
// covering passes, the first losing the dot: history binary 10 = 2, level 1,
// PMC kind 1 (the sample's unit table) -> table A 0 of set 1 (two passes),
// whose row 2 is {0, 1}: pass 0 takes column 0, pass 2 column 1, each value v
// as 2v + 1 on an even raster and 2v on an odd one.
TEST_F(OverlapLostNozzle, TwoCoveringPassesReadTheirRowOfTheComplementTable)
{
    ASSERT_EQ(init(LNC_PMC), 0);
    LncLossEntry lost[1] = {{0, 1, 177, 1}};
    g_losses = {1, lost};
    ASSERT_EQ(LNC_UpdateLossNozzleInfo(lnc, mle), 0);
    const int32_t v0 = inst->vpos;
    ASSERT_EQ(LNC_Proc(lnc, inst->icm_resource->lnc_block, mle), 0);
    CcmnArea *a = lnc->common;
    ASSERT_EQ(CCMN_GetComplateRasterNum(a, 0), 1);
    const int32_t r = v0 + 354;
    EXPECT_EQ(CCMN_GetComplateRasterPos(a, 0, 0), r);
    EXPECT_EQ(CCMN_GetComplatePMCKind(a, 0, 0, 0), 1);
    EXPECT_EQ(CCMN_GetComplateStackPassNum(a, 0, 0, 0), 2);
    EXPECT_TRUE(CCMN_GetLossPattern(a, 0, 0, 0, 2));
    EXPECT_FALSE(CCMN_GetLossPattern(a, 0, 0, 1, 2));
    EXPECT_TRUE(CCMN_GetLossPattern(a, 0, 0, 2, 2));
    EXPECT_TRUE(CCMN_GetLossPattern(a, 0, 0, 0, 0));
    EXPECT_FALSE(CCMN_GetLossPattern(a, 0, 0, 2, 0));
    const int16_t even = (r % 2 == 0) ? 1 : 0;
    struct Want {
        int32_t pass;
        int16_t key, value;
    };
    const Want want[] = {{0, 177, static_cast<int16_t>(2 * 0 + even)}, {2, 1, static_cast<int16_t>(2 * 1 + even)}};
    for (const Want &w : want) {
        ASSERT_EQ(PMC_SlotCount(lnc->pmc, w.pass, 0), 1) << w.pass;
        const PmcEntry &e = PMC_SlotEntries(lnc->pmc, w.pass, 0)[0];
        EXPECT_EQ(e.key, w.key);
        EXPECT_EQ(e.value, w.value);
        EXPECT_EQ(e.value2, -1);
    }
    EXPECT_EQ(PMC_SlotCount(lnc->pmc, 1, 0), 0);
}

// Stack levels from covering and losing pass counts (stacks 0 to 31).
TEST(LossNozzleCompensation, StackLevelsCarryFullyLostStacks)
{
    struct Case {
        const char *what;
        uint8_t unit_value;
        std::vector<std::pair<int32_t, int32_t>> stacks; // {covering, lost} of stacks 0, 1, ...
        bool tables;
        std::vector<int32_t> levels;
    };
    const Case cases[] = {
        {"three passes, two lose", 0, {{3, 2}}, true, {1}},
        {"none lost", 0, {{2, 0}}, true, {0}},
        {"fully lost stack carries one", 1, {{2, 2}, {3, 0}}, true, {255, 2}},
        {"no carry without the unit value", 0, {{2, 2}, {3, 0}}, true, {255, 0}},
        {"carry after the last stack goes to the first", 1, {{3, 1}, {2, 2}}, true, {2, 255}},
        {"carry onto level 0", 1, {{3, 0}, {0, 0}, {2, 2}}, true, {2, 0, 255}},
        {"every stack lost: no tables", 1, {{2, 2}, {1, 1}}, false, {255, 255}},
    };
    for (const Case &c : cases) {
        int32_t covering[32] = {}, lost[32] = {}, level[32];
        for (size_t s = 0; s < c.stacks.size(); ++s) {
            covering[s] = c.stacks[s].first;
            lost[s] = c.stacks[s].second;
        }
        EXPECT_EQ(PMC_StackLevels(c.unit_value, covering, lost, level), c.tables) << c.what;
        for (size_t s = 0; s < c.levels.size(); ++s) EXPECT_EQ(level[s], c.levels[s]) << c.what << " stack " << s;
    }
}

// ---- the complement passes on the decoded stream -------------------------------------

namespace {

struct CompensatedRun {
    qrtest::EnginePageRun run;
    std::vector<qrtest::PrintedLine> lines;
    std::string differences; // from the page
};

uint8_t colour_of_plane(const R::Mode &mode, int p)
{
    for (const R::InkChange &ic : R::kInkChange)
        if (ic.halftone_ink == mode.halftone_inks[p]) return ic.printer_code;
    return 0;
}

// One page of the sample's 600 x 600 weave (one pass a raster, the last 4
// nozzles of a pass sharing their rasters with the first 4 of the next
// through the alternate-dots mask).  With lost >= 0 the host switches the
// pass-mask complement on after the page start and reports nozzle `lost` of
// plane 0's line lost.
CompensatedRun compensated_page(const qrtest::DotPage &pg, int16_t lost,
                                const Bytes &model = qrtest::sample_engine_model())
{
    const R::Mode &mode = R::kModes[0];
    qrtest::EngineJobSetup job;
    job.key = R::engine_key(mode.engine_key_0, R::kResolutions[0].engine_key_1, 0);
    static uint8_t colours[4];
    for (int p = 0; p < 4; ++p) colours[p] = colour_of_plane(mode, p);
    static const int16_t planes[4] = {0, 1, 2, 3};
    static const LncPlaneInfo info{colours, 4, 1, 4, 4, planes};
    static LncLossEntry entry;
    entry = {0, colours[0], lost, 1};
    if (lost >= 0)
        job.after_start_page = [](void *h) {
            IcmInstance *inst = static_cast<IcmInstance *>(h);
            LncController *lnc = inst->lnc;
            lnc->common->services.loss_nozzle_query = reinterpret_cast<void *>(&query);
            LNC_SetOnOff(LNC_PMC, lnc);
            LNC_SetMaskIndex(lnc, 1);
            int32_t st = LNC_SetLossNozzleMax(32, lnc);
            if (st == 0)
                st = LNC_InitWorkArea(lnc, 4, 1, 1, &info, 0, nullptr, &inst->masks, inst->icm_resource->mask_defs);
            g_losses = {1, &entry};
            return st ? st : LNC_UpdateLossNozzleInfo(lnc, inst->scheduler);
        };
    CompensatedRun out;
    out.run = qrtest::run_engine_page(model, job, pg, mode.halftone_inks);
    qrtest::DecoderOptions opt;
    opt.start_position = out.run.start;
    opt.record_lines = true;
    qrtest::StreamDecoder d(opt);
    EXPECT_TRUE(d.decode(out.run.stream)) << d.error();
    out.lines = d.printed_lines();
    out.differences = qrtest::page_differences(d, pg, colours, 0);
    return out;
}

// Dots that nozzle `row` of plane 0's line put on a raster.
uint64_t dots_of(const CompensatedRun &r, uint32_t row, int64_t raster)
{
    uint64_t n = 0;
    for (const qrtest::PrintedLine &l : r.lines)
        if (l.colour == colour_of_plane(R::kModes[0], 0) && l.row == row && l.raster == raster) n += l.dots;
    return n;
}

} // namespace

// Worked by hand.  Pass k prints raster V_k + n with nozzle n, V_k = -4 + 176 k
// on this page, so nozzle 177 prints rasters 173, 349 and 525, each shared
// with nozzle 1 of the next pass through the alternate-dots mask.  With
// nozzle 177 lost, each of these rasters has two covering passes of which the
// first loses the dot: history binary 10 = 2, level 1, table A 0 of set 1
// (the sample's unit table gives PMC kind 1), row 2 = {0, 1}.  The lost
// nozzle's pass prints the raster through complement row 2 x 0 + e (no dot),
// the next pass through row 2 x 1 + e (every dot), e = 1 on an even raster.
TEST(LossNozzleCompensationOnTheStream, TheNextPassPrintsTheLostNozzlesDotsOnce)
{
    std::mt19937 rng(11);
    qrtest::DotPage pg(4, 600, 32);
    for (uint8_t &v : pg.v) v = static_cast<uint8_t>(rng() % 4);
    const CompensatedRun off = compensated_page(pg, -1);
    const CompensatedRun on = compensated_page(pg, 177);
    ASSERT_EQ(off.run.status, 0);
    ASSERT_EQ(on.run.status, 0);
    EXPECT_EQ(on.run.leaked, 0u);
    EXPECT_EQ(off.differences, "");
    EXPECT_EQ(on.differences, "");
    const uint8_t colour = colour_of_plane(R::kModes[0], 0);
    std::vector<int64_t> lost_rasters;
    for (const qrtest::PrintedLine &l : off.lines)
        if (l.colour == colour && l.row == 177) lost_rasters.push_back(l.raster);
    EXPECT_EQ(lost_rasters, (std::vector<int64_t>{173, 349, 525}));
    for (const qrtest::PrintedLine &l : on.lines)
        if (l.colour == colour) {
            EXPECT_NE(l.row, 177u) << "the lost nozzle prints raster " << l.raster;
        }
    for (const int64_t y : lost_rasters) {
        SCOPED_TRACE(y);
        uint64_t dots = 0;
        for (int x = 0; x < pg.dots; ++x) dots += pg.get(0, static_cast<int>(y), x) != 0;
        // Switched off the two nozzles share the raster; on, nozzle 1 of the next pass prints all of it.
        EXPECT_GT(dots_of(off, 177, y), 0u);
        EXPECT_EQ(dots_of(off, 177, y) + dots_of(off, 1, y), dots);
        EXPECT_EQ(dots_of(on, 1, y), dots);
    }
}

// A complement entry naming a row the complement table does not have prints
// nothing: with a table of two rows, the next pass's row 2 x 1 + e is missing
// and the lost nozzle's dots stay unprinted (no other dot changes).
TEST(LossNozzleCompensationOnTheStream, ARowBeyondTheComplementTablePrintsNothing)
{
    qrtest::ModelDesc desc = qrtest::sample_engine_model_desc();
    qrtest::LossNozzleModelDesc lnc = qrtest::sample_loss_nozzle_model();
    lnc.c = 2;
    lnc.d = 1;
    lnc.table = {0x00, 0x00};
    desc.loss_nozzle_model = qrtest::write_loss_nozzle_model(lnc, true);
    std::mt19937 rng(12);
    qrtest::DotPage pg(4, 600, 32);
    for (uint8_t &v : pg.v) v = static_cast<uint8_t>(rng() % 4);
    const CompensatedRun on = compensated_page(pg, 177, qrtest::write_model_resource(desc));
    ASSERT_EQ(on.run.status, 0);
    uint64_t lost = 0;
    for (const int y : {173, 349, 525}) {
        EXPECT_EQ(dots_of(on, 1, y), 0u) << y;
        EXPECT_EQ(dots_of(on, 177, y), 0u) << y;
        for (int x = 0; x < pg.dots; ++x) lost += pg.get(0, y, x) != 0;
    }
    uint64_t page = 0, printed = 0;
    for (int y = 0; y < pg.rasters; ++y)
        for (int x = 0; x < pg.dots; ++x) page += pg.get(0, y, x) != 0;
    for (const qrtest::PrintedLine &l : on.lines)
        if (l.colour == colour_of_plane(R::kModes[0], 0)) printed += l.dots;
    EXPECT_EQ(printed, page - lost);
}
