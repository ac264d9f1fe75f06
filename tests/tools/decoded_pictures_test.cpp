// qrdecode draws a raster page's rows as the head leaves them behind. Its pictures must be, pixel
// for pixel, those of the page held whole: each is drawn here again from the byte-a-dot planes of
// the independent stream decoder, after the whole stream is read, and written through the support
// library's picture writer. PNM files must be equal byte for byte; PNG pictures are read back with
// libpng (where the build has it), since qrdecode deflates runs of white rows its own way. Every picture of a page spans the rasters and positions of all its dots, so that the
// pictures lie on one another, and the report says which rasters those are. The streams are the tools' own: the host's jobs on four- and eight-ink modes and a job of
// three pages (one blank), the engine's raster pages at each resolution, and a page-language page;
// and two streams of white rows with a few dots or a small object, whose pictures are mostly runs
// of rows; all as PNG, the job of three pages and the page-language and white streams also as PNM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#ifdef QR_HAVE_LIBPNG
#include <png.h>
#endif

#include "support/image/image_file.h"
#include "support/paper_colour.h"
#include "support/prcl3_decoder.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

using Planes = std::map<uint8_t, qrtest::DotPlane>;

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a picture shows: a PNG's size, channels and samples as libpng reads them (where the build
// has it), any other file's bytes.
std::string Content(const std::string &path)
{
#ifdef QR_HAVE_LIBPNG
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return "unreadable PNG";
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return "unreadable PNG data";
        return std::to_string(image.width) + " x " + std::to_string(image.height) + " format " +
               std::to_string(image.format) + "\n" + std::string(pixels.begin(), pixels.end());
    }
#endif
    return ReadFile(path);
}

bool Shell(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

std::string Tool(const std::string &name)
{
    return std::string(QR_EMULATOR) + " '" + QR_BINARY_DIR + "/tools/" + name + "'";
}

// A stream of tests/tools/hostile_streams.cpp.
std::string Stream(const std::string &name)
{
    return std::string(QR_EMULATOR) + " '" + QR_BINARY_DIR + "/tests/hostile_streams' " + name;
}

struct Extent {
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    size_t width = 1;
    bool empty() const { return top > bottom; }
};

// Raster y of a plane, one value a dot position up to its rightmost dot (none: empty).
const std::vector<uint8_t> &RowOf(const qrtest::DotPlane &plane, int64_t y)
{
    static const std::vector<uint8_t> none;
    const auto it = plane.rows.find(y);
    return it == plane.rows.end() ? none : it->second;
}

Extent ExtentOf(const qrtest::DotPlane &plane)
{
    Extent e;
    for (const auto &[y, row] : plane.rows) {
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
        e.width = std::max(e.width, row.size());
    }
    return e;
}

// Writes a page's pictures as a page held whole gives them: one per colour with dots and the
// composite, all from the first to the last raster with a dot of any colour and as wide as the
// rightmost dot of any colour, so that they lie on one another. Returns the report's line for them
// ("" for a page without dots).
std::string DrawPage(const Planes &planes, const std::string &prefix, qrtest::ImageFormat format)
{
    Extent all;
    for (const auto &[code, plane] : planes) {
        const Extent e = ExtentOf(plane);
        if (e.empty()) continue;
        all.top = std::min(all.top, e.top);
        all.bottom = std::max(all.bottom, e.bottom);
        all.width = std::max(all.width, e.width);
    }
    if (all.empty()) return "";
    for (const auto &[code, plane] : planes) {
        if (ExtentOf(plane).empty()) continue;
        const qrtest::ImageShape shape{static_cast<uint32_t>(all.width),
                                       static_cast<uint32_t>(all.bottom - all.top + 1), 1};
        std::string why;
        EXPECT_TRUE(qrtest::write_image(
            prefix + "c" + std::to_string(code) + qrtest::image_extension(format, 1), format, shape,
            [&](uint32_t y, uint8_t *row) {
                const std::vector<uint8_t> &dots = RowOf(plane, all.top + int64_t(y));
                for (uint32_t x = 0; x < shape.width; ++x)
                    row[x] = static_cast<uint8_t>(255 - 85 * (x < dots.size() ? dots[x] : 0));
            },
            &why))
            << why;
    }
    const qrtest::ImageShape shape{static_cast<uint32_t>(all.width), static_cast<uint32_t>(all.bottom - all.top + 1),
                                   3};
    std::string why;
    EXPECT_TRUE(qrtest::write_image(
        prefix + "composite" + qrtest::image_extension(format, 3), format, shape,
        [&](uint32_t y, uint8_t *row) {
            std::vector<int> rgb(size_t(shape.width) * 3, 255);
            for (const auto &[code, plane] : planes) {
                const std::vector<uint8_t> &dots = RowOf(plane, all.top + int64_t(y));
                const qrtest::Absorb a = qrtest::absorb_of(code);
                for (size_t x = 0; x < dots.size(); ++x) {
                    rgb[3 * x] -= a.r * dots[x] / 3;
                    rgb[3 * x + 1] -= a.g * dots[x] / 3;
                    rgb[3 * x + 2] -= a.b * dots[x] / 3;
                }
            }
            for (size_t i = 0; i < rgb.size(); ++i) row[i] = static_cast<uint8_t>(std::max(0, rgb[i]));
        },
        &why))
        << why;
    return "pictures: rasters " + std::to_string(all.top) + " to " + std::to_string(all.bottom) + ", " +
           std::to_string(all.width) + " positions wide";
}

// The pictures qrdecode --out PREFIX gives for the stream, drawn here: PREFIX-NAME.ext; and the
// report's lines that say where a raster page's pictures lie, in `lines`.
void DrawStream(const std::string &stream, const std::string &prefix, qrtest::ImageFormat format,
                std::vector<std::string> &lines)
{
    const std::string text = ReadFile(stream);
    const qrtest::Bytes data(text.begin(), text.end());
    qrtest::DecoderOptions opt;
    opt.dot_step = opt.nozzle_pitch = 0;
    opt.start_position = qrtest::SampleResource::kHeadTopPosition;
    static const uint8_t kL3[] = {0x1B, 0x28, 0x52, 0x03, 0x00, 0x00, 'L', '3'};
    if (std::search(data.begin(), data.end(), std::begin(kL3), std::end(kL3)) != data.end()) {
        qrtest::Prcl3Decoder d({}, opt);
        ASSERT_TRUE(d.decode(data)) << d.error();
        for (size_t k = 0; k < d.pages().size(); ++k) {
            const qrtest::Prcl3Page &p = d.pages()[k];
            if (p.pixels.empty()) continue;
            const size_t stride = size_t(p.width) * p.channels;
            std::string why;
            ASSERT_TRUE(qrtest::write_image(
                prefix + "page" + std::to_string(k + 1) + qrtest::image_extension(format, p.channels), format,
                {p.width, p.height, p.channels},
                [&](uint32_t y, uint8_t *row) { std::copy_n(&p.pixels[y * stride], stride, row); }, &why))
                << why;
        }
        return;
    }
    qrtest::StreamDecoder d(opt);
    ASSERT_TRUE(d.decode(data)) << d.error();
    const bool several = d.pages().size() > 1;
    for (size_t k = 0; k < d.pages().size(); ++k) {
        const std::string line =
            DrawPage(d.pages()[k], prefix + (several ? "page" + std::to_string(k + 1) + "-" : ""), format);
        if (!line.empty()) lines.push_back((several ? "page " + std::to_string(k + 1) + " " : "") + line);
    }
}

// Every file in `dir` whose name starts with `stem`, sorted.
std::vector<std::string> Files(const std::string &dir, const std::string &stem)
{
    const std::string list = dir + "/list.txt";
    std::system(("cd '" + dir + "' && ls -1 " + stem + "* > list.txt 2> /dev/null").c_str());
    std::vector<std::string> names;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
}

TEST(DecodedPictures, AreThoseOfThePageHeldWhole)
{
    const std::string dir = std::string(QR_BINARY_DIR) + "/decoded-pictures-test";
    ASSERT_TRUE(Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"));
    const std::string res = std::string(QR_BINARY_DIR) + "/sample_model.res";
    const std::string quiet = " > /dev/null 2>&1";

    // The host's jobs on the 4 x 5 in page (the README's main job's options, on a part of the page
    // to keep the test short): a chart on four inks, a small one on eight inks, and a job of the
    // small chart, a white page and the small chart again.
    const std::string four =
        "-o MediaType=PlainPaper_Std_Speed -o Color=Color -o HighSpeed=On -o PageSize=custom.4x5in";
    const std::string eight = "-o MediaType=Tracing_Std_Speed -o Color=Color -o PageSize=custom.4x5in";
    ASSERT_TRUE(Shell(Tool("qrchart") + " 600 400 '" + dir + "/chart.ppm'" + quiet));
    ASSERT_TRUE(Shell(Tool("qrchart") + " 100 120 '" + dir + "/small.ppm'" + quiet));
    {
        std::ofstream white(dir + "/white.ppm", std::ios::binary);
        white << "P6\n100 120\n255\n" << std::string(100 * 120 * 3, '\xff');
    }
    const std::vector<std::pair<std::string, std::string>> jobs = {
        {"four", Tool("qrhost") + " " + four + " -O '" + dir + "/four.prn' '" + res + "' '" + dir + "/chart.ppm'"},
        {"eight", Tool("qrhost") + " " + eight + " -O '" + dir + "/eight.prn' '" + res + "' '" + dir + "/small.ppm'"},
        {"three", Tool("qrhost") + " " + four + " -O '" + dir + "/three.prn' '" + res + "' '" + dir + "/small.ppm' '" +
                      dir + "/white.ppm' '" + dir + "/small.ppm'"},
        {"engine0",
         Tool("qrpage") + " --back-end raster --resolution 0 '" + res + "' 300 200 '" + dir + "/engine0.prn'"},
        {"engine1",
         Tool("qrpage") + " --back-end raster --resolution 1 '" + res + "' 300 200 '" + dir + "/engine1.prn'"},
        {"engine2",
         Tool("qrpage") + " --back-end raster --resolution 2 '" + res + "' 300 200 '" + dir + "/engine2.prn'"},
        {"language", Tool("qrpage") + " '" + res + "' 300 200 '" + dir + "/language.prn'"},
        // Pictures of white rows but for a few, which qrdecode writes as runs of rows.
        {"sparse", Stream("sparse") + " '" + dir + "/sparse.prn'"},
        {"pl-sparse", Stream("pl-sparse") + " '" + dir + "/pl-sparse.prn'"},
    };
    for (const auto &[name, command] : jobs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Shell(command + quiet));
        for (const bool pnm : {false, true}) {
            if (pnm && name != "three" && name != "language" && name != "sparse" && name != "pl-sparse")
                continue; // the same rows in another file form
            const std::string kind = pnm ? "pnm" : "png";
            const qrtest::ImageFormat format = pnm ? qrtest::ImageFormat::pnm : qrtest::ImageFormat::png;
            const std::string got = name + "-" + kind + "-got-", want = name + "-" + kind + "-want-";
            const std::string report = dir + "/" + got + "report.txt";
            ASSERT_TRUE(Shell(Tool("qrdecode") + (pnm ? " --pnm" : "") + " --out '" + dir + "/" +
                              got.substr(0, got.size() - 1) + "' '" + dir + "/" + name + ".prn' > '" + report +
                              "' 2> /dev/null"));
            std::vector<std::string> lines;
            DrawStream(dir + "/" + name + ".prn", dir + "/" + want, format, lines);
            std::vector<std::string> reported;
            std::ifstream in(report);
            for (std::string line; std::getline(in, line);)
                if (line.find("pictures: ") != std::string::npos) reported.push_back(line);
            EXPECT_EQ(reported, lines);
            std::remove(report.c_str());
            const std::vector<std::string> made = Files(dir, got), drawn = Files(dir, want);
            ASSERT_FALSE(drawn.empty());
            ASSERT_EQ(made.size(), drawn.size());
            for (size_t k = 0; k < made.size(); ++k) {
                EXPECT_EQ(made[k].substr(got.size()), drawn[k].substr(want.size()));
                EXPECT_TRUE(Content(dir + "/" + made[k]) == Content(dir + "/" + drawn[k])) << made[k];
            }
            if (name == "three") { // pages 1 and 3 have pictures, the blank page 2 none
                for (const std::string page : {"page1-", "page3-"})
                    EXPECT_NE(std::find(made.begin(), made.end(), got + page + "composite." + (pnm ? "ppm" : "png")),
                              made.end())
                        << page;
                EXPECT_TRUE(Files(dir, got + "page2-").empty());
            }
        }
    }
    if (!HasFailure()) std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
