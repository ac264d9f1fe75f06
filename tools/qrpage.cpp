// qrpage: prints one page of the sample chart through the engine API on a sample print mode and
// the back end of choice, and writes the printer stream to a file for qrdecode to render.
//
//   qrpage [--back-end raster|page-language-rhv2|page-language-jpeg|page-printer]
//          [--mode colour|black] [--resolution 0|1|2] RESOURCE WIDTH HEIGHT STREAM
//
// RESOURCE is the sample model resource file (sample_model.res of the build). The sample model's
// linked tables code page-language pages losslessly (RHV2) in the normal-speed mode and as JPEG in
// the high-speed mode, so the back end names the speed as well. The host API (and so qrhost)
// takes its back end from the print options, which have no back-end choice. The chart is the page
// and has no top margin, so a raster page starts 35/300 inch down the paper and loses its last
// 35/300 inch to the page format's bottom.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "remove_partial_output.h"
#include "support/engine_chart.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

constexpr const char *kUsage = "usage: qrpage [--back-end raster|page-language-rhv2|page-language-jpeg|page-printer]\n"
                               "              [--mode colour|black] [--resolution 0|1|2] RESOURCE WIDTH HEIGHT STREAM\n"
                               "  --back-end    default page-language-rhv2\n"
                               "  --mode        colour (RGB chart, default) or black (grey chart)\n"
                               "  --resolution  0: 600 x 600 (default), 1: 600 x 1200, 2: 1200 x 1200\n"
                               "  WIDTH HEIGHT  the chart's size in pixels, 1 to 20000; the chart is the page, at 300\n"
                               "                an inch, so at most 10800 wide (36 in, the printer's widest page)\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

bool BackEnd(const std::string &name, qrtest::SampleBackEnd *out)
{
    using B = qrtest::SampleBackEnd;
    const struct {
        const char *name;
        B back_end;
    } names[] = {{"raster", B::raster},
                 {"page-language-rhv2", B::page_language_rhv2},
                 {"page-language-jpeg", B::page_language_jpeg},
                 {"page-printer", B::page_printer}};
    for (const auto &n : names)
        if (name == n.name) return *out = n.back_end, true;
    return false;
}

// A whole number from 1 to 20000 and nothing after it.
bool Size(const char *text, long *value)
{
    char *end = nullptr;
    errno = 0;
    *value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && *value >= 1 && *value <= 20000;
}

} // namespace

int main(int argc, char **argv)
{
    qrtool::remove_partial_outputs_on_signal();
    if (const int status = qrtool::answer_help(argc, argv, "qrpage", kUsage); status >= 0) return status;
    qrtest::ChartJob job;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--back-end") {
            if (!BackEnd(value, &job.back_end)) return Usage();
        } else if (option == "--mode" && (value == "colour" || value == "black")) {
            job.mode = value == "colour" ? 0 : 1;
        } else if (option == "--resolution" && (value == "0" || value == "1" || value == "2")) {
            job.resolution = value[0] - '0';
        } else {
            return Usage();
        }
    }
    if (argc - i != 4) return Usage();
    job.resource = argv[i];
    long width = 0, height = 0;
    if (!Size(argv[i + 1], &width) || !Size(argv[i + 2], &height)) {
        std::fprintf(stderr, "qrpage: width and height must be whole numbers from 1 to 20000, not \"%s\" \"%s\"\n",
                     argv[i + 1], argv[i + 2]);
        return 2;
    }
    // The chart is the page, and a page wider than the printer's widest would be printed with no
    // complaint from the engine, only for the printer (and qrdecode) to refuse it.
    tagMEDIAOPT_8 media{};
    const int32_t dpi =
        qrtest::sample_back_end_struct(qrtest::SampleResource::kModes[job.mode],
                                       qrtest::SampleResource::kResolutions[job.resolution], job.back_end, &media)
            .src_resolution.x;
    const long widest = static_cast<long>(qrtest::kWidestPage360) * dpi / 360;
    if (width > widest) {
        std::fprintf(stderr,
                     "qrpage: a chart %ld pixels wide is wider than the printer's widest page: 36 in, %ld pixels at "
                     "the chart's %d an inch\n",
                     width, widest, static_cast<int>(dpi));
        return 2;
    }
    // The chart and the stream printed from it are both held in memory.
    std::string why;
    if (!qrtest::chart_fits_in_memory(width, height, job.mode == 0 ? 3 : 1, 2, &why)) {
        std::fprintf(stderr, "qrpage: too large: %s\n", why.c_str());
        return 1;
    }
    // The stream's file is made before the page is printed, so that one that cannot be written
    // fails first; a failed or interrupted run removes it.
    const char *path = argv[i + 3];
    qrtool::PartialOutput out;
    if (!out.open(path)) {
        std::fprintf(stderr, "qrpage: cannot write %s: %s\n", path, out.error().c_str());
        return 1;
    }
    const qrtest::Chart chart =
        qrtest::sample_chart(static_cast<int>(width), static_cast<int>(height), job.mode == 0 ? 3 : 1);
    const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
    if (run.status != 0) {
        std::fprintf(stderr, "qrpage: the engine failed: code %d\n", static_cast<int>(run.status));
        return 1;
    }
    if (!out.write(run.stream.data(), run.stream.size())) {
        std::fprintf(stderr, "qrpage: cannot write %s: %s\n", path, out.error().c_str());
        return 1;
    }
    // The raster stream states its spacings (ESC ( D, ESC ( U), so the decoder needs no flags. The
    // page-printer stream carries no image data: the decoder only lists its commands.
    if (job.back_end == qrtest::SampleBackEnd::page_printer)
        std::printf("%zu bytes; list its commands with: qrdecode %s (this back end sends no image data)\n",
                    run.stream.size(), path);
    else
        std::printf("%zu bytes; render with: qrdecode --out page %s\n", run.stream.size(), path);
    // A message that cannot be written fails the run like a failed write of the stream, and the
    // stream goes with it.
    if (std::string reason; !qrtool::flush_standard_output(&reason)) {
        std::fprintf(stderr, "qrpage: standard output could not be written: %s\n", reason.c_str());
        return 1;
    }
    if (!out.commit()) {
        std::fprintf(stderr, "qrpage: cannot write %s: %s\n", path, out.error().c_str());
        return 1;
    }
    return 0;
}
