// A page whose length is set after its start, before its first pass (the host's length setting,
// and inside the library the top skip and the margin cut that shorten a page): the schedule built
// for the new length prints other passes at the page's end, or reaches passes far below the
// length the page started with. It is judged as the page start judges a page of that length,
// before any pass goes out: a job given that length at its start is the reference. A model that
// prints a length set so loses no dot; a model that cannot print it is refused as its page start
// would be, with no pass sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "irac.h"
#include "passengine/icm_engine.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::Bytes;
using R = qrtest::SampleResource;

// Weave 1: the colour mode at 600 x 600 without high speed (one pass a feed of 176 rasters, whose
// last four nozzles overlap the next pass's first through the masks).
constexpr uint32_t kWeave1 = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 0);

struct Printed {
    int32_t start = -1;   // the page start's status
    int32_t set = -1;     // the length setting's (when there is one)
    int32_t bands = -1;   // the first failing band's, or 0
    int32_t end = -1;     // the page end's
    int32_t next = -1;    // a second page's start (after a refusal)
    int32_t position = 0; // the head's position before the first pass
    int64_t walks = 0;    // the schedule walks the job made
    size_t leaked = 0;
    Bytes stream;
};

// One page of `pg` on weave 1, in bands of two rasters: the job's length `length`, set to `set` after
// the page start when that is not 0; the page's rasters as far as the job's length takes them.
Printed print(const Bytes &model, int32_t paper_source, int32_t length, int32_t set, const qrtest::DotPage &pg)
{
    qrtest::QrfStub stub;
    stub.set_resource(IRAC_RESOURCE_MODEL, model);
    qrtest::EngineJobRecords records(kWeave1, paper_source, pg.line_bytes(), length, pg.planes);
    IRAC_INSTANCE_DEF *h = nullptr;
    Printed out;
    EXPECT_EQ(records.start(&h, stub.common()), 0);
    const int8_t codes[4] = {1, 2, 3, 0};
    out.start = IRAC_StartPage(h, 0, codes);
    out.position = reinterpret_cast<irac::IcmInstance *>(h)->page_start_position;
    if (out.start == 0) {
        out.set = set > 0 ? IRAC_SetValue(h, IRAC_SET_LENGTH, &set) : 0;
        out.bands = out.set == 0
                        ? qrtest::draw_page_bands(h, pg, size_t(records.pd.line_bytes), 2, std::min(length, pg.rasters))
                        : 0;
        out.end = IRAC_EndPage(h);
        if (out.set != 0) out.next = IRAC_StartPage(h, 0, codes);
    }
    out.walks = reinterpret_cast<irac::IcmInstance *>(h)->coverage_walks;
    IRAC_EndJob(h);
    out.leaked = stub.live_blocks();
    out.stream = stub.bytes();
    return out;
}

// Random dots on every raster of every plane.
qrtest::DotPage page_of(int32_t rasters, uint32_t seed)
{
    qrtest::DotPage pg(R::kModes[0].planes, rasters, 16);
    std::mt19937 rng(seed);
    for (int p = 0; p < pg.planes; ++p)
        for (int32_t y = 0; y < rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) pg.at(p, y, x) = rng() % 2 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    return pg;
}

// The page's first `rasters` rasters, the others blank.
qrtest::DotPage first_rasters(const qrtest::DotPage &pg, int32_t rasters)
{
    qrtest::DotPage out = pg;
    for (int p = 0; p < out.planes; ++p)
        for (int32_t y = rasters; y < out.rasters; ++y)
            for (int x = 0; x < out.dots; ++x) out.at(p, y, x) = 0;
    return out;
}

qrtest::StreamDecoder decoded(const Printed &run)
{
    qrtest::DecoderOptions opt;
    opt.start_position = run.position;
    qrtest::StreamDecoder d(opt);
    EXPECT_TRUE(d.decode(run.stream)) << d.error();
    return d;
}

struct Case {
    const char *what;
    const Bytes *model;
    int32_t paper_source;
    int32_t length, set; // the job's length, and the length set after the page start
};

} // namespace

// Lengths set shorter and longer on models that print the page start's length and cannot print the
// length set: the layer at the end of the normal passes lies on the page at 2000 rasters and off it
// at 6000 and 1950; the layer from raster 3000 lies past a page of 2000 and on one of 6000 (on a roll
// too, whose length set is judged as far as it reaches). The length set is refused with the code
// a job of that length gets at its page start, before any pass: the stream holds the page start's
// commands and no raster; the page is over (its end returns 0 and no page starts after it).
TEST(LengthSetAfterStart, ALengthTheModelCannotPrintIsRefusedBeforeAnyPass)
{
    const Bytes end = qrtest::write_model_resource(qrtest::sample_end_layer_model_desc());
    const Bytes late = qrtest::write_model_resource(qrtest::sample_late_layer_model_desc());
    const Case cases[] = {
        {"end layer, a sheet set shorter", &end, 1, 6000, 2000},
        {"end layer, a sheet set longer", &end, 1, 1950, 2000},
        {"late layer, a sheet set longer", &late, 1, 2000, 6000},
        {"late layer, a roll set longer", &late, 3, 2000, 6000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qrtest::DotPage pg = page_of(std::max(c.length, c.set), 7);
        // The fault lies only where the length set puts it.
        const Printed started = print(*c.model, c.paper_source, c.length, 0, pg);
        ASSERT_EQ(started.start, 0);
        ASSERT_EQ(started.bands, 0);
        const Printed reference = print(*c.model, c.paper_source, c.set, 0, pg);
        ASSERT_EQ(reference.start, irac::MLE_ERR_UNIT) << "a job of the length set, at its start";

        const Printed set = print(*c.model, c.paper_source, c.length, c.set, pg);
        EXPECT_EQ(set.start, 0);
        EXPECT_EQ(set.set, reference.start);
        EXPECT_EQ(set.end, 0);
        EXPECT_EQ(set.next, irac::ICM_ERR_PAGE_START_ORDER);
        EXPECT_EQ(set.leaked, 0u);
        const qrtest::StreamDecoder d = decoded(set);
        EXPECT_TRUE(d.heads().empty()) << "a pass went out";
        EXPECT_FALSE(d.commands().empty());
    }
}

// Lengths set shorter and longer that the model prints: every dot once at its place (the page's
// rasters as far as the job's length), and the stream of a job given the length set at its start.
// On the sample model and on the model whose end layer loses dots at other lengths.
TEST(LengthSetAfterStart, ALengthTheModelPrintsPrintsAsAJobOfThatLength)
{
    const Bytes sample = qrtest::sample_engine_model();
    const Bytes end = qrtest::write_model_resource(qrtest::sample_end_layer_model_desc());
    const Case cases[] = {
        {"sample, a sheet set shorter", &sample, 1, 6000, 2000},
        {"sample, a sheet set longer", &sample, 1, 2000, 6000},
        {"end layer, a sheet set shorter", &end, 1, 6000, 1950},
        {"end layer, a sheet set longer", &end, 1, 1800, 1950},
    };
    const std::vector<uint8_t> colours = qrtest::sample_plane_codes(R::kModes[0]);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qrtest::DotPage pg = first_rasters(page_of(c.set, 9), std::min(c.length, c.set));
        const Printed set = print(*c.model, c.paper_source, c.length, c.set, pg);
        EXPECT_EQ(set.start, 0);
        EXPECT_EQ(set.set, 0);
        EXPECT_EQ(set.bands, 0);
        EXPECT_EQ(set.end, 0);
        EXPECT_EQ(set.leaked, 0u);
        const qrtest::StreamDecoder d = decoded(set);
        EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), 0), "");
        const Printed reference = print(*c.model, c.paper_source, c.set, 0, pg);
        ASSERT_EQ(reference.end, 0);
        EXPECT_TRUE(set.stream == reference.stream) << "the stream differs from the job given the length at its start";
    }
}
