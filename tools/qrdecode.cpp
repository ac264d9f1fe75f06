// qrdecode: reports every command of a raster back-end print stream and writes
// the dot plane of each colour as a PGM image.
//
//   qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--out PREFIX] STREAM
//
// --nozzle-pitch is the rasters between the rows of one raster command, --start
// the raster under the head's first row before the first feed (qrtestpage
// prints both for its pages).  Without --out only the command report is
// printed.  With it, PREFIX-c<code>.pgm is written for every colour code that
// received dots.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/stream_decoder.h"

int main(int argc, char **argv)
{
    qrtest::DecoderOptions opt;
    std::string prefix, path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--dot-step" || a == "--nozzle-pitch" || a == "--start" || a == "--out") && i + 1 < argc) {
            const char *v = argv[++i];
            if (a == "--out")
                prefix = v;
            else if (a == "--dot-step")
                opt.dot_step = std::atoi(v);
            else if (a == "--start")
                opt.start_position = std::atoll(v);
            else
                opt.nozzle_pitch = std::atoi(v);
        } else if (!a.empty() && a[0] != '-' && path.empty()) {
            path = a;
        } else {
            std::fprintf(stderr,
                         "usage: qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--out PREFIX] STREAM\n");
            return 2;
        }
    }
    if (path.empty() || opt.dot_step < 1 || opt.nozzle_pitch < 1) {
        std::fprintf(stderr, "usage: qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--out PREFIX] STREAM\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qrdecode: cannot read %s\n", path.c_str());
        return 1;
    }
    const qrtest::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qrtest::StreamDecoder d(opt);
    const bool ok = d.decode(data);
    for (const auto &c : d.commands())
        std::printf("%8zu %6zu  %-14s %s\n", c.offset, c.length, c.name.c_str(), c.text.c_str());
    for (const auto &[colour, plane] : d.planes()) {
        std::printf("colour %u: %llu dots, %llu placed twice\n", colour, static_cast<unsigned long long>(plane.dots),
                    static_cast<unsigned long long>(plane.collisions));
        if (!prefix.empty()) {
            const std::string file = prefix + "-c" + std::to_string(colour) + ".pgm";
            if (!d.write_pgm(colour, file)) std::fprintf(stderr, "qrdecode: cannot write %s\n", file.c_str());
        }
    }
    if (!ok) {
        std::fprintf(stderr, "qrdecode: %s\n", d.error().c_str());
        return 1;
    }
    return 0;
}
