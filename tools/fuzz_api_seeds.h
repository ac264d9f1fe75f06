// Seeds of the fuzz targets that drive whole entry-point APIs (the halftone library's, the raster
// engine's page path, the engine API and the host API): short scripts of calls in the input layout
// each target's source describes, a regular job first and then calls out of order.
#ifndef QRELL_TOOLS_FUZZ_API_SEEDS_H
#define QRELL_TOOLS_FUZZ_API_SEEDS_H

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qrcg.h"
#include "support/byte_writer.h"
#include "support/qrcg_test_host.h"
#include "support/sample_model.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sml_writer.h"

namespace qrseeds {

using qrtest::Bytes;
using Seed = std::function<void(const std::string &target, const std::string &name, const Bytes &data)>;

inline void zrk_api_seeds(const Seed &seed)
{
    // Records: the sample mode at 64 pixels, no values changed, no blobs.
    const Bytes plain = qrtest::ByteWriter().u8(0).u8(63).u8(0).u32le(0).u16le(0).u16le(0).u16le(0).take();
    qrtest::ByteWriter p;
    p.u8(1);                                                   // job start
    p.u8(3).u8(0).u16le(0).u16le(0).u16le(0).u16le(0);         // page start
    p.u8(5).u8(64).u8(0).u16le(0);                             // one line
    p.u8(0x85).u8(64).u8(0).u16le(1);                          // two lines
    p.u8(6).u8(32).u8(8).u16le(3);                             // colour only
    p.u8(7).u8(8).u8(3).u8(9).u8(0);                           // page end, counters, tables
    p.u8(10).u8(1).u8(1).u8(0);                                // settings
    p.u8(11).u8(qrtest::SampleResource::kModes[0].colour_set); // the order without an instance
    p.u8(2);                                                   // job end
    const Bytes page = p.take();
    Bytes job = plain;
    job.insert(job.end(), page.begin(), page.end());
    seed("zrk_api", "job", job);

    // Calls out of order: a band and a page end before the job, the job twice, queries after it.
    qrtest::ByteWriter d;
    d.bytes(plain);
    d.u8(5).u8(8).u8(0).u16le(0).u8(7).u8(8).u8(0); // a band, a page end, counters
    d.u8(2).u8(1).u8(1).u8(2).u8(2);                // job end, start twice, end twice
    d.u8(5).u8(8).u8(0).u16le(0).u8(9).u8(1);       // a band and the tables after it
    const Bytes disorder = d.take();
    seed("zrk_api", "disorder", disorder);

    // Adjusted values, a duty factor and all three blobs, then values by key before the job.
    qrtest::ZrkCalib calib;
    qrtest::ZrkCalibTable table{1, {}};
    for (int i = 0; i < 256; ++i) table.values[size_t(i)] = static_cast<int16_t>(i / 4 - 32);
    calib.tables.push_back(table);
    const Bytes blobs[] = {qrtest::WriteZrkCrctIds({1, 2, 3}, false), qrtest::WriteZrkCalib(calib),
                           qrtest::WriteZrkUserLut(3, {{1, 2, 3}, {4, 5, 6}})};
    qrtest::ByteWriter w;
    // Gamma, brightness and saturation, the duty factor block, output kinds 1 + 6 (all three).
    w.u8(0).u8(31).u8(0).u32le(1u | 2u | 8u | 1u << 20 | 6u << 24).u16le(180).u16le(10).u16le(uint16_t(-20)).u16le(900);
    for (const Bytes &b : blobs) {
        w.u16le(static_cast<uint16_t>(b.size())).bytes(b);
    }
    w.u8(0).u8(5); // duty of intent 0 by key 768
    for (int i = 0; i < 27; ++i) w.u16le(1000);
    w.u8(0).u8(10).u8(8); // an additional LUT by key 1280
    for (int i = 0; i < 8; ++i) w.u8(uint8_t(i * 30));
    w.u8(1).u8(9).u8(0);                               // job start, tables
    w.u8(3).u8(0).u16le(0).u16le(0).u16le(0).u16le(0); // page start
    w.u8(5).u8(32).u8(0).u16le(0).u8(7).u8(2);         // a line, page and job end
    const Bytes values = w.take();
    seed("zrk_api", "values-blobs", values);
}

inline void irac_page_seeds(const Seed &seed)
{
    using R = qrtest::SampleResource;
    // ink codes of the planes, the page start's 32 code bytes and its left offset
    auto start_page = [](qrtest::ByteWriter &w, const R::Mode &mode) {
        w.u8(0);
        for (int i = 0; i < 32; ++i) w.u8(i < mode.planes ? mode.halftone_inks[i] : 0);
        w.u16le(0);
    };
    auto band = [](qrtest::ByteWriter &w, int lines, int first) {
        w.u8(lines == 2 ? 0x81 : 1).u8(0).u16le(static_cast<uint16_t>(first));
        for (int i = 0; i < 8; ++i) w.u8(static_cast<uint8_t>(0x1B * (i + first + 1)));
    };
    struct Job {
        const char *name;
        uint8_t pick;
        const R::Mode &mode;
    };
    const Job jobs[] = {
        {"colour", 0x00, R::kModes[0]}, {"black-fast", 0x0D, R::kModes[1]}, {"stream", 0x10, R::kModes[0]}};
    for (const Job &j : jobs) {
        qrtest::ByteWriter w;
        w.u8(j.pick).u8(0).u8(12).u16le(8);
        if (j.pick & 0x10) w.u8(0x84).u16le(2).u8(0xC4).u16le(1); // stream mode: two bits, long form
        start_page(w, j.mode);
        for (int y = 0; y < 8; y += 2) band(w, 2, y);
        w.u8(3).u8(5).u8(0x25).u8(0x45).u8(0x65);
        start_page(w, j.mode);
        band(w, 1, 0);
        w.u8(3);
        seed("irac_page", j.name, w.take());
    }
    // Out of order: bands and a page end before the page, a band past the page, the job aborted.
    qrtest::ByteWriter w;
    w.u8(0).u8(0).u8(12).u16le(4);
    band(w, 2, 0);
    w.u8(3);
    start_page(w, R::kModes[0]);
    band(w, 2, 6);
    w.u8(0x42).u8(0).u16le(0xFFF0).u8(4).u16le(2).u8(6);
    seed("irac_page", "disorder", w.take());
}

inline void engine_api_seeds(const Seed &seed)
{
    auto band = [](qrtest::ByteWriter &w, int top, int width, int rows) {
        w.u8(1)
            .u16le(0)
            .u16le(static_cast<uint16_t>(top))
            .u8(static_cast<uint8_t>(width))
            .u8(static_cast<uint8_t>(rows));
        w.u16le(0).u16le(0).u16le(static_cast<uint16_t>(width)).u16le(static_cast<uint16_t>(rows)).u8(0);
        for (int i = 0; i < 64; ++i) w.u8(static_cast<uint8_t>(i * 37));
    };
    // The page record as the host API fills it: the mode's colour correction, halftone type 16.
    struct Job {
        uint8_t pick; // mode, resolution, speed, pixel format
        uint8_t correction;
    };
    for (const Job &j : {Job{0x00, 4}, Job{0x0B, 13}, Job{0x13, 4}, Job{0x24, 4}}) {
        qrtest::ByteWriter w;
        w.u8(j.pick).u8(63).u8(47);
        w.u8(0).u8(j.correction).u8(16).u8(0).u8(0); // page
        for (int top = 0; top < 8; top += 2) band(w, top, 60, 2);
        w.u8(3).u8(4);                               // page end, ink amounts
        w.u8(0).u8(j.correction).u8(16).u8(0).u8(0); // second page, one band, aborted
        band(w, 0, 60, 2);
        w.u8(0x43).u8(5).u8(1); // job reset
        seed("engine_api", "job" + std::to_string(j.pick), w.take());
    }
    // Out of order: a band and a page end before the page, a null clip, a page after a reset.
    qrtest::ByteWriter w;
    w.u8(0).u8(63).u8(47);
    band(w, 0, 8, 2);
    w.u8(3).u8(0).u8(4).u8(16).u8(0).u8(0).u8(0x82);
    for (int i = 0; i < 12; ++i) w.u8(0);
    w.u8(5).u8(0).u8(0).u8(4).u8(16).u8(0).u8(0).u8(3);
    seed("engine_api", "disorder", w.take());
}

inline void host_api_seeds(const Seed &seed)
{
    // Indices into the library's own option and choice lists, as the target looks them up.
    qrtest::QrcgTestHost host;
    if (qrcgInitialize("sample", &host.callbacks()) != 0) return;
    int32_t count = 0;
    qrcgGetOptionList(&count, nullptr);
    std::vector<const char *> keywords(static_cast<size_t>(count));
    qrcgGetOptionList(&count, keywords.data());
    auto keyword_index = [&](const char *name) {
        for (size_t i = 0; i < keywords.size(); ++i)
            if (std::strcmp(keywords[i], name) == 0) return static_cast<uint8_t>(i);
        return uint8_t{0};
    };
    auto choice_index = [&](const char *keyword, const char *choice) {
        int32_t n = 0;
        qrcgGetChoiceList(keyword, &n, nullptr);
        std::vector<const char *> list(static_cast<size_t>(n));
        qrcgGetChoiceList(keyword, &n, list.data());
        for (size_t i = 0; i < list.size(); ++i)
            if (std::strcmp(list[i], choice) == 0) return static_cast<uint8_t>(i);
        return uint8_t{0};
    };
    struct Job {
        const char *name, *media, *colour, *speed;
        int channels;
        uint8_t stream; // short counts and failures
    };
    const Job jobs[] = {{"colour", "PlainPaper_Std_Speed", "Color", "On", 3, 0},
                        {"black-short-writes", "PlainPaper_Std_Quality", "Black", "Off", 1, 7},
                        {"colour-stream-fails", "PlainPaper_Std_Max", "Color", "On", 3, 0x80}};
    for (const Job &j : jobs) {
        qrtest::ByteWriter w;
        w.u8(4);
        for (const auto &[keyword, choice] :
             {std::pair{"MediaType", j.media}, {"Color", j.colour}, {"HighSpeed", j.speed}})
            w.u8(keyword_index(keyword)).u8(choice_index(keyword, choice));
        const std::string size = "custom.3.6x5in";
        w.u8(keyword_index("PageSize") | 0x80).u8(static_cast<uint8_t>(size.size()));
        for (char c : size) w.u8(static_cast<uint8_t>(c));
        w.u8(j.stream);
        if (j.stream & 0x80) w.u8(12);
        w.u8(0).u8(3).u8('J').u8('O').u8('B').u8(1);
        for (int y = 0; y < 5; ++y) {
            w.u8(2).u16le(static_cast<uint16_t>(1296 * j.channels));
            for (int i = 0; i < 32; ++i) w.u8(static_cast<uint8_t>(i * 8 + y * 50));
        }
        w.u8(3).u8(4);
        seed("host_api", j.name, w.take());
    }
    // Out of order: lines and page ends without a page, a second job start, a job end twice.
    qrtest::ByteWriter w;
    w.u8(0).u8(0).u8(2).u16le(10).u8(3).u8(4).u8(0).u8(1).u8('A').u8(0).u8(1).u8('B').u8(1).u8(1).u8(4).u8(4);
    seed("host_api", "disorder", w.take());
    qrcgRelease();
}

inline void api_seeds(const Seed &seed)
{
    zrk_api_seeds(seed);
    irac_page_seeds(seed);
    engine_api_seeds(seed);
    host_api_seeds(seed);
}

} // namespace qrseeds

#endif
