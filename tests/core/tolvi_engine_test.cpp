// The job object over the real raster pass engine: the set-up records it builds start the engine's
// job, and rasters a band driver hands to the output module reach the printer stream, each dot
// once. The band driver is a stand-in that writes known rasters.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/band_driver.h"
#include "core/mw_output.h"
#include "core/tolvi.h"
#include "core/tolvi_buffer.h"
#include "core/tolvi_spooler.h"
#include "qre_resource.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/spool_sections.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;

// Writes two rasters per band: raster n has one large dot at dot n mod 8 of plane n mod planes.
class RasterDriver : public CBandDriver {
public:
    // The record is copied, but its buffer and output pointers still refer to objects outside this
    // driver, which must outlive its BandOut calls.
    explicit RasterDriver(const tagHTINITSTRUCT *record) : record_(*record) {}
    int GetHalftoneColor(int8_t *colours) override
    {
        // Entries beyond the mode's planes stay 0, so the caller doesn't read leftovers from its
        // 32-byte array.
        std::memset(colours, 0, 32);
        for (int p = 0; p < R::kModes[0].planes; ++p) colours[p] = static_cast<int8_t>(R::kModes[0].halftone_inks[p]);
        return 0;
    }
    // A non-zero answer keeps this driver for a later page; 0 would make the job replace it.
    int ResetPage(tagHTINITSTRUCT *) override { return 1; }
    void ResetPageLength(int) override {}
    int StartPage() override { return 0; }
    int BandOut(const tagRECT *, tagBANDBMP *, tagBANDBMP *, const tagRECT *, tagOSDEP3 *) override
    {
        CTolviBuffer *buffer = record_.buffer;
        const unsigned bpl = buffer->BytesPerPlaneLine();
        const int planes = buffer->Planes();
        std::vector<std::vector<uint8_t>> rasters(2, std::vector<uint8_t>(size_t(planes) * bpl, 0));
        unsigned char *lines[2];
        for (int i = 0; i < 2; ++i) {
            const int n = next_ + i;
            // Dots are two bits wide, four to a byte, leftmost in the high bits, and the value 3
            // is the large dot. For n = 5 the dot lands in byte 1 of its plane with shift 6 - 2 x
            // 1 = 4, giving 0x30.
            rasters[i][size_t(n % planes) * bpl + size_t(n % 8) / 4] |= uint8_t(3u << (6 - 2 * (n % 4)));
            lines[i] = rasters[i].data();
        }
        // The line number passed is that of the first raster of the pair, and the rows pointed to
        // exist only until this method returns.
        const int r = record_.output->RasterOut(2, static_cast<unsigned>(next_), lines, bpl);
        // Raster numbers run on across bands, which moves the dot and plane pattern along and
        // gives LastOutputLine its value.
        next_ += 2;
        return r;
    }
    int EmptyPageEndOut(int) override { return 0; }
    int EmptyPageEndFlush(int) override { return 0; }
    void GetFlipHBand(tagBANDBMP *, tagBANDBMP *, const tagRECT *, tagRECT *) override {}
    int EndPage() override { return 0; }
    int GetDotCount(tagSMLDATA *, tagSMLDATA *, int, int) override { return 0; }
    int FirstOutputLine() const override { return 0; }
    int LastOutputLine() const override { return next_; }

    static CBandDriver *Make(tagHTINITSTRUCT *record) { return new RasterDriver(record); }

private:
    tagHTINITSTRUCT record_;
    int next_ = 0;
};

TEST(TolviEngine, RastersOfAJobReachTheStreamOnce)
{
    qrtest::TempFile file(qrtest::sample_model_resource());
    ASSERT_EQ(0, qre_resLoadFile(file.c_str()));
    // The factory has to be in place before the first page, when the job makes its band driver; it
    // is taken out again after the job is gone so that later tests don't inherit it.
    SetBandDriverFactoryForTests(&RasterDriver::Make);

    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[0], R::kResolutions[0], true, &media);
    ps.src_format = 7;
    ps.src_paper_size = {400, 600};
    ps.src_print_area = {320, 500};
    ps.src_print_area_ex = {330, 520};
    qrtest::FakeSpool spool;
    char rsc[] = "sample.res", ht_file[] = "ht", mw_file[] = "mw";
    char *files[] = {rsc};
    tagOPTION opt{ht_file, mw_file, files, 1, &qrtest::FakeSpool::spool, spool.param()};

    constexpr int kBands = 20;
    bool packet = false;
    {
        // The inner scope destroys the job before the factory is reset and the resource file
        // unloaded.
        CTolvi job(0);
        ASSERT_EQ(job.InitJob(&ps, &opt), 0);
        // Read now because the spooler goes away with the job, while the framing must be known
        // afterwards to unpack the stream.
        packet = job.Spooler()->PacketMode();
        tagHTSTRUCT3_5 ht{};
        ht.version = 5;
        ht.color_correction = 2;
        ht.halftone_type = 1;
        ASSERT_EQ(job.InitPage(&ht), 0);
        // The pixels can stay zero because the driver ignores them; the band rectangles only have
        // to be non-empty for the job to pass them on.
        std::vector<uint8_t> bits(320 * 4 * 2, 0);
        tagBANDBMP bmp{320 * 4, bits.data()};
        for (int b = 0; b < kBands; ++b) {
            const tagRECT r{0, 2 * b, 320, 2 * b + 2};
            ASSERT_EQ(job.BandOut(&r, &bmp, nullptr, &r, nullptr), 0) << b;
        }
        ASSERT_EQ(job.TerminatePage(), 0);
        ASSERT_EQ(job.DestroyJob(), 0);
    }
    SetBandDriverFactoryForTests(nullptr);
    qre_resUnLoadFile();

    qrtest::Bytes stream;
    if (packet) {
        // Only items with a negative marker carry stream data; joining them drops the packet
        // framing the decoder doesn't expect.
        for (const qrtest::SpoolItem &item : qrtest::split_packets(spool.bytes()))
            if (item.marker < 0) stream.insert(stream.end(), item.data.begin(), item.data.end());
    } else {
        stream = spool.bytes();
    }
    qrtest::DecoderOptions options;
    options.nozzle_pitch = R::kWeaves[R::weave_of(0, 1)].passes;
    qrtest::StreamDecoder decoder(options);
    ASSERT_TRUE(decoder.decode(stream)) << decoder.error();
    uint64_t dots = 0, collisions = 0;
    for (const auto &[colour, plane] : decoder.planes()) {
        dots += plane.dots;
        collisions += plane.collisions;
    }
    // Twenty bands of two rasters with one dot each make 40 dots. The collision count is checked
    // as well, since the total alone would not show dots landing on the same place.
    EXPECT_EQ(dots, uint64_t(2 * kBands));
    EXPECT_EQ(collisions, 0u);
}

} // namespace
