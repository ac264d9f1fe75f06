// The vector kernels the processor runs and their scalar forms print the same stream: whole jobs
// of the sample model (four and eight inks) through the host API, once at the detected vector
// level and once with the scalar form forced.
#include <gtest/gtest.h>

#include <vector>

#include "core/cpu_vector.h"
#include "core/host_api.h"
#include "htlib/zrk_lut_cache.h"
#include "qrcg.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"
#include "support/stream_clock.h"

namespace {

qrtest::Bytes PrintChart(const char *resource, const char *media, const char *mode = nullptr)
{
    qrtest::QrcgTestHost host;
    qrcg_reset_stream_error_for_tests();
    EXPECT_EQ(0, qrcgInitialize("sample", &host.callbacks()));
    EXPECT_EQ(0, qrcgSetResource(QRCG_RESOURCE_FILE, resource));
    EXPECT_EQ(0, qrcgSetPrintOption("PageSize", "custom.3.6x5in"));
    EXPECT_EQ(0, qrcgSetPrintOption("MediaType", media));
    EXPECT_EQ(0, qrcgSetPrintOption("Color", "Color"));
    if (mode) {
        EXPECT_EQ(0, qrcgSetPrintOption("Mode", mode));
    }
    EXPECT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "FORMS"));
    int32_t width = 0;
    EXPECT_EQ(0, qrcgGetPageAttribute(0, &width));
    EXPECT_EQ(0, qrcgStartPage());
    constexpr int kLines = 24;
    std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
    for (int y = 0; y < kLines; ++y) {
        qrtest::sample_chart_row(width, kLines, 3, y, line.data());
        EXPECT_EQ(0, qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0));
    }
    EXPECT_EQ(0, qrcgEndPage(0));
    EXPECT_EQ(0, qrcgEndJob());
    EXPECT_EQ(0, qrcgRelease());
    return qrtest::WithoutClock(host.bytes);
}

TEST(VectorForms, ScalarAndVectorPrintTheSameStream)
{
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    for (const char *media : {"PlainPaper_Std_Speed", qrtest::SampleEightInk::kMediaChoices[0]}) {
        SCOPED_TRACE(media);
        qr::SetCpuVectorLevelForTests(qr::CpuVectorLevelDetected());
        const qrtest::Bytes vector = PrintChart(file.c_str(), media);
        qr::SetCpuVectorLevelForTests(qr::VectorLevel::Scalar);
        const qrtest::Bytes scalar = PrintChart(file.c_str(), media);
        ASSERT_GT(vector.size(), 1000u);
        EXPECT_TRUE(vector == scalar);
    }
    qr::ResetCpuVectorLevelForTests();
    ZRKClearLutCache();
}

// The colour walks at the sample model's other scales: the 1200 dpi modes expand by four, and GIS
// halftoning on them takes the Normal walk (four and eight inks).
TEST(VectorForms, ColourWalksOfTheFineModesPrintTheSameStream)
{
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    const struct {
        const char *media, *mode;
    } cases[] = {{"PlainPaper_Std_Max", nullptr}, {"Tracing_Std_Max", "GIS"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.media);
        qr::SetCpuVectorLevelForTests(qr::CpuVectorLevelDetected());
        const qrtest::Bytes vector = PrintChart(file.c_str(), c.media, c.mode);
        qr::SetCpuVectorLevelForTests(qr::VectorLevel::Scalar);
        const qrtest::Bytes scalar = PrintChart(file.c_str(), c.media, c.mode);
        ASSERT_GT(vector.size(), 1000u);
        EXPECT_TRUE(vector == scalar);
    }
    qr::ResetCpuVectorLevelForTests();
    ZRKClearLutCache();
}

} // namespace
