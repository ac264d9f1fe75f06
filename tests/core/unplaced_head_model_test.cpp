// A model whose lower head no layer of its unit places: the two-head model whose heads share a zone
// through head-overlap masks (word patterns), put where the host's colour mode at 600 x 600 (high
// speed) finds its model, without its head-overlap layer. Only that layer gives the lower head its
// offset in a pass, so without it the output loop has no sub-raster to print the head's lines from,
// and the upper head prints only above the zone the layer would have named. Through the exported
// engine API and through the host API the page is refused when it starts (the engine's 249), before
// any raster command; with the layer the same page prints every dot once, as the one-head sample
// model prints it (the same halftoned page sent another way).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qrcg.h"
#include "qre_resource.h"
#include "support/engine_chart.h"
#include "support/model_resource_writer.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_head_overlap.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;
using O = qrtest::SampleHeadOverlapMasks;

// The engine API's form of the engine's 249, -(2000 + code); the host API's engine failure.
constexpr int32_t kRefused = -2249;

// The two-head model's word-pattern mode under the key of the sample's colour mode at 600 x 600 (high
// speed), with or without its unit's head-overlap layer.
qrtest::Bytes two_head_resource(bool offset_layer)
{
    qrtest::ModelDesc m = qrtest::sample_head_overlap_model_desc();
    const uint32_t colour = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 1);
    for (qrtest::ModeDesc &d : m.modes)
        if (d.key == O::key(O::kModes[0])) d.key = colour;
    for (qrtest::CommandDesc &c : m.commands)
        if (c.key == O::key(O::kModes[0])) c.key = colour;
    for (qrtest::UnitDesc &u : m.units)
        if (u.key1 == O::kUnitKey && !offset_layer) u.layers.resize(1);
    return qrtest::sample_model_resource(qrtest::sample_model_links(), qrtest::write_model_resource(m));
}

struct Files {
    qrtest::TempFile sample{qrtest::sample_model_resource()};
    qrtest::TempFile sound{two_head_resource(true)};
    qrtest::TempFile unplaced{two_head_resource(false)};
};

const Files &files()
{
    static const Files f;
    return f;
}

// The decoded dots of each colour, the lower head's moved onto the upper head's colours and
// rasters when `two_heads`; `twice` counts dots placed where one already was.
struct Picture {
    std::map<uint8_t, qrtest::DotPlane> planes;
    uint64_t twice = 0;
    size_t commands = 0;
    std::string error;
};

Picture read(const qrtest::Bytes &stream, bool two_heads)
{
    Picture p;
    qrtest::DecoderOptions options;
    options.start_position = R::kHeadTopPosition;
    qrtest::StreamDecoder d(options);
    if (!d.decode(stream)) {
        p.error = d.error();
        return p;
    }
    p.commands = d.heads().size();
    p.planes = two_heads ? qrtest::merged_heads(d, O::kLowerHeadFirstNozzle) : d.planes();
    for (const auto &[colour, plane] : p.planes) p.twice += plane.collisions;
    return p;
}

// The first dot where two pictures differ, or "".
std::string difference(const Picture &got, const Picture &want)
{
    for (const auto &[colour, plane] : want.planes) {
        const auto it = got.planes.find(colour);
        for (const auto &[y, row] : plane.rows)
            for (size_t x = 0; x < row.size(); ++x) {
                const uint8_t g = it == got.planes.end() ? 0 : it->second.get(int(x), y);
                if (g != row[x])
                    return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + " dot " +
                           std::to_string(x) + ": " + std::to_string(g) + " for " + std::to_string(row[x]);
            }
    }
    for (const auto &[colour, plane] : got.planes) {
        const auto it = want.planes.find(colour);
        for (const auto &[y, row] : plane.rows)
            for (size_t x = 0; x < row.size(); ++x)
                if (row[x] && (it == want.planes.end() || it->second.get(int(x), y) == 0))
                    return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + " dot " +
                           std::to_string(x) + " printed off the page";
    }
    return "";
}

qrtest::ChartRun print_chart(const std::string &resource, const qrtest::Chart &chart)
{
    qrtest::ChartJob job;
    job.resource = resource;
    job.mode = 0;
    job.resolution = 0;
    job.back_end = qrtest::SampleBackEnd::raster;
    return qrtest::print_chart_through_engine(chart, job);
}

// The page lengths, in source rows of two rasters: short of a head, several heads, many.
constexpr int kRows[] = {100, 351, 750};
constexpr int kWidth = 96;

} // namespace

TEST(UnplacedHeadModel, TheEngineApiRefusesThePageAtItsStart)
{
    for (const int rows : kRows) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        const qrtest::Chart chart = qrtest::sample_chart(kWidth, rows);
        const qrtest::ChartRun sample = print_chart(files().sample.path(), chart);
        ASSERT_EQ(sample.status, 0) << sample.failed_in;
        const Picture want = read(sample.stream, false);
        ASSERT_EQ(want.error, "");
        ASSERT_FALSE(want.planes.empty());

        const qrtest::ChartRun sound = print_chart(files().sound.path(), chart);
        EXPECT_EQ(sound.status, 0) << sound.failed_in;
        const Picture printed = read(sound.stream, true);
        EXPECT_EQ(printed.error, "");
        EXPECT_EQ(printed.twice, 0u);
        EXPECT_EQ(difference(printed, want), "");

        const qrtest::ChartRun unplaced = print_chart(files().unplaced.path(), chart);
        EXPECT_EQ(unplaced.status, kRefused);
        EXPECT_STREQ(unplaced.failed_in, "InitPage");
        const Picture refused = read(unplaced.stream, true);
        EXPECT_EQ(refused.error, "");
        EXPECT_EQ(refused.commands, 0u) << "raster commands before the refusal";
    }
}

namespace {

struct HostRun {
    std::vector<std::pair<std::string, int32_t>> calls;
    qrtest::Bytes stream;
};

// One page of the sample chart through the host API: colour on plain paper at the model's first
// resolution, high speed.
HostRun print_host(const std::string &resource, int rows)
{
    HostRun run;
    qrtest::QrcgTestHost host;
    std::vector<int32_t> results;
    if (qrtest::begin_sample_job(host, resource.c_str(), {"PlainPaper_Std_Speed", "Color", "", true}, results)) {
        run.calls.push_back({"qrcgStartJob", qrcgStartJob(qrtest::QrcgTestHost::stream(), "UNPLACED")});
        int32_t width = 0;
        qrcgGetPageAttribute(0, &width);
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        run.calls.push_back({"qrcgStartPage", qrcgStartPage()});
        int32_t refused = 0;
        for (int y = 0; y < rows; ++y) {
            qrtest::sample_chart_row(width, rows, 3, y, row.data());
            const int32_t r = qrcgRasterOut(row.data(), static_cast<int32_t>(row.size()), 0);
            if (r != 0 && refused == 0) refused = r;
        }
        run.calls.push_back({"qrcgRasterOut", refused});
        run.calls.push_back({"qrcgEndPage", qrcgEndPage(0)});
        run.calls.push_back({"qrcgEndJob", qrcgEndJob()});
    }
    for (int32_t r : results) EXPECT_EQ(r, 0);
    qrcgRelease();
    run.stream = host.bytes;
    return run;
}

} // namespace

TEST(UnplacedHeadModel, TheHostApiRefusesThePageBeforeAnyRaster)
{
    for (const int rows : kRows) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        const HostRun sample = print_host(files().sample.path(), rows);
        for (const auto &[call, result] : sample.calls) EXPECT_EQ(result, 0) << call;
        const Picture want = read(sample.stream, false);
        ASSERT_EQ(want.error, "");
        ASSERT_FALSE(want.planes.empty());

        const HostRun sound = print_host(files().sound.path(), rows);
        for (const auto &[call, result] : sound.calls) EXPECT_EQ(result, 0) << call;
        const Picture printed = read(sound.stream, true);
        EXPECT_EQ(printed.error, "");
        EXPECT_EQ(printed.twice, 0u);
        EXPECT_EQ(difference(printed, want), "");

        const HostRun unplaced = print_host(files().unplaced.path(), rows);
        const auto failed =
            std::find_if(unplaced.calls.begin(), unplaced.calls.end(), [](const auto &c) { return c.second != 0; });
        ASSERT_NE(failed, unplaced.calls.end()) << "the page printed";
        EXPECT_EQ(failed->first, "qrcgStartPage");
        const Picture refused = read(unplaced.stream, true);
        EXPECT_EQ(refused.error, "");
        EXPECT_EQ(refused.commands, 0u) << "raster commands before the refusal";
    }
}
