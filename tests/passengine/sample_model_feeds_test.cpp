// The sample model and its variants never feed the paper backwards: from the head's start
// position before the first pass, every ESC ( v of a page moves the paper forward (or not at
// all), for every print mode and paper source, on pages shorter than a head and several heads
// long. The feeds are read from the stream with the independent decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_head_overlap.h"
#include "support/sample_model_sharing.h"
#include "support/sample_model_two_heads.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::Bytes;
using qrtest::ModeDesc;
using qrtest::ModelDesc;

// The host's ink code of each plane a mode prints: a stacked mode takes each input code of the
// ink-change table once, a line-sharing mode its table's plane codes, the others one plane per
// nozzle line, whose printer code (the first row of the head-code table) is traced back through
// the ink-change table.
std::vector<uint8_t> plane_inks(const ModelDesc &model, const ModeDesc &mode)
{
    std::vector<uint8_t> inks;
    if (mode.lht_stacked) {
        for (uint8_t code : model.ink_change_input)
            if (std::find(inks.begin(), inks.end(), code) == inks.end()) inks.push_back(code);
        return inks;
    }
    if (!mode.sharing_plane.empty()) {
        for (uint8_t code : mode.sharing_plane)
            if (std::find(inks.begin(), inks.end(), code) == inks.end()) inks.push_back(code);
        return inks;
    }
    for (int line = 0; line < mode.nozzle_lines; ++line) {
        const uint8_t printer = mode.pol_colours.at(size_t(line));
        for (size_t i = 0; i < model.ink_change_output.size(); ++i)
            if (model.ink_change_output[i] == printer) {
                inks.push_back(model.ink_change_input[i]);
                break;
            }
    }
    return inks;
}

// Every feed of the stream, in order.
std::vector<int64_t> feeds_of(const qrtest::StreamDecoder &d)
{
    std::vector<int64_t> feeds;
    for (const qrtest::StreamCommand &c : d.commands())
        if (c.name == "ESC ( v") feeds.push_back(std::stoll(c.text.substr(c.text.find("feed ") + 5)));
    return feeds;
}

struct Model {
    const char *name;
    ModelDesc desc;
};

} // namespace

// Pages of 400 rasters (shorter than the widest weaves' heads; the end-of-page modes need 360) on
// both paper sources, two to a job, and of
// 1300 rasters (several heads and ring lengths) on the sheet source. The variant models are run
// for the modes of their own.
TEST(SampleModelFeeds, NoPageOfAnyModeFeedsThePaperBackwards)
{
    const Model models[] = {
        {"sample model", qrtest::sample_engine_model_desc()},
        {"two heads", qrtest::sample_two_head_model_desc()},
        {"head overlap", qrtest::sample_head_overlap_model_desc()},
        {"two heads, overlapping passes", qrtest::sample_two_head_overlapping_passes_desc()},
        {"stacked ink", qrtest::sample_stacked_ink_model_desc()},
    };
    struct Run {
        int rasters, paper_source, pages;
    };
    const Run runs[] = {{400, 1, 2}, {400, 3, 2}, {1300, 1, 1}};
    std::vector<uint32_t> done;
    uint32_t seed = 5900;
    for (const Model &m : models) {
        const Bytes model = qrtest::write_model_resource(m.desc);
        std::vector<uint32_t> own;
        for (const ModeDesc &mode : m.desc.modes) {
            if (std::find(done.begin(), done.end(), mode.key) != done.end()) continue;
            own.push_back(mode.key);
            const std::vector<uint8_t> inks = plane_inks(m.desc, mode);
            for (const Run &r : runs) {
                SCOPED_TRACE(testing::Message()
                             << m.name << ", mode key " << std::hex << mode.key << std::dec << ", paper source "
                             << r.paper_source << ", " << r.rasters << " rasters");
                ASSERT_TRUE(mode.paper_mask & (1u << r.paper_source));
                qrtest::DotPage pg(int(inks.size()), r.rasters, 8);
                std::mt19937 rng(seed++);
                for (uint8_t &v : pg.v) v = rng() % 4 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
                qrtest::EngineJobSetup j;
                j.key = mode.key;
                j.paper_source = r.paper_source;
                j.pages = r.pages;
                const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, inks.data());
                ASSERT_EQ(run.status, 0);
                qrtest::DecoderOptions opt;
                opt.dot_step = opt.nozzle_pitch = 0;
                opt.start_position = run.start;
                qrtest::StreamDecoder d(opt);
                ASSERT_TRUE(d.decode(run.stream)) << d.error();
                const std::vector<int64_t> feeds = feeds_of(d);
                for (size_t i = 0; i < feeds.size(); ++i) EXPECT_GE(feeds[i], 0) << "feed " << i;
            }
        }
        done.insert(done.end(), own.begin(), own.end());
    }
}
