// make_fuzz_corpus DIR: writes the seed corpus of every fuzz target (DIR/<target>/seed-<name>)
// with the project's resource writers, in the input layout each target's source describes. A run
// that fails (a seed it cannot write: the message names it and the system's reason) or that SIGINT,
// SIGTERM or SIGHUP stops leaves none of its seeds behind. The
// committed corpus under tests/fuzz/corpus is this tool's output plus the regression inputs of
// earlier findings (named regress-*), which it does not touch.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include "fuzz_api_seeds.h"
#include "output/rhv2_codec.h"
#include "qrell_records.h"
#include "remove_on_signal.h"
#include "remove_partial_output.h"
#include "support/byte_writer.h"
#include "support/link_table_writer.h"
#include "support/model_resource_writer.h"
#include "support/prcl3_job_writer.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_links.h"
#include "support/wire_text.h"
#include "support/zrk_compressor.h"
#include "support/zrk_dither_writer.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sample_resources.h"
#include "support/zrk_sml_writer.h"

namespace {

using qrtest::Bytes;
namespace fs = std::filesystem;

fs::path g_root;

// What this run has made: its seeds stay only once every one is written. A failed write, any other
// failure and SIGINT, SIGTERM or SIGHUP remove them all (the signals through RemoveOnSignal, which
// removes files only), and a failure also the folders the run made, where they are left empty.
std::vector<fs::path> g_written, g_folders;

void remove_written()
{
    for (const fs::path &p : g_written) {
        std::error_code ignored;
        fs::remove(p, ignored);
        qrtool::RemoveOnSignal::drop(p.string());
    }
    g_written.clear();
    for (auto it = g_folders.rbegin(); it != g_folders.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored); // only an empty one goes
    }
    g_folders.clear();
}

[[noreturn]] void fail(const std::string &message)
{
    remove_written();
    std::fprintf(stderr, "make_fuzz_corpus: %s\n", message.c_str());
    std::exit(1);
}

void make_folders(const fs::path &dir)
{
    std::vector<fs::path> missing; // from the deepest up
    std::error_code error;
    for (fs::path p = dir; !p.empty() && !fs::exists(p, error); p = p.parent_path()) missing.push_back(p);
    fs::create_directories(dir, error);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (std::error_code ignored; fs::is_directory(*it, ignored)) g_folders.push_back(*it);
    if (error) fail("cannot make the folder " + dir.string() + ": " + error.message());
}

void seed(const std::string &target, const std::string &name, const Bytes &data)
{
    const fs::path dir = g_root / target;
    make_folders(dir);
    const fs::path path = dir / ("seed-" + name);
    qrtool::PartialOutput out;
    if (!out.open(path.string()) || !out.write(data.data(), data.size())) {
        const std::string why = out.error();
        out.discard();
        fail("cannot write " + path.string() + ": " + why);
    }
    // The seed is the run's to remove until the run ends: it is listed before the signals are let
    // through again.
    sigset_t hold, old;
    sigemptyset(&hold);
    for (int sig : qrtool::RemoveOnSignal::kSignals) sigaddset(&hold, sig);
    pthread_sigmask(SIG_BLOCK, &hold, &old);
    const bool written = out.commit();
    struct stat st;
    if (written && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        qrtool::RemoveOnSignal::add(path.string());
        g_written.push_back(path);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!written) fail("cannot write " + path.string() + ": " + out.error());
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

template <typename T>
Bytes image(const T &record, size_t size = sizeof(T))
{
    const auto *p = reinterpret_cast<const uint8_t *>(&record);
    return Bytes(p, p + size);
}

Bytes le32(uint32_t v)
{
    return qrtest::ByteWriter().u32le(v).take();
}

// A container seeds both the library's reader of resource files and qrhost's check of them.
void container_seed(const std::string &name, const Bytes &data)
{
    seed("resource_file", name, data);
    seed("qrhost_container", name, data);
}

void container_seeds()
{
    using qrtest::ResContainerWriter;
    ResContainerWriter small;
    small.add(3000, 20000, qrtest::link_chain_entry(5, 6, -1)).add(2000, 100, Bytes{'a', 'b', 'c'});
    small.add(4000, 256, Bytes(9, 0));
    container_seed("small", small.build());
    container_seed("truncated-header", small.build_truncated_header());
    container_seed("truncated-data", small.build_truncated_data(2));
    qrtest::ResEntry odd;
    odd.type = 3000;
    odd.id = 1;
    odd.data = Bytes{1, 2, 3, 4, 5};
    odd.declared_size = 400;
    container_seed("size-past-end", ResContainerWriter().add(odd).build());
    container_seed("link-tables", qrtest::sample_model_links().container());
    // A type and id twice, with other sizes: lookups read the first.
    container_seed("repeated-entry",
                   ResContainerWriter().add(3000, 7, Bytes{1, 2}).add(3000, 7, Bytes{1, 2, 3, 4, 5, 6}).build());
}

// Pages for qrhost's PNM reader: grey and RGB, a comment in the header, a maximum value below
// 255, a header with CR LF, and pixel data one byte short.
void pnm_seeds()
{
    auto page = [](const std::string &header, size_t pixels) {
        Bytes b(header.begin(), header.end());
        for (size_t i = 0; i < pixels; ++i) b.push_back(static_cast<uint8_t>(i * 37));
        return b;
    };
    seed("qrhost_pnm", "grey", page("P5\n4 3\n255\n", 12));
    seed("qrhost_pnm", "rgb-comment", page("P6\n# a comment\n3 2\n255\n", 18));
    seed("qrhost_pnm", "maxval-15", page("P6 2 2 15\n", 12));
    seed("qrhost_pnm", "crlf", page("P5\r\n2 2\r\n255\r", 4));
    seed("qrhost_pnm", "short", page("P6\n3 3\n255\n", 26));
}

void link_seeds()
{
    seed("link_table", "chain", qrtest::link_chain_entry(0, 40001, 20001));
    qrtest::LinkMultiKey multi;
    multi.key_ids = {1, 2};
    multi.value_types = {10000, 10001};
    multi.rows = {{{1, qrtest::kLinkAnyKey}, {5, 20002}}, {{2, 3}, {6, 7}}};
    seed("link_table", "multi-key", qrtest::link_multi_key_table(multi));
    qrtest::LinkLeaf leaf1;
    leaf1.default_value = 9;
    leaf1.dimensions = {{1, {10, 20, 30}}};
    leaf1.values = {1, 2, 3};
    seed("link_table", "leaf-1d", qrtest::link_leaf_table(leaf1));
    qrtest::LinkLeaf leaf2;
    leaf2.dimensions = {{1, {10, 20}}, {2, {5, 6, 7}}};
    leaf2.values = {1, 2, 3, 4, 5, 6};
    seed("link_table", "leaf-2d", qrtest::link_leaf_table(leaf2));

    seed("print_mode_tables", "sample", qrtest::sample_model_links().container());
}

void record_seeds()
{
    using R = qrtest::SampleResource;
    tagMEDIAOPT_8 media;
    std::memset(&media, 0, sizeof(media));
    media.version = 8;
    media.field = 0xFFFFFFFFu;
    for (int32_t &d : media.multi_duty) d = 1024;
    tagJOBDATA_6 job;
    std::memset(&job, 0, sizeof(job));
    job.version = 6;
    job.OwnerNameSize = 5;
    job.NumInkSetData = 3;
    int n = 0;
    for (const R::Mode &mode : R::kModes) {
        for (const R::Resolution &res : R::kResolutions) {
            tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(mode, res, n % 2 == 0, nullptr);
            // Flags: a cut record, a trim record and job information with an ink set and a name.
            const uint8_t flags = n == 0 ? 7 : 0;
            tagCUTCMD cut{1, 2, 100, 200};
            tagTRIMINFO trim{1, 0, {1, 2}, {3, 4}, {5, 6}};
            Bytes input = concat({Bytes{flags}, image(ps), image(media)});
            if (flags != 0)
                input = concat({input, image(cut), image(trim), image(job), Bytes{1, 'a', 'b', 'c'},
                                Bytes{1, 'o', 'w', 'n', 'e', 'r', 0, 0, 0, 0, 0}});
            seed("print_mode_records", "mode" + std::to_string(n++), input);
        }
    }
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[0], R::kResolutions[0], false, nullptr);
    tagHTSTRUCT3_5 ht;
    std::memset(&ht, 0, sizeof(ht));
    ht.version = 5;
    for (uint16_t v : {1, 4, 12}) {
        ps.version = v;
        seed("engine_records", "print-v" + std::to_string(v), concat({Bytes{0}, image(ps)}));
    }
    for (uint16_t v : {1, 3, 5}) {
        ht.version = v;
        seed("engine_records", "page-v" + std::to_string(v), concat({Bytes{1}, image(ht)}));
    }
    for (uint16_t v : {1, 5, 8}) {
        media.version = v;
        seed("engine_records", "media-v" + std::to_string(v), concat({Bytes{2}, image(media)}));
    }
    for (uint16_t v : {1, 6}) {
        job.version = v;
        seed("engine_records", "job-v" + std::to_string(v), concat({Bytes{3}, image(job)}));
    }
}

void text_seeds()
{
    const char *texts[] = {"2X3IN", "210x297mm", "21.0X29.7CM", "595x842", "10.5x0.25in", "x", ""};
    int n = 0;
    for (const char *t : texts) seed("custom_page_size", std::to_string(n++), Bytes(t, t + std::strlen(t)));
    seed("calibration_file", "small", Bytes{'Q', 'R', 0, 1, 2, 3});
    seed("calibration_file", "one", Bytes{0});
}

void halftone_seeds()
{
    std::map<int32_t, Bytes> r = qrtest::ZrkSampleResources();
    seed("zrk_index", "sample", r[qrtest::kZrkSampleIndex]);
    seed("zrk_index", "model", qrtest::sample_index_table());
    seed("zrk_lut", "sample", r[qrtest::kZrkSampleLut]);
    seed("zrk_lut", "model", qrtest::sample_lut_resource());
    seed("zrk_sml", "sample", r[qrtest::kZrkSampleSml]);
    seed("zrk_sml", "model", qrtest::sample_sml_resource());
    seed("zrk_rate", "sample", r[qrtest::kZrkSampleRate]);
    seed("zrk_config", "sample", r[qrtest::kZrkSampleConfig]);
    seed("zrk_dither_switch", "sample", r[qrtest::kZrkSampleSwitch]);
    seed("zrk_dither_switch", "model", qrtest::sample_dither_switch());
    seed("zrk_dither_matrix", "plain", r[qrtest::kZrkSamplePlainMatrix]);
    seed("zrk_dither_matrix", "ubec", r[qrtest::kZrkSampleUbecMatrix]);
    qrtest::ZrkPlainMatrix twelve;
    twelve.bits = 12;
    for (int i = 0; i < 16; ++i) twelve.values.push_back(static_cast<uint16_t>(i * 255));
    seed("zrk_dither_matrix", "plain-12bit", qrtest::WriteZrkPlainMatrix(twelve));
    seed("zrk_dither_offset", "sample", r[qrtest::kZrkSampleOffset]);

    qrtest::ZrkCalib calib;
    for (int ink = 1; ink <= 2; ++ink) {
        qrtest::ZrkCalibTable t{ink, {}};
        for (int i = 0; i < 256; ++i) t.values[static_cast<size_t>(i)] = static_cast<int16_t>(i - 128);
        calib.tables.push_back(t);
    }
    seed("zrk_option_blobs", "calibration", concat({Bytes{0}, qrtest::WriteZrkCalib(calib)}));
    seed("zrk_option_blobs", "ids-short", concat({Bytes{1}, qrtest::WriteZrkCrctIds({1, 2, 3}, false)}));
    seed("zrk_option_blobs", "ids-long", concat({Bytes{1}, qrtest::WriteZrkCrctIds({0, 0, 4}, true)}));
    seed("zrk_option_blobs", "user-lut", concat({Bytes{2}, qrtest::WriteZrkUserLut(3, {{1, 2, 3}, {4, 5, 6}})}));

    // The packed form: small resources of each layout, and an ink-planar LUT.
    seed("zrk_packed", "index", qrtest::ZrkCompressContainer(r[qrtest::kZrkSampleIndex]));
    seed("zrk_packed", "rate-literals",
         qrtest::ZrkCompressContainer(r[qrtest::kZrkSampleRate], 0xB9, qrtest::ZrkCompressOptions{false, 64, true}));
    const Bytes lut = r[qrtest::kZrkSampleLut];
    seed("zrk_packed", "lut", qrtest::ZrkCompressContainer(lut));

    // The job start: each of the sample model's resources, plain and packed.
    const Bytes model[] = {qrtest::sample_index_table(),   qrtest::sample_lut_resource(),
                           qrtest::sample_sml_resource(),  qrtest::sample_rate_resource(),
                           qrtest::sample_dither_switch(), qrtest::sample_dither_matrix(),
                           qrtest::sample_dither_offset()};
    for (uint8_t i = 0; i < 7; ++i) {
        seed("zrk_job", "plain" + std::to_string(i), concat({Bytes{i}, model[i]}));
        seed("zrk_job", "packed" + std::to_string(i), concat({Bytes{i}, qrtest::ZrkCompressContainer(model[i])}));
    }
}

// The RHV2 decoder: objects and coded plane lines as the library's coder makes them (see the
// target for the layouts).
void rhv2_decoder_seeds(const Bytes &ramp)
{
    struct Object {
        const char *name;
        unsigned type, width;
        int lines;
    };
    for (const Object &o :
         {Object{"grey", 0, 32, 3}, Object{"four", 1, 8, 2}, Object{"three", 2, 16, 2}, Object{"narrow", 0, 2, 4}}) {
        const unsigned channels = Rhv2GetColorSize(o.type);
        const int stride = static_cast<int>(o.width * channels);
        Bytes src(static_cast<size_t>(stride) * o.lines);
        for (size_t i = 0; i < src.size(); ++i) src[i] = ramp[i % ramp.size()];
        Bytes object(static_cast<size_t>(Rhv2GetRhv2BufSize(0, static_cast<int>(o.type), o.width, o.lines, stride)));
        Bytes work(static_cast<size_t>(Rhv2GetWorkBufSize(static_cast<int>(o.type), o.width, o.lines)));
        int length = 0;
        if (Rhv2CompDecomp(0, o.type, o.width, o.lines, stride, src.data(), object.data(), work.data(), &length) != 0)
            std::exit(1);
        object.resize(static_cast<size_t>(length));
        const Bytes head{static_cast<uint8_t>(2 * o.type), static_cast<uint8_t>(o.width - 1),
                         static_cast<uint8_t>((o.width - 1) >> 8), static_cast<uint8_t>(o.lines - 1), 0};
        seed("rhv2_decoder", std::string("object-") + o.name, concat({head, object}));
    }
    // Coded plane lines of the other input kinds: 12 pixels, 2 lines.
    static const int channels[16] = {4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 5, 5, 5, 5, 4, 3};
    for (int kind : {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
        for (const uint8_t flags : {uint8_t{0x0C}, uint8_t{0x03}}) {
            Rhv2Param p{};
            p.kind = kind;
            p.width = 12;
            p.lines = 2;
            p.shift_bits = 5;
            p.source_advance = flags & 1 ? 1 : 2;
            p.output_padding = flags >> 1 & 1;
            p.previous_line = flags >> 2 & 1;
            p.raw_fallback = flags >> 3 & 1;
            p.bounds_mode = 2;
            const size_t line_bytes = 12 * static_cast<size_t>(channels[kind]);
            p.stride = static_cast<int32_t>(line_bytes);
            Bytes src(((line_bytes + 7) / 8 * 8) * 2);
            for (size_t i = 0; i < src.size(); ++i) src[i] = ramp[(i / 3) % ramp.size()];
            Bytes coded(2 * line_bytes * 4), table(4 * 2 * static_cast<size_t>(channels[kind])), work(2 * line_bytes);
            int length = 0;
            if (Vip2Rhv2Compress(src.data(), coded.data(), table.data(), work.data(), &p, &length) != 0) std::exit(1);
            coded.resize(static_cast<size_t>(length));
            const Bytes head{1, static_cast<uint8_t>(kind), 9, 0, 1, flags, 5, 0};
            seed("rhv2_decoder", "kind" + std::to_string(kind) + (flags & 1 ? "-advance-padding" : "-previous-raw"),
                 concat({head, table, coded}));
        }
    }
}

void engine_seeds()
{
    using R = qrtest::SampleResource;
    const qrtest::ModelDesc minimal = qrtest::ModelDesc::minimal();
    const Bytes small = qrtest::write_model_resource(minimal);
    const Bytes sample = qrtest::sample_engine_model();
    const uint32_t colour = R::engine_key(R::kModes[0].engine_key_0, 0, 1);
    const uint32_t black = R::engine_key(R::kModes[1].engine_key_0, 2, 0);
    seed("rsc_parser", "minimal", concat({le32(0), Bytes{1}, small}));
    seed("rsc_parser", "sample-colour", concat({le32(colour), Bytes{1}, sample}));
    seed("rsc_parser", "sample-black", concat({le32(black), Bytes{3}, sample}));
    seed("irac_start_job", "minimal", concat({le32(0), Bytes{1, 1, 12}, small}));
    seed("irac_start_job", "sample-colour", concat({le32(colour), Bytes{1, 4, 99}, sample}));
    seed("irac_start_job", "sample-black", concat({le32(black), Bytes{3, 1, 149}, sample}));
    seed("rdm_decoder", "minimal", qrtest::ZrkCompressEngineContainer(small));
    seed("rdm_decoder", "sample", qrtest::ZrkCompressEngineContainer(sample));

    // RHV2: type, width (LE16, stored minus one), lines minus one, extra stride bytes, pixels.
    Bytes ramp;
    for (int i = 0; i < 96; ++i) ramp.push_back(static_cast<uint8_t>(i * 7 / 3));
    seed("rhv2", "grey", concat({Bytes{0, 31, 0, 2, 1}, ramp}));
    seed("rhv2", "four", concat({Bytes{1, 7, 0, 1, 0}, ramp}));
    seed("rhv2", "three-flat", concat({Bytes{2, 15, 0, 3, 2}, Bytes(200, 0x55)}));
    seed("rhv2", "narrow", concat({Bytes{0, 1, 0, 4, 0}, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}));
    rhv2_decoder_seeds(ramp);
}

// The stream-mode resource and the compensation's sections (see their targets for the layouts).
void stream_and_compensation_seeds()
{
    using R = qrtest::SampleResource;
    const Bytes stream = qrtest::sample_stream_resource();
    seed("stream_resource", "sample", concat({Bytes{0, 1, 2}, stream}));
    seed("stream_resource", "sample-model-layers", concat({Bytes{3, 0x81, 3}, stream}));
    for (const bool gate : {true, false}) {
        const Bytes model = qrtest::write_loss_nozzle_model(qrtest::sample_loss_nozzle_model(), gate);
        const Bytes first = qrtest::write_lnc_unit_first(R::kComplementUnitValue, Bytes(720, 1), gate);
        const Bytes second = qrtest::write_mask_strength_unit(
            Bytes(std::begin(R::kMaskStrengthThresholds), std::end(R::kMaskStrengthThresholds)),
            Bytes(std::begin(R::kMaskStrengthTypes), std::end(R::kMaskStrengthTypes)));
        const uint8_t flags = gate ? 0xF : 0xE;
        const Bytes lengths = {static_cast<uint8_t>(model.size()), static_cast<uint8_t>(model.size() >> 8),
                               static_cast<uint8_t>(first.size()), static_cast<uint8_t>(first.size() >> 8)};
        seed("lnc_sections", gate ? "sample-1.4" : "sample-1.3", concat({Bytes{flags}, lengths, model, first, second}));
    }
}

// The print-stream decoders: a selector byte (see the target), then a stream.
void stream_decoder_seeds()
{
    using qrtest::wire;
    const std::string trailer = "1B 40 1B 28 52 08 00 00 \"REMOTE1\" \"LD\" 00 00 \"JE\" 01 00 00 1B 00 00 00";
    // A host's job: job language and its remote block, units and spacings, a page of a raw, a
    // coded and a 14-byte raster command over two passes, a blank page and the trailer.
    seed("stream_decoders", "raster-job",
         wire("00 00 00 1B 01 \"@QJL 1284.4\" 0A 1B 40 1B 28 52 08 00 00 \"REMOTE1\" \"JS\" 04 00 00 00 00 00"
              " 1B 00 00 00 1B 28 55 05 00 01 01 01 B0 04 1B 28 44 04 00 B0 04 02 01"
              " 1B 28 76 04 00 0A 00 00 00 1B 28 24 04 00 08 00 00 00 1B 69 01 00 01 02 00 02 00 80 01 00 FF 0D"
              " 1B 28 76 04 00 05 00 00 00 1B 69 02 01 02 02 00 01 00 FF C0 0D"
              " 1B 69 03 05 02 02 00 02 00 01 05 00 00 00 01 C0 40 FF 90 0C"
              " 1B 28 76 04 00 0A 00 00 00 0C " +
              trailer));
    // A pass engine's output alone, with staggered rows of colour 1 as code 3 (selector 0x12: 2
    // rasters between rows).
    seed("stream_decoders", "pass-staggered",
         wire("12 1B 69 01 00 01 01 00 02 00 80 40 0D 1B 69 03 00 02 01 00 02 00 30 C3 0D"));
    // A page-language job of one RHV2 object, two grey lines of six pixels from the library's coder.
    const Bytes pixels{0, 40, 80, 120, 160, 200, 255, 250, 245, 240, 235, 230};
    Bytes block(static_cast<size_t>(Rhv2GetRhv2BufSize(0, 0, 6, 2, 6)));
    Bytes work(static_cast<size_t>(Rhv2GetWorkBufSize(0, 6, 2)));
    int length = 0;
    if (Rhv2CompDecomp(0, 0, 6, 2, 6, pixels.data(), block.data(), work.data(), &length) != 0) std::exit(1);
    block.resize(static_cast<size_t>(length));
    qrtest::Prcl3ObjectInput object;
    object.x = 1;
    object.width = 6;
    object.height = 2;
    object.chunks = {block, Bytes{}};
    seed("stream_decoders", "page-language", concat({Bytes{0}, qrtest::Prcl3Job(8, 4, {object}), wire(trailer)}));
    // The page-printer mode: its switch, GS commands with and without raw values, a form feed.
    seed("stream_decoders", "page-printer",
         wire("00 1B 28 52 05 00 00 \"PAGE\" 1D \"2mw{E\" 03 04 1D \"7;0;2;3cam{E\" 0A 01 02 03 FE FD FC"
              " 1D \"0lbdI\" 0A 0C 1B 01 1B 28 52 08 00 00 \"REMOTE1\" \"LD\" 00 00 1B 00 00 00"));
}

// Every target's seeds under `root`.
void write_corpus(const fs::path &root)
{
    g_root = root;
    container_seeds();
    pnm_seeds();
    link_seeds();
    record_seeds();
    text_seeds();
    halftone_seeds();
    engine_seeds();
    stream_and_compensation_seeds();
    stream_decoder_seeds();
    qrseeds::api_seeds(seed);
}

constexpr const char *kUsage = "usage: make_fuzz_corpus DIR\n"
                               "Writes the seed corpus of every fuzz target to DIR/<target>/seed-<name>.\n";

} // namespace

int main(int argc, char **argv)
{
    const int answered = qrtool::answer_one_path_command_line(argc, argv, "make_fuzz_corpus", kUsage);
    if (answered >= 0) return answered;
    qrtool::remove_partial_outputs_on_signal();
    try {
        write_corpus(argv[1]);
    } catch (const std::exception &e) {
        fail(e.what());
    }
    qrtool::RemoveOnSignal::keep_all();
    return 0;
}
