// The sample model's page-language variants through the exported engine API: the print mode's
// compression and builder words, as the linked tables give them, choose the image sender and the
// command builder of the job. The independent decoder reads the stream back: the second builder's
// quality command carries the photo block and its image objects a format field, and it sends no
// tone-table header; the twelve-bit sender's objects are twelve-bit JPEG (decoded to pixels by the
// twelve-bit program, tests/core/jpeg12/); lossless pages equal the chart exactly.
#include <gtest/gtest.h>

#include <string>

#include "support/prcl3_decoder.h"
#include "support/prcl3_job_writer.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3_variants.h"

namespace {

using R = qrtest::SampleResource;

struct Case {
    qrtest::PageLanguageVariant variant;
    int mode; // 0 colour (RGB chart), 1 black (grey chart)
};

std::vector<Case> Cases()
{
    std::vector<Case> all;
    for (const qrtest::PageLanguageVariant &v : qrtest::page_language_variants())
        for (int mode : {0, 1}) all.push_back({v, mode});
    return all;
}

class PageLanguageVariants : public ::testing::TestWithParam<Case> {};

TEST_P(PageLanguageVariants, WordsChooseSenderAndBuilder)
{
    const Case &c = GetParam();
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    const qrtest::Chart chart = qrtest::sample_chart(120, 45, R::kModes[c.mode].colour ? 3 : 1);
    const qrtest::ChartRun run = qrtest::print_page_language_variant(file.path(), chart, c.variant, c.mode);
    ASSERT_EQ(run.status, 0) << run.failed_in;

    qrtest::Prcl3Options options;
    options.jpeg8 = &qrtest::DecodeJpeg8;
    qrtest::Prcl3Decoder decoder(options);
    ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
    ASSERT_EQ(decoder.qualities().size(), 1u);
    const qrtest::Prcl3Quality &q = decoder.qualities()[0];
    EXPECT_EQ(q.form, c.variant.second_builder ? 2 : 1);
    EXPECT_EQ(decoder.tone_tables().empty(), c.variant.second_builder);
    if (c.variant.second_builder) {
        // Four inks in colour, one in black; every tone value is the default duty.
        EXPECT_EQ(q.photo_count, c.mode == 0 ? 4 : 1);
        EXPECT_EQ(q.gamma, 100);
    }

    ASSERT_EQ(decoder.pages().size(), 1u);
    const qrtest::Prcl3Page &page = decoder.pages()[0];
    EXPECT_TRUE(page.ended);
    ASSERT_EQ(page.width, 120u);
    ASSERT_EQ(page.height, 45u);
    ASSERT_FALSE(page.objects.empty());
    for (const qrtest::Prcl3Object &o : page.objects) {
        // The format field exists only in the second builder's image command.
        EXPECT_EQ(o.format != -1, c.variant.second_builder);
        if (c.variant.twelve_bit) {
            EXPECT_EQ(o.coding, qrtest::Prcl3Object::Coding::jpeg);
            EXPECT_EQ(o.precision, 12u);
            EXPECT_FALSE(o.decoded); // no twelve-bit decoder in this program
        } else {
            EXPECT_EQ(o.coding, qrtest::Prcl3Object::Coding::rhv2);
        }
    }
    if (c.variant.twelve_bit) return;
    ASSERT_TRUE(page.complete);
    ASSERT_EQ(page.channels, static_cast<unsigned>(chart.channels));
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            for (unsigned k = 0; k < page.channels; ++k)
                ASSERT_EQ(page.at(x, y, k), chart.row(static_cast<int>(y))[x * page.channels + k]) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(SampleModel, PageLanguageVariants, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             return std::string(i.param.variant.name) + (i.param.mode == 0 ? "Colour" : "Black");
                         });

} // namespace
