// The normal engine end to end: pages of halftoned planes through the entry
// points, decoded by the independent stream decoder, every dot of every plane
// printed exactly once at its place and nothing else, for every sample mode;
// then the engine's page, band and value rules.
#include "passengine/icm_engine.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "passengine/irac_entry.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

// One page of 2-bit dots: planes x rasters x dots, a value 0 to 3 each.
struct Page {
    int planes = 0, rasters = 0, dots = 0;
    std::vector<uint8_t> v;
    uint8_t &at(int p, int y, int x) { return v[(size_t(p) * rasters + y) * dots + x]; }
    uint8_t get(int p, int y, int x) const { return v[(size_t(p) * rasters + y) * dots + x]; }
    int line_bytes() const { return (dots + 3) / 4; }
    // Row y of plane p packed, 4 dots a byte from the high bits.
    void pack(int p, int y, uint8_t *out) const
    {
        for (int x = 0; x < dots; ++x)
            out[x / 4] = static_cast<uint8_t>(out[x / 4] | get(p, y, x) << (6 - 2 * (x % 4)));
    }
};

using Pattern = std::function<void(Page &, std::mt19937 &)>;

Page make_page(int planes, int rasters, int dots, const Pattern &fill, uint32_t seed)
{
    Page pg;
    pg.planes = planes;
    pg.rasters = rasters;
    pg.dots = dots;
    pg.v.assign(size_t(planes) * rasters * dots, 0);
    std::mt19937 rng(seed);
    fill(pg, rng);
    return pg;
}

const Pattern kRandom = [](Page &pg, std::mt19937 &rng) {
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
};
const Pattern kOneDot = [](Page &pg, std::mt19937 &) { pg.at(pg.planes - 1, pg.rasters / 2, pg.dots / 3) = 3; };
const Pattern kDiagonal = [](Page &pg, std::mt19937 &) {
    for (int p = 0; p < pg.planes; ++p)
        for (int y = 0; y < pg.rasters; ++y) pg.at(p, y, (y + p) % pg.dots) = static_cast<uint8_t>(1 + (y % 3));
};
const Pattern kSolid = [](Page &pg, std::mt19937 &) {
    for (int p = 0; p < pg.planes; ++p)
        for (int y = pg.rasters / 4; y < pg.rasters * 3 / 4; ++y)
            for (int x = pg.dots / 5; x < pg.dots; ++x) pg.at(p, y, x) = 3;
};
// Printed rasters, a blank band of more than a head, printed rasters again.
const Pattern kBlankBand = [](Page &pg, std::mt19937 &rng) {
    for (int p = 0; p < pg.planes; ++p)
        for (int y = 0; y < pg.rasters; ++y) {
            if (y >= 20 && y < pg.rasters - 20) continue;
            for (int x = 0; x < pg.dots; ++x) pg.at(p, y, x) = static_cast<uint8_t>(rng() % 4);
        }
};

struct PageRun {
    int32_t status = 0;
    Bytes stream;
    int32_t start = 0; // head position before the first pass
};

struct JobSetup {
    uint32_t key = 0;
    int32_t paper_source = 1;
    int32_t left_offset = 0;
    int band = 2; // rasters per band
};

PageRun run_page(const Bytes &model, const JobSetup &j, const Page &pg, const uint8_t *ink_codes)
{
    qrtest::QrfStub stub;
    stub.set_resource(IRAC_RESOURCE_MODEL, model);
    IRACS_IDENTIFIER id{};
    id.version = 1;
    id.sub_version = 4;
    id.mode_key = j.key;
    id.paper_source = j.paper_source;
    IRACS_PRINTDATA_INFO pd{};
    pd.line_bytes = pg.line_bytes();
    pd.page_length = pg.rasters;
    pd.plane_count = static_cast<int16_t>(pg.planes);
    int8_t shifts[32] = {};
    IRACS_OPTION opt{};
    opt.pixel_shift = shifts;
    IRACS_VALUE value{};
    IRAC_INSTANCE_DEF *h = nullptr;
    PageRun run;
    run.status = IRAC_StartJob(&h, &id, &pd, &opt, &value, &stub.common());
    if (run.status) return run;
    int8_t codes[32];
    for (int p = 0; p < pg.planes; ++p) codes[p] = static_cast<int8_t>(ink_codes[p]);
    run.status = IRAC_StartPage(h, j.left_offset, codes);
    run.start = reinterpret_cast<irac::IcmInstance *>(h)->page_start_position;
    const size_t stride = size_t(pd.line_bytes);
    std::vector<uint8_t> rows(size_t(j.band) * pg.planes * stride);
    std::vector<uint8_t *> lines(j.band);
    for (int y = 0; run.status == 0 && y < pg.rasters; y += j.band) {
        const int n = std::min(j.band, pg.rasters - y);
        std::fill(rows.begin(), rows.end(), 0);
        for (int r = 0; r < n; ++r) {
            lines[r] = rows.data() + size_t(r) * pg.planes * stride;
            for (int p = 0; p < pg.planes; ++p) pg.pack(p, y + r, lines[r] + p * stride);
        }
        IRACS_RASTERDATA band{};
        band.lines = lines.data();
        band.stride = static_cast<uint32_t>(stride);
        band.first_raster = y;
        band.count = static_cast<int16_t>(n);
        run.status = IRAC_DrawData(h, &band);
    }
    if (run.status == 0) run.status = IRAC_EndPage(h);
    IRAC_EndJob(h);
    EXPECT_EQ(stub.live_blocks(), 0u);
    run.stream = stub.bytes();
    return run;
}

// Every dot of the page at its place in the decoded plane of its colour, once,
// and no other dot.
std::string compare(const qrtest::StreamDecoder &d, const Page &pg, const uint8_t *colours, int left)
{
    uint64_t expected = 0;
    for (uint8_t v : pg.v) expected += v != 0;
    uint64_t decoded = 0, collisions = 0;
    for (const auto &[colour, plane] : d.planes()) {
        decoded += plane.dots;
        collisions += plane.collisions;
    }
    for (int p = 0; p < pg.planes; ++p) {
        auto it = d.planes().find(colours[p]);
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) {
                const uint8_t got = it == d.planes().end() ? 0 : it->second.get(left + x, y);
                if (got != pg.get(p, y, x))
                    return "plane " + std::to_string(p) + " raster " + std::to_string(y) + " dot " + std::to_string(x) +
                           ": " + std::to_string(got) + " for " + std::to_string(pg.get(p, y, x));
            }
    }
    if (collisions) return std::to_string(collisions) + " dots printed twice";
    if (decoded != expected)
        return std::to_string(decoded) + " dots decoded for " + std::to_string(expected) + " on the page";
    return "";
}

struct SampleMode {
    const R::Mode *mode;
    size_t resolution;
    int speed;
    uint32_t key() const { return R::engine_key(mode->engine_key_0, R::kResolutions[resolution].engine_key_1, speed); }
    const R::Weave &weave() const { return R::kWeaves[R::weave_of(static_cast<int>(resolution), speed)]; }
};

std::vector<SampleMode> sample_modes()
{
    std::vector<SampleMode> out;
    for (const R::Mode &m : R::kModes)
        for (size_t r = 0; r < std::size(R::kResolutions); ++r)
            for (int speed : R::kHighSpeedValues) out.push_back({&m, r, speed});
    return out;
}

} // namespace

// The oracle: every sample mode (one-pass, two- and four-pass interleaving,
// each with and without an overlap printed through a pass mask), random dots
// and the patterns, pages shorter than a head and of several heads, left
// offsets inside and across bytes, bands of one and two rasters.
TEST(IcmEngineEndToEnd, EveryDotOfEverySampleModeIsPrintedOnceAtItsPlace)
{
    const Bytes model = qrtest::sample_engine_model();
    struct Case {
        const char *name;
        const Pattern *fill;
        int rasters, dots, left, band;
    };
    const Case cases[] = {
        {"random", &kRandom, 700, 52, 0, 2},
        {"random, offset 37", &kRandom, 300, 45, 37, 1},
        {"one dot", &kOneDot, 7, 40, 3, 2},
        {"diagonal", &kDiagonal, 450, 33, 16, 2},
        {"solid block", &kSolid, 400, 40, 5, 2},
        {"blank band", &kBlankBand, 500, 24, 0, 2},
        {"one raster", &kRandom, 1, 20, 0, 1},
        // The last dots shifted into the last byte of an odd sub-raster line:
        // the graphic is padded to an even width past the line's end.
        {"random, offset 15", &kRandom, 200, 48, 15, 2},
    };
    uint32_t seed = 1;
    for (const SampleMode &sm : sample_modes())
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "mode key " << std::hex << sm.key() << std::dec << ", " << c.name);
            const Page pg = make_page(sm.mode->planes, c.rasters, c.dots, *c.fill, seed++);
            JobSetup j;
            j.key = sm.key();
            j.left_offset = c.left;
            j.band = c.band;
            const PageRun run = run_page(model, j, pg, sm.mode->halftone_inks);
            ASSERT_EQ(run.status, 0);
            qrtest::DecoderOptions opt;
            opt.nozzle_pitch = sm.weave().passes;
            opt.start_position = run.start;
            qrtest::StreamDecoder d(opt);
            ASSERT_TRUE(d.decode(run.stream)) << d.error();
            uint8_t colours[4];
            for (int p = 0; p < sm.mode->planes; ++p)
                for (const R::InkChange &ic : R::kInkChange)
                    if (ic.halftone_ink == sm.mode->halftone_inks[p]) colours[p] = ic.printer_code;
            const std::string fault = compare(d, pg, colours, c.left);
            EXPECT_EQ(fault, "");
        }
}
