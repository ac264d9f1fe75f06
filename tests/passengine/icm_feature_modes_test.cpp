// The normal engine's feature switches end to end, each on a mode of the
// sample model that switches it on: pages of dot planes through the entry
// points, decoded by the independent stream decoder, every dot printed once
// at its place, and the commands the feature changes typed from the layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/irac_entry.h"
#include "passengine/lnc_compensation.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"
#include "support/sample_model_arc.h"
#include "support/sample_model_footer.h"
#include "support/sample_model_mask_shift.h"
#include "support/sample_model_sharing.h"
#include "support/sample_model_split_ink.h"
#include "support/sample_model_two_heads.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

using Page = qrtest::DotPage;

Page random_page(int planes, int rasters, int dots, uint32_t seed, int blank_from = 0, int blank_to = 0)
{
    Page pg(planes, rasters, dots);
    std::mt19937 rng(seed);
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < rasters; ++y)
            for (int x = 0; x < dots; ++x)
                if (y < blank_from || y >= blank_to) pg.at(p, y, x) = rng() % 3 == 0 ? uint8_t(1 + rng() % 3) : 0;
    return pg;
}

// The printer code of each plane of the four-ink colour mode.
const uint8_t *colour_codes()
{
    static uint8_t colours[4];
    const R::Mode &m = R::kModes[0];
    for (int p = 0; p < m.planes; ++p)
        for (const R::InkChange &ic : R::kInkChange)
            if (ic.halftone_ink == m.halftone_inks[p]) colours[p] = ic.printer_code;
    return colours;
}

uint32_t le32(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The feeds of the stream's ESC ( v commands (4-byte form: ESC ( v 4 0 and
// the signed 32-bit feed).
std::vector<int32_t> feeds_of(const qrtest::StreamDecoder &d, const Bytes &stream)
{
    std::vector<int32_t> out;
    for (const qrtest::StreamCommand &c : d.commands())
        if (c.name == "ESC ( v" && c.length == 9) out.push_back(static_cast<int32_t>(le32(stream, c.offset + 5)));
    return out;
}

// The head positions of the passes that print: the position (start plus
// the feeds so far) at every raster command, once per pass.
std::vector<int64_t> printing_passes(const qrtest::StreamDecoder &d, const Bytes &stream, int64_t start)
{
    std::vector<int64_t> out;
    int64_t pos = start;
    for (const qrtest::StreamCommand &c : d.commands()) {
        if (c.name == "ESC ( v" && c.length == 9) pos += static_cast<int32_t>(le32(stream, c.offset + 5));
        if (c.name == "ESC i" && (out.empty() || out.back() != pos)) out.push_back(pos);
    }
    return out;
}

qrtest::EnginePageRun run(const Bytes &model, uint32_t key, const Page &pg, int32_t left = 0)
{
    qrtest::EngineJobSetup j;
    j.key = key;
    j.left_offset = left;
    return qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
}

// Planes decoded at `scale` positions a raster, back on page rasters; dots
// between rasters are counted in `between`.
std::map<uint8_t, qrtest::DotPlane> on_rasters(const std::map<uint8_t, qrtest::DotPlane> &planes, int scale,
                                               uint64_t &between)
{
    std::map<uint8_t, qrtest::DotPlane> out;
    between = 0;
    for (const auto &[colour, plane] : planes) {
        qrtest::DotPlane &o = out[colour];
        o.dots = plane.dots;
        o.collisions = plane.collisions;
        for (const auto &[y, row] : plane.rows) {
            if (y % scale == 0) {
                o.rows[y / scale] = row;
                continue;
            }
            for (uint8_t v : row) between += v != 0;
        }
    }
    return out;
}

} // namespace

// ---- ARC table (feature switch 8) ---------------------------------------------------

// The ARC mode sends every feed in units of 1/1200 inch: decoded at two
// positions a raster, every dot lies once on its raster and page column, also
// across a blank band whose passes send nothing (their feeds wait for the next
// pass that prints), for pages shorter than a head and left offsets across bytes.
TEST(IcmFeatureModes, ArcFeedsPrintEveryDotOnceAtItsPlace)
{
    using A = qrtest::SampleArc;
    const Bytes model = qrtest::sample_engine_model();
    struct Case {
        const char *name;
        Page pg;
        int32_t left;
    };
    const Case cases[] = {
        {"random", random_page(4, 420, 40, 801), 0},
        {"blank band of three heads", random_page(4, 900, 24, 802, 200, 740), 5},
        {"shorter than a head", random_page(4, 70, 33, 803), 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qrtest::EnginePageRun r = run(model, A::key(), c.pg, c.left);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.leaked, 0u);
        qrtest::DecoderOptions opt;
        opt.nozzle_pitch = 2;
        opt.start_position = 2 * int64_t(r.start);
        qrtest::StreamDecoder d(opt);
        ASSERT_TRUE(d.decode(r.stream)) << d.error();
        uint64_t between = 0;
        const auto planes = on_rasters(d.planes(), 2, between);
        EXPECT_EQ(between, 0u);
        EXPECT_EQ(qrtest::page_differences(planes, c.pg, colour_codes(), c.left), "");
    }
}

// The feeds typed from the ARC step: with the plain mode's pass positions
// v_0, v_1, ... (start position v_-1), ARC step i gives a x d / D rounded up
// for the first step and truncated after it, d = v_i - v_(i-1), D the vertical
// resolution, plus correction i mod m; a pass that prints sends the feeds
// gathered since the last one that printed (none when they sum to 0).
TEST(IcmFeatureModes, ArcFeedsFollowTheTable)
{
    using A = qrtest::SampleArc;
    const uint32_t plain_key =
        R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[A::kResolution].engine_key_1, 1);
    struct Case {
        int16_t denominator;
        std::vector<int16_t> corrections;
    };
    const Case cases[] = {{1200, {0}}, {1000, {3, -1, 5}}, {900, {-2}}, {600, {0, 7}}};
    const Page dense = random_page(4, 1000, 16, 811);
    const Page gap = random_page(4, 1000, 16, 812, 150, 700);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "denominator " << c.denominator);
        qrtest::ModelDesc desc = qrtest::sample_engine_model_desc();
        for (qrtest::ModeDesc &m : desc.modes)
            if (m.key == A::key()) {
                m.arc_denominator = c.denominator;
                m.arc_corrections = c.corrections;
            }
        const Bytes model = qrtest::write_model_resource(desc);
        const qrtest::EnginePageRun all = run(model, plain_key, dense);
        ASSERT_EQ(all.status, 0);
        qrtest::StreamDecoder da;
        ASSERT_TRUE(da.decode(all.stream)) << da.error();
        const std::vector<int64_t> passes = printing_passes(da, all.stream, all.start);
        ASSERT_GE(passes.size(), 5u);
        for (const Page *pg : {&dense, &gap}) {
            const qrtest::EnginePageRun plain = run(model, plain_key, *pg);
            const qrtest::EnginePageRun arc = run(model, A::key(), *pg);
            ASSERT_EQ(plain.status, 0);
            ASSERT_EQ(arc.status, 0);
            ASSERT_EQ(arc.start, plain.start);
            qrtest::StreamDecoder dp, dr;
            ASSERT_TRUE(dp.decode(plain.stream)) << dp.error();
            ASSERT_TRUE(dr.decode(arc.stream)) << dr.error();
            const std::vector<int64_t> printing = printing_passes(dp, plain.stream, plain.start);
            std::vector<int32_t> expected;
            int64_t last = plain.start, pending = 0;
            size_t next = 0;
            for (size_t i = 0; i < passes.size(); ++i) {
                const int64_t ad = int64_t(c.denominator) * (passes[i] - last);
                pending += i == 0 ? (ad + 599) / 600 : ad / 600;
                pending += c.corrections[i % c.corrections.size()];
                last = passes[i];
                if (next < printing.size() && printing[next] == passes[i]) {
                    if (pending != 0) expected.push_back(static_cast<int32_t>(pending));
                    pending = 0;
                    ++next;
                }
            }
            ASSERT_EQ(next, printing.size());
            EXPECT_EQ(feeds_of(dr, arc.stream), expected) << (pg == &dense ? "dense page" : "blank band");
        }
    }
}

// ---- line-sharing table (feature switch 6), unstacked and stacked ink change --------

namespace {

// An output plane as it reaches the stream: printed in `colour` by the
// nozzles [first, end) of its line, with the dots of input plane `source`.
struct OutputPlane {
    uint8_t colour;
    int source;
    uint32_t first, end;
};

// Every output plane prints every dot of its source once at its place: the
// decoded dots of each colour are those of its output planes (a position two
// output planes of one colour ink is inked twice, and counted so), and on
// every raster each output plane's nozzles print as many dots as its source
// has there.
std::string shared_differences(const qrtest::StreamDecoder &d, const Page &pg, const std::vector<OutputPlane> &outs)
{
    std::map<uint8_t, std::vector<const OutputPlane *>> by_colour;
    for (const OutputPlane &o : outs) by_colour[o.colour].push_back(&o);
    uint64_t placed = 0;
    for (const auto &[colour, plane] : d.planes()) placed += plane.dots;
    uint64_t expected_placed = 0;
    for (const auto &[colour, list] : by_colour) {
        const auto it = d.planes().find(colour);
        uint64_t twice = 0;
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) {
                uint8_t want = 0;
                int inked = 0;
                for (const OutputPlane *o : list)
                    if (const uint8_t v = pg.get(o->source, y, x)) {
                        want = v;
                        ++inked;
                    }
                expected_placed += inked;
                twice += inked > 1 ? inked - 1 : 0;
                const uint8_t got = it == d.planes().end() ? 0 : it->second.get(x, y);
                if (got != want)
                    return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + " dot " +
                           std::to_string(x) + ": " + std::to_string(got) + " for " + std::to_string(want);
            }
        const uint64_t collisions = it == d.planes().end() ? 0 : it->second.collisions;
        if (collisions != twice)
            return "colour " + std::to_string(colour) + ": " + std::to_string(collisions) + " dots inked twice for " +
                   std::to_string(twice);
    }
    if (placed != expected_placed)
        return std::to_string(placed) + " dots decoded for " + std::to_string(expected_placed);
    for (const OutputPlane &o : outs) {
        std::map<int64_t, uint64_t> printed;
        for (const qrtest::PrintedLine &l : d.printed_lines())
            if (l.colour == o.colour && l.row >= o.first && l.row < o.end) printed[l.raster] += l.dots;
        for (int y = 0; y < pg.rasters; ++y) {
            uint64_t want = 0;
            for (int x = 0; x < pg.dots; ++x) want += pg.get(o.source, y, x) != 0;
            const auto at = printed.find(y);
            const uint64_t got = at == printed.end() ? 0 : at->second;
            if (got != want)
                return "colour " + std::to_string(o.colour) + " nozzles from " + std::to_string(o.first) + " raster " +
                       std::to_string(y) + ": " + std::to_string(got) + " dots for " + std::to_string(want);
            if (at != printed.end()) printed.erase(at);
        }
        if (!printed.empty()) return "colour " + std::to_string(o.colour) + " prints off the page";
    }
    return "";
}

} // namespace

// Two planes share each nozzle line, each printing its half of the line's
// nozzles: without stacking (four input planes, the column of line 3 sorted
// by its planes' shifts), with the stacked ink change (two input planes, each
// printed in two inks: on two halves of one shared line, or on two lines of
// their own).  Every dot of every output plane once at its place.
TEST(IcmFeatureModes, LineSharingPrintsEveryPlaneOnItsHalfOfTheLine)
{
    using S = qrtest::SampleLineSharing;
    const Bytes sample = qrtest::sample_engine_model();
    const Bytes stacked = qrtest::write_model_resource(qrtest::sample_stacked_ink_model_desc());
    const uint32_t half = S::kHalf, all = R::kHeadNozzles;
    struct Case {
        const char *name;
        const Bytes *model;
        uint32_t key;
        std::vector<uint8_t> inputs;
        std::vector<OutputPlane> outs;
    };
    const Case cases[] = {
        {"unstacked",
         &sample,
         S::key(S::kEngineKey),
         {1, 2, 3, 0},
         {{1, 0, 0, half}, {1, 1, half, all}, {3, 2, half, all}, {3, 3, 0, half}}},
        {"stacked, shared lines",
         &stacked,
         S::key(S::kStackedSharingKey),
         {1, 3},
         {{1, 0, 0, half}, {1, 0, half, all}, {3, 1, half, all}, {3, 1, 0, half}}},
        {"stacked, own lines",
         &stacked,
         S::key(S::kStackedKey),
         {1, 3},
         {{1, 0, 0, all}, {2, 0, 0, all}, {3, 1, 0, all}, {0, 1, 0, all}}},
    };
    uint32_t seed = 820;
    for (const Case &c : cases)
        for (const int rasters : {300, 61}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << rasters << " rasters");
            // Planes of one colour ink disjoint dots unless they print one source.
            Page pg(int(c.inputs.size()), rasters, 36);
            std::mt19937 rng(seed++);
            for (int y = 0; y < rasters; ++y)
                for (int x = 0; x < pg.dots; ++x) {
                    const int p = int(rng() % (2 * pg.planes));
                    if (p < pg.planes) pg.at(p, y, x) = uint8_t(1 + rng() % 3);
                    if (c.inputs.size() == 4 && p < 2 && rng() % 2) pg.at(p + 2, y, x) = uint8_t(1 + rng() % 3);
                }
            qrtest::EngineJobSetup j;
            j.key = c.key;
            j.left_offset = 3;
            const qrtest::EnginePageRun r = qrtest::run_engine_page(*c.model, j, pg, c.inputs.data());
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.leaked, 0u);
            qrtest::DecoderOptions opt;
            opt.start_position = r.start;
            opt.record_lines = true;
            qrtest::StreamDecoder d(opt);
            ASSERT_TRUE(d.decode(r.stream)) << d.error();
            // The left offset: compare against the page shifted by it.
            Page shifted(pg.planes, pg.rasters, pg.dots + j.left_offset);
            for (int p = 0; p < pg.planes; ++p)
                for (int y = 0; y < pg.rasters; ++y)
                    for (int x = 0; x < pg.dots; ++x) shifted.at(p, y, x + j.left_offset) = pg.get(p, y, x);
            EXPECT_EQ(shared_differences(d, shifted, c.outs), "");
        }
}

namespace {

// A job of `planes` planes on a mode of `model`, released at the end.
struct SmallJob {
    SmallJob(const Bytes &model, uint32_t key, int16_t planes)
    {
        stub.set_resource(IRAC_RESOURCE_MODEL, model);
        id.version = 1;
        id.sub_version = 4;
        id.mode_key = key;
        id.paper_source = 1;
        pd.line_bytes = 4;
        pd.page_length = 10;
        pd.plane_count = planes;
        opt.pixel_shift = shifts;
        status = IRAC_StartJob(&h, &id, &pd, &opt, &value, &stub.common());
    }
    ~SmallJob()
    {
        IRAC_EndJob(h);
        EXPECT_EQ(stub.live_blocks(), 0u);
    }
    qrtest::QrfStub stub;
    IRACS_IDENTIFIER id{};
    IRACS_PRINTDATA_INFO pd{};
    int8_t shifts[32] = {};
    IRACS_OPTION opt{};
    IRACS_VALUE value{};
    IRAC_INSTANCE_DEF *h = nullptr;
    int32_t status = 0;
};

} // namespace

// The stacked ink change with line sharing on a second page of the job: the
// page start finds both output planes of every input plane again.
TEST(IcmFeatureModes, StackedLineSharingOpensEveryPageOfAJob)
{
    using S = qrtest::SampleLineSharing;
    SmallJob job(qrtest::write_model_resource(qrtest::sample_stacked_ink_model_desc()), S::key(S::kStackedSharingKey),
                 2);
    ASSERT_EQ(job.status, 0);
    const int8_t codes[2] = {1, 3};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(IRAC_StartPage(job.h, 0, codes), 0);
        EXPECT_EQ(IRAC_EndPage(job.h), 0);
    }
}

// A plane whose printer code the line-sharing table does not list fails the
// page start with 18; the job can only be released.
TEST(IcmFeatureModes, PlaneMissingFromTheLineSharingTableFailsThePageStart)
{
    using S = qrtest::SampleLineSharing;
    SmallJob job(qrtest::sample_engine_model(), S::key(S::kEngineKey), 4);
    ASSERT_EQ(job.status, 0);
    const int8_t codes[4] = {1, 2, 3, static_cast<int8_t>(qrtest::SampleEightInk::kExtraInks[0])};
    EXPECT_EQ(IRAC_StartPage(job.h, 0, codes), irac::ICM_ERR_LINE_SHARING);
    EXPECT_EQ(IRAC_StartPage(job.h, 0, codes), irac::ICM_ERR_PAGE_START_ORDER);
}

// ---- colour table with the horizontal shift table (mask kinds 0x8000, 0x2000) -------

// The overlap mask read from a horizontal start per colour and overlap pass:
// the two passes over an overlap raster read their complementary masks from
// the same start, so every dot is printed once at its place, for colour
// tables with and without offsets (a negative one among them) and left
// offsets inside and across bytes.  The starts do move the masks: the
// stream differs from the one of the unshifted mask.
TEST(IcmFeatureModes, MaskShiftsKeepTheOverlapMasksComplementary)
{
    using M = qrtest::SampleMaskShift;
    struct Case {
        const char *name;
        uint16_t flag;
        std::vector<uint8_t> colours;
    };
    const Case cases[] = {
        {"sign bit", M::kSignShift, {}},
        {"sign bit, no colour offsets", M::kSignShift, {0, 0, 0, 0}},
        {"0x2000", M::kColourShift, {}},
        {"0x2000, two rows", M::kColourShift, {5, 1, 30, 2, 9, 9, 9, 9}},
    };
    std::map<std::pair<std::string, int32_t>, Bytes> streams;
    for (const Case &c : cases) {
        qrtest::ModelDesc desc = qrtest::sample_engine_model_desc();
        for (qrtest::ModeDesc &m : desc.modes)
            if (m.key == M::key()) {
                m.mask_defs[0].kind = static_cast<int16_t>(M::kRotationKind | c.flag);
                if (!c.colours.empty()) m.colour_values = c.colours;
            }
        const Bytes model = qrtest::write_model_resource(desc);
        for (qrtest::ModeDesc &m : desc.modes)
            if (m.key == M::key()) m.mask_defs[0].kind = M::kRotationKind;
        const Bytes unshifted = qrtest::write_model_resource(desc);
        for (const int32_t left : {0, 5}) {
            SCOPED_TRACE(testing::Message() << c.name << ", left offset " << left);
            const Page pg = random_page(4, 300, 44, 840 + uint32_t(left));
            const qrtest::EnginePageRun r = run(model, M::key(), pg, left);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.leaked, 0u);
            qrtest::DecoderOptions opt;
            opt.start_position = r.start;
            qrtest::StreamDecoder d(opt);
            ASSERT_TRUE(d.decode(r.stream)) << d.error();
            EXPECT_EQ(qrtest::page_differences(d, pg, colour_codes(), left), "");
            const qrtest::EnginePageRun plain = run(unshifted, M::key(), pg, left);
            ASSERT_EQ(plain.status, 0);
            EXPECT_NE(plain.stream, r.stream);
            streams[{c.name, left}] = r.stream;
        }
    }
    // The colour table's offsets choose the entries: with them the starts differ.
    for (const int32_t left : {0, 5})
        EXPECT_NE(streams[std::make_pair("sign bit", left)],
                  streams[std::make_pair("sign bit, no colour offsets", left)]);
}

// ---- loss-nozzle compensation switched on by the host ---------------------------------

namespace {

irac::LncLossList g_lost_list;

int32_t lost_nozzles(int32_t, int32_t, irac::LncLossList **out)
{
    *out = &g_lost_list;
    return 1;
}

// Planes of head 1's codes moved onto head 0's codes, `shift` rasters down:
// the page as both heads print it, dots inked twice counted as collisions.
std::map<uint8_t, qrtest::DotPlane> heads_merged(const std::map<uint8_t, qrtest::DotPlane> &planes, const uint8_t *from,
                                                 const uint8_t *to, int n, int64_t shift)
{
    std::map<uint8_t, qrtest::DotPlane> out;
    for (const auto &[colour, plane] : planes) {
        uint8_t target = colour;
        int64_t dy = 0;
        for (int i = 0; i < n; ++i)
            if (from[i] == colour) {
                target = to[i];
                dy = shift;
            }
        qrtest::DotPlane &o = out[target];
        o.dots += plane.dots;
        o.collisions += plane.collisions;
        for (const auto &[y, row] : plane.rows) {
            std::vector<uint8_t> &dst = o.rows[y + dy];
            if (dst.size() < row.size()) dst.resize(row.size(), 0);
            for (size_t x = 0; x < row.size(); ++x) {
                if (row[x] && dst[x]) ++o.collisions;
                if (row[x]) dst[x] = row[x];
            }
        }
    }
    return out;
}

struct CompensatedRun {
    qrtest::EnginePageRun run;
    std::vector<qrtest::PrintedLine> lines;
    std::string differences;
    int32_t pitch = 0; // rasters between a command's lines, as decoded
};

// What the host hands the compensation when it switches it on.
struct Compensation {
    int16_t heads = 1, split_colours = 1;
    const irac::LncPlaneInfo *info = nullptr;
    uint8_t split = 0;
    const irac::LncSplitInfo *split_info = nullptr;
    irac::LncLossEntry lost{};
};
Compensation g_compensation;

// The host's part: the loss limit before the page; after the page start the
// pass-mask complement switched on and the lost nozzle reported.
int32_t set_loss_limit(void *h)
{
    return irac::ICM_SetValue_PMC_PARAM(static_cast<irac::IcmInstance *>(h), 16);
}

int32_t switch_compensation_on(void *h)
{
    irac::IcmInstance *inst = static_cast<irac::IcmInstance *>(h);
    irac::LncController *lnc = inst->lnc;
    const Compensation &c = g_compensation;
    lnc->common->services.loss_nozzle_query = reinterpret_cast<void *>(&lost_nozzles);
    irac::LNC_SetOnOff(irac::LNC_PMC, lnc);
    irac::LNC_SetMaskIndex(lnc, 1);
    const int32_t st = irac::LNC_InitWorkArea(lnc, R::kNozzleLines, c.heads, c.split_colours, c.info, c.split,
                                              c.split_info, &inst->masks, inst->icm_resource->mask_defs);
    g_lost_list = {1, &g_compensation.lost};
    return st ? st : irac::LNC_UpdateLossNozzleInfo(lnc, inst->scheduler);
}

// One page, with the compensation of g_compensation switched on when `on`,
// decoded with `pitch` rasters between a command's lines, or with 0 the
// spacing the stream's ESC ( D states in the units that the job's start sets
// before the engine's first page (ESC ( U: 1/600 inch, for the 600 x 600
// modes these pages are printed in); the planes of the codes `moved` go onto
// the colour mode's codes `shift` rasters down, giving the page as the
// printer prints it.
CompensatedRun compensated_page(const Bytes &model, qrtest::EngineJobSetup j, const Page &pg, bool on, int32_t pitch,
                                const uint8_t *moved, int64_t shift)
{
    if (on) {
        j.before_start_page = set_loss_limit;
        j.after_start_page = switch_compensation_on;
    }
    CompensatedRun out;
    out.run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
    qrtest::DecoderOptions opt;
    opt.start_position = out.run.start;
    opt.nozzle_pitch = pitch;
    opt.record_lines = true;
    Bytes stream = pitch == 0 ? qrtest::hex("1B 28 55 05 00 01 01 01 58 02") : Bytes{};
    stream.insert(stream.end(), out.run.stream.begin(), out.run.stream.end());
    qrtest::StreamDecoder d(opt);
    EXPECT_TRUE(d.decode(stream)) << d.error();
    out.pitch = d.nozzle_pitch();
    out.lines = d.printed_lines();
    const auto merged = heads_merged(d.planes(), moved, colour_codes(), R::kNozzleLines, shift);
    out.differences = qrtest::page_differences(merged, pg, colour_codes(), j.left_offset);
    return out;
}

// One page of the two-head mode; with a lost nozzle (head, nozzle of plane
// 0's line) the compensation is switched on.
CompensatedRun two_head_page(const Page &pg, int16_t head, int16_t lost)
{
    using T = qrtest::SampleTwoHeads;
    static const Bytes model = qrtest::write_model_resource(qrtest::sample_two_head_model_desc());
    static uint8_t codes[2 * R::kNozzleLines];
    static const int16_t planes[R::kNozzleLines] = {0, 1, 2, 3};
    static const irac::LncPlaneInfo info{codes, R::kNozzleLines, 2, R::kNozzleLines, 2 * R::kNozzleLines, planes};
    for (int i = 0; i < R::kNozzleLines; ++i) {
        codes[i] = colour_codes()[i];
        codes[R::kNozzleLines + i] = T::kHeadOneCodes[i];
    }
    g_compensation = {};
    g_compensation.heads = 2;
    g_compensation.info = &info;
    g_compensation.lost = {head, codes[head * R::kNozzleLines], lost, 1};
    qrtest::EngineJobSetup j;
    j.key = T::key();
    j.left_offset = 7;
    return compensated_page(model, j, pg, lost >= 0, 1, T::kHeadOneCodes, T::kHeadOneFirst);
}

uint64_t dots_on(const CompensatedRun &r, uint8_t colour, uint32_t row, int64_t raster)
{
    uint64_t n = 0;
    for (const qrtest::PrintedLine &l : r.lines)
        if (l.colour == colour && l.row == row && l.raster == raster) n += l.dots;
    return n;
}

} // namespace

// Two heads print the rasters of their overlap zone through complementary
// head-overlap masks.  With a nozzle of the zone lost (on either head) and
// the compensation switched on, the lost nozzle prints nothing and its
// partner on the other head prints the whole raster: every dot still once
// at its place; the other nozzles of the zone keep sharing.
TEST(IcmFeatureModes, LostNozzleInAHeadOverlapZoneIsPrintedByThePartnerHead)
{
    using T = qrtest::SampleTwoHeads;
    const Page pg = random_page(4, 420, 40, 860);
    const CompensatedRun off = two_head_page(pg, 0, -1);
    ASSERT_EQ(off.run.status, 0);
    EXPECT_EQ(off.run.leaked, 0u);
    EXPECT_EQ(off.differences, "");
    struct Case {
        int16_t head, nozzle; // the lost one, head-local
        int16_t partner;      // the partner nozzle on the other head
    };
    const Case cases[] = {{0, 90, 90 - T::kHeadOneFirst}, {1, 5, T::kHeadOneFirst + 5}, {0, T::kHeadOneFirst, 0}};
    const uint8_t head_code[2] = {colour_codes()[0], T::kHeadOneCodes[0]};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << " nozzle " << c.nozzle);
        const CompensatedRun on = two_head_page(pg, c.head, c.nozzle);
        ASSERT_EQ(on.run.status, 0);
        EXPECT_EQ(on.run.leaked, 0u);
        EXPECT_EQ(on.differences, "");
        const uint8_t own = head_code[c.head], partner = head_code[1 - c.head];
        // The rasters the lost nozzle prints when it fires.
        std::vector<int64_t> rasters;
        for (const qrtest::PrintedLine &l : off.lines)
            if (l.colour == own && l.row == uint32_t(c.nozzle)) rasters.push_back(l.raster);
        ASSERT_FALSE(rasters.empty());
        for (const qrtest::PrintedLine &l : on.lines)
            EXPECT_FALSE(l.colour == own && l.row == uint32_t(c.nozzle))
                << "the lost nozzle prints raster " << l.raster;
        for (const int64_t y : rasters) {
            const int64_t page_y = y + (c.head == 1 ? T::kHeadOneFirst : 0);
            uint64_t dots = 0;
            for (int x = 0; x < pg.dots; ++x) dots += pg.get(0, int(page_y), x) != 0;
            const int64_t partner_y = y + (c.head == 1 ? T::kHeadOneFirst : -T::kHeadOneFirst);
            EXPECT_EQ(dots_on(on, partner, uint32_t(c.partner), partner_y), dots) << "raster " << page_y;
            EXPECT_LT(dots_on(off, partner, uint32_t(c.partner), partner_y), dots) << "raster " << page_y;
        }
    }
}

// ---- the complement in split-ink mode -------------------------------------------------

namespace {

// One page of the split-ink mode, decoded with the rows' spacing its ESC ( D
// states (two rasters) and the second colours moved one raster down onto the
// first.  With a lost
// nozzle (colour code, real nozzle) the compensation is switched on in
// split-ink mode.
CompensatedRun split_page(const Page &pg, uint8_t colour, int16_t lost)
{
    using S = qrtest::SampleSplitInk;
    static const Bytes model = qrtest::sample_engine_model();
    static uint8_t codes[R::kNozzleLines], split_codes[2 * R::kNozzleLines];
    static const int16_t planes[R::kNozzleLines] = {0, 1, 2, 3};
    static const irac::LncPlaneInfo info{codes, R::kNozzleLines, 1, R::kNozzleLines, R::kNozzleLines, planes};
    static const irac::LncSplitInfo split{S::kSplit, split_codes, planes};
    for (int i = 0; i < R::kNozzleLines; ++i) {
        codes[i] = colour_codes()[i];
        split_codes[2 * i] = R::kLineCodes[i];
        split_codes[2 * i + 1] = S::kSecondCodes[i];
    }
    g_compensation = {};
    g_compensation.split_colours = R::kNozzleLines;
    g_compensation.info = &info;
    g_compensation.split = 1;
    g_compensation.split_info = &split;
    g_compensation.lost = {0, colour, lost, 1};
    qrtest::EngineJobSetup j;
    j.key = S::key();
    j.left_offset = 2;
    return compensated_page(model, j, pg, lost >= 0, 0, S::kSecondCodes, 1);
}

} // namespace

// Split-ink mode: every line prints a raster in its first or its second
// colour, each dot once.  A lost nozzle of either colour, in the pass overlap
// of the pass that loses it or of the pass after it: the compensation, in
// split-ink mode, gives its dots to the nozzle of the same colour in the
// other pass over the raster, and the lost nozzle prints nothing.
TEST(IcmFeatureModes, SplitInkComplementPrintsTheLostNozzlesDotsOnce)
{
    using S = qrtest::SampleSplitInk;
    const Page pg = random_page(4, 760, 24, 870);
    const CompensatedRun off = split_page(pg, 0, -1);
    ASSERT_EQ(off.run.status, 0);
    EXPECT_EQ(off.run.leaked, 0u);
    // Each colour's rows lie two rasters apart on the head, as ESC ( D says.
    EXPECT_EQ(off.pitch, S::kSplit);
    EXPECT_EQ(off.differences, "");
    const int16_t real = S::kVirtualNozzles / S::kSplit;
    struct Case {
        int line;        // nozzle line (plane) of the lost nozzle
        bool second;     // its colour: the line's second colour
        int16_t nozzle;  // real nozzle, within its colour
        int16_t partner; // the real nozzle of the same colour in the other pass
    };
    const Case cases[] = {
        {0, false, real - 2, 0},
        {1, true, real - 1, 1},
        {2, false, 1, real - 1},
    };
    for (const Case &c : cases) {
        const uint8_t colour = c.second ? S::kSecondCodes[c.line] : R::kLineCodes[c.line];
        SCOPED_TRACE(testing::Message() << "colour " << int(colour) << " nozzle " << c.nozzle);
        const CompensatedRun on = split_page(pg, colour, c.nozzle);
        ASSERT_EQ(on.run.status, 0);
        EXPECT_EQ(on.run.leaked, 0u);
        EXPECT_EQ(on.differences, "");
        std::vector<int64_t> rasters;
        for (const qrtest::PrintedLine &l : off.lines)
            if (l.colour == colour && l.row == uint32_t(c.nozzle)) rasters.push_back(l.raster);
        ASSERT_FALSE(rasters.empty());
        for (const qrtest::PrintedLine &l : on.lines)
            EXPECT_FALSE(l.colour == colour && l.row == uint32_t(c.nozzle))
                << "the lost nozzle prints raster " << l.raster;
        for (const int64_t y : rasters) {
            const int64_t page_y = y + (c.second ? 1 : 0);
            if (page_y < 0 || page_y >= pg.rasters) continue;
            uint64_t dots = 0;
            for (int x = 0; x < pg.dots; ++x) dots += pg.get(c.line, int(page_y), x) != 0;
            uint64_t partner = 0;
            for (const qrtest::PrintedLine &l : on.lines)
                if (l.colour == colour && l.row == uint32_t(c.partner) && l.raster == y) partner += l.dots;
            EXPECT_EQ(partner, dots) << "raster " << page_y;
        }
    }
}

// ---- end-of-page sections: footer and F-trans -----------------------------------------

// The footer and the F-trans modes on pages whose end-of-page passes take
// one and two dummy rows, or find none: every dot once at its place; the
// passes stand where the unit puts them, each ESC ( v carrying its feed, and
// each pass prints the nozzle range its end-of-page table gives it (typed
// from the unit: normal passes all 180, the first footer pass [0, 90) and
// the later ones [45, 90); the first F-trans pass [0, 120), the later
// F-trans and footer passes [60, 120)).
TEST(IcmFeatureModes, EndOfPagePassesFinishThePage)
{
    using F = qrtest::SampleFooter;
    const Bytes model = qrtest::sample_engine_model();
    struct Pass {
        int64_t top;
        uint32_t first, end;
    };
    struct Case {
        const char *name;
        uint32_t key;
        int rasters;
        std::vector<Pass> passes; // the passes that print, typed from the unit
    };
    const Pass n0{0, 0, 180}, n180{180, 0, 180}, n360{360, 0, 180};
    const Case cases[] = {
        {"footer, one dummy row", F::key(), 500, {n0, n180, {360, 0, 90}, {405, 45, 90}, {450, 45, 90}}},
        {"footer, two dummy rows",
         F::key(),
         640,
         {n0, n180, {360, 0, 90}, {405, 45, 90}, {450, 45, 90}, {495, 45, 90}, {540, 45, 90}, {585, 45, 90}}},
        {"footer after three normal passes",
         F::key(),
         700,
         {n0, n180, n360, {540, 0, 90}, {585, 45, 90}, {630, 45, 90}}},
        {"F-trans and footer",
         F::key(F::kTransEngineKey),
         700,
         {n0, n180, {360, 0, 120}, {420, 60, 120}, {480, 60, 120}, {540, 60, 120}, {600, 60, 120}}},
        {"F-trans, the footer beyond the page",
         F::key(F::kTransEngineKey),
         560,
         {n0, n180, {360, 0, 120}, {420, 60, 120}, {480, 60, 120}}},
        {"F-trans, one dummy row", F::key(F::kTransEngineKey), 540, {n0, n180, {360, 0, 120}, {420, 60, 120}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Page pg = random_page(4, c.rasters, 20, 880 + uint32_t(c.rasters));
        const qrtest::EnginePageRun r = run(model, c.key, pg, 1);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.leaked, 0u);
        qrtest::DecoderOptions opt;
        opt.start_position = r.start;
        opt.record_lines = true;
        qrtest::StreamDecoder d(opt);
        ASSERT_TRUE(d.decode(r.stream)) << d.error();
        EXPECT_EQ(qrtest::page_differences(d, pg, colour_codes(), 1), "");
        std::vector<int64_t> tops;
        for (const Pass &p : c.passes) tops.push_back(p.top);
        EXPECT_EQ(printing_passes(d, r.stream, r.start), tops);
        // Each ESC ( v: ESC ( v 4 0 and the feed to the next pass, little-endian (none for a feed of 0).
        std::vector<Bytes> want, got;
        int64_t at = r.start;
        for (const int64_t top : tops) {
            const int64_t feed = top - at;
            at = top;
            if (feed != 0)
                want.push_back({0x1B, 0x28, 0x76, 4, 0, uint8_t(feed), uint8_t(feed >> 8), uint8_t(feed >> 16),
                                uint8_t(feed >> 24)});
        }
        for (const qrtest::StreamCommand &cmd : d.commands())
            if (cmd.name == "ESC ( v")
                got.emplace_back(r.stream.begin() + long(cmd.offset), r.stream.begin() + long(cmd.offset + cmd.length));
        EXPECT_EQ(got, want);
        // Every raster command has a line per nozzle; its dots come from the pass's range.
        for (const qrtest::RasterHead &h : d.heads()) EXPECT_EQ(h.rasters, uint32_t(R::kHeadNozzles));
        for (const qrtest::PrintedLine &l : d.printed_lines()) {
            const int64_t top = l.raster - int64_t(l.row);
            const auto p = std::find_if(c.passes.begin(), c.passes.end(), [&](const Pass &x) { return x.top == top; });
            ASSERT_NE(p, c.passes.end()) << "raster " << l.raster;
            EXPECT_TRUE(l.row >= p->first && l.row < p->end) << "pass at " << top << " prints row " << l.row;
        }
    }
}
