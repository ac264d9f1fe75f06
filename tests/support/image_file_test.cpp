// The tools' picture files: every PNG form (grey, RGB, the RGB preview of four channels; deflated
// and in stored blocks) is read back with libpng where the build has it, and failed writes give
// the system's reason and leave nothing behind.
#include "support/image/image_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifdef QR_HAVE_LIBPNG
#include <png.h>
#endif

namespace {

using qrtest::ImageFormat;
using qrtest::ImageShape;

// The process id keeps test runs going on at the same time from sharing a file. Within one run a
// name always gives the same path, so tests remove what they wrote.
std::string TempPath(const std::string &name)
{
    return ::testing::TempDir() + "image_file_test_" + std::to_string(::getpid()) + "_" + name;
}

// A file that can't be opened gives an empty vector, which then fails the comparison with the
// expected bytes.
std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A picture whose samples differ from row to row and sample to sample.
uint8_t Sample(uint32_t x, uint32_t y)
{
    // x counts samples, not pixels, and the sum wraps at 256. Sample(2, 1) is 14 + 13 + 2 = 29.
    return static_cast<uint8_t>(x * 7 + y * 13 + (x * y) % 5);
}
qrtest::ImageRows Pattern(const ImageShape &shape)
{
    // The shape is captured by copy, so the returned function doesn't depend on the caller's
    // object staying alive.
    return [shape](uint32_t y, uint8_t *row) {
        for (uint32_t i = 0; i < shape.width * shape.channels; ++i) row[i] = Sample(i, y);
    };
}

#ifdef QR_HAVE_LIBPNG
struct Read {
    uint32_t width = 0, height = 0;
    bool colour = false;
    std::vector<uint8_t> pixels; // in the file's own channels
};
// Gives the pixels as 8-bit grey or RGB. On a failed read the width and height stay 0 and the
// pixels empty, so callers should check the size before indexing.
Read ReadPng(const std::string &path)
{
    Read r;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return r;
    // Must be read before the next line replaces the format found in the file with the one asked
    // for.
    r.colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    image.format = r.colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return r;
    r.width = image.width;
    r.height = image.height;
    r.pixels = std::move(pixels);
    return r;
}
#endif

TEST(ImageFile, PngHoldsTheRowsGivenInEveryForm)
{
#ifndef QR_HAVE_LIBPNG
    GTEST_SKIP() << "no libpng in this build";
#else
    // 301 x 97 RGB rows are more than one stored block and one IDAT chunk.
    for (const unsigned channels : {1u, 3u})
        for (const bool stored : {false, true}) {
            // With its filter bytes the RGB picture is 97 * 904 = 87688 bytes, stored as blocks of
            // 65535 and 22153. The grey one is 97 * 302 = 29294 bytes and fits a single block.
            const ImageShape shape{301, 97, channels};
            const std::string path = TempPath("pattern.png");
            std::string why;
            ASSERT_TRUE(qrtest::write_image(path, ImageFormat::png, shape, Pattern(shape), &why, stored)) << why;
            const Read r = ReadPng(path);
            SCOPED_TRACE("channels " + std::to_string(channels) + (stored ? ", stored" : ", deflated"));
            // These sizes are asserted first because the loop below indexes r.pixels, which is
            // empty after a failed read.
            ASSERT_EQ(r.width, shape.width);
            ASSERT_EQ(r.height, shape.height);
            EXPECT_EQ(r.colour, channels == 3);
            // Mismatches are counted, so a broken picture gives one failure instead of one per
            // sample.
            size_t wrong = 0;
            for (uint32_t y = 0; y < shape.height; ++y)
                for (uint32_t i = 0; i < shape.width * channels; ++i)
                    wrong += r.pixels[size_t(y) * shape.width * channels + i] != Sample(i, y);
            EXPECT_EQ(wrong, 0u);
            std::remove(path.c_str());
        }
#endif
}

TEST(ImageFile, FourChannelsArePreviewedAsRgbInPngAndKeptInPam)
{
    // No ink, full cyan, full magenta, full yellow, full black, half cyan.
    const uint8_t cmyk[] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 128, 0, 0, 0};
    const ImageShape shape{6, 1, 4};
    // The row number is ignored because the picture has a single row, whose 6 * 4 bytes are
    // exactly the array.
    const auto rows = [&](uint32_t, uint8_t *row) { std::copy(std::begin(cmyk), std::end(cmyk), row); };
    const std::string pam = TempPath("cmyk.pam");
    ASSERT_TRUE(qrtest::write_image(pam, ImageFormat::pnm, shape, rows, nullptr));
    const std::string header = "P7\nWIDTH 6\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n";
    // The whole file is compared, so the header text must match byte for byte and the ink amounts
    // must pass through unchanged.
    std::vector<uint8_t> want(header.begin(), header.end());
    want.insert(want.end(), std::begin(cmyk), std::end(cmyk));
    EXPECT_EQ(ReadFile(pam), want);
    std::remove(pam.c_str());
#ifdef QR_HAVE_LIBPNG
    const std::string png = TempPath("cmyk.png");
    ASSERT_TRUE(qrtest::write_image(png, ImageFormat::png, shape, rows, nullptr));
    const Read r = ReadPng(png);
    // The last pixel is half cyan: 255 - 128 leaves 127 for red, with green and blue at 255. Full
    // black, just before it, gives three zeros.
    const std::vector<uint8_t> rgb = {255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 0, 127, 255, 255};
    EXPECT_EQ(r.pixels, rgb);
    std::remove(png.c_str());
#endif
}

TEST(ImageFile, PnmFormsAndExtensions)
{
    const ImageShape shape{3, 2, 1};
    const std::string path = TempPath("grey.pgm");
    ASSERT_TRUE(qrtest::write_image(path, ImageFormat::pnm, shape, Pattern(shape), nullptr));
    // Eleven header bytes, then two rows of three samples with nothing between them: 0, 7, 14 and
    // 13, 21, 29.
    const std::vector<uint8_t> want = {
        'P', '5',  '\n',         '3',          ' ',          '2',          '\n',         '2',         '5',
        '5', '\n', Sample(0, 0), Sample(1, 0), Sample(2, 0), Sample(0, 1), Sample(1, 1), Sample(2, 1)};
    EXPECT_EQ(ReadFile(path), want);
    std::remove(path.c_str());
    // PNG keeps its extension for four channels, since the preview is still a PNG; in the PNM form
    // the channel count picks the name.
    EXPECT_STREQ(qrtest::image_extension(ImageFormat::png, 4), ".png");
    EXPECT_STREQ(qrtest::image_extension(ImageFormat::pnm, 1), ".pgm");
    EXPECT_STREQ(qrtest::image_extension(ImageFormat::pnm, 3), ".ppm");
    EXPECT_STREQ(qrtest::image_extension(ImageFormat::pnm, 4), ".pam");
}

TEST(ImageFile, FailedWritesGiveTheReasonAndLeaveNothing)
{
    const ImageShape shape{64, 64, 3};
    std::string why;
    // The parent directory doesn't exist, so opening fails and the system's own words must come
    // back.
    const std::string missing = TempPath("no-such-dir") + "/a.png";
    EXPECT_FALSE(qrtest::write_image(missing, ImageFormat::png, shape, Pattern(shape), &why));
    EXPECT_EQ(why, "No such file or directory");
    why.clear();
    // The path is a directory, which can't be opened for writing.
    EXPECT_FALSE(qrtest::write_image(::testing::TempDir(), ImageFormat::pnm, shape, Pattern(shape), &why));
    EXPECT_EQ(why, "Is a directory");
    why.clear();
    // A width of 0 is refused before any file is opened, so the stat below must find nothing at
    // that path.
    EXPECT_FALSE(
        qrtest::write_image(TempPath("empty.png"), ImageFormat::png, ImageShape{0, 5, 1}, Pattern(shape), &why));
    EXPECT_NE(why.find("no picture"), std::string::npos);
    struct stat st;
    EXPECT_NE(::stat(TempPath("empty.png").c_str(), &st), 0);
    // A full device fails the write and stays in place (reached through a link, which a faulty
    // removal would take away rather than the device).
    const std::string full = TempPath("full");
    // Runs only where /dev/full is writable and the link can be made; elsewhere this part is
    // skipped without failing.
    if (::access("/dev/full", W_OK) == 0 && ::symlink("/dev/full", full.c_str()) == 0) {
        why.clear();
        // The stored data is about 64 * 193 = 12352 bytes, below the 65536 that trigger a chunk,
        // so it is first written when the picture is closed. The error therefore has to come back
        // through close().
        EXPECT_FALSE(qrtest::write_image(full, ImageFormat::png, shape, Pattern(shape), &why, true));
        EXPECT_EQ(why, "No space left on device");
        // lstat looks at the link itself, so this shows that the link wasn't removed.
        EXPECT_EQ(::lstat(full.c_str(), &st), 0);
        std::remove(full.c_str());
    }
}

} // namespace
