// A raster page whose top margin is below 35/300 inch, through the engine API: its first raster
// goes to the page format's top (35/300 inch), the format's bottom lies at the top margin plus the
// page, and the page is cut at that bottom to the raster, also inside a source row. Held raster by
// raster against the rule written out here, for sources coarser than, as fine as and finer than
// the printer, with margins below, at and above 35/300 inch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/band_paths.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::SampleBackEnd;

constexpr int32_t kWidth = 32;
constexpr int32_t kBand = 16;

struct MarginCase {
    int resolution;          // index into the model's resolutions: 0 is 600 x 600, 1 is 600 x 1200
    int32_t source_y;        // source lines an inch
    int32_t margin;          // top margin, source lines
    int32_t rows;            // the page's rows
    int32_t black = 0;       // the page's last rows that are black, the others white; 0: every row
    bool top_skip = false;   // ex_option SP
    bool flip = false;       // ex_option FV: each band goes out from its last row up
    bool empty_band = false; // the page record's highlight point puts the page in empty-band mode
};

// The rule, from the page format (rows are counted in the order they print: on a flipped page the
// first printed row of a band is its last row): top = 35/300 inch in printer rasters; bottom = (page + margin) x
// u / 10 with u the printer's rasters per ten source lines (integer divisions). The page's rasters
// count from the top, each source row on prt/src rasters (or, with a source finer than the printer,
// `d` rows make one raster, which shows the first of them); a raster prints when it shows an inked
// row and lies above the bottom.
// In the top-skip mode the white rows above the first inked one are not fed: the page moves up by
// their rasters before the bottom is applied.
struct Expected {
    int64_t top = 0, bottom = 0;
    std::set<int64_t> rasters; // the rasters with dots
};

Expected Rule(const MarginCase &c)
{
    const int64_t prt = R::kResolutions[c.resolution].y;
    Expected e;
    e.top = 35 * prt / 300;
    const int64_t u = prt * 10 / c.source_y;
    e.bottom = (int64_t{c.rows} + c.margin) * u / 10;
    const int64_t fit = e.bottom - e.top;
    std::set<int64_t> carried; // rasters carrying an inked row, before any skip
    for (int64_t row = 0; row < c.rows; ++row) {
        if (c.black != 0 && row < c.rows - c.black) continue;
        if (prt >= c.source_y) {
            const int64_t m = prt / c.source_y;
            for (int64_t k = 0; k < m; ++k) carried.insert(row * m + k);
        } else if (row % (c.source_y / prt) == 0) {
            // Of the rows that make one raster, the first is the one that prints.
            carried.insert(row / (c.source_y / prt));
        }
    }
    const int64_t moved = c.top_skip && !carried.empty() ? *carried.begin() : 0;
    for (const int64_t r : carried)
        if (r - moved < fit) e.rasters.insert(r - moved);
    return e;
}

struct Printed {
    std::vector<int32_t> results;
    int64_t top = -1, bottom = -1; // the page format's
    std::set<int64_t> rasters;     // rasters with dots, from the format's top
    std::string decode_error;
    qrtest::Bytes stream;
};

Printed Print(const std::string &resource, const MarginCase &c)
{
    Printed out;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    const R::Resolution &res = R::kResolutions[c.resolution];
    tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[1], res, SampleBackEnd::raster, &media);
    ps.src_format = 0;
    ps.src_resolution = {300, c.source_y};
    ps.src_paper_size = {kWidth, c.rows + c.margin};
    ps.src_print_area = ps.src_print_area_ex = {kWidth, c.rows};
    ps.src_margin = {0, c.margin};
    if (c.top_skip) ps.ex_option |= QR_EXO_SP;
    if (c.flip) ps.ex_option |= QR_EXO_FV;
    qrtest::FakeSpool spool;
    HTOLVI3 job = nullptr;
    out.results.push_back(qrtest::init_sample_job(&job, &ps, resource, spool));
    tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
    MPHX_PARAMS mphx{};
    mphx.version = 1;
    mphx.highlight_point = 1;
    if (c.empty_band) ht.lpMPHX_params = &mphx;
    out.results.push_back(InitPage(job, &ht));
    for (int32_t top = 0; top < c.rows; top += kBand) {
        const int32_t h = std::min(kBand, c.rows - top);
        // Exactly the band's bytes; grey 0 is black, 255 white. Band row y prints as page row
        // top + y, or flipped, top + h - 1 - y.
        std::vector<uint8_t> bits(static_cast<size_t>(h) * kWidth, 255);
        for (int32_t y = 0; y < h; ++y) {
            const int32_t printed = c.flip ? top + h - 1 - y : top + y;
            if (c.black == 0 || printed >= c.rows - c.black)
                std::fill_n(bits.begin() + static_cast<ptrdiff_t>(y) * kWidth, kWidth, 0);
        }
        tagBANDBMP bmp{kWidth, bits.data()};
        tagRECT clip{0, 0, kWidth, h};
        tagRECT rect{0, top, kWidth, top + h};
        out.results.push_back(BandOut(job, &clip, &bmp, nullptr, &rect, nullptr));
    }
    out.results.push_back(TerminatePage(job));
    out.results.push_back(DestroyJob(job));
    qre_resUnLoadFile();
    out.stream = spool.bytes();
    qrtest::clear_time_stamp(out.stream);

    // ESC ( c 08 00 {top LE32} {bottom LE32}: the page format, in printer rasters from the paper's top.
    static const uint8_t kFormat[] = {0x1B, 0x28, 0x63, 0x08, 0x00};
    const auto at = std::search(out.stream.begin(), out.stream.end(), std::begin(kFormat), std::end(kFormat));
    if (out.stream.end() - at >= 13) {
        const auto le32 = [](auto p) {
            return int64_t{p[0]} | int64_t{p[1]} << 8 | int64_t{p[2]} << 16 | int64_t{p[3]} << 24;
        };
        out.top = le32(at + 5);
        out.bottom = le32(at + 9);
    }
    qrtest::DecoderOptions options;
    options.nozzle_pitch = R::kWeaves[R::weave_of(c.resolution, (res.mw_type & QR_MWT_HS) != 0 ? 1 : 0)].passes;
    options.start_position = R::kHeadTopPosition; // rasters count from the page's first
    qrtest::StreamDecoder decoder(options);
    if (!decoder.decode(out.stream)) {
        out.decode_error = decoder.error();
        return out;
    }
    for (const auto &[colour, plane] : decoder.planes())
        for (const auto &[y, row] : plane.rows)
            if (std::any_of(row.begin(), row.end(), [](auto dot) { return dot != 0; })) out.rasters.insert(y);
    return out;
}

std::string Describe(const MarginCase &c)
{
    return "printer " + std::to_string(R::kResolutions[c.resolution].y) + ", source " + std::to_string(c.source_y) +
           ", margin " + std::to_string(c.margin) + ", rows " + std::to_string(c.rows) +
           (c.black == 0 ? ", all black" : ", last " + std::to_string(c.black) + " rows black") +
           (c.top_skip ? ", top skip" : "") + (c.flip ? ", flipped" : "") + (c.empty_band ? ", empty-band" : "");
}

// One page held against the rule: the format's numbers, the last printed raster, nothing past the
// bottom, and every raster with dots or without.
void ExpectTheRule(const std::string &resource, const MarginCase &c)
{
    const Expected e = Rule(c);
    const Printed p = Print(resource, c);
    for (const int32_t r : p.results) EXPECT_EQ(0, r);
    ASSERT_EQ("", p.decode_error);
    EXPECT_EQ(e.top, p.top);
    EXPECT_EQ(e.bottom, p.bottom);
    ASSERT_FALSE(e.rasters.empty());
    ASSERT_FALSE(p.rasters.empty()) << "nothing printed";
    EXPECT_EQ(*e.rasters.rbegin(), *p.rasters.rbegin()) << "the last printed raster";
    EXPECT_LT(*p.rasters.rbegin(), p.bottom - p.top) << "a raster past the format's bottom";
    EXPECT_TRUE(e.rasters == p.rasters) << "expected rasters " << *e.rasters.begin() << " to " << *e.rasters.rbegin()
                                        << " (" << e.rasters.size() << "), printed " << *p.rasters.begin() << " to "
                                        << *p.rasters.rbegin() << " (" << p.rasters.size() << ")";
}

// Every raster of the page above the format's bottom prints, down to the rasters of a row that
// straddles it; none at or below it; the page format states the bottom where the printing ends.
TEST(MarginCut, RastersStopAtThePageFormatsBottom)
{
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    // 35/300 inch is 17.5 rows at 150, 35 at 300, 70 at 600 and 140 at 1200 source lines an inch.
    const MarginCase cases[] = {
        // 600 rasters an inch: 4, 2 or 1 rasters a row, or two rows a raster.
        {0, 150, 16, 64}, // lacks 6 rasters: a row and a half
        {0, 150, 17, 64}, // lacks 2: half of the last row
        {0, 150, 18, 64}, // above: nothing cut
        {0, 150, 17, 64, 1},
        {0, 150, 16, 64, 4}, // the last row is gone, the one before keeps half
        // The top skip moves the page up by its white rows, and they no longer count.
        {0, 150, 17, 64, 4, true},  // moved up by 60 rows: nothing cut
        {0, 150, 17, 64, 0, true},  // nothing to skip: half of the last row cut
        {0, 150, 16, 64, 63, true}, // moved up by a row: half of the last row cut
        {0, 300, 33, 128},          // lacks 4: two rows
        {0, 300, 34, 128},          // lacks 2: one row
        {0, 300, 35, 128},          // at 35/300 inch
        {0, 300, 36, 128},
        {0, 600, 68, 256}, // lacks 2
        {0, 600, 69, 256}, // lacks 1
        {0, 600, 70, 256},
        {0, 600, 71, 256},
        {0, 1200, 137, 512}, // lacks 2 rasters: four rows
        {0, 1200, 139, 512}, // lacks 1: two rows
        {0, 1200, 139, 513}, // the odd last row has its raster alone: only it goes
        {0, 1200, 139, 513, 4},
        {0, 1200, 140, 512},
        {0, 1200, 141, 513},
        // 1200 rasters an inch.
        {1, 150, 17, 64}, // lacks 4 of the last row's 8
        {1, 150, 17, 64, 1},
        {1, 150, 18, 64},
        {1, 300, 34, 128}, // lacks 4: one row
        {1, 300, 35, 128},
        {1, 600, 68, 256}, // lacks 4: two rows
        {1, 600, 69, 256}, // lacks 2: one row
        {1, 600, 70, 256},
        {1, 1200, 139, 512}, // lacks 1
        {1, 1200, 140, 512},
        {1, 1200, 141, 512},
        {1, 1200, 139, 512, 4},
    };
    for (const MarginCase &c : cases) {
        SCOPED_TRACE(Describe(c));
        ExpectTheRule(file.path(), c);
    }
}

// A flipped page prints each band from its last row up: the cut takes the rasters past the format's
// bottom as they print, the same rasters as on the page printed upright whose rows are those rows
// in printed order, never rows from the middle of its last band.
TEST(MarginCut, FlippedPagesLoseOnlyTheirLastPrintedRasters)
{
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    constexpr bool kSkip = true, kFlip = true, kEmpty = true;
    const MarginCase cases[] = {
        {0, 150, 16, 64, 4, !kSkip, kFlip},         // the last printed row is gone, the one before keeps half
        {0, 150, 17, 64, 1, !kSkip, kFlip},         // half of the last printed row
        {0, 150, 16, 64, 0, !kSkip, kFlip},         // every row black
        {0, 300, 33, 128, 3, !kSkip, kFlip},        // two rows gone
        {0, 600, 68, 256, 5, !kSkip, kFlip},        // two rows gone
        {0, 1200, 137, 512, 6, !kSkip, kFlip},      // two rows to a raster: four rows gone
        {0, 1200, 139, 513, 4, !kSkip, kFlip},      // the odd last row alone
        {1, 150, 16, 64, 2, !kSkip, kFlip},         // 1200 rasters an inch: 4 of a row's 8 kept
        {1, 600, 68, 256, 3, !kSkip, kFlip},        // two rows gone
        {0, 150, 17, 64, 4, kSkip, kFlip},          // moved up by 60 rows: nothing cut
        {0, 150, 16, 64, 63, kSkip, kFlip},         // moved up by a row: half of the last row cut
        {0, 150, 16, 64, 0, kSkip, kFlip},          // nothing to skip
        {0, 1200, 137, 512, 6, kSkip, kFlip},       // moved up: nothing cut
        {0, 150, 16, 64, 4, !kSkip, kFlip, kEmpty}, // empty-band mode
        {0, 300, 33, 128, 3, !kSkip, kFlip, kEmpty}, {0, 1200, 137, 512, 6, !kSkip, kFlip, kEmpty},
        {0, 150, 16, 64, 4, !kSkip, !kFlip, kEmpty}, // empty-band mode upright
        {0, 150, 16, 64, 63, kSkip, kFlip, kEmpty},
    };
    for (const MarginCase &c : cases) {
        SCOPED_TRACE(Describe(c));
        ExpectTheRule(file.path(), c);
    }
}

// A page of one source row is cut like any other: its row straddles the bottom and keeps only the
// rasters above it, upright, flipped, with the top skip and in empty-band mode.
TEST(MarginCut, OneRowPagesKeepTheRastersAboveTheBottom)
{
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    constexpr bool kSkip = true, kFlip = true, kEmpty = true;
    const MarginCase cases[] = {
        {1, 150, 17, 1},                            // 8 rasters, the format holds 4
        {0, 150, 17, 1},                            // 4 rasters, the format holds 2
        {1, 150, 17, 1, 0, !kSkip, kFlip},          // flipped
        {1, 150, 17, 1, 0, !kSkip, kFlip, kEmpty},  // flipped, empty-band mode
        {1, 150, 17, 1, 0, !kSkip, !kFlip, kEmpty}, // empty-band mode
        {1, 150, 17, 1, 0, kSkip},                  // nothing to skip
        {1, 150, 18, 1},                            // above: nothing cut
    };
    for (const MarginCase &c : cases) {
        SCOPED_TRACE(Describe(c));
        ExpectTheRule(file.path(), c);
    }
}

// The cut inside a row holds on every path of the band driver: each prints the one-thread stream.
TEST(MarginCut, EveryBandPathCutsTheSameRasters)
{
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    const MarginCase cases[] = {{0, 150, 17, 64},
                                {1, 150, 17, 64, 1},
                                {0, 150, 16, 64, 63, true},
                                {0, 150, 16, 64, 4, false, true},
                                {0, 300, 33, 128, 3, false, true, true}};
    for (const MarginCase &c : cases) {
        const Expected e = Rule(c);
        qrtest::Bytes one_thread;
        for (const qrtest::BandPath path : qrtest::kBandPaths) {
            SCOPED_TRACE(Describe(c) + ", " + qrtest::band_path_name(path));
            const qrtest::BandPathSettings settings(path);
            const Printed p = Print(file.path(), c);
            for (const int32_t r : p.results) EXPECT_EQ(0, r);
            EXPECT_TRUE(e.rasters == p.rasters);
            if (path == qrtest::BandPath::kOneThread)
                one_thread = p.stream;
            else
                EXPECT_TRUE(p.stream == one_thread) << "the stream differs from the one-thread stream";
        }
    }
}

} // namespace
