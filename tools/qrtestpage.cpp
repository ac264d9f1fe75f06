// qrtestpage: prints the test page of one sample print mode through the raster
// pass engine and writes the printer stream to a file, for qrdecode to render.
//
//   qrtestpage [--mode colour|black] [--resolution 0|1|2] [--high-speed 0|1] STREAM
//
// Each plane carries its own picture: rings of growing dot sizes around a
// centre that moves from plane to plane, a frame and a diagonal.  The
// qrdecode command that renders the stream as one picture per colour is
// printed on success. The stream is removed again when the run fails (a failed write, a message that
// cannot reach standard output) or is interrupted.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "remove_partial_output.h"
#include "support/byte_writer.h"
#include "support/engine_page.h"
#include "support/sample_model.h"

namespace {

using R = qrtest::SampleResource;

qrtest::DotPage test_page(int planes)
{
    constexpr int kDots = 720, kRasters = 900;
    qrtest::DotPage page(planes, kRasters, kDots);
    for (int p = 0; p < planes; ++p) {
        const double cx = 200 + 100 * p, cy = 250 + 120 * p;
        for (int y = 0; y < kRasters; ++y)
            for (int x = 0; x < kDots; ++x) {
                const double r = std::hypot(x - cx, y - cy);
                const int ring = static_cast<int>(r / 12);
                uint8_t v = ring % 2 == 0 && r < 180 ? static_cast<uint8_t>(1 + ring / 2 % 3) : 0;
                if (x < 4 || y < 4 || x >= kDots - 4 || y >= kRasters - 4) v = 3;
                if (std::abs(x - y * kDots / kRasters) < 2 + p) v = 2;
                page.at(p, y, x) = v;
            }
    }
    return page;
}

constexpr const char *kUsage =
    "usage: qrtestpage [--mode colour|black] [--resolution 0|1|2] [--high-speed 0|1] STREAM\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    qrtool::remove_partial_outputs_on_signal();
    if (const int status = qrtool::answer_help(argc, argv, "qrtestpage", kUsage); status >= 0) return status;
    bool colour = true;
    int resolution = 2, speed = 0;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--mode" || a == "--resolution" || a == "--high-speed") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--mode") {
                if (v != "colour" && v != "black") return usage();
                colour = v == "colour";
            } else if (a == "--resolution") {
                resolution = std::atoi(v.c_str());
            } else {
                speed = std::atoi(v.c_str());
            }
        } else if (!a.empty() && a[0] != '-' && path.empty()) {
            path = a;
        } else {
            return usage();
        }
    }
    if (path.empty() || resolution < 0 || resolution > 2 || (speed != 0 && speed != 1)) return usage();
    // The file is made first, so that one that cannot be written fails before the page is printed.
    qrtool::PartialOutput out;
    if (!out.open(path)) {
        std::fprintf(stderr, "qrtestpage: cannot write %s: %s\n", path.c_str(), out.error().c_str());
        return 1;
    }
    const R::Mode &mode = R::kModes[colour ? 0 : 1];
    qrtest::EngineJobSetup job;
    job.key = R::engine_key(mode.engine_key_0, R::kResolutions[resolution].engine_key_1, speed);
    const qrtest::EnginePageRun run =
        qrtest::run_engine_page(qrtest::sample_engine_model(), job, test_page(mode.planes), mode.halftone_inks);
    if (run.status != 0) {
        std::fprintf(stderr, "qrtestpage: the engine returned %d\n", run.status);
        return 1;
    }
    // The engine's page start spaces the nozzle rows and dots in fractions of an inch (ESC ( D); the
    // units they are counted in come first, as a job's document start sends them (ESC ( U: the page
    // and vertical unit a raster, the horizontal unit a dot position, over a base that is the
    // larger resolution, each being a multiple of 150).
    const R::Resolution &res = R::kResolutions[resolution];
    const int base = std::max(res.x, res.y);
    const qrtest::Bytes unit = qrtest::ByteWriter()
                                   .u8(0x1B)
                                   .u8('(')
                                   .u8('U')
                                   .u16le(5)
                                   .u8(static_cast<uint32_t>(base / res.y))
                                   .u8(static_cast<uint32_t>(base / res.y))
                                   .u8(static_cast<uint32_t>(base / res.x))
                                   .u16le(static_cast<uint32_t>(base))
                                   .take();
    if (!out.write(unit.data(), unit.size()) || !out.write(run.stream.data(), run.stream.size())) {
        std::fprintf(stderr, "qrtestpage: cannot write %s: %s\n", path.c_str(), out.error().c_str());
        return 1;
    }
    // The command line is the run's other result: a run that cannot print it fails and keeps no
    // stream, as every tool treats an output it could not finish.
    std::printf("qrdecode --start %d --out page %s\n", run.start, path.c_str());
    if (std::string reason; !qrtool::flush_standard_output(&reason)) {
        std::fprintf(stderr, "qrtestpage: standard output could not be written: %s\n", reason.c_str());
        return 1;
    }
    if (!out.commit()) {
        std::fprintf(stderr, "qrtestpage: cannot write %s: %s\n", path.c_str(), out.error().c_str());
        return 1;
    }
    return 0;
}
