// The sample model file, read back through the library's own readers: the resource loader, the
// print-mode model over the linked tables, the raster engine's model parser and the halftone
// library's index and LUT parsers. Every print mode the linked tables resolve must be found, with
// the same keys, resolutions and inks, in the engine model and the halftone library's resources.
#include "support/sample_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/prt_mode.h"
#include "core/resource_file.h"
#include "htlib/zrk_cfg_res.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_index_res.h"
#include "htlib/zrk_lut_res.h"
#include "htlib/zrk_mem_mgr.h"
#include "passengine/irac_services.h"
#include "passengine/rsc_parser.h"
#include "support/link_table_writer.h"
#include "support/qrf_stub.h"
#include "support/res_container_writer.h"
#include "support/sample_model_8ink.h"
#include "support/zrk_fake_host.h"

namespace {

using qrtest::Bytes;
using qrtest::SampleModel;
using R = qrtest::SampleResource;

// One entry of the loaded file, as the loader hands it out.
Bytes entry(uint16_t type, uint16_t id)
{
    uint32_t size = 0;
    void *data = qre_GetResource(id, type, &size);
    if (data == nullptr) return {};
    Bytes out(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    qre_FreeResource(data);
    return out;
}

class SampleModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, qre_resLoadFile(file_.c_str()));
        ZRKSetErrorInfo(0);
        mgr_ = ZRKCreateMemMgr(host_.callbacks().alloc, host_.callbacks().free);
        ASSERT_NE(nullptr, mgr_);
    }
    void TearDown() override
    {
        ZRKDeleteMemMgr(mgr_);
        ZRKSetErrorInfo(0);
        qre_resUnLoadFile();
    }

    // The print mode the linked tables resolve for a host request; null when they refuse it.
    std::unique_ptr<CPrtMode> resolve(const R::Mode &mode, const R::Resolution &res, bool high_speed)
    {
        const tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(mode, res, high_speed, &media_);
        try {
            return std::make_unique<CPrtMode>(&ps, &links_);
        } catch (const char *text) {
            ADD_FAILURE() << text;
            return nullptr;
        }
    }

    // The engine model parsed for one key and paper source; checks the answer against the mode.
    void expect_engine_mode(uint32_t key, int source, const CPrtMode &resolved, const R::Mode &mode)
    {
        const tagPRTINFOSTRUCT &p = resolved.prt_info();
        const tagPRTSTRUCT3_12 &ps = resolved.prt_struct();
        qrtest::QrfStub stub;
        stub.set_resource(IRAC_RESOURCE_MODEL, entry(R::kEngineType, R::kEngineModelEntry));
        irac::EngineIdentifier id{key, source};
        irac::RscParser *parser = nullptr;
        ASSERT_EQ(0, irac::RSC_Constructor(&parser, &id, irac::make_services(stub.common()), 0));
        const irac::IcmResourceData &icm = *parser->icm;
        EXPECT_EQ(ps.prt_resolution.x, icm.horizontal_resolution);
        EXPECT_EQ(ps.prt_resolution.y, icm.vertical_resolution);
        EXPECT_EQ(p.output_bits, icm.bits_per_dot);
        ASSERT_EQ(R::kNozzleLines, icm.pol_colour_count);
        // Every plane's halftone ink reaches a nozzle line of the head through the ink-change table.
        for (int plane = 0; plane < p.num_planes; ++plane) {
            const uint8_t *in = icm.ink_change_input, *end = in + icm.ink_change_count;
            const uint8_t *found = std::find(in, end, mode.halftone_inks[plane]);
            ASSERT_NE(end, found) << "plane " << plane;
            const uint8_t code = icm.ink_change_output[found - in];
            EXPECT_NE(icm.pol_colours + icm.pol_colour_count,
                      std::find(icm.pol_colours, icm.pol_colours + icm.pol_colour_count, code))
                << "plane " << plane << " printer code " << int(code);
        }
        // The ring holds every raster a pass of the mode's weave spans.
        int resolution = 0;
        while (R::kResolutions[resolution].engine_key_1 != int((key >> 8) & 0xFF)) ++resolution;
        const R::Weave &weave = R::kWeaves[R::weave_of(resolution, int((key >> 16) & 0xFF))];
        EXPECT_EQ(static_cast<uint32_t>(R::head_span(weave)), icm.head_height);
        EXPECT_EQ(ps.prt_resolution.x, parser->rbm->pass_horizontal_resolution);
        irac::RSC_Destructor(parser);
        EXPECT_EQ(0u, stub.live_blocks());
        EXPECT_EQ(0u, stub.resources_out());
    }

    // The halftone library's row for the request the halftone front makes of the print mode.
    void expect_halftone_mode(const CPrtMode &resolved, const R::Mode &mode)
    {
        const tagPRTINFOSTRUCT &p = resolved.prt_info();
        const tagPRTSTRUCT3_12 &ps = resolved.prt_struct();
        const Bytes index = entry(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kIndexTableId);
        ZRKIndexResParser *parser =
            ZRKCreateIndexResParser(index.data(), index.size(), mgr_, host_.callbacks().strcmp,
                                    host_.callbacks().strcpy, host_.callbacks().atoi, host_.callbacks().strlen);
        ASSERT_NE(nullptr, parser);
        ZRK_HALFTONE_INFO request{};
        request.color_set_id = p.colour_type_alt;
        request.media = p.media_index;
        request.doc_type = R::kDocType;
        request.sub_type = p.halftone_subtype == -1 ? 0 : p.halftone_subtype;
        request.halftone_type = p.halftone_type_override;
        request.h_res = ps.prt_resolution.x;
        request.v_res = ps.prt_resolution.y;
        request.out_bit = p.output_bits;
        ASSERT_EQ(1, ZRKGetMatchedPrintMode(parser, &request));
        ZRKIndexInfo *info =
            ZRKCreateIndexInfo(parser, &request, 1, mgr_, host_.callbacks().strcpy, host_.callbacks().atoi);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(R::kBlackInkCode, info->black_ink_code);

        // The colour set's inks are the planes of the mode, each with the LUT plane it comes from.
        ZRKClrMgr *inks = ZRKCreateClrMgr(request.color_set_id, request.out_bit, info->black_ink_code, mgr_);
        ASSERT_NE(nullptr, inks);
        ASSERT_EQ(mode.planes, ZRKGetRealOutputColorNum(inks));
        for (int plane = 0; plane < mode.planes; ++plane)
            EXPECT_EQ(mode.halftone_inks[plane], ZRKGetRealOutputColorCode(inks, plane)) << "plane " << plane;

        const Bytes lut =
            entry(R::kHalftoneLibraryType, static_cast<uint16_t>(R::kHalftoneLibraryEntryBase + info->lut_id));
        ZRKLutResParser *tables = ZRKCreateLutResParser(lut.data(), lut.size(), host_.callbacks().strncmp,
                                                        host_.callbacks().atoi, host_.callbacks().memcmp, mgr_);
        ASSERT_NE(nullptr, tables) << "LUT id " << info->lut_id;
        if (mode.colour) {
            EXPECT_EQ(3, ZRKGetLutColorDimension(tables));
            ASSERT_EQ(ZRKGetLutColorNum(inks), ZRKGetLutColorInkNum(tables));
            for (int i = 0; i < ZRKGetLutColorNum(inks); ++i)
                EXPECT_EQ(ZRKGetLutColorCode(inks, i), ZRKGetLutColorInkCode(tables, i)) << "LUT plane " << i;
        } else {
            EXPECT_EQ(1, ZRKGetLutMonoDimension(tables));
            EXPECT_GE(ZRKGetLutMonoGridNum(tables), 2);
        }
        EXPECT_EQ(0, ZRKDeleteLutResParser(tables, mgr_));
        EXPECT_EQ(0, ZRKDeleteClrMgr(inks, mgr_));
        EXPECT_EQ(0, ZRKDeleteIndexInfo(info, mgr_));
        EXPECT_EQ(0, ZRKDeleteIndexResParser(parser, mgr_));
        EXPECT_EQ(0, ZRKGetErrorInfo(nullptr));
    }

    static tagMEDIAOPT_8 media_options()
    {
        tagMEDIAOPT_8 m;
        std::memset(&m, 0, sizeof(m));
        m.version = 8;
        return m;
    }

    qrtest::TempFile file_{qrtest::sample_model_resource()};
    tagMEDIAOPT_8 media_ = media_options();
    CLinkRscDLL links_{nullptr, 0};
    qrtest::ZrkFakeHost host_;
    ZRKMemMgr *mgr_ = nullptr;
};

TEST(SampleModelFile, BuildWritesTheSample)
{
    std::ifstream in(std::string(QR_BINARY_DIR) + "/sample_model.res", std::ios::binary);
    ASSERT_TRUE(in) << "the build writes sample_model.res into the build directory";
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(qrtest::sample_model_resource() == file) << "sample_model.res is not the current sample; rebuild";
    EXPECT_LT(file.size(), 256u * 1024u);
}

TEST_F(SampleModelTest, LoaderIndexesEveryPartOnce)
{
    std::set<std::pair<uint16_t, uint16_t>> expected = {
        {R::kEngineType, R::kEngineModelEntry},
        {R::kEngineType, R::kEngineStreamEntry},
        {R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kIndexTableId},
        {R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kLutId},
    };
    for (int id :
         {R::kSmlId, R::kRateId, R::kDitherSwitchId, R::kDitherMatrixId, R::kDitherOffsetId, R::kCorrectionConfigId})
        expected.insert({R::kHalftoneLibraryType, static_cast<uint16_t>(R::kHalftoneLibraryEntryBase + id)});
    for (const qrtest::SampleEntry &e : qrtest::sample_8ink_resources())
        expected.insert({R::kHalftoneLibraryType, e.entry});
    const qrtest::LinkTableSet links = qrtest::sample_model_links();
    for (const auto &[id, table] : links.tables()) expected.insert({qrtest::kLinkTableType, id});

    std::set<std::pair<uint16_t, uint16_t>> indexed;
    for (const qr::ResIndexEntry &e : qr::res_index())
        EXPECT_TRUE(indexed.insert({e.type_id, e.name_id}).second) << e.type_id << "/" << e.name_id << " twice";
    EXPECT_EQ(expected, indexed);

    EXPECT_EQ(qrtest::sample_engine_model(), entry(R::kEngineType, R::kEngineModelEntry));
    EXPECT_EQ(qrtest::sample_stream_resource(), entry(R::kEngineType, R::kEngineStreamEntry));
    EXPECT_EQ(qrtest::sample_index_table(), entry(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase));
    EXPECT_EQ(qrtest::sample_lut_resource(), entry(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kLutId));
    EXPECT_EQ(qrtest::sample_sml_resource(), entry(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kSmlId));
    EXPECT_EQ(qrtest::sample_dither_matrix(),
              entry(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kDitherMatrixId));
}

// The halftone library asks every job for the correction-mode configuration; the sample model's
// parses and names no correction mode, so the sample modes print without corrections.
TEST_F(SampleModelTest, CorrectionConfigParsesAndNamesNoMode)
{
    const Bytes cfg = entry(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kCorrectionConfigId);
    ZRKCfgResParser *parser = ZRKCreateCfgResParser(cfg.data(), cfg.size(), host_.callbacks().strncmp, mgr_);
    ASSERT_NE(parser, nullptr);
    for (const R::Mode &mode : R::kModes)
        EXPECT_EQ(ZRKSearchCorrectMode(parser, mode.colour_set, SampleModel::kOutputBits, nullptr, nullptr,
                                       host_.callbacks().strncmp),
                  nullptr);
    EXPECT_EQ(ZRKDeleteCfgResParser(parser, mgr_), 0);
}

// Every print mode the linked tables give for a host request (colour and black, each resolution,
// high speed on and off) is one the engine model and the halftone library both hold.
TEST_F(SampleModelTest, PrintModesAgreeAcrossTheResourceKinds)
{
    for (const R::Mode &mode : R::kModes)
        for (const R::Resolution &res : R::kResolutions)
            for (int speed : R::kHighSpeedValues) {
                SCOPED_TRACE(std::string(mode.colour ? "colour " : "black ") + std::to_string(res.x) + "x" +
                             std::to_string(res.y) + (speed ? " high speed" : ""));
                const std::unique_ptr<CPrtMode> resolved = resolve(mode, res, speed != 0);
                ASSERT_NE(nullptr, resolved);
                const tagPRTINFOSTRUCT &p = resolved->prt_info();
                EXPECT_EQ(mode.planes, p.num_planes);
                EXPECT_EQ(mode.colour_set, p.colour_type_alt);
                EXPECT_EQ(SampleModel::kMediaIndex, p.media_index);
                EXPECT_EQ(SampleModel::kOutputBits, p.output_bits);
                EXPECT_EQ(SampleModel::kHalftoneType, p.halftone_type_override);
                const uint32_t key = R::engine_key(p.engine_key_0, p.engine_key_1, p.engine_key_2, p.engine_key_3);
                EXPECT_EQ(R::engine_key(mode.engine_key_0, res.engine_key_1, speed), key);

                for (int source : R::kPaperSources) {
                    SCOPED_TRACE("paper source " + std::to_string(source));
                    expect_engine_mode(key, source, *resolved, mode);
                }
                expect_halftone_mode(*resolved, mode);
            }
}

// A key the tables never give and a paper source the model lacks are refused by the engine, so
// the agreement above is not the engine accepting anything.
TEST_F(SampleModelTest, EngineModelRefusesOtherKeysAndSources)
{
    qrtest::QrfStub stub;
    stub.set_resource(IRAC_RESOURCE_MODEL, entry(R::kEngineType, R::kEngineModelEntry));
    struct Case {
        uint32_t key;
        int source;
        int32_t status;
    };
    const Case cases[] = {
        {R::engine_key(qrtest::SampleEightInk::kEngineKey + 1, 0, 0), 1, irac::RSC_ERR_MODE_KEY},
        {R::engine_key(SampleModel::kEngineKeyColour, 3, 0), 1, irac::RSC_ERR_MODE_KEY},
        {R::engine_key(SampleModel::kEngineKeyBlack, 0, 0), 2, irac::RSC_ERR_PAPER_SOURCE},
    };
    for (const Case &c : cases) {
        irac::EngineIdentifier id{c.key, c.source};
        irac::RscParser *parser = nullptr;
        EXPECT_EQ(c.status, irac::RSC_Constructor(&parser, &id, irac::make_services(stub.common()), 0))
            << std::hex << c.key << " source " << c.source;
    }
    EXPECT_EQ(0u, stub.live_blocks());
}

} // namespace
