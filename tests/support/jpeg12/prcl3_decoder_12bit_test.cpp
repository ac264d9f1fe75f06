// The page-language decoder on the library's 12-bit band JPEG stream, decoded by the 12-bit
// libjpeg of this program (tests/jpeg_oracle.cmake).
#include <gtest/gtest.h>

#include "output/jpeg_test_util.h"
#include "support/prcl3_decoder.h"
#include "support/prcl3_job_writer.h"

namespace {

using qrtest::Bytes;

// Runs one job through two decoders. The first has only jpeg8 set: decode() must still succeed and
// report the object as 12-bit but not decoded. The second has jpeg12 set, and its samples are
// compared with the source image.
TEST(Prcl3Decoder12Bit, DecodesTheTwelveBitBandJpegStream)
{
    const int w = 30, h = 12, stride = w * 4;
    const Bytes px = jpegtest::MakeImage(jpegtest::Pattern::Ramp, w, h, stride, 4);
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
    // Skipping only at this point keeps the checks above running in builds without the 12-bit
    // decoder.
    GTEST_SKIP() << "no 12-bit JPEG decoder in this build";
#endif
    opt.jpeg12 = &qrtest::DecodeJpeg12;
    qrtest::Prcl3Decoder d(opt);
    ASSERT_TRUE(d.decode(job)) << d.error();
    const auto &page = d.pages().at(0);
    ASSERT_TRUE(page.complete);
    const int worst = qrtest::Prcl3WorstDifference(page, 4, 2, px, w, h, stride, 4);
    EXPECT_LE(worst, 4);
    // The band starts at x = 4, so x = 3 lies one column outside it and must still read 255.
    EXPECT_EQ(page.at(3, 2, 0), 255);
}

} // namespace
