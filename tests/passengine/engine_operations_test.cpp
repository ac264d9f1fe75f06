// Operations of the pass engine's modules that no entry point calls yet: the
// normal engine's respecification, state and layered-raster operations and
// its loss-nozzle limit setting; the compensation's common work area and its
// pass-mask forwarders; the nozzle-table flags; the mask-kind checks; the
// encoder's dot size, nozzle-type block and head-position change.  Each is
// checked against values worked out by hand from its definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstdint>
#include <random>
#include <vector>

#include "engine_job.h"
#include "passengine/icm_engine.h"
#include "passengine/irac_entry.h"
#include "passengine/layered_halftone.h"
#include "passengine/lnc_compensation.h"
#include "passengine/nozzle_line_map.h"
#include "passengine/pmc_complement.h"
#include "passengine/pmm_masks.h"
#include "passengine/qrc_encoder.h"
#include "passengine/rbm_buffer.h"
#include "passengine/rsc_parser.h"
#include "passengine/stm_stream.h"
#include "support/model_resource_writer.h"
#include "support/engine_page.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

using namespace irac;
using qrtest::Bytes;
using R = qrtest::SampleResource;

using icmtest::EngineJob;

// Respecification is refused outside an open page (58) and, with the switch
// the entry always leaves off, inside one (65); switched on it is accepted and
// changes nothing.  "Before the page" is state 1 only.
TEST(EngineOperations, RespecificationAndTheStateBeforeThePage)
{
    EngineJob job(qrtest::sample_engine_model_desc());
    ASSERT_EQ(job.start(), 0);
    IcmInstance &inst = job.icm();
    EXPECT_EQ(ICM_IsStatusBeforeStartPage(&inst), 1);
    EXPECT_EQ(ICM_ChangeSpecification(&inst, 0, 50), ICM_ERR_RESPEC_ORDER);
    ASSERT_EQ(job.page(), 0);
    EXPECT_EQ(ICM_IsStatusBeforeStartPage(&inst), 0);
    EXPECT_EQ(ICM_ChangeSpecification(&inst, 0, 50), ICM_ERR_RESPEC_OFF);
    inst.option.respecify = 1;
    const int32_t rasters = inst.page_rasters;
    EXPECT_EQ(ICM_ChangeSpecification(&inst, 3, 50), 0);
    EXPECT_EQ(inst.page_rasters, rasters);
    EXPECT_EQ(inst.state, 2);
    for (int32_t state : {3, 4}) {
        inst.state = state;
        EXPECT_EQ(ICM_IsStatusBeforeStartPage(&inst), 0) << state;
        EXPECT_EQ(ICM_ChangeSpecification(&inst, 0, 50), ICM_ERR_RESPEC_ORDER) << state;
    }
    inst.state = 2;
    ASSERT_EQ(IRAC_EndPage(job.handle), 0);
    EXPECT_EQ(ICM_IsStatusBeforeStartPage(&inst), 1);
}

// The layered-raster switch reaches the raster buffer; the buffer's size
// queries answer 0 in this system.
TEST(EngineOperations, LayeredRasterSwitchReachesTheRasterBuffer)
{
    EngineJob job(qrtest::sample_engine_model_desc());
    ASSERT_EQ(job.start(), 0);
    EXPECT_EQ(job.icm().raster_buffer->layered, 0);
    EXPECT_EQ(ICM_SetOn_Rasterdata_forLayeredHT(&job.icm()), 0);
    EXPECT_EQ(job.icm().raster_buffer->layered, 1);
    EXPECT_EQ(RBM_GetRasterbufferSize(job.icm().raster_buffer), 0);
    EXPECT_EQ(RBM_SumAllocateMemorySize(job.icm().raster_buffer), 0);
}

// The loss-nozzle limit is taken only before the page (55 otherwise), and a
// value with bit 15 set is refused with 942, leaving the limit as it was.
TEST(EngineOperations, LossNozzleLimitIsSetBeforeThePageOnly)
{
    EngineJob job(qrtest::sample_engine_model_desc());
    ASSERT_EQ(job.start(), 0);
    IcmInstance &inst = job.icm();
    EXPECT_EQ(ICM_SetValue_PMC_PARAM(&inst, 12), 0);
    EXPECT_EQ(CCMN_GetLossNozzleMax(inst.lnc->common), 12);
    EXPECT_EQ(ICM_SetValue_PMC_PARAM(&inst, static_cast<int16_t>(0x8001)), CCMN_ERR_LIMIT);
    EXPECT_EQ(ICM_SetValue_PMC_PARAM(&inst, INT16_MAX), 0);
    EXPECT_EQ(CCMN_GetLossNozzleMax(inst.lnc->common), INT16_MAX);
    ASSERT_EQ(job.page(), 0);
    EXPECT_EQ(ICM_SetValue_PMC_PARAM(&inst, 5), ICM_ERR_QUERY_ORDER);
    EXPECT_EQ(CCMN_GetLossNozzleMax(inst.lnc->common), INT16_MAX);
    ASSERT_EQ(IRAC_EndPage(job.handle), 0);
    EXPECT_EQ(ICM_SetValue_PMC_PARAM(&inst, 0), 0);
    EXPECT_EQ(CCMN_GetLossNozzleMax(inst.lnc->common), 0);
}

// The common work area of two inks on two heads with three split colours
// and a limit of 7 (3 lost nozzles an ink): every setter lands at its own
// ink, pass or stack and nowhere else; the lost-nozzle and complement-raster
// getters read the records a search would have filled.
TEST(EngineOperations, CommonWorkAreaAccessors)
{
    qrtest::QrfStub stub;
    const IracServices s = make_services(stub.common());
    CcmnArea *a = nullptr;
    ASSERT_EQ(CCMN_Allocate(&a, s), 0);
    CCMN_SetOnOff(a, 1);
    EXPECT_EQ(CCMN_GetOnOff(a), 1);
    EXPECT_EQ(CCMN_SetLossNozzleMax(a, static_cast<int16_t>(0x8000)), CCMN_ERR_LIMIT);
    ASSERT_EQ(CCMN_SetLossNozzleMax(a, 7), 0);
    const uint8_t codes[4] = {1, 2, 3, 4};
    const int16_t planes[2] = {1, 0};
    const LncPlaneInfo info{codes, 2, 2, 2, 4, planes};
    const uint8_t split_codes[12] = {};
    const int16_t order[2] = {0, 1};
    const LncSplitInfo split{1, split_codes, order};
    MaskSet set{};
    MaskDef defs[1]{};
    ASSERT_EQ(CCMN_InitWorkArea(a, 2, 2, 3, &info, 1, &split, &set, defs), 0);
    EXPECT_EQ(CCMN_GetLossNozzleMax(a), 7);
    EXPECT_EQ(CCMN_GetLossNozzleMaxPerInk(a), 3);
    EXPECT_EQ(CCMN_GetComplatePassNumMax(a), 32);
    int16_t inks = 0, split_colours = 0;
    CCMN_GetInkInfo(a, &inks, &split_colours);
    EXPECT_EQ(inks, 2);
    EXPECT_EQ(split_colours, 3);
    uint8_t split_flag = 0;
    const LncSplitInfo *split_info = nullptr;
    CCMN_GetSplitInfo(a, &split_flag, &split_info);
    EXPECT_EQ(split_flag, 1);
    EXPECT_EQ(split_info, &split);
    const MaskSet *got_set = nullptr;
    const MaskDef *got_defs = nullptr;
    CCMN_GetPOLMaskInfo(a, &got_set, &got_defs);
    EXPECT_EQ(got_set, &set);
    EXPECT_EQ(got_defs, defs);

    for (int16_t ink = 0; ink < 2; ++ink) {
        CCMN_SetBaseRaster(a, ink, 100 + ink);
        CCMN_SetSearchArea(a, ink, 10 * ink, 10 * ink + 5);
    }
    for (int16_t p = 0; p < 32; ++p) CCMN_SetVirtualHeadPos(a, p, 1000 - p);
    for (int16_t ink = 0; ink < 2; ++ink) {
        EXPECT_EQ(CCMN_GetBaseRaster(a, ink), 100 + ink);
        int32_t start = -1, end = -1;
        CCMN_GetSearchArea(a, ink, &start, &end);
        EXPECT_EQ(start, 10 * ink);
        EXPECT_EQ(end, 10 * ink + 5);
    }
    EXPECT_EQ(CCMN_GetVirtualHeadPos(a, 0), 1000);
    EXPECT_EQ(CCMN_GetVirtualHeadPos(a, 31), 969);

    // Ink 1 holds two lost nozzles (its records start after ink 0's three);
    // a third record past the count is not one of them.
    a->loss_nozzle_num[0] = 0;
    a->loss_nozzle_num[1] = 2;
    a->loss_nozzles[3] = {1, 4, 17, 1, 0x12345, 40, 0};
    a->loss_nozzles[4] = {0, 4, 9, 1, 7, 41, 0};
    a->loss_nozzles[5] = {0, 4, 11, 1, 8, 42, 0};
    EXPECT_EQ(CCMN_GetLossNozzleNum(a, 0), 0);
    EXPECT_EQ(CCMN_GetLossNozzleNum(a, 1), 2);
    EXPECT_EQ(CCMN_GetLossNozzleNumTotal(a), 2);
    EXPECT_EQ(CCMN_GetLossNozzleHead(a, 1, 0), 1);
    EXPECT_EQ(CCMN_GetLossNozzleOffset(a, 1, 0), 0x2345); // the low 16 bits
    EXPECT_EQ(CCMN_GetComplateStartRaster(a, 1, 1), 41);
    CCMN_SetLossNozzleStackNo(a, 1, 1, 6);
    EXPECT_EQ(CCMN_GetLossNozzleStackNo(a, 1, 1), 6);
    EXPECT_EQ(CCMN_GetLossNozzleStackNo(a, 1, 0), 0);
    struct State {
        int16_t ink, head, nozzle;
        uint8_t colour, want;
    };
    for (const State &c : {State{1, 1, 17, 4, 1}, State{1, 0, 9, 4, 1}, State{1, 0, 17, 4, 0}, State{1, 1, 17, 3, 0},
                           State{1, 0, 11, 4, 0}, State{0, 1, 17, 4, 0}})
        EXPECT_EQ(CCMN_GetNozzleState(a, c.ink, c.head, c.nozzle, c.colour), c.want)
            << c.ink << " " << c.head << " " << c.nozzle << " " << int(c.colour);

    // Complement rasters: ink 0's second record.
    a->complement_raster_num[0] = 2;
    a->complement_raster_num[1] = 1;
    ComplementRaster *r = CCMN_GetComplateRaster(a, 0, 1);
    ASSERT_EQ(r, &a->complement_rasters[1]);
    r->raster = 77;
    r->loss = &a->loss_nozzles[4];
    EXPECT_EQ(CCMN_GetComplateRasterNum(a, 0), 2);
    EXPECT_EQ(CCMN_GetComplateRasterPos(a, 0, 1), 77);
    EXPECT_EQ(CCMN_GetLossNozzleInfo(a, 0, 1), &a->loss_nozzles[4]);
    CCMN_SetCMSComplateType(a, 0, 1, 2);
    CCMN_SetComplatePMCKind(a, 0, 1, 31, 5);
    CCMN_SetComplateStackPassNum(a, 0, 1, 3, 9);
    CCMN_SetComplateStackNo(a, 0, 1, 30, 4);
    EXPECT_EQ(CCMN_GetCMSComplateType(a, 0, 1), 2);
    EXPECT_EQ(CCMN_GetCMSComplateType(a, 0, 0), 0);
    EXPECT_EQ(CCMN_GetComplatePMCKind(a, 0, 1, 31), 5);
    EXPECT_EQ(CCMN_GetComplatePMCKind(a, 0, 1, 30), 0);
    EXPECT_EQ(CCMN_GetComplateStackPassNum(a, 0, 1, 3), 9);
    EXPECT_EQ(CCMN_GetComplateStackPassNum(a, 1, 1, 3), 0);
    EXPECT_EQ(CCMN_GetComplateStackNo(a, 0, 1, 30), 4);
    EXPECT_EQ(CCMN_GetComplateStackNo(a, 0, 1, 29), 0);
    CCMN_ResetComplateRasterInfo(a);
    EXPECT_EQ(CCMN_GetComplateRasterNum(a, 0), 0);
    EXPECT_EQ(CCMN_GetComplateRasterNum(a, 1), 0);

    // The four pass bitmaps, lowest bit first: pass p is bit p % 8 of byte p / 8.
    for (int which = 0; which < 4; ++which)
        CCMN_UpdateLossPattern(a, 1, 2, static_cast<int16_t>(9 + which), which, true);
    CCMN_UpdateLossPattern(a, 1, 2, 31, 2, true);
    const ComplementRaster &c = a->complement_rasters[5];
    EXPECT_EQ(c.lost[1], 0x02);
    EXPECT_EQ(c.partner_lost[1], 0x04);
    EXPECT_EQ(c.covered[1], 0x08);
    EXPECT_EQ(c.covered[3], 0x80);
    EXPECT_EQ(c.in_overlap[1], 0x10);
    EXPECT_TRUE(CCMN_GetLossPattern(a, 1, 2, 9, 0));
    EXPECT_FALSE(CCMN_GetLossPattern(a, 1, 2, 9, 1));
    EXPECT_TRUE(CCMN_GetLossPattern(a, 1, 2, 31, 2));
    CCMN_UpdateLossPattern(a, 1, 2, 31, 2, false);
    EXPECT_FALSE(CCMN_GetLossPattern(a, 1, 2, 31, 2));
    EXPECT_TRUE(CCMN_GetLossPattern(a, 1, 2, 11, 2));
    CCMN_ResetLossPattern(a, 1, 2);
    for (int which = 0; which < 4; ++which)
        for (int16_t p = 0; p < 32; ++p) EXPECT_FALSE(CCMN_GetLossPattern(a, 1, 2, p, which)) << which << " " << p;

    CCMN_Free(a);
    EXPECT_EQ(stub.live_blocks(), 0u);
}

// The controller forwards the mask index and the pass-ring reset to the
// pass-mask complement only while that module is switched on.
TEST(EngineOperations, ControllerForwardsMaskIndexAndRingResetWhenOn)
{
    qrtest::QrfStub stub;
    const IracServices s = make_services(stub.common());
    LncController *c = nullptr;
    ASSERT_EQ(LNC_Allocate(&c, &s), 0);
    LNC_SetMaskIndex(c, 5);
    EXPECT_EQ(LNC_GetMaskIndex(c), 0);
    LNC_SetOnOff(LNC_PMC, c);
    EXPECT_EQ(LNC_GetMaskIndex(c), 0);
    LNC_SetMaskIndex(c, 5);
    EXPECT_EQ(LNC_GetMaskIndex(c), 5);

    const uint8_t codes[2] = {1, 2};
    const int16_t planes[2] = {0, 1};
    const LncPlaneInfo info{codes, 2, 1, 2, 2, planes};
    ASSERT_EQ(LNC_SetLossNozzleMax(4, c), 0);
    ASSERT_EQ(LNC_InitWorkArea(c, 2, 1, 1, &info, 0, nullptr, nullptr, nullptr), 0);
    PMC_SetPassComplateInfo(c->pmc, 0, 0, 3, 1, 1);
    PMC_SetPassComplateInfo(c->pmc, 4, 1, 3, 1, 1);
    PMC_SetPassComplateInfo(c->pmc, 31, 1, 7, 2, 2);
    // Off (another module on, so the work area stays): the ring is kept, and
    // the mask index reads 0.
    LNC_SetOnOff(LNC_CMS, c);
    LNC_ResetPassComplateInfo(c);
    EXPECT_EQ(LNC_GetMaskIndex(c), 0);
    EXPECT_EQ(PMC_SlotCount(c->pmc, 4, 1), 1);
    LNC_SetOnOff(LNC_PMC, c);
    EXPECT_EQ(LNC_GetMaskIndex(c), 5);
    LNC_ResetPassComplateInfo(c);
    for (int32_t pass = 0; pass < kLncPassMax; ++pass)
        for (int16_t ink = 0; ink < 2; ++ink) EXPECT_EQ(PMC_SlotCount(c->pmc, pass, ink), 0) << pass << " " << ink;
    LNC_ExitWorkArea(c);
    LNC_Free(c, &s);
    EXPECT_EQ(stub.live_blocks(), 0u);
}

// The stacked-halftone-per-line flag is the section's last byte; its two
// readers agree.
TEST(EngineOperations, StackedHalftoneFlagOfTheLayeredSection)
{
    qrtest::QrfStub stub;
    const IracServices s = make_services(stub.common());
    for (uint8_t flag : {0, 1}) {
        LhtRecord *lht = nullptr;
        ASSERT_EQ(LHT_Allocate(&lht, s), 0);
        LHT_SetOnOff(1, lht);
        LHT_SetVirtualNozzleArrayNum(1, lht);
        Bytes section = qrtest::hex("00 00"); // no layers
        section.push_back(flag);
        ResourceCursor cur(section.data(), section.size());
        ASSERT_EQ(LHT_LoadFromResource(cur, 1, 4, lht), 0);
        EXPECT_EQ(cur.pos(), section.size());
        EXPECT_EQ(LHT_IsValidStackedHTEachNozzleLine(lht), flag);
        EXPECT_EQ(LHT_GetStackedHTEachNozzleLineFlag(lht), flag);
        LHT_Free(&lht, s);
    }
    EXPECT_EQ(stub.live_blocks(), 0u);
}

// The head-kind array's presence byte, set after the sizes, decides whether
// the head kinds are read; it leaves the record's validity alone.
TEST(EngineOperations, HeadKindPresenceDecidesWhatIsRead)
{
    qrtest::QrfStub stub;
    const IracServices s = make_services(stub.common());
    const Bytes kinds = qrtest::hex("02 00 01 00 02 00");
    struct Case {
        uint8_t prepared, set;
        size_t read;
        int16_t first_kind;
    };
    for (const Case &c : {Case{0, 1, 6, 2}, Case{1, 0, 0, 0}, Case{1, 1, 6, 2}}) {
        SCOPED_TRACE(testing::Message() << int(c.prepared) << " then " << int(c.set));
        NlmRecord *nlm = nullptr;
        ASSERT_EQ(NLM_Allocate(&nlm, s), 0);
        ASSERT_EQ(NLM_PrepareBeforeLoadingResource(2, 3, c.prepared, nlm), 0);
        NLM_SetArrayOfHeadKindOfNozzleLineExistence(c.set, nlm);
        ResourceCursor cur(kinds.data(), kinds.size());
        NLM_LoadHeadKindOfNozzleLine(cur, nlm);
        EXPECT_EQ(cur.pos(), c.read);
        int16_t count = 0;
        uint8_t present = 9;
        const int16_t *k = NLM_GetHeadKindOfNozzleLinePointer(&count, &present, nlm);
        EXPECT_EQ(present, c.set);
        EXPECT_EQ(count, 3);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k[0], c.first_kind);
        EXPECT_EQ(nlm->valid, c.prepared);
        NLM_Free(&nlm, s);
    }
    EXPECT_EQ(stub.live_blocks(), 0u);
}

// Mask kinds: a pattern exists for any of bits 0x24F, gradation dispersion is
// bits 0 and 1; every 16-bit kind against that reading.  The set count is
// never known (-1).
TEST(EngineOperations, MaskKindChecksAndTheSetCount)
{
    for (int32_t k = 0; k <= 0xFFFF; ++k) {
        const auto kind = static_cast<int16_t>(k);
        const bool pattern = (k & 0x001) || (k & 0x002) || (k & 0x004) || (k & 0x008) || (k & 0x040) || (k & 0x200);
        ASSERT_EQ(PMM_CheckKindPOLMaskPatternExists(kind) != 0, pattern) << std::hex << k;
        ASSERT_EQ(PMM_CheckKindGradationDispersionPOL(kind), (k & 1) || (k & 2) ? 1 : 0) << std::hex << k;
    }
    EXPECT_EQ(PMM_CheckKindPOLMaskPatternExists(0x10), 0);
    EXPECT_EQ(PMM_CheckKindPOLMaskPatternExists(0x20), 0);
    MaskSet set{};
    EXPECT_EQ(PMM_CountPOLMaskSetNum(&set), -1);
    EXPECT_EQ(PMM_CountPOLMaskSetNum(nullptr), -1);
}

// The encoder built from a model whose command block names dot size 0x13
// answers it; the nozzle-type block is the record's own 8 zeroed bytes; a
// head-position change moves the position the next feed is measured from.
TEST(EngineOperations, EncoderDotSizeNozzleTypeAndHeadPosition)
{
    qrtest::QrfStub stub;
    const IracServices s = make_services(stub.common());
    qrtest::ModelDesc m = qrtest::ModelDesc::minimal();
    m.commands[0].dot_size = 0x13;
    m.commands[0].compression = 1;
    EngineIdentifier id{0, 1};
    RscParser *parser = nullptr;
    QrcEncoder *e = nullptr;
    // An encoder for rasters of `bytes` bytes, `rasters` of them coded at once.
    const auto make = [&](int32_t bytes, int16_t rasters) {
        stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::write_model_resource(m));
        ASSERT_EQ(RSC_Constructor(&parser, &id, s, 0), 0);
        ASSERT_EQ(QRC_Constructor(&e, s, parser, bytes, rasters, 0), 0);
    };
    make(64, 2);
    EXPECT_EQ(QRC_GetDotSize(e), 0x13);
    uint8_t *type = QRC_GetNozzleType(e);
    ASSERT_EQ(type, e->nozzle_type);
    EXPECT_EQ(QRC_GetNozzleType(e), type);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(type[i], 0) << i;

    // The memory it holds: the record, 2 coded rasters and the work buffer, each
    // of the worst-case coded size of a 64-byte raster: with runs of one byte
    // and up (compression 1) alternating one-byte literals and runs double a
    // line, 2 x 64 + 1.
    EXPECT_EQ(QRC_SumAllocateMemorySize(e), int32_t(sizeof(QrcEncoder)) + 3 * 129);
    // The nozzle-area settings do nothing.
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(e), reinterpret_cast<uint8_t *>(e + 1));
    EXPECT_EQ(QRC_SetNozzleAreaInfo(e), 0);
    QRC_SetNozzlePitch(e, 3);
    QRC_SetNozzleAreaNum(e, 4);
    EXPECT_TRUE(before == std::vector<uint8_t>(reinterpret_cast<uint8_t *>(e), reinterpret_cast<uint8_t *>(e + 1)));

    QRC_StartPage(e, 10);
    QRC_ChangeCurrentHeadPos(e, 5);
    QRC_ChangeCurrentHeadPos(e, -2); // at 13
    ASSERT_EQ(QRC_SendVPos(e, 20), 0);
    QRC_ChangeCurrentHeadPos(e, 4); // at 24: the move to 20 goes back 4
    ASSERT_EQ(QRC_SendVPos(e, 20), 0);
    EXPECT_EQ(qrtest::to_hex(stub.bytes()), "1B 28 76 04 00 07 00 00 00 1B 28 76 04 00 FC FF FF FF");
    QRC_Destructor(e);
    RSC_Destructor(parser);
    // Without a work buffer (command flag bit 2) only the record and the coded rasters.
    m.commands[0].command_flags = 0x4;
    make(300, 3);
    EXPECT_EQ(QRC_SumAllocateMemorySize(e), int32_t(sizeof(QrcEncoder)) + 3 * 601);
    QRC_Destructor(e);
    RSC_Destructor(parser);
    EXPECT_EQ(stub.live_blocks(), 0u);
}

// Feature switches 0 (blank-area skipping) and 1 (automatic bottom range)
// get their zeroed work blocks at job start; with band correction in the mode
// the skip switch makes the band-correction queries answer 62.  A failed
// allocation at any step of a job start with switches 0, 1, 8, 10 and 13 on
// returns a code and leaves nothing; each work block fails with its own code:
// ARC 41, horizontal shift 42, bottom range 43, colour/mono 44, skip 45.
TEST(EngineOperations, FeatureBlocksAtJobStart)
{
    const auto model = [](uint32_t flags, bool brs) {
        qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
        for (qrtest::ModeDesc &mode : m.modes)
            for (qrtest::PerSourceDesc &src : mode.sources) src.mode_flags |= flags;
        if (brs)
            for (qrtest::UnitDesc &u : m.units) u.flags2 = static_cast<uint16_t>(u.flags2 | 0x8000);
        return m;
    };
    {
        EngineJob job(model(0x3, false));
        ASSERT_EQ(job.start(), 0);
        ASSERT_NE(job.icm().skip_block, nullptr);
        EXPECT_EQ(*job.icm().skip_block, 0);
        ASSERT_NE(job.icm().bottom, nullptr);
        EXPECT_EQ(job.icm().bottom->armed, 0);
        EXPECT_EQ(job.icm().bottom->length, 0);
        IRACS_BRS_STARTJOB brs{};
        EXPECT_EQ(ICM_GetValue_BRS_STARTJOB(&job.icm(), &brs), ICM_ERR_NO_BRS);
    }
    {
        EngineJob job(model(0x3, true));
        ASSERT_EQ(job.start(), 0);
        IRACS_BRS_STARTJOB brs{};
        EXPECT_EQ(ICM_GetValue_BRS_STARTJOB(&job.icm(), &brs), ICM_ERR_BRS_SKIP);
    }
    {
        // Band correction without the skip switch: the sample weaves have
        // neither an upper nor a lower part, and paper source 1 ignores no
        // top rasters.
        EngineJob job(model(0, true));
        ASSERT_EQ(job.start(), 0);
        IRACS_BRS_STARTJOB brs{};
        brs.upper = brs.lower = brs.auto_lower = 9;
        brs.ignore_top = 9;
        EXPECT_EQ(ICM_GetValue_BRS_STARTJOB(&job.icm(), &brs), 0);
        EXPECT_EQ(brs.upper, 0);
        EXPECT_EQ(brs.lower, 0);
        EXPECT_EQ(brs.auto_lower, 0);
        EXPECT_EQ(brs.ignore_top, 0);
    }
    qrtest::ModelDesc m = model(0x3 | (1u << 8) | (1u << 10) | (1u << 13), false);
    for (qrtest::ModeDesc &mode : m.modes) {
        mode.arc_corrections = {0};
        mode.hshift_counts = {1};
        mode.hshift_positions.assign(size_t(mode.overlap_count), 0);
    }
    std::vector<int32_t> codes;
    for (long n = 1;; ++n) {
        EngineJob job(m);
        job.stub.fail_alloc_at(n);
        const int32_t st = job.start();
        if (st == 0) break;
        codes.push_back(st);
        ASSERT_EQ(job.handle, nullptr);
        ASSERT_LT(n, 2000);
    }
    for (int32_t code :
         {ICM_ERR_ARC_BLOCK, ICM_ERR_HSHIFT_BLOCK, ICM_ERR_BOTTOM_BLOCK, ICM_ERR_COLOUR_MONO_BLOCK, ICM_ERR_SKIP_BLOCK})
        EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 1) << code;
}

// The stream form answers the band-correction queries only with the model
// loaded (631 otherwise) and only when the mode has band correction (61);
// start-job in states 1 and 2, start-page in state 2 (55).  Its switch bytes
// stay 0 whatever the mode's flags say, so the skip switch of the mode does not
// refuse them (62 only when the first switch byte is set).  The mode's mask switching is off (mode -1), so the start-page record
// has no lower position (2147483647, not raised to an even value) and no gap
// table.
TEST(EngineOperations, StreamFormBandCorrectionQueries)
{
    struct Case {
        uint32_t option, mode_flags;
        bool brs;
        int32_t job_status;
    };
    const Case cases[] = {
        {IRAC_OPT_STREAM_MODE, 0, true, STM_ERR_NEEDS_MODEL},
        {IRAC_OPT_STREAM_MODE | IRAC_OPT_STREAM_LOAD_MODEL, 0, false, ICM_ERR_NO_BRS},
        {IRAC_OPT_STREAM_MODE | IRAC_OPT_STREAM_LOAD_MODEL, 0x1, true, 0},
        {IRAC_OPT_STREAM_MODE | IRAC_OPT_STREAM_LOAD_MODEL, 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << ", flags " << c.mode_flags << ", brs " << c.brs);
        qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
        for (qrtest::ModeDesc &mode : m.modes)
            for (qrtest::PerSourceDesc &src : mode.sources) {
                src.mode_flags |= c.mode_flags;
                src.mask_switch_mode = -1;
            }
        if (c.brs)
            for (qrtest::UnitDesc &u : m.units) u.flags2 = static_cast<uint16_t>(u.flags2 | 0x8000);
        EngineJob job(m);
        qrtest::StreamResourceDesc stream;
        stream.inks = {{1, 1}, {2, 2}, {3, 3}, {0, 0}};
        job.stub.set_resource(IRAC_RESOURCE_STREAM, qrtest::write_stream_resource(stream));
        job.opt.flags = c.option;
        job.id.paper_source = (c.option & IRAC_OPT_STREAM_LOAD_MODEL) ? 1 : 0; // none without the model
        ASSERT_EQ(job.start(), 0);
        int32_t bits = 2;
        ASSERT_EQ(IRAC_SetValue(job.handle, IRAC_SET_BITLEN, &bits), 0);
        IRACS_BRS_STARTJOB start{};
        IRACS_BRS_STARTPAGE page{};
        page.lower_position = 7;
        EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_BRS_STARTJOB, &start), c.job_status);
        EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_BRS_STARTPAGE, &page), ICM_ERR_QUERY_ORDER);
        ASSERT_EQ(job.page(), 0);
        start.upper = start.lower = start.auto_lower = 9;
        EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_BRS_STARTJOB, &start), c.job_status);
        EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_BRS_STARTPAGE, &page), c.job_status);
        if (c.job_status == 0) {
            EXPECT_EQ(start.upper, 0);
            EXPECT_EQ(start.lower, 0);
            EXPECT_EQ(start.auto_lower, 0);
            EXPECT_EQ(start.ignore_top, 0);
            EXPECT_EQ(page.lower_position, INT32_MAX);
            EXPECT_EQ(page.gap_table, nullptr);
        } else {
            EXPECT_EQ(page.lower_position, 7);
        }
        if (c.job_status == 0) {
            auto &stm = *reinterpret_cast<StmInstance *>(job.handle);
            stm.switches[0] = 1;
            EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_BRS_STARTJOB, &start), ICM_ERR_BRS_SKIP);
            EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_BRS_STARTPAGE, &page), ICM_ERR_BRS_SKIP);
            stm.switches[0] = 0;
        }
        ASSERT_EQ(IRAC_EndPage(job.handle), 0);
    }
}

// Colour codes of an ink and the ink of a colour code.  Plain: the plane
// colour list.  Split-ink mode, one head, two groups of d = 2 codes, {10, 11}
// and {20, 10}: ink i's code is the first of the group order[i] names; a code
// gives the ink printing the group of its first occurrence whose group some
// ink prints, and 940 when none does.
TEST(EngineOperations, CommonAreaColourConversions)
{
    qrtest::QrfStub stub;
    const IracServices s = make_services(stub.common());
    const uint8_t plane_codes[3] = {7, 8, 9};
    const int16_t planes[3] = {0, 1, 2};
    const LncPlaneInfo info{plane_codes, 3, 1, 3, 3, planes};
    const uint8_t split_codes[4] = {10, 11, 20, 10};
    struct Case {
        bool split;
        std::vector<int16_t> order;
        std::vector<uint8_t> codes_of_inks;
        std::vector<std::pair<uint8_t, int32_t>> inks_of_codes; // code, ink or -code
    };
    const Case cases[] = {
        {false, {0, 0, 0}, {7, 8, 9}, {{7, 0}, {9, 2}, {10, -CCMN_ERR_INK}}},
        {true, {1, 0}, {20, 10}, {{20, 0}, {10, 1}, {11, 1}, {9, -CCMN_ERR_INK}}},
        // One ink, printing group 1: code 10 is passed over in group 0 and found
        // in group 1; 11 stands only in group 0, which no ink prints.
        {true, {1}, {20}, {{10, 0}, {20, 0}, {11, -CCMN_ERR_INK}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "split " << c.split << ", inks " << c.order.size());
        CcmnArea *a = nullptr;
        ASSERT_EQ(CCMN_Allocate(&a, s), 0);
        ASSERT_EQ(CCMN_SetLossNozzleMax(a, 12), 0);
        const LncSplitInfo split{2, split_codes, c.order.data()};
        const auto inks = static_cast<int16_t>(c.order.size());
        ASSERT_EQ(
            CCMN_InitWorkArea(a, inks, 1, 2, &info, c.split ? 1 : 0, c.split ? &split : nullptr, nullptr, nullptr), 0);
        for (int16_t i = 0; i < inks; ++i) EXPECT_EQ(CCMN_ConvertColorCode(a, i), c.codes_of_inks[i]) << i;
        for (const auto &[code, want] : c.inks_of_codes) {
            int16_t ink = -1;
            const int32_t st = CCMN_ConvertInputInkIndex(a, code, &ink);
            if (want < 0) {
                EXPECT_EQ(st, -want) << int(code);
            } else {
                EXPECT_EQ(st, 0) << int(code);
                EXPECT_EQ(ink, want) << int(code);
            }
        }
        CCMN_Free(a);
    }
    EXPECT_EQ(stub.live_blocks(), 0u);
}

// Masks chosen per colour (mode flag bit 7): the overlapping weave's mode
// with two mask definitions and a pass-mask index row of one entry per nozzle
// line code, {1: 0, 2: 1, 3: 1, 0: 0}.  At page start each plane's column
// takes the entry of its printer code's place among the line codes, both
// definitions get their mask entries, and the page prints every dot once at
// its place.
TEST(EngineOperations, MasksChosenPerColour)
{
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    const int weave = R::weave_of(0, 0);
    const uint32_t key = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 0);
    bool found = false;
    for (qrtest::ModeDesc &mode : m.modes) {
        if (mode.key != key) continue;
        found = true;
        ASSERT_EQ(mode.mask_defs.size(), 1u);
        qrtest::MaskDefDesc rotated;
        rotated.kind = 0x8;
        rotated.value_count = static_cast<int16_t>(R::kWeaves[weave].overlap);
        mode.mask_defs.push_back(rotated);
        mode.pol_index_count = 1;
        mode.pol_index_table = {0, 1, 1, 0};
        for (qrtest::PerSourceDesc &src : mode.sources) src.mode_flags |= 1u << 7;
    }
    ASSERT_TRUE(found);
    const R::Mode &colour = R::kModes[0];
    uint8_t printer[4];
    for (int p = 0; p < colour.planes; ++p)
        for (const R::InkChange &ic : R::kInkChange)
            if (ic.halftone_ink == colour.halftone_inks[p]) printer[p] = ic.printer_code;
    std::vector<int16_t> columns;
    std::vector<int16_t> defs;
    qrtest::EngineJobSetup setup;
    setup.key = key;
    setup.after_start_page = [&](void *instance) {
        const IcmInstance &inst = *static_cast<IcmInstance *>(instance);
        const CrpmTable &c = *inst.masks.crpm;
        if (c.crpm_rows != 1) return -1;
        columns.assign(c.crpm_table, c.crpm_table + c.crpm_cols);
        for (int e = 0; e < 2; ++e) defs.push_back(inst.masks.dispol_entries[e].def_index);
        return 0;
    };
    qrtest::DotPage pg(colour.planes, 200, 40); // past the first pass's overlap at rasters 176 to 179
    std::mt19937 rng(7);
    for (uint8_t &v : pg.v) v = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    const qrtest::EnginePageRun run =
        qrtest::run_engine_page(qrtest::write_model_resource(m), setup, pg, colour.halftone_inks);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.leaked, 0u);
    ASSERT_EQ(columns.size(), size_t(colour.planes));
    const int16_t index_of_code[4] = {0, 0, 1, 1}; // codes 0, 1, 2, 3
    for (int p = 0; p < colour.planes; ++p) EXPECT_EQ(columns[p], index_of_code[printer[p]]) << "plane " << p;
    EXPECT_EQ(defs, (std::vector<int16_t>{0, 1}));
    qrtest::DecoderOptions opt;
    opt.nozzle_pitch = R::kWeaves[weave].passes;
    opt.start_position = run.start;
    qrtest::StreamDecoder d(opt);
    ASSERT_TRUE(d.decode(run.stream)) << d.error();
    EXPECT_EQ(qrtest::page_differences(d, pg, printer, 0), "");
    // The second definition's planes print through their own mask: with the
    // first definition for every colour the stream differs.
    for (qrtest::ModeDesc &mode : m.modes)
        if (mode.key == key) mode.pol_index_table = {0, 0, 0, 0};
    setup.after_start_page = nullptr;
    const qrtest::EnginePageRun one =
        qrtest::run_engine_page(qrtest::write_model_resource(m), setup, pg, colour.halftone_inks);
    ASSERT_EQ(one.status, 0);
    EXPECT_NE(one.stream, run.stream);
}
