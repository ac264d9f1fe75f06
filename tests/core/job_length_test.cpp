// The length of paper a job feeds, as the printer hears it at the document's end (the JX record
// 0x29, the document length in millimetres), through the exported engine API on the sample model
// with that record switched on. A page cut after its last printed line (SP) feeds only as far as
// that line, on the raster back end from the engine's last raster, on the page-language back end
// from the image coder's last row; a page without SP feeds its whole paper length.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/sample_model_roll.h"
#include "support/prcl3_decoder.h"

namespace {

using qrtest::Bytes;
using qrtest::SampleBackEnd;
using R = qrtest::SampleResource;

constexpr int kWidth = 64;
constexpr int kPaper = 600;   // source lines: 2 inches at 300 per inch
constexpr int kPrinted = 120; // the rows the host sends, every one with dots

// The sample model with the document-length record of the job end switched on; with
// `top_margin`, its modes also carry the top-margin adjustment (cmd_flags_c bit 30) of 12.7 mm
// (150 source lines) for the first page and 25.4 mm for each later one.
const std::string &LengthModel(bool top_margin)
{
    const auto model = [](bool adjusted) {
        qrtest::SampleLinkVariant v;
        v.chains_added.push_back({28000, {{28001, 1}, {28011, 1}, {28012, 1}, {28013, 1}}});
        if (adjusted) {
            v.flags_c_added = 0x40000000u;
            v.items_added = {{13000, 127}, {13002, 254}};
        }
        return qrtest::sample_model_resource(qrtest::sample_model_links(v));
    };
    static const qrtest::TempFile plain(model(false)), adjusted(model(true));
    return top_margin ? adjusted.path() : plain.path();
}

// Every value of the 0x29 records in the stream's "JX" commands (their records start after two
// bytes of 0).
std::vector<int> DocumentLengths(const Bytes &stream)
{
    qrtest::Prcl3Decoder decoder; // reads the raster stream too
    EXPECT_TRUE(decoder.decode(stream)) << decoder.error();
    std::vector<int> out;
    for (const qrtest::StreamCommand &c : decoder.commands()) {
        if (c.name != "remote JX" || c.length < 6) continue;
        size_t at = c.offset + 6;
        const size_t end = c.offset + c.length;
        while (at + 2 <= end) {
            const uint8_t tag = stream[at], n = stream[at + 1];
            if (tag == 0x29 && n == 2 && at + 4 <= end) out.push_back(stream[at + 2] | stream[at + 3] << 8);
            at += 2 + n;
        }
    }
    return out;
}

struct Case {
    const char *name;
    SampleBackEnd back_end;
    uint32_t ex_option;
    int millimetres;         // fed source lines x 25.4 / 300, truncated
    bool top_margin = false; // the host asks for the adjustment (ex_option2 0x40) on the adjusted model
    int blank_top = 0;       // white rows the host sends above the printed ones
    int pages = 1;
    bool roll = false; // the roll paper, whose raster page runs on past its length
};

class DocumentLength : public ::testing::TestWithParam<Case> {};

TEST_P(DocumentLength, FollowsTheFedPaper)
{
    const Case &c = GetParam();
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[0], R::kResolutions[0], c.back_end, &media);
    ps.src_format = 7;
    ps.src_paper_size = {kWidth, kPaper};
    ps.src_print_area = {kWidth, kPaper};
    ps.src_print_area_ex = {kWidth, kPaper};
    ps.src_margin = {0, 36}; // the raster page keeps every row from 35/300 inch on
    ps.ex_option |= c.ex_option;
    if (c.top_margin) ps.ex_option2 |= 0x40;
    if (c.roll) ps.paper_ID = qrtest::SampleRoll::kPaperId;
    qrtest::FakeSpool spool;
    std::string resource = LengthModel(c.top_margin);
    char *files[] = {resource.data()};
    tagOPTION opt{nullptr, nullptr, files, 1, &qrtest::FakeSpool::spool, spool.param()};
    HTOLVI3 job = nullptr;
    ASSERT_EQ(InitJob(&job, &ps, &opt), 0);
    tagHTSTRUCT3_5 ht{};
    ht.version = 5;
    ht.color_correction = 2;
    ht.halftone_type = qrtest::SampleModel::kHalftoneType;
    ht.gamma = 100;
    std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * 4 * 8), white(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) {
        bits[i] = i % 4 == 3 ? 0 : 0x40;
        white[i] = i % 4 == 3 ? 0 : 0xFF;
    }
    for (int page = 0; page < c.pages; ++page) {
        ASSERT_EQ(InitPage(job, &ht), 0);
        for (int top = 0; top < c.blank_top + kPrinted; top += 8) {
            tagBANDBMP bmp{kWidth * 4, top < c.blank_top ? white.data() : bits.data()};
            tagRECT clip{0, 0, kWidth, 8};
            tagRECT rect{0, top, kWidth, top + 8};
            ASSERT_EQ(BandOut(job, &clip, &bmp, nullptr, &rect, nullptr), 0) << top;
        }
        ASSERT_EQ(TerminatePage(job), 0);
    }
    ASSERT_EQ(DestroyJob(job), 0);
    qre_resUnLoadFile();
    EXPECT_EQ(DocumentLengths(spool.bytes()), std::vector<int>{c.millimetres});
}

const Case kCases[] = {
    {"RasterWholePage", SampleBackEnd::raster, 0, kPaper * 254 / 3000},                     // 50
    {"RasterCutAfterTheLastLine", SampleBackEnd::raster, QR_EXO_SP, kPrinted * 254 / 3000}, // 10
    {"PageLanguageWholePage", SampleBackEnd::page_language_rhv2, 0, kPaper * 254 / 3000},
    {"PageLanguageCutAfterTheLastLine", SampleBackEnd::page_language_rhv2, QR_EXO_SP, kPrinted * 254 / 3000},
    // Blank rows at the top are fed all the same (the raster back end skips them with one move).
    {"RasterCutAfterTheLastLineBelowABlankTop", SampleBackEnd::raster, QR_EXO_SP, (64 + kPrinted) * 254 / 3000, false,
     64},
    {"PageLanguageCutAfterTheLastLineBelowABlankTop", SampleBackEnd::page_language_rhv2, QR_EXO_SP,
     (64 + kPrinted) * 254 / 3000, false, 64},
    // The adjustment makes the job continuous, moves the page down by 150 lines, and takes its own
    // 12.7 mm (12, in whole millimetres) off the document; the host cuts after the last line (SP),
    // so no closing band follows the page: the paper fed to the last printed line is 150 + 120
    // lines, 22 mm. The raster back end skips the moved page's blank top with one move when the
    // host's job was not continuous, and keeps its blank rasters when it was.
    {"RasterTopMarginAdjusted", SampleBackEnd::raster, QR_EXO_SP, (150 + kPrinted) * 254 / 3000 - 127 / 10, true},
    {"RasterTopMarginAdjustedContinuous", SampleBackEnd::raster, QR_EXO_SP | QR_EXO_BR,
     (150 + kPrinted) * 254 / 3000 - 127 / 10, true},
    // Two joined pages (on the raster back end on the roll paper, whose engine page runs on): the
    // first takes 150 + 600 lines, the second starts there and is moved down
    // by its own 300 lines; of the 750 + 300 + 120 lines fed, each page's own top margin comes off
    // (12 and 25 mm).
    {"RasterTopMarginAdjustedTwoPages", SampleBackEnd::raster, QR_EXO_SP | QR_EXO_BR,
     (750 + 300 + kPrinted) * 254 / 3000 - 127 / 10 - 300 * 254 / 3000, true, 0, 2, true},
    {"PageLanguageTopMarginAdjustedTwoPages", SampleBackEnd::page_language_rhv2, QR_EXO_SP,
     (750 + 300 + kPrinted) * 254 / 3000 - 127 / 10 - 300 * 254 / 3000, true, 0, 2, true},
    {"PageLanguageTopMarginAdjusted", SampleBackEnd::page_language_rhv2, QR_EXO_SP,
     (150 + kPrinted) * 254 / 3000 - 127 / 10, true},
};
INSTANTIATE_TEST_SUITE_P(SampleModel, DocumentLength, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
