#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_chart.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::SampleBackEnd;

TEST(LaterPagesProbe, Print)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    const qrtest::Chart chart = qrtest::sample_chart(64, 40, 3);
    for (SampleBackEnd be : {SampleBackEnd::raster, SampleBackEnd::page_language_rhv2}) {
        for (uint32_t ex : {0u, QR_EXO_BR}) {
            qrtest::ChartJob job;
            job.resource = file.path();
            job.back_end = be;
            job.pages = 2;
            job.ex_option = ex;
            const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
            std::printf("be %d ex %u status %d in %s bytes %zu\n", int(be), ex, run.status, run.failed_in,
                        run.stream.size());
            if (be == SampleBackEnd::raster) {
                qrtest::DecoderOptions o;
                o.nozzle_pitch = o.dot_step = 0;
                qrtest::StreamDecoder d(o);
                bool ok = d.decode(run.stream);
                std::printf(" raster ok %d pages %zu\n", ok, d.pages().size());
                for (auto &pg : d.pages())
                    for (auto &[c, pl] : pg)
                        std::printf("  colour %d rows %zu first %lld last %lld dots %llu\n", c, pl.rows.size(),
                                    pl.rows.empty() ? -1LL : (long long)pl.rows.begin()->first,
                                    pl.rows.empty() ? -1LL : (long long)pl.rows.rbegin()->first,
                                    (unsigned long long)pl.dots);
            } else {
                qrtest::Prcl3Decoder d;
                bool ok = d.decode(run.stream);
                std::printf(" pl ok %d %s pages %zu\n", ok, d.error().c_str(), d.pages().size());
                for (auto &pg : d.pages()) {
                    std::printf("  page %ux%u objs %zu ended %d\n", pg.width, pg.height, pg.objects.size(), pg.ended);
                    for (auto &o : pg.objects)
                        std::printf("   obj y %u h %u J %u rows %u\n", o.y, o.height, o.data_y, o.rows);
                }
            }
        }
    }
}

} // namespace
