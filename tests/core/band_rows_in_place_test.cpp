// The band driver reads a band's rows in place when the conversion leaves them as they are, and still
// converts a private copy where anything would rewrite them: the caller's band never changes, and
// the library sees the pixels the conversion means.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/bmp_format.h"
#include "support/band_rig.h"

namespace {

using qrtest::BandRig;
using qrtest::BandRigOptions;
using qrtest::FakeZrk;

struct KeepCase {
    const char *name;
    int32_t input_format, layout, grey_plane_mode, sixteen_bit;
    bool keeps;
};

TEST(BandRowsInPlace, OnlyEightBitRowsInTheirOwnLayoutNeedNoCopy)
{
    const KeepCase cases[] = {
        {"RGBX as it is", 7, 7, 0, 0, true},
        {"grey as it is", 0, 0, 0, 0, true},
        {"direct inks as they are", 104, 104, 0, 0, true},
        {"RGBX of 16-bit samples", 7, 7, 0, 1, false},
        {"BGRX to XRGB", 8, 3, 0, 0, false},
        {"RGBX to XRGB", 7, 3, 0, 0, false},
        {"BGR to RGB", 2, 1, 0, 0, false},
        {"RGBX to grey", 7, 0, 0, 0, false},
        {"CMYK to grey", 4, 0, 0, 0, false},
    };
    for (const KeepCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBMPFormat> converter(
            CreateCBMPFormat(c.input_format, c.layout, c.grey_plane_mode, c.sixteen_bit));
        ASSERT_NE(converter, nullptr);
        EXPECT_EQ(converter->KeepsRows(), c.keeps);
    }
}

// One grey band of 3 rows (one byte a pixel, no spare byte after the last row), at both settings
// of the grey binarising, which rewrites the rows it is handed: every grey that is not white
// prints as black there.
TEST(BandRowsInPlace, GreyRowsReachTheLibraryAndTheBandStaysAsItWas)
{
    for (const int binarise : {0, 1}) {
        SCOPED_TRACE(binarise);
        BandRigOptions o;
        o.width = 12;
        BandRig rig(o);
        rig.init.input_format = 0;
        rig.init.colour_type = 0;
        rig.init.grey_binarise = binarise;
        ASSERT_EQ(rig.Start(), 0);

        constexpr int kRows = 3;
        std::vector<uint8_t> bits(static_cast<size_t>(kRows) * o.width);
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i % 5 == 0 ? 255 : 17 * i);
        const std::vector<uint8_t> before = bits;
        tagBANDBMP bmp{o.width, bits.data()};
        tagRECT rect{0, 0, o.width, kRows}, clip{0, 0, o.width, kRows};
        ASSERT_EQ(rig.driver->BandOut(&clip, &bmp, nullptr, &rect, nullptr), 0);
        ASSERT_EQ(rig.End(), 0);
        EXPECT_EQ(bits, before);

        // The fake reads a grey pixel as three equal samples.
        const std::vector<qrtest::RecordingOutput::Line> printed = rig.out.Printed();
        ASSERT_EQ(printed.size(), static_cast<size_t>(kRows));
        const unsigned plane_bytes = rig.buffer.BytesPerPlaneLine();
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < o.width; ++x) {
                uint8_t grey = before[static_cast<size_t>(y) * o.width + x];
                if (binarise != 0 && grey != 255) grey = 0;
                const uint8_t pixel[3] = {grey, grey, grey};
                for (int ink = 0; ink < o.inks; ++ink)
                    EXPECT_EQ(printed[static_cast<size_t>(y)].bytes[ink * plane_bytes + x],
                              FakeZrk::Dot(FakeZrk::InkValue(3, pixel, ink), y, x, ink))
                        << "row " << y << " x " << x << " ink " << ink;
            }
        }
    }
}

} // namespace
