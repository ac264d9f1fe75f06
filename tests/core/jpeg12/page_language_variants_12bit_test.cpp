// The sample model's twelve-bit page-language variants printed through the engine API and decoded by
// the independent page-language decoder with the twelve-bit libjpeg of this program
// (tests/jpeg_oracle.cmake): every page lies within the quantiser's error of the chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3_variants.h"

namespace {

using R = qrtest::SampleResource;

TEST(PageLanguageVariants12Bit, ChartDecodesBackWithinTheQuantisersError)
{
#ifndef QR_HAVE_JPEG12_DECODER
    GTEST_SKIP() << "no 12-bit JPEG decoder in this build";
#endif
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    for (const qrtest::PageLanguageVariant &v : qrtest::page_language_variants()) {
        if (!v.twelve_bit) continue;
        for (int mode : {0, 1}) {
            SCOPED_TRACE(std::string(v.name) + (mode == 0 ? " colour" : " black"));
            const qrtest::Chart chart = qrtest::sample_chart(120, 45, R::kModes[mode].colour ? 3 : 1);
            const qrtest::ChartRun run = qrtest::print_page_language_variant(file.path(), chart, v, mode);
            ASSERT_EQ(run.status, 0) << run.failed_in;
            qrtest::Prcl3Options options;
            options.jpeg12 = &qrtest::DecodeJpeg12;
            qrtest::Prcl3Decoder decoder(options);
            ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
            ASSERT_EQ(decoder.pages().size(), 1u);
            const qrtest::Prcl3Page &page = decoder.pages()[0];
            ASSERT_TRUE(page.complete) << page.objects.at(0).note;
            ASSERT_EQ(page.width, 120u);
            ASSERT_EQ(page.height, 45u);
            ASSERT_EQ(page.channels, 3u);
            const qrtest::Bytes rgb = qrtest::chart_as_rgb(chart);
            uint64_t sum = 0;
            int worst = 0;
            for (uint32_t y = 0; y < page.height; ++y)
                for (uint32_t x = 0; x < page.width; ++x)
                    for (unsigned k = 0; k < 3; ++k) {
                        const int d = std::abs(int(page.at(x, y, k)) - int(rgb[(y * page.width + x) * 3 + k]));
                        sum += static_cast<uint64_t>(d);
                        worst = std::max(worst, d);
                    }
            // Twelve-bit samples keep the error at a few levels; a shifted, mirrored or mixed-up
            // strip gives errors of tens of levels on the chart's ramps and edges.
            EXPECT_LT(double(sum) / (double(page.width) * page.height * 3), 1.0);
            EXPECT_LE(worst, 8);
            RecordProperty(std::string(v.name) + (mode == 0 ? "_colour" : "_black") + "_worst", worst);
        }
    }
}

} // namespace
