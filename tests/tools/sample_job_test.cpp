// The README's main job (scripts/sample-job, which scripts/run-sample runs) on this build's tools:
// the chart is made at the page's size, so the decoded composite shows every region of it, and
// standard error carries nothing but the host's page-size line. The same holds for the host's
// error-diffusion choices, with four and with eight inks. The decoder's PNG pictures are read back
// with libpng, where the build has it, and must equal its PNM pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef QR_HAVE_LIBPNG
#include <png.h>
#endif

#include "support/paper_colour.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Mean of one channel over the part [x0, x1) x [y0, y1) given in fractions of the picture.
    double mean(int channel, double x0, double x1, double y0, double y1) const
    {
        const int ax = static_cast<int>(x0 * width), bx = static_cast<int>(x1 * width);
        const int ay = static_cast<int>(y0 * height), by = static_cast<int>(y1 * height);
        double sum = 0;
        for (int y = ay; y < by; ++y)
            for (int x = ax; x < bx; ++x) sum += rgb[(static_cast<size_t>(y) * width + x) * 3 + channel];
        return sum / std::max(1, (bx - ax) * (by - ay));
    }
};

// A binary P6 (or with channels 1, P5) file with maximum value 255 and no comments, as the tools
// write them.
Picture ReadPpm(const std::string &path, int channels = 3)
{
    Picture p;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return p;
    int maxval = 0;
    if (std::fscanf(f, channels == 3 ? "P6 %d %d %d" : "P5 %d %d %d", &p.width, &p.height, &maxval) == 3 &&
        maxval == 255 && std::fgetc(f) != EOF) {
        p.rgb.resize(static_cast<size_t>(p.width) * p.height * channels);
        if (std::fread(p.rgb.data(), 1, p.rgb.size(), f) != p.rgb.size()) p = Picture{};
    } else {
        p = Picture{};
    }
    std::fclose(f);
    return p;
}

#ifdef QR_HAVE_LIBPNG
// Any PNG, read by libpng as 8-bit samples in the file's own channels.
Picture ReadPng(const std::string &path, int *channels)
{
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = (image.format & PNG_FORMAT_FLAG_COLOR) ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    *channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb = std::move(pixels);
    return p;
}
#endif

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct JobCase {
    const char *name;
    const char *options; // added to the main job's
    size_t inks;         // the colours its page prints
};

class SampleJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(SampleJob, CompositeShowsEveryRegionOfTheChart)
{
    const std::string dir = std::string(QR_BINARY_DIR) + "/sample-job-test-" + GetParam().name;
    const std::string out = dir + "/sample";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    const std::string command = std::string("QR_EMULATOR='") + QR_EMULATOR + "' bash '" + QR_SOURCE_DIR +
                                "/scripts/sample-job' '" + QR_BINARY_DIR + "' '" + out + "' " + GetParam().options +
                                " > '" + dir + "/stdout.txt' 2> '" + dir + "/stderr.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir + "/stderr.txt");

    // The job's pictures are PNG; the same stream decoded to PNM gives the pixels to check.
    const std::string pnm = dir + "/pnm";
    const std::string decode = std::string(QR_EMULATOR) + " '" + QR_BINARY_DIR + "/tools/qrdecode' --pnm --out '" +
                               pnm + "' '" + out + ".prn' > /dev/null";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const Picture chart = ReadPpm(out + "-chart.ppm");
    const Picture composite = ReadPpm(pnm + "-composite.ppm");
    ASSERT_GT(chart.width, 0);
    ASSERT_GT(composite.width, 0);
    EXPECT_EQ(ReadText(dir + "/stderr.txt"), "qrhost: the page is " + std::to_string(chart.width) + " x " +
                                                 std::to_string(chart.height) + " pixels\n");

    // What the job prints is the decoder's result lines: one for every colour it drew a picture of
    // (every ink of the mode), then the line saying where the pictures lie; nothing else.
    std::set<int> pictured, reported;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        const std::string code = file.size() > 12 ? file.substr(8, file.size() - 12) : "";
        if (file.rfind("sample-c", 0) == 0 && file.compare(file.size() - 4, 4, ".png") == 0 && !code.empty() &&
            code.find_first_not_of("0123456789") == std::string::npos)
            pictured.insert(std::stoi(code));
    }
    EXPECT_EQ(pictured.size(), GetParam().inks);
    std::istringstream printed(ReadText(dir + "/stdout.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    long long top = 0, bottom = 0, wide = 0;
    int end = 0;
    EXPECT_TRUE(std::sscanf(lines.back().c_str(), "pictures: rasters %lld to %lld, %lld positions wide%n", &top,
                            &bottom, &wide, &end) == 3 &&
                size_t(end) == lines.back().size() && top <= bottom && wide > 0)
        << lines.back();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        int code = -1;
        unsigned long long dots = 0, twice = 1;
        end = 0;
        if (std::sscanf(lines[i].c_str(), "colour %d: %llu dots, %llu placed twice%n", &code, &dots, &twice, &end) ==
                3 &&
            size_t(end) == lines[i].size() && twice == 0)
            EXPECT_TRUE(reported.insert(code).second) << lines[i];
        else
            ADD_FAILURE() << "not a result line: " << lines[i];
    }
    EXPECT_EQ(reported, pictured);

    // The printed page has the chart's proportions (the composite spans the dots printed).
    const double chart_aspect = double(chart.width) / chart.height;
    const double printed_aspect = double(composite.width) / composite.height;
    EXPECT_NEAR(printed_aspect / chart_aspect, 1.0, 0.03);

    // The chart has six horizontal zones; each is cut into eight columns. The composite is a preview
    // (two-bit dots of four inks), not a colour match, so each channel's cell means on paper must
    // follow the chart's closely (correlation over the 48 cells) rather than equal them. A chart of
    // another size than the page fails here: the library cuts or pads it, and the cells show other
    // parts of it (a chart twice the page's size gives correlations near 0.2).
    for (int c = 0; c < 3; ++c) {
        std::vector<double> printed, wanted;
        for (int zone = 0; zone < 6; ++zone)
            for (int column = 0; column < 8; ++column) {
                const double x0 = column / 8.0 + 0.01, x1 = (column + 1) / 8.0 - 0.01;
                const double y0 = zone / 6.0 + 0.01, y1 = (zone + 1) / 6.0 - 0.01;
                printed.push_back(composite.mean(c, x0, x1, y0, y1));
                wanted.push_back(chart.mean(c, x0, x1, y0, y1));
            }
        EXPECT_GT(qrtest::correlation(printed, wanted), 0.9) << "channel " << c;
    }

    // Each PNG holds the pixels of its PNM twin.
#ifdef QR_HAVE_LIBPNG
    for (const std::string name : {"-composite", "-c0", "-c1", "-c2", "-c3"}) {
        int channels = 0;
        const Picture png = ReadPng(out + name + ".png", &channels);
        const bool colour = name == "-composite";
        const Picture want = ReadPpm(pnm + name + (colour ? ".ppm" : ".pgm"), colour ? 3 : 1);
        ASSERT_GT(want.width, 0) << name;
        EXPECT_EQ(channels, colour ? 3 : 1) << name;
        EXPECT_EQ(png.width, want.width) << name;
        EXPECT_EQ(png.height, want.height) << name;
        EXPECT_TRUE(png.rgb == want.rgb) << name;
    }
#else
    for (const std::string name : {"-composite", "-c0", "-c1", "-c2", "-c3"})
        EXPECT_EQ(ReadText(out + name + ".png").substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
#endif
    if (!HasFailure()) std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Options, SampleJob,
                         ::testing::Values(JobCase{"main", "", 4}, JobCase{"error-diffusion", "-o Mode=CAD", 4},
                                           JobCase{"eight-ink-hybrid", "-o MediaType=Tracing_Std_Speed -o Mode=GIS",
                                                   8}),
                         [](const ::testing::TestParamInfo<JobCase> &info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
