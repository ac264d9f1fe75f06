// Roll pages (continuous mode) whose rows the rules place across the page ends, typed in by hand.
// A roll's page stays open from one page to the next: the band driver's steps run on, and the rows
// a page leaves in an open step wait for the next page's first band. At twice the printer's lines
// (a 1200 dpi source on the 600-line resolution) the sampled rows go to the printer in pairs counted
// from the roll's top, each raster carrying the first row of its pair, so an odd last row of a page
// pairs with the next page's first row and prints on the raster they share; the next page's odd rows
// are then the first of their pairs. A page whose every band is left out tells no band height and
// takes its rows as one band of them, (g + s - 1) / s at dot scale s. A roll page has no end until
// the page end call: rows the host sends past the length the job named print below it, and the next
// page starts after them. Each case lists the rasters that must hold dots (every other raster none),
// on one thread and on the per-ink path of eight cores, whose stream must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/band_driver.h"
#include "qre_resource.h"
#include "qrell.h"
#include "support/band_paths.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/sample_model.h"
#include "support/sample_model_roll.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;

constexpr int kWidth = 24;

struct PageRows {
    int rows;               // the rows the host sends (past the job's length where the page grows)
    int band;               // rows a band (the last one may be shorter)
    std::vector<int> black; // the page's black rows (the others white)
    bool none_sent = false; // every band left out
};

struct PairCase {
    const char *name;
    int length;    // the page length the job names
    int source_y;  // source rows (and pixels) an inch, on the 600 x 600 resolution
    int dot_scale; // 1 or 2
    bool extras;   // band extras (no frame) with every band
    std::vector<PageRows> pages;
    std::set<int64_t> rasters; // the rasters with dots
};

void PrintTo(const PairCase &c, std::ostream *out)
{
    *out << c.name;
}

// The roll through the engine API on the black mode (grey bands: 0 black, 255 white).
qrtest::Bytes PrintRoll(const PairCase &c, std::vector<int32_t> *results)
{
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[1], R::kResolutions[0], true, &media);
    ps.src_format = 0;
    ps.src_resolution = {c.source_y, c.source_y};
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, c.length};
    ps.src_margin = {0, 36 * c.source_y / 300};
    ps.ex_option |= QR_EXO_BR;
    ps.paper_ID = qrtest::SampleRoll::kPaperId;
    qrtest::FakeSpool spool;
    std::string file = qrtest::sample_model_file_at_dot_scale(c.dot_scale);
    char *files[] = {file.data()};
    tagOPTION opt{nullptr, nullptr, files, 1, &qrtest::FakeSpool::spool, spool.param()};
    HTOLVI3 job = nullptr;
    results->push_back(InitJob(&job, &ps, &opt));
    if (results->back() == 0) {
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        tagOSDEP3 extra{};
        for (const PageRows &page : c.pages) {
            results->push_back(InitPage(job, &ht));
            for (int top = 0; top < page.rows && !page.none_sent; top += page.band) {
                const int rows = std::min(page.band, page.rows - top);
                std::vector<uint8_t> bits(static_cast<size_t>(rows) * kWidth, 255);
                for (const int y : page.black)
                    if (y >= top && y < top + rows) std::fill_n(bits.begin() + (y - top) * kWidth, kWidth, 0);
                tagBANDBMP bmp{kWidth, bits.data()};
                tagRECT clip{0, 0, kWidth, rows};
                tagRECT rect{0, top, kWidth, top + rows};
                results->push_back(BandOut(job, &clip, &bmp, nullptr, &rect, c.extras ? &extra : nullptr));
            }
            results->push_back(TerminatePage(job));
        }
        results->push_back(DestroyJob(job));
    }
    qre_resUnLoadFile();
    qrtest::Bytes stream = spool.bytes();
    qrtest::clear_time_stamp(stream);
    return stream;
}

class RollPairs : public ::testing::TestWithParam<PairCase> {
protected:
    void SetUp() override { SetBandDriverFactoryForTests(&qrtest::make_production_driver); }
    void TearDown() override { SetBandDriverFactoryForTests(nullptr); }
};

TEST_P(RollPairs, RowsPrintWhereTheRollPlacesThem)
{
    const PairCase &c = GetParam();
    qrtest::Bytes one_thread;
    for (const qrtest::BandPath path : {qrtest::BandPath::kOneThread, qrtest::BandPath::kCores8}) {
        SCOPED_TRACE(qrtest::band_path_name(path));
        std::vector<int32_t> results;
        qrtest::Bytes stream;
        {
            const qrtest::BandPathSettings settings(path);
            stream = PrintRoll(c, &results);
        }
        for (const int32_t r : results) EXPECT_EQ(r, 0);
        qrtest::DecoderOptions options;
        options.nozzle_pitch = options.dot_step = 0;
        options.start_position = R::kHeadTopPosition;
        qrtest::StreamDecoder decoder(options);
        ASSERT_TRUE(decoder.decode(stream)) << decoder.error();
        ASSERT_FALSE(decoder.pages().empty());
        // The roll is the printer's first page; blank pages may be fed after it.
        std::set<int64_t> rasters;
        for (size_t p = 0; p < decoder.pages().size(); ++p)
            for (const auto &[colour, plane] : decoder.pages()[p])
                for (const auto &[y, row] : plane.rows)
                    for (const uint8_t dot : row)
                        if (dot != 0) {
                            EXPECT_EQ(p, 0u) << "dots on page " << p << " of the stream, raster " << y;
                            rasters.insert(y);
                        }
        EXPECT_EQ(rasters, c.rasters);
        if (path == qrtest::BandPath::kOneThread)
            one_thread = stream;
        else
            EXPECT_TRUE(stream == one_thread) << "the per-ink stream differs from the one-thread stream";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RollPairs,
    ::testing::Values(
        // Pages of 5 and 4 rows at twice the printer's lines: the roll's rows 0 to 8, pairs (0, 1),
        // (2, 3), (4, 5), (6, 7), (8). Page 0's row 4 (roll row 4) is the first of pair 2 and prints
        // on raster 2; page 1's rows 1 and 3 (roll rows 6 and 8) print on rasters 3 and 4. Were page
        // 1's pairs counted from its own top, its rows 0 and 2 would print there instead.
        PairCase{"OddPageThenEven", 5, 1200, 1, false, {{5, 5, {4}}, {4, 4, {1, 3}}}, {2, 3, 4}},
        // Page 0's last row white: page 1's row 0, the second of pair 2, prints nothing; its row 3 is
        // the first of pair 4.
        PairCase{"SecondOfTheSharedPairBlack", 5, 1200, 1, false, {{5, 5, {}}, {4, 4, {0, 3}}}, {4}},
        // Three pages of 3 rows in bands of 2 (the pairs cross band ends too): the roll's rows 0 to 8.
        // The first rows of pairs: page 0's rows 0 and 2, page 1's row 1, page 2's rows 0 and 2
        // (rasters 0 to 4); page 0's row 1, page 1's rows 0 and 2 and page 2's row 1 print nothing.
        PairCase{"ThreeOddPagesInBandsOfTwo",
                 3,
                 1200,
                 1,
                 false,
                 {{3, 2, {1, 2}}, {3, 2, {0, 1, 2}}, {3, 2, {0, 1, 2}}},
                 {1, 2, 3, 4}},
        PairCase{"ThreeOddPagesSecondRows", 3, 1200, 1, false, {{3, 2, {1}}, {3, 2, {0, 2}}, {3, 2, {1, 2}}}, {4}},
        // Dot scale 2, bands of 5: each page samples its rows 0, 2 and 4 (the roll's sampled rows 0 to
        // 2 and 3 to 5); pairs (0, 1), (2, 3), (4, 5): page 0's row 4 on raster 1 beside page 1's row
        // 0, page 1's row 2 on raster 2. The rows between sampled ones print nothing.
        PairCase{"DotScaleTwo", 5, 1200, 2, false, {{5, 5, {1, 3, 4}}, {5, 5, {2, 3}}}, {1, 2}},
        // A page of 5 rows whose every band is left out takes 5 blank rows: page 1's row 0 is the
        // second of pair 2, its row 1 the first of pair 3 (raster 3).
        PairCase{"EveryBandLeftOut", 5, 1200, 1, false, {{5, 5, {}, true}, {4, 4, {1}}}, {3}},
        // At dot scale 2 a page of 10 rows so left takes (10 + 1) / 2 = 5 rows, as one band of them
        // (as its bands of 5 sent white it would take 6, at one row a page row 10). Page 1 samples
        // its rows 0, 2, 4, 5, 7 and 9 (the roll's sampled rows 5 to 10): its rows 2 and 5 are the
        // first of pairs 3 and 4.
        PairCase{"EveryBandLeftOutDotScaleTwo", 10, 1200, 2, false, {{10, 5, {}, true}, {10, 5, {2, 5}}}, {3, 4}},
        // A roll page of 4 rows grows: the host, which hands no band extras, sends 7 rows in bands of
        // 3. At 300 dpi a row is two rasters: its row 4 (the first past the length) on rasters 8 and 9,
        // and page 1 from raster 14, its row 0 on 14 and 15.
        PairCase{"GrownWithoutBandExtras", 4, 300, 1, false, {{7, 3, {4}}, {4, 3, {0}}}, {8, 9, 14, 15}},
        // With band extras the page grows only within the band that holds its first row past the
        // length (rows 3 to 5 of bands of 3): its rows 4 and 5 on rasters 8 to 11, page 1 from 12.
        PairCase{"GrownWithinTheBand", 4, 300, 1, true, {{6, 3, {4, 5}}, {4, 3, {0}}}, {8, 9, 10, 11, 12, 13}},
        // At twice the printer's lines a page of 3 rows grown to 5 (odd): its row 4 (roll row 4) on
        // raster 2, page 1's row 1 (roll row 6) on raster 3.
        PairCase{"GrownOddAtTwiceTheLines", 3, 1200, 1, false, {{5, 5, {4}}, {3, 3, {1}}}, {2, 3}}),
    [](const ::testing::TestParamInfo<PairCase> &info) { return std::string(info.param.name); });

} // namespace
