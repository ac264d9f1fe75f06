// Pages whose engine length the job object sets after the page start, through the engine API on
// the black mode at 600 x 600 without high speed: the blank top (fed as one move, or with SP taken
// off the page) shortens the page by its rasters, and the margin cut ends a page whose top margin
// is below 35/300 inch at the page format's bottom. On the model whose layer at the end of the
// normal passes loses dots at some page lengths, a page shortened to such a length is refused
// before a raster goes out, and the host is told; a page shortened to a length the model prints is
// the sample model's page byte for byte, its rasters where the rules put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/model_resource_writer.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_links.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;

constexpr int32_t kWidth = 32;
constexpr int32_t kBand = 16;
constexpr int32_t kRows = 975; // 1950 rasters: a length the end layer's model prints
// The engine's 249 (a schedule that cannot print every dot once) as the engine API reports an
// engine code, -(2000 + code).
constexpr int32_t kRefused = -2249;

struct HostPage {
    const char *what;
    int32_t white;     // the page's first rows white, the others black
    int32_t margin;    // top margin, rows
    bool top_skip;     // ex_option SP
    bool flip = false; // ex_option FV: each band goes out from its last row up
    int32_t rows = kRows;
};

std::string describe(const HostPage &c)
{
    return std::string(c.what) + ": " + std::to_string(c.rows) + " rows, " + std::to_string(c.white) +
           " white, margin " + std::to_string(c.margin) + (c.top_skip ? ", SP" : "") + (c.flip ? ", FV" : "");
}

// The rasters with dots, from the page's first (the page format's top), by the rules: two rasters a
// source row; with SP the page moves up by the white rows above its first ink; a top margin below
// 35/300 inch puts the first raster at 35/300 inch (70 rasters) and the page's bottom at the top
// margin plus the page, cutting the rasters past it.
std::set<int64_t> rule(const HostPage &c)
{
    const int64_t moved = c.top_skip ? 2 * int64_t{c.white} : 0;
    const int64_t fit = c.margin < 35 ? 2 * (int64_t{c.rows} + c.margin) - 70 : 2 * int64_t{c.rows};
    std::set<int64_t> out;
    for (int64_t r = 2 * int64_t{c.white}; r < 2 * int64_t{c.rows}; ++r)
        if (r - moved < fit) out.insert(r - moved);
    return out;
}

struct Printed {
    std::vector<std::pair<std::string, int32_t>> calls; // every call and its result, in order
    std::set<int64_t> rasters;                          // the rasters with dots
    size_t raster_commands = 0;
    std::string decode_error;
    qrtest::Bytes stream;
};

Printed print(const std::string &resource, const HostPage &c)
{
    Printed out;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps =
        qrtest::sample_back_end_struct(R::kModes[1], R::kResolutions[0], qrtest::SampleBackEnd::raster, &media);
    ps.mw_type &= ~QR_MWT_HS;
    ps.src_format = 0;
    ps.src_resolution = {300, 300};
    ps.src_paper_size = {kWidth, c.rows + c.margin};
    ps.src_print_area = ps.src_print_area_ex = {kWidth, c.rows};
    ps.src_margin = {0, c.margin};
    if (c.top_skip) ps.ex_option |= QR_EXO_SP;
    if (c.flip) ps.ex_option |= QR_EXO_FV;
    qrtest::FakeSpool spool;
    HTOLVI3 job = nullptr;
    out.calls.push_back({"InitJob", qrtest::init_sample_job(&job, &ps, resource, spool)});
    tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
    out.calls.push_back({"InitPage", InitPage(job, &ht)});
    for (int32_t top = 0; top < c.rows; top += kBand) {
        const int32_t h = std::min(kBand, c.rows - top);
        // Grey 255 is white, 0 black. Band row y prints as page row top + y, or flipped,
        // top + h - 1 - y.
        std::vector<uint8_t> bits(static_cast<size_t>(h) * kWidth, 255);
        for (int32_t y = 0; y < h; ++y)
            if ((c.flip ? top + h - 1 - y : top + y) >= c.white)
                std::fill_n(bits.begin() + static_cast<ptrdiff_t>(y) * kWidth, kWidth, 0);
        tagBANDBMP bmp{kWidth, bits.data()};
        tagRECT clip{0, 0, kWidth, h};
        tagRECT rect{0, top, kWidth, top + h};
        out.calls.push_back({"BandOut " + std::to_string(top), BandOut(job, &clip, &bmp, nullptr, &rect, nullptr)});
    }
    out.calls.push_back({"TerminatePage", TerminatePage(job)});
    out.calls.push_back({"DestroyJob", DestroyJob(job)});
    qre_resUnLoadFile();
    out.stream = spool.bytes();
    qrtest::clear_time_stamp(out.stream);
    qrtest::DecoderOptions options;
    options.start_position = R::kHeadTopPosition;
    qrtest::StreamDecoder decoder(options);
    if (!decoder.decode(out.stream)) {
        out.decode_error = decoder.error();
        return out;
    }
    out.raster_commands = decoder.heads().size();
    for (const auto &[colour, plane] : decoder.planes())
        for (const auto &[y, row] : plane.rows)
            if (std::any_of(row.begin(), row.end(), [](auto dot) { return dot != 0; })) out.rasters.insert(y);
    return out;
}

// The first call that did not return 0, and its code ("" when every call returned 0).
std::string first_failure(const Printed &p)
{
    for (const auto &[call, result] : p.calls)
        if (result != 0) return call + ": " + std::to_string(result);
    return "";
}

struct Files {
    qrtest::TempFile sample{qrtest::sample_model_resource()};
    qrtest::TempFile end{qrtest::sample_model_resource(
        qrtest::sample_model_links(), qrtest::write_model_resource(qrtest::sample_end_layer_model_desc()))};
};

// The links of the sample model's print modes at dot scale 2 (halftone option item 12850).
qrtest::LinkTableSet DotScaleTwoLinks()
{
    qrtest::SampleLinkVariant v;
    v.items_added = {{12850, 2}};
    return qrtest::sample_model_links(v);
}

} // namespace

// Pages shortened to lengths at which the end layer's model loses dots, 1702 rasters (a blank top
// of 248 rasters, skipped with SP or fed) and 1896 (the margin cut of a page with a margin of 8
// rows, set at the page start with SP or on a flipped page): refused (249) when the length is set,
// before any raster command, at the first band with ink (where the blank top ends) or at the page
// start; no band after the refusal is taken. (Without SP or a flip the job takes the cut off the
// engine's page at its start, and the page start refuses it so.) The page of its whole length
// prints on that model.
TEST(ShortenedPageJudgement, ALengthTheModelCannotPrintIsRefusedBeforeAnyRaster)
{
    const Files files;
    const HostPage whole{"the whole page", 0, 35, false};
    const Printed printed = print(files.end.path(), whole);
    for (const auto &[call, result] : printed.calls) EXPECT_EQ(result, 0) << describe(whole) << ", " << call;
    EXPECT_TRUE(printed.rasters == rule(whole)) << describe(whole);

    const struct {
        HostPage page;
        std::string refused_in; // the call that reports the refusal first
    } cases[] = {
        {{"blank top skipped", 124, 35, true}, "BandOut 112"},
        {{"blank top fed", 124, 35, false}, "BandOut 112"},
        {{"margin cut with SP", 0, 8, true}, "InitPage"},
        {{"margin cut, flipped", 0, 8, false, true}, "InitPage"},
        {{"margin cut off the job's page", 0, 8, false}, "InitPage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.page));
        const Printed p = print(files.end.path(), c.page);
        EXPECT_EQ(p.decode_error, "");
        EXPECT_EQ(p.raster_commands, 0u) << "a pass went out";
        const auto first = std::find_if(p.calls.begin(), p.calls.end(), [](const auto &k) { return k.second != 0; });
        if (first == p.calls.end()) {
            ADD_FAILURE() << "the page was not refused";
            continue;
        }
        EXPECT_EQ(first->first, c.refused_in);
        EXPECT_EQ(first->second, kRefused);
        for (auto k = first; k != p.calls.end(); ++k) {
            if (k->first.rfind("BandOut", 0) == 0) {
                EXPECT_NE(k->second, 0) << k->first << " taken after the refusal";
            }
        }
    }
}

// Pages shortened to lengths the end layer's model prints: a blank top of 160 rasters (skipped or
// fed) to 1790, the margin cut of a page with a margin of 30 rows to 1940 (set at the page start
// with SP or on a flipped page, taken off the job's page otherwise), both on one page (to 1940 and
// then 1790 with SP; with a flip to 1940, 1790 and the cut of the page the skip shortened, 1780).
// Every call returns 0, the rasters are those of the rules, and the stream is the sample model's.
TEST(ShortenedPageJudgement, ALengthTheModelPrintsIsTheSampleModelsPage)
{
    const Files files;
    const HostPage pages[] = {
        {"blank top skipped", 80, 35, true},
        {"blank top fed", 80, 35, false},
        {"margin cut with SP", 0, 30, true},
        {"margin cut, flipped", 0, 30, false, true},
        {"margin cut off the job's page", 0, 30, false},
        {"blank top skipped and margin cut", 80, 30, true},
        {"blank top fed and margin cut, flipped", 80, 30, false, true},
    };
    for (const HostPage &c : pages) {
        SCOPED_TRACE(describe(c));
        const Printed sample = print(files.sample.path(), c);
        const Printed p = print(files.end.path(), c);
        for (const auto &[call, result] : p.calls) EXPECT_EQ(result, 0) << call;
        EXPECT_EQ(p.decode_error, "");
        EXPECT_TRUE(p.rasters == rule(c)) << "printed " << p.rasters.size() << " rasters";
        EXPECT_TRUE(p.stream == sample.stream) << "the stream differs from the sample model's";
    }
}

// A page the end layer's model cannot print whole (1000 rows: 2000 rasters) whose margin cut, set
// when the job starts, ends it at a length the model prints (a margin of 8 rows: 1946 rasters):
// with SP, on a flipped page, and with a blank top of 2 rows (4 rasters) skipped with SP or fed on a
// flipped page, where the page less the blank top (1996 rasters, which the model cannot print
// either) still ends below the cut. The page is judged at the length it prints, never refused for
// one it never prints: every call returns 0, the rasters are those of the rules, and the stream is
// the sample model's. Without the cut (a margin of 35 rows) the whole page is refused at its start.
TEST(ShortenedPageJudgement, APageCutBeforeItStartsIsJudgedAtTheCut)
{
    const Files files;
    const HostPage whole{"the whole page", 0, 35, false, false, 1000};
    const Printed refused = print(files.end.path(), whole);
    ASSERT_GE(refused.calls.size(), 2u);
    EXPECT_EQ(refused.calls[1], (std::pair<std::string, int32_t>{"InitPage", kRefused})) << describe(whole);
    EXPECT_EQ(refused.raster_commands, 0u);

    const HostPage pages[] = {
        {"margin cut with SP", 0, 8, true, false, 1000},
        {"margin cut, flipped", 0, 8, false, true, 1000},
        {"blank top skipped and margin cut", 2, 8, true, false, 1000},
        {"blank top fed and margin cut, flipped", 2, 8, false, true, 1000},
    };
    for (const HostPage &c : pages) {
        SCOPED_TRACE(describe(c));
        const Printed sample = print(files.sample.path(), c);
        const Printed p = print(files.end.path(), c);
        EXPECT_EQ(first_failure(p), "");
        EXPECT_EQ(p.decode_error, "");
        EXPECT_TRUE(p.rasters == rule(c)) << "printed " << p.rasters.size() << " rasters";
        EXPECT_NE(p.raster_commands, 0u);
        EXPECT_TRUE(p.stream == sample.stream) << "the stream differs from the sample model's";
    }

    // At dot scale 2 the output makes the cut too, as the page's sampled rows fall. The page is the
    // sample model's page at that dot scale.
    const qrtest::TempFile sample_two(qrtest::sample_model_resource(DotScaleTwoLinks()));
    const qrtest::TempFile end_two(qrtest::sample_model_resource(
        DotScaleTwoLinks(), qrtest::write_model_resource(qrtest::sample_end_layer_model_desc())));
    const HostPage at_two{"margin cut at dot scale 2", 0, 8, false, false, 1000};
    SCOPED_TRACE(describe(at_two));
    const Printed refused_two = print(end_two.path(), whole);
    ASSERT_GE(refused_two.calls.size(), 2u);
    EXPECT_EQ(refused_two.calls[1], (std::pair<std::string, int32_t>{"InitPage", kRefused}));
    const Printed sample = print(sample_two.path(), at_two);
    const Printed p = print(end_two.path(), at_two);
    EXPECT_EQ(first_failure(p), "");
    EXPECT_EQ(p.decode_error, "");
    EXPECT_NE(p.raster_commands, 0u);
    EXPECT_TRUE(p.stream == sample.stream) << "the stream differs from the sample model's";
}
