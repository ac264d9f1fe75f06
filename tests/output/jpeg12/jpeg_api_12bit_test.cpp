// The 12-bit streams, decoded by a 12-bit build of Debian's libjpeg-turbo source.
constexpr bool kTwelveBit = true;
// The name has to stay defined after the include, because the TEST below is declared with it too.
#define JPEG_ORACLE_SUITE JpegOracle12BitTest
#include "output/jpeg_oracle_cases.h"

// The twelve-bit sender's objects: one stream over the object's chunks, decoded by the same oracle.
#include "core/tolvi_spooler.h"
#include "output/encode_buffer.h"
#include "output/image_objects.h"
#include "output/prcl3v1.h"
#include "support/fake_spool.h"

namespace {

TEST(JPEG_ORACLE_SUITE, SenderObjectsDecodeWithinTheQuantiserError)
{
    REQUIRE_ORACLE();
    qrtest::FakeSpool fake;
    CTolviSpooler spooler(0, &qrtest::FakeSpool::spool, fake.param());
    CPRCL3V1_1 builder({360, 360}, {360, 360}, {-1, -1}, {-1, -1}, {0, 0});
    CEncodeJpegPlusBuffer sender(&spooler, &builder, 0);
    ASSERT_TRUE(sender.bInitEncodeBuffa(360, 8, 1, tagPOINT{}));
    const int width = 250, rows = 24, stride = width * 4;
    auto px = MakeImage(Pattern::Ramp, width, rows, stride, 4, 9);
    PRCL3_tagBitmapParam src{px.data(), rows * stride, 0, 0, width, rows};
    PRCL3_tagTargetPositionForBitmap target{0, 0, width, rows, 0, rows};
    ASSERT_TRUE(sender.bWriteENCODEBuff(&src, stride, &target, true));
    // The bytes are read back from the fake spool next, so whatever the spooler still holds has to
    // reach it first.
    spooler.Flush();
    const auto objects = imageobj::ReadObjects(fake.bytes());
    ASSERT_EQ(objects.size(), 1u);
    const Decoded d = Decode(imageobj::JoinedData(objects[0]));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.precision, 12);
    EXPECT_EQ(d.height, rows);
    // The decoded frame may be wider than the 250 pixels sent, so width has only a lower bound
    // while the height must match exactly. Psnr therefore gets d.width for the decoded samples,
    // apart from the source width.
    ASSERT_GE(d.width, width);
    EXPECT_GT(Psnr(px, width, rows, stride, 4, 1, d.samples, d.width, 3, kScale), kMinPsnr);
}

} // namespace
