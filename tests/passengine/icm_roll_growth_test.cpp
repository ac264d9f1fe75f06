// Roll pages (paper source 3) that grow with their data. The page's length L is where a sheet of
// it would end, but a roll page goes on when rasters come past its end, a whole length at a time,
// until the page end call ends it; so its end passes cannot go out before that call. Rolls grown
// over one to three lengths, of one pass of the mode's head, one raster shorter or longer, and
// several passes, on the sample weaves (the one-pass weave at 600 x 600, whose page of one head
// height is exactly one pass, up to four-pass interleaves with overlap masks), the footer and
// F-trans modes and the MW/SW modes (whose end sections stand above the page's end), decoded by the
// independent stream decoder: every dot of the data once at its place and nothing else. A roll is
// the same page whether it grew or was as long from its start (the same stream, whatever the
// engine's lookahead), and it prints where a sheet of its length cannot end. A roll that does not grow
// prints on a weave without end sections what a sheet of its length prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "irac.h"
#include "passengine/icm_engine.h"
#include "support/engine_page.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/sample_model_footer.h"
#include "support/sample_model_ftrans_masks.h"
#include "support/sample_model_head_overlap.h"
#include "support/sample_model_hpass.h"
#include "support/sample_model_mwsw.h"
#include "support/sample_model_sharing.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::Bytes;
using R = qrtest::SampleResource;

struct Mode {
    std::string name;
    uint32_t key;
    int32_t pass;      // rasters one pass spans: the head's nozzles times the pitch
    int32_t shortest;  // the shortest page the mode prints
    int32_t pitch;     // rasters between a raster command's rows
    bool end_sections; // the mode's schedule ends its pages with passes of their own
};

std::vector<Mode> modes()
{
    using F = qrtest::SampleFooter;
    using H = qrtest::SampleHorizontalPasses;
    std::vector<Mode> ms;
    for (int w = 0; w < 6; ++w) {
        const R::Weave &weave = R::kWeaves[w];
        ms.push_back({"Weave" + std::to_string(w),
                      R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[w / 2].engine_key_1, w % 2 ? 0 : 1),
                      R::head_span(weave), 1, weave.passes, false});
    }
    ms.push_back({"HorizontalPasses", H::key(), R::kHeadNozzles, 1, H::kPitch, false});
    ms.push_back({"Footer", F::key(), R::kHeadNozzles, 315, 1, true});
    ms.push_back({"FTrans", F::key(F::kTransEngineKey), R::kHeadNozzles, 360, 1, true});
    for (const qrtest::SampleMwSw::Mode &m : qrtest::SampleMwSw::kModes) {
        std::string name = "MwSw";
        for (const char c : std::string(m.name))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        ms.push_back({name, qrtest::SampleMwSw::key(m), R::kHeadNozzles, 1, H::kPitch, true});
    }
    return ms;
}

struct Case {
    Mode mode;
    int32_t length; // L
    std::string what;
};

// Each mode's lengths: one pass (or the first multiple of a pass its pages reach), a raster
// shorter and longer, and that and several feeds of the head and a bit.
std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const Mode &m : modes()) {
        const int32_t pass = (m.shortest + m.pass - 1) / m.pass * m.pass;
        out.push_back({m, pass, "Pass"});
        out.push_back({m, pass - 1, "PassLessOne"});
        out.push_back({m, pass + 1, "PassAndOne"});
        out.push_back({m, pass + 2 * R::kHeadNozzles + 7, "SeveralPasses"});
    }
    return out;
}

struct Printed {
    int32_t status = 0;
    Bytes stream;
    int32_t start = 0;
    size_t leaked = 0;
};

// One page of the mode through the entry points: page length `length`, the first `sent` rasters of
// `pg` in bands of two (a band may straddle the page's length), then the page end.
// With `set_length`, the page's length is set to it after the page start, before the first band.
Printed print(const Mode &m, int32_t paper_source, int32_t length, const qrtest::DotPage &pg, int32_t sent,
              int32_t lookahead = 0, const Bytes &model = qrtest::sample_engine_model(), int32_t set_length = 0)
{
    qrtest::QrfStub stub;
    stub.set_resource(IRAC_RESOURCE_MODEL, model);
    qrtest::EngineJobRecords records(m.key, paper_source, pg.line_bytes(), length, pg.planes);
    IRAC_INSTANCE_DEF *h = nullptr;
    Printed out;
    out.status = records.start(&h, stub.common());
    if (out.status == 0) {
        if (lookahead > 0) reinterpret_cast<irac::IcmInstance *>(h)->roll_lookahead = lookahead;
        const int8_t codes[4] = {1, 2, 3, 0};
        out.status = IRAC_StartPage(h, 0, codes);
        if (out.status == 0 && set_length > 0) out.status = IRAC_SetValue(h, IRAC_SET_LENGTH, &set_length);
        out.start = reinterpret_cast<irac::IcmInstance *>(h)->page_start_position;
        if (out.status == 0) out.status = qrtest::draw_page_bands(h, pg, size_t(records.pd.line_bytes), 2, sent);
        if (out.status == 0) out.status = IRAC_EndPage(h);
    }
    IRAC_EndJob(h);
    out.leaked = stub.live_blocks();
    out.stream = stub.bytes();
    return out;
}

// Dots on every raster of every plane up to `sent` (four two-bit dots a byte, about half of them
// set), none below.
qrtest::DotPage page_of(int32_t rasters, int32_t sent, uint32_t seed)
{
    qrtest::DotPage pg(R::kModes[0].planes, rasters, 16);
    std::mt19937 rng(seed);
    for (int p = 0; p < pg.planes; ++p)
        for (int32_t y = 0; y < sent; ++y) {
            for (int x = 0; x < pg.dots; ++x) pg.at(p, y, x) = rng() % 2 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
            pg.at(p, y, static_cast<int>(rng() % pg.dots)) = 3;
        }
    return pg;
}

// Empty when the stream prints exactly the page's dots, each once at its place.
std::string differences(const Mode &m, const Printed &run, const qrtest::DotPage &pg)
{
    qrtest::DecoderOptions opt;
    opt.nozzle_pitch = m.pitch;
    opt.start_position = run.start;
    qrtest::StreamDecoder d(opt);
    if (!d.decode(run.stream)) return "stream refused: " + d.error();
    const std::vector<uint8_t> colours = qrtest::sample_plane_codes(R::kModes[0]);
    return qrtest::page_differences(d, pg, colours.data(), 0);
}

class RollGrowth : public testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(Modes, RollGrowth, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.mode.name + i.param.what; });

// The roll's data ends on its first, second and third length (growing never, once and twice), and
// half way down its second (the page end adds the rest of that length blank). A roll never ends
// with a sheet's end sections, so it prints at every length, those a sheet of the mode cannot end
// at (shorter than the mode's shortest page, on a footer mode's feed grid) too.
TEST_P(RollGrowth, EveryRasterPrintsOnceAndAsOnAPageThatLongFromItsStart)
{
    const Mode &m = GetParam().mode;
    const int32_t length = GetParam().length;
    const qrtest::DotPage one = page_of(length, length, 1);
    const Printed sheet = print(m, 1, length, one, length);
    for (const int32_t sent : {length, 2 * length, 3 * length, length + length / 2}) {
        SCOPED_TRACE(testing::Message() << m.name << ", length " << length << ", rasters " << sent);
        const int32_t grown = (sent + length - 1) / length * length;
        const qrtest::DotPage pg = page_of(grown, sent, uint32_t(length * 7 + sent));
        const Printed roll = print(m, 3, length, pg, sent);
        EXPECT_EQ(roll.leaked, 0u);
        ASSERT_EQ(roll.status, 0);
        EXPECT_EQ(differences(m, roll, pg), "");
        if (sent > length) {
            const Printed whole = print(m, 3, grown, pg, sent);
            ASSERT_EQ(whole.status, 0);
            EXPECT_TRUE(roll.stream == whole.stream) << "the grown roll's stream differs";
        } else if (!m.end_sections && sheet.status == 0) {
            EXPECT_TRUE(roll.stream == print(m, 1, length, pg, sent).stream)
                << "the roll's stream differs from the sheet's";
        }
    }
}

// The schedule of an open roll is made again, a lookahead below its data, each time the roll has
// grown past half of the lookahead: with a lookahead of a few head heights the roll's many lengths
// print as with the engine's own, byte for byte.
TEST(RollGrowthLookahead, ScheduleMadeAgainAsTheRollGrowsPrintsTheSameStream)
{
    for (const Mode &m : modes()) {
        SCOPED_TRACE(m.name);
        const int32_t length = std::max(m.pass, m.shortest) + 13;
        const int32_t sent = 6 * length + 5;
        const qrtest::DotPage pg = page_of(7 * length, sent, 5);
        const Printed near = print(m, 3, length, pg, sent, 8 * R::kHeadNozzles);
        ASSERT_EQ(near.status, 0);
        EXPECT_EQ(differences(m, near, pg), "");
        const Printed far = print(m, 3, length, pg, sent);
        ASSERT_EQ(far.status, 0);
        EXPECT_TRUE(near.stream == far.stream);
    }
}

// A roll page is judged as it prints: a model whose weave prints rasters twice past the page's end
// sections (the F-trans mask mode with its first mask two nozzles short), which a sheet of the
// length ends before it reaches, is refused on a roll of that length before any pass.
TEST(RollGrowthJudgement, AWeaveThatPrintsTwiceBelowTheEndSectionsIsRefusedOnARoll)
{
    using F = qrtest::SampleFtransMasks;
    qrtest::ModelDesc desc = qrtest::sample_engine_model_desc();
    int edited = 0;
    for (qrtest::UnitDesc &u : desc.units)
        for (qrtest::LayerDesc &l : u.layers)
            if (u.key1 == F::kUnitKey && l.kind == 3) {
                l.ranges[0].second = static_cast<int16_t>(l.ranges[0].second - 2);
                ++edited;
            }
    ASSERT_EQ(edited, 1);
    const Bytes model = qrtest::write_model_resource(desc);
    const Mode m{"FTransMasks", F::key(F::kModes[0]), R::kHeadNozzles, 360, 1, true};
    const int32_t length = 360;
    const qrtest::DotPage pg = page_of(length, length, 11);
    const Printed sheet = print(m, 1, length, pg, length, 0, model);
    ASSERT_EQ(sheet.status, 0);
    EXPECT_EQ(differences(m, sheet, pg), "");
    const Printed roll = print(m, 3, length, pg, length, 0, model);
    EXPECT_EQ(roll.status, irac::MLE_ERR_UNIT);
    qrtest::StreamDecoder d;
    ASSERT_TRUE(d.decode(roll.stream)) << d.error();
    EXPECT_TRUE(d.heads().empty());
    EXPECT_EQ(roll.leaked, 0u);
}

// A roll page is judged as far as it has grown before any pass prints below what was judged: a
// model whose passes change from raster 3000 (an overlap-priority layer printing ten of the weave's
// nozzles through the first mask until raster 3700, which loses dots) prints a roll of 2000 rasters
// that ends there as a sheet of 2000 does; grown to 6000, it is refused (249) as the data passes
// 2000, before a pass prints at or below the rasters of the changed passes. With a lookahead of a
// few head heights the roll is refused in the same way as its schedule comes to reach that layer.
TEST(RollGrowthJudgement, PassesThatChangeFarBelowTheLengthAreJudgedBeforeTheRollGrowsThere)
{
    const Mode m = modes()[1];
    const Bytes model = qrtest::write_model_resource(qrtest::sample_late_layer_model_desc());
    const int32_t length = 2000, sent = 6000;
    const qrtest::DotPage sheet_page = page_of(length, length, 3);
    const Printed sheet = print(m, 1, length, sheet_page, length, 0, model);
    ASSERT_EQ(sheet.status, 0);
    EXPECT_EQ(differences(m, sheet, sheet_page), "");
    const Printed short_roll = print(m, 3, length, sheet_page, length, 0, model);
    ASSERT_EQ(short_roll.status, 0);
    EXPECT_EQ(differences(m, short_roll, sheet_page), "");
    const qrtest::DotPage pg = page_of(sent, sent, 4);
    for (const int32_t lookahead : {0, 4 * R::kHeadNozzles}) {
        SCOPED_TRACE(testing::Message() << "lookahead " << lookahead);
        const Printed roll = print(m, 3, length, pg, sent, lookahead, model);
        EXPECT_EQ(roll.status, irac::MLE_ERR_UNIT);
        EXPECT_EQ(roll.leaked, 0u);
        qrtest::DecoderOptions opt;
        opt.nozzle_pitch = m.pitch;
        opt.start_position = roll.start;
        qrtest::StreamDecoder d(opt);
        ASSERT_TRUE(d.decode(roll.stream)) << d.error();
        EXPECT_FALSE(d.heads().empty());
        for (const auto &[colour, plane] : d.planes())
            for (const auto &[raster, row] : plane.rows)
                if (std::any_of(row.begin(), row.end(), [](uint8_t v) { return v != 0; })) {
                    EXPECT_LT(raster, 3000) << "colour " << int(colour) << " printed below the changed passes";
                }
    }
}

// The line-sharing mode prints two planes on each of two nozzle lines, codes 1 and 2 on line 1 and
// codes 3 and 0 on line 3 (each plane on its half of the line): a page whose two planes of a line
// never ink one position both, and the page as the two lines print it (the planes of a line merged).
struct SharedLines {
    qrtest::DotPage page, lines;
};
constexpr uint8_t kSharedLineCodes[2] = {1, 3};
SharedLines shared_lines(const qrtest::DotPage &pg)
{
    SharedLines out{pg, qrtest::DotPage(2, pg.rasters, pg.dots)};
    for (int line = 0; line < 2; ++line)
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) {
                const uint8_t first = pg.get(2 * line, y, x);
                if (first) out.page.at(2 * line + 1, y, x) = 0;
                out.lines.at(line, y, x) = first ? first : out.page.get(2 * line + 1, y, x);
            }
    return out;
}

// Roll pages of lengths around multiples of the schedule's period (the feeds of a weave's cycle; the
// MW/SW modes' feed, whose pages of whole doubled feeds a footer mode's sheet cannot end at; the
// two-head MW/SW mode's head height, whose whole multiples its sheet cannot end at; the line-sharing
// mode's feed of half a head) on every mode: each prints every dot once at its place, ended at its
// length or grown by half a length.
TEST(RollLengths, EveryLengthAroundMultiplesOfThePeriodPrints)
{
    using W = qrtest::SampleMwSw;
    using T = qrtest::SampleHeadOverlapMasks;
    using S = qrtest::SampleLineSharing;
    struct Case {
        Mode mode;
        Bytes model;
        int32_t period;
        std::vector<int> multiples;
        bool sheets_refused;       // a sheet of some of the lengths cannot end there
        int lower_first;           // two heads: the lower head's first nozzle of the pass (0: one head)
        bool shared_lines = false; // two planes on each line (the line-sharing mode)
    };
    std::vector<Case> cases;
    const Bytes sample = qrtest::sample_engine_model();
    const std::vector<Mode> ms = modes();
    for (size_t i = 0; i < ms.size(); ++i) {
        const Mode &m = ms[i];
        if (i < 6) {
            const R::Weave &w = R::kWeaves[i];
            const int32_t cycle = std::accumulate(w.feeds, w.feeds + w.passes, 0);
            cases.push_back({m, sample, cycle, {1, 9}, false, 0});
        } else if (m.key == W::key(W::kModes[4]) || m.key == W::key(W::kModes[5])) {
            cases.push_back({m, sample, W::kFeed, {2, 8, 10, 14, 24}, true, 0});
        } else {
            cases.push_back({m, sample, W::kFeed, {2, 10}, false, 0});
        }
    }
    cases.push_back({{"HeadsMwSw", qrtest::SampleHeadsMwSw::key(), T::kNozzles, T::kNozzles, 1, true},
                     qrtest::write_model_resource(qrtest::sample_head_overlap_model_desc()),
                     T::kNozzles,
                     {2, 8, 10, 14, 24},
                     true,
                     T::kLowerHeadFirstNozzle});
    cases.push_back({{"LineSharing", S::key(S::kEngineKey), R::kHeadNozzles, 1, 1, false},
                     sample,
                     S::kHalf,
                     {1, 2, 9},
                     false,
                     0,
                     true});
    const std::vector<uint8_t> colours = qrtest::sample_plane_codes(R::kModes[0]);
    for (const Case &c : cases) {
        int sheets_refused = 0;
        for (const int k : c.multiples)
            for (const int32_t length : {k * c.period - 1, k * c.period, k * c.period + 1}) {
                SCOPED_TRACE(testing::Message() << c.mode.name << ", length " << length);
                const qrtest::DotPage one = page_of(length, length, uint32_t(length));
                sheets_refused += print(c.mode, 1, length, one, length, 0, c.model).status != 0;
                if (length % c.period == 0) {
                    // The length set after the page start, as the page start takes it.
                    const Printed set = print(c.mode, 3, length + 1, one, length, 0, c.model, length);
                    EXPECT_EQ(set.status, 0) << "the length set";
                    EXPECT_TRUE(set.stream == print(c.mode, 3, length, one, length, 0, c.model).stream)
                        << "the length set";
                }
                for (const int32_t sent : {length, length + length / 2}) {
                    const qrtest::DotPage drawn = page_of(2 * length, sent, uint32_t(length + sent));
                    const SharedLines shared = shared_lines(drawn);
                    const qrtest::DotPage &pg = c.shared_lines ? shared.page : drawn;
                    const Printed roll = print(c.mode, 3, length, pg, sent, 0, c.model);
                    EXPECT_EQ(roll.leaked, 0u);
                    EXPECT_EQ(roll.status, 0) << sent << " rasters sent";
                    if (roll.status != 0) continue;
                    if (c.lower_first == 0 && !c.shared_lines) {
                        EXPECT_EQ(differences(c.mode, roll, pg), "") << sent << " rasters sent";
                        continue;
                    }
                    qrtest::DecoderOptions opt;
                    opt.nozzle_pitch = c.mode.pitch;
                    opt.start_position = roll.start;
                    qrtest::StreamDecoder d(opt);
                    ASSERT_TRUE(d.decode(roll.stream)) << d.error();
                    if (c.shared_lines)
                        EXPECT_EQ(qrtest::page_differences(d, shared.lines, kSharedLineCodes, 0), "")
                            << sent << " rasters sent";
                    else
                        EXPECT_EQ(
                            qrtest::page_differences(qrtest::merged_heads(d, c.lower_first), pg, colours.data(), 0), "")
                            << sent << " rasters sent";
                }
            }
        // Where the table says so, the lengths hold some that a sheet cannot end at: the roll must
        // print them.
        if (c.sheets_refused) {
            EXPECT_GT(sheets_refused, 0) << c.mode.name;
        }
    }
}

// Any length far below the roll's data serves its schedule: where the first one the engine takes is
// one a mode cannot place its end sections at (the MW/SW modes with a footer pass refuse pages of
// whole feeds), the next is taken, and the roll prints as with any other.
TEST(RollGrowthLookahead, AFarLengthTheModeCannotEndAtGivesWayToTheNext)
{
    using W = qrtest::SampleMwSw;
    const int32_t length = 2 * W::kFeed + 14, sent = 3 * length - 5;
    const int32_t far = 40 * W::kFeed;
    const qrtest::DotPage pg = page_of(3 * length, sent, 9);
    const std::vector<Mode> ms = modes();
    int modes_seen = 0;
    for (const W::Mode &wm : W::kModes) {
        if (!wm.footer) continue;
        const Mode &m = *std::find_if(ms.begin(), ms.end(), [&](const Mode &x) { return x.key == W::key(wm); });
        SCOPED_TRACE(m.name);
        ++modes_seen;
        EXPECT_NE(print(m, 1, far, page_of(far, far, 3), far).status, 0); // a sheet that long is refused
        const Printed near = print(m, 3, length, pg, sent, far - length);
        ASSERT_EQ(near.status, 0);
        EXPECT_EQ(differences(m, near, pg), "");
        EXPECT_TRUE(near.stream == print(m, 3, length, pg, sent).stream);
    }
    EXPECT_EQ(modes_seen, 2);
}

} // namespace
