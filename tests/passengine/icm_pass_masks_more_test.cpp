// Further pass-engine behaviours end to end, each on an engine-only mode of the sample model:
// pages of dot planes through the raster engine's entry points, decoded by the independent stream
// decoder, every dot printed once at its place.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/mle_queries.h"
#include "support/engine_page.h"
#include "support/sample_model.h"
#include "support/sample_model_ftrans_masks.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

std::vector<uint8_t> colour_codes()
{
    const R::Mode &colour = R::kModes[0];
    std::vector<uint8_t> codes(colour.planes);
    for (int p = 0; p < colour.planes; ++p)
        for (const R::InkChange &ic : R::kInkChange)
            if (ic.halftone_ink == colour.halftone_inks[p]) codes[p] = ic.printer_code;
    return codes;
}

qrtest::DotPage random_page(int rasters, int dots, uint32_t seed)
{
    qrtest::DotPage pg(R::kModes[0].planes, rasters, dots);
    std::mt19937 rng(seed);
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    return pg;
}

} // namespace

TEST(IcmPassMasksMore, Explore)
{
    using F = qrtest::SampleFtransMasks;
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = colour_codes();
    for (const F::Mode &fm : F::kModes)
        for (int rasters : {400, 500, 600}) {
            SCOPED_TRACE(testing::Message() << fm.name << ", " << rasters);
            const qrtest::DotPage pg = random_page(rasters, 32, 9000 + uint32_t(rasters));
            qrtest::EngineJobSetup j;
            j.key = F::key(fm);
            j.after_start_page = [&](void *h) {
                const irac::IcmInstance *inst = reinterpret_cast<const irac::IcmInstance *>(h);
                const irac::MleScheduler *mle = inst->scheduler;
                std::printf("calc passes %d index %d pol %d\n", irac::MLE_GetFtransCalcPassNum(mle),
                            irac::MLE_GetFtransCalcPOLIndex(mle), irac::MLE_GetFtransCalcPOL(mle, 1));
                return 0;
            };
            const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
            ASSERT_EQ(run.status, 0);
            qrtest::DecoderOptions opt;
            opt.start_position = run.start;
            opt.record_lines = true;
            qrtest::StreamDecoder d(opt);
            ASSERT_TRUE(d.decode(run.stream)) << d.error();
            EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), 0), "");
            std::map<int64_t, std::pair<uint32_t, uint32_t>> passes;
            for (const qrtest::PrintedLine &l : d.printed_lines()) {
                auto &p = passes.try_emplace(l.raster - l.row, l.row, l.row).first->second;
                p.first = std::min(p.first, l.row);
                p.second = std::max(p.second, l.row + 1);
            }
            for (auto &[top, r] : passes) std::printf("pass %lld [%u,%u)\n", (long long)top, r.first, r.second);
        }
}
