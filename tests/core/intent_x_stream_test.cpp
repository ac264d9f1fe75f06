// Whole jobs of the sample model through the job object, the band driver, the halftone library and
// the raster engine: with hybrid error diffusion the per-ink path writes the printer stream of the
// one-instance path byte for byte, also with random delays in its workers, and the stream decodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/band_driver.h"
#include "core/tolvi.h"
#include "core/tolvi_spooler.h"
#include "qre_resource.h"
#include "support/band_rig.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/spool_sections.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;

// Global because the driver factory is a plain function pointer that cannot carry state. Stream
// sets it before each job, MakeDriver hands it on, and the test reads per_ink_used back from it
// afterwards.
qrtest::DriverChoice g_choice;

// The sample model's print modes fix the page to ordered dither; the driver made here halftones the
// page by hybrid error diffusion instead (the driver keeps copies of both records).
CBandDriver *MakeDriver(tagHTINITSTRUCT *record)
{
    // The changes go into local copies, so the job's own records keep their halftone type. The
    // page pointer of the copied record has to be redirected to the local page, or the change
    // would not reach the driver.
    tagHTINITSTRUCT hybrid = *record;
    tagHTSTRUCT3_5 page = *record->page;
    page.halftone_type = 6;
    hybrid.page = &page;
    return qrtest::MakeChosenDriver(&hybrid, g_choice);
}

// Both members are indexes into the sample model's tables kModes and kResolutions, not mode
// numbers or dpi values.
struct JobCase {
    int mode;
    int resolution;
};

// Resource file and driver factory are process-wide, so SetUp installs both and TearDown removes
// both. The temporary file is a member and therefore still exists when the resources are unloaded.
class SampleJobs : public ::testing::TestWithParam<JobCase> {
protected:
    void SetUp() override
    {
        file_ = std::make_unique<qrtest::TempFile>(qrtest::sample_model_resource());
        ASSERT_EQ(qre_resLoadFile(file_->c_str()), 0);
        SetBandDriverFactoryForTests(&MakeDriver);
    }
    void TearDown() override
    {
        SetBandDriverFactoryForTests(nullptr);
        qre_resUnLoadFile();
    }

    // The printer stream of one page of hybrid error diffusion, or empty when the job fails.
    qrtest::Bytes Stream(bool sequential, unsigned delay_us)
    {
        // Assigning the whole record also clears per_ink_used, so a value left by an earlier job
        // cannot satisfy the check.
        g_choice = {sequential, delay_us, false};
        const JobCase &c = GetParam();
        tagMEDIAOPT_8 media{};
        media.version = 8;
        tagPRTSTRUCT3_12 ps =
            qrtest::sample_print_struct(R::kModes[c.mode], R::kResolutions[c.resolution], true, &media);
        constexpr int kWidth = 96, kLength = 72, kBand = 16;
        ps.src_format = 7;
        ps.src_paper_size = {kWidth + 16, kLength + 16};
        ps.src_print_area = {kWidth, kLength};
        ps.src_print_area_ex = {kWidth, kLength};
        qrtest::FakeSpool spool;
        char rsc[] = "sample.res", ht_file[] = "ht", mw_file[] = "mw";
        char *files[] = {rsc};
        tagOPTION opt{ht_file, mw_file, files, 1, &qrtest::FakeSpool::spool, spool.param()};
        bool packet = false;
        {
            // The inner scope destroys the job before the spool is read, so anything written
            // during destruction is included.
            CTolvi job(0);
            EXPECT_EQ(job.InitJob(&ps, &opt), 0);
            // Read while the job is alive, because the spooler is reached through it.
            packet = job.Spooler()->PacketMode();
            tagHTSTRUCT3_5 ht{};
            ht.version = 5;
            ht.color_correction = 2;
            ht.halftone_type = 6;
            ht.gamma = -1;
            EXPECT_EQ(job.InitPage(&ht), 0);
            std::vector<uint8_t> bits(size_t{kWidth} * 4 * kBand);
            for (int top = 0; top < kLength; top += kBand) {
                for (int y = 0; y < kBand; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        uint8_t *p = &bits[(size_t(y) * kWidth + x) * 4];
                        // Every ninth row (4, 13, 22, ...) is white, and so is the whole band from
                        // 32 to 47. This mixes blank rows into bands with content and puts a blank
                        // band in the middle of the page.
                        const bool white = (top + y) % 9 == 4 || top == 32;
                        // Sums past 255 wrap in the cast: x = 95 on row 79 gives 269, stored as
                        // 13. Only a repeatable pattern is needed, so the wrap does no harm.
                        p[0] = white ? 255 : uint8_t(x * 2 + top + y);
                        p[1] = white ? 255 : uint8_t(255 - x * 3);
                        p[2] = white ? 255 : uint8_t((top + y) * 3);
                        p[3] = 0;
                    }
                tagBANDBMP bmp{kWidth * 4, bits.data()};
                const tagRECT r{0, top, kWidth, top + kBand};
                EXPECT_EQ(job.BandOut(&r, &bmp, nullptr, &r, nullptr), 0) << top;
            }
            EXPECT_EQ(job.TerminatePage(), 0);
            EXPECT_EQ(job.DestroyJob(), 0);
        }
        qrtest::Bytes stream;
        if (!packet) {
            stream = spool.bytes();
        } else {
            // In packet mode the spool holds marked items between the printer data. Only items
            // with a negative marker are joined, which gives a plain stream the decoder can read.
            for (const qrtest::SpoolItem &item : qrtest::split_packets(spool.bytes()))
                if (item.marker < 0) stream.insert(stream.end(), item.data.begin(), item.data.end());
        }
        // Two jobs may run at different times, and a differing time stamp would break the byte
        // comparison.
        qrtest::clear_time_stamp(stream);
        return stream;
    }

    std::unique_ptr<qrtest::TempFile> file_;
};

TEST_P(SampleJobs, PerInkPathWritesTheStreamOfTheOneInstancePath)
{
    const qrtest::Bytes sequential = Stream(true, 0);
    // Guards the comparison below: two failed jobs would both give empty streams and count as
    // equal.
    ASSERT_FALSE(sequential.empty());
    for (unsigned delay : {0u, 150u}) {
        const qrtest::Bytes parallel = Stream(false, delay);
        // If the driver had fallen back to the one-instance path, the streams would be equal
        // without proving anything.
        EXPECT_TRUE(g_choice.per_ink_used);
        // Compared through == so that a mismatch prints the two sizes rather than both streams in
        // full.
        EXPECT_TRUE(parallel == sequential)
            << "delay " << delay << ": " << parallel.size() << " / " << sequential.size() << " bytes";
    }
    const JobCase &c = GetParam();
    qrtest::DecoderOptions options;
    options.nozzle_pitch = R::kWeaves[R::weave_of(c.resolution, 1)].passes;
    qrtest::StreamDecoder decoder(options);
    ASSERT_TRUE(decoder.decode(sequential)) << decoder.error();
    // Dots are summed over the planes to rule out a stream that decodes well but prints nothing;
    // collisions are checked for each plane separately.
    uint64_t dots = 0;
    for (const auto &[colour, plane] : decoder.planes()) {
        dots += plane.dots;
        EXPECT_EQ(plane.collisions, 0u);
    }
    EXPECT_GT(dots, 0u);
}

INSTANTIATE_TEST_SUITE_P(BandDriver, SampleJobs,
                         ::testing::Values(JobCase{0, 0}, JobCase{0, 1}, JobCase{0, 2}, JobCase{1, 0}),
                         [](const ::testing::TestParamInfo<JobCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the indexes are joined without separators, as in
                             // Mode0Resolution2.
                             return "Mode" + std::to_string(info.param.mode) + "Resolution" +
                                    std::to_string(info.param.resolution);
                         });

} // namespace
