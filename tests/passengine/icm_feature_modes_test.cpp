// The normal engine's feature switches end to end, each on a mode of the
// sample model that switches it on: pages of dot planes through the entry
// points, decoded by the independent stream decoder, every dot printed once
// at its place, and the commands the feature changes typed from the layouts.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_arc.h"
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
