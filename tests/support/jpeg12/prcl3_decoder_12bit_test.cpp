// The page-language decoder on the library's 12-bit band JPEG stream, decoded by the 12-bit
// libjpeg of this program (tests/jpeg_oracle.cmake).
#include <gtest/gtest.h>

#include <cstdlib>

#include "output/jpeg_test_util.h"
#include "support/prcl3_decoder.h"
#include "support/prcl3_job_writer.h"

namespace {

using qrtest::Bytes;

TEST(Prcl3Decoder12Bit, DecodesTheTwelveBitBandJpegStream)
{
    const int w = 30, h = 12, stride = w * 4;
    Bytes px(static_cast<size_t>(h) * stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &px[static_cast<size_t>(y) * stride + x * 4];
            p[0] = static_cast<uint8_t>(8 * x);
            p[1] = static_cast<uint8_t>(255 - 20 * y);
            p[2] = 90;
            p[3] = 0;
        }
    const Bytes stream = jpegtest::Encode(px, w, h, stride, jpegtest::SenderParams(true));
    const Bytes job = qrtest::Prcl3Job(40, 20, {{4, 2, w, h, 2, {stream}}});

    qrtest::Prcl3Options opt;
    opt.jpeg8 = &qrtest::DecodeJpeg12; // the wrong precision is never asked
    qrtest::Prcl3Decoder without(opt);
    ASSERT_TRUE(without.decode(job)) << without.error();
    const auto &o = without.pages().at(0).objects.at(0);
    EXPECT_EQ(o.precision, 12u);
    EXPECT_FALSE(o.decoded);
    EXPECT_NE(o.note.find("12-bit"), std::string::npos) << o.note;

#ifndef QR_HAVE_JPEG12_DECODER
    GTEST_SKIP() << "no 12-bit JPEG decoder in this build";
#endif
    opt.jpeg12 = &qrtest::DecodeJpeg12;
    qrtest::Prcl3Decoder d(opt);
    ASSERT_TRUE(d.decode(job)) << d.error();
    const auto &page = d.pages().at(0);
    ASSERT_TRUE(page.complete);
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst,
                                 std::abs(page.at(4 + x, 2 + y, c) - px[static_cast<size_t>(y) * stride + x * 4 + c]));
    EXPECT_LE(worst, 6);
    EXPECT_EQ(page.at(3, 2, 0), 255);
}

} // namespace
