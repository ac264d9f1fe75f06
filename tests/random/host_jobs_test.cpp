// Whole jobs through the exported host API (qrcgInitialize ... qrcgRelease), drawn at random from what
// its calls accept: every option and choice of the library's lists (and choices it does not list),
// page sizes at and near the custom limits and named sizes, lines of every form (short, long, empty,
// null, negative length, before and after the page, past its height), one or two pages, aborted
// pages, a page left open at the job's end, refused stream writes and refused allocations at random
// points, and library calls made from inside the host's callbacks. Each job must
//  1. answer every call as the host's contract says (a refused write or allocation never reported
//     as success; a call from inside a callback refused with -1200 and the job unharmed by it);
//  2. print the page the host sent, by the contract's rules for lines, held against a reference
//     built here from the lines: each region of uniform colour is printed with ink where the input
//     has colour and none where it is white, the regions' darkness following the input's;
//  3. give the same results and the same stream on every path of the band driver (one thread; the
//     driver's own choice on 3, 4 and 8 usable cores), the clock bytes cleared;
//  4. leave no host block allocated after qrcgRelease.
// random_jobs.h gives the seed and job-count conventions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/band_driver.h"
#include "core/host_api.h"
#include "core/intent_x.h"
#include "qrcg.h"
#include "random/random_jobs.h"
#include "support/band_paths.h"
#include "support/paper_colour.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/stream_clock.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;

// ---- the drawn job ---------------------------------------------------------------------------

// How a line is handed over.
enum class LineForm { kWhole, kShort, kLong, kEmpty, kNull, kNegative };
constexpr const char *kLineFormNames[] = {"whole", "short", "long", "empty", "null", "negative"};

// A library call made from inside a callback.
enum class Nested {
    kNone,
    kEndJob,
    kRelease,
    kEndPage,
    kStartPage,
    kRasterOut,
    kStartJob,
    kSetOption,
    kSetResource,
    kInitialize,
    kPageAttribute,
    kOptionList
};
constexpr const char *kNestedNames[] = {"none",        "EndJob",     "Release",       "EndPage",
                                        "StartPage",   "RasterOut",  "StartJob",      "SetPrintOption",
                                        "SetResource", "Initialize", "PageAttribute", "OptionList"};
// Where the nested call is made.
enum class Inside { kStream, kAllocate, kLocalTime };
constexpr const char *kInsideNames[] = {"stream", "allocate", "local time"};

// One block of the page: rows of uniform colour in up to four columns.
struct Block {
    int rows = 0;
    std::vector<std::array<uint8_t, 3>> columns; // empty: a white block
};

using Path = qrtest::BandPath;

struct Job {
    uint64_t seed = 0;
    // Options, each set by name in this order; "" leaves one unset.
    std::vector<std::pair<std::string, std::string>> options;
    std::string media, colour, page_size;
    bool printable = false; // the model prints this medium and colour
    // The page: blocks from the top, the lines sent per page (some past the height), their forms.
    std::vector<Block> blocks;
    int pages = 1;
    int lines_before = 0, lines_after = 0; // outside a page
    std::vector<LineForm> forms;           // one per line of the page
    std::vector<int> short_length;         // a short or long line's length, per line
    bool abort_last = false;               // the last page ends with abort set
    bool leave_page_open = false;          // no qrcgEndPage for the last page
    bool end_job = true;                   // qrcgEndJob before qrcgRelease
    // Faults: the n-th stream write and the n-th allocation from qrcgInitialize on (0 none).
    long fail_write = 0, fail_alloc = 0;
    Nested nested = Nested::kNone;
    Inside inside = Inside::kStream;
    long nested_at = 0; // the n-th call of that callback
    Path path = Path::kOneThread;
};

std::string Describe(const Job &j)
{
    std::ostringstream s;
    s << "seed " << j.seed << ":";
    for (const auto &[k, v] : j.options) s << " " << k << "=" << (v.empty() ? "(unset)" : v);
    s << "; " << j.pages << " page(s) of " << j.forms.size() << " lines in " << j.blocks.size() << " blocks";
    std::map<LineForm, int> forms;
    for (LineForm f : j.forms) ++forms[f];
    for (const auto &[f, n] : forms) s << " " << kLineFormNames[int(f)] << "=" << n;
    if (j.lines_before) s << "; " << j.lines_before << " lines before";
    if (j.lines_after) s << "; " << j.lines_after << " lines after";
    if (j.abort_last) s << "; last page aborted";
    if (j.leave_page_open) s << "; last page left open";
    if (!j.end_job) s << "; released without qrcgEndJob";
    if (j.fail_write) s << "; write " << j.fail_write << " refused";
    if (j.fail_alloc) s << "; allocation " << j.fail_alloc << " refused";
    if (j.nested != Nested::kNone)
        s << "; qrcg" << kNestedNames[int(j.nested)] << " from " << kInsideNames[int(j.inside)] << " call "
          << j.nested_at;
    s << "; path " << qrtest::band_path_name(j.path);
    return s.str();
}

std::vector<std::string> Choices(const char *keyword)
{
    int32_t count = 0;
    std::vector<std::string> out;
    if (qrcgGetChoiceList(keyword, &count, nullptr) != 0 || count <= 0) return out;
    std::vector<const char *> list(static_cast<size_t>(count));
    if (qrcgGetChoiceList(keyword, &count, list.data()) != 0) return out;
    for (const char *c : list) out.emplace_back(c);
    return out;
}

bool Grey(const std::string &colour)
{
    return colour == "Black" || colour == "Black2";
}

bool CadTables(const Job &j)
{
    return j.colour == "Black2" || j.media.find("_CAD_") != std::string::npos;
}

// The media and colours the sample model prints: every colour on the six standard media, black
// only on the six CAD media.
bool Printable(const std::string &media, const std::string &colour)
{
    static const char *const kQualities[] = {"Speed", "Quality", "Max"};
    for (const char *paper : {"PlainPaper", "Tracing"})
        for (const char *q : kQualities) {
            if (media == std::string(paper) + "_Std_" + q)
                return colour == "Color" || colour == "Black" || colour == "Black2" || colour == "YellowBack";
            if (media == std::string(paper) + "_CAD_" + q) return colour == "Black" || colour == "Black2";
        }
    return false;
}

// Custom sizes at and near the limits (1261 x 1800 to 12960 x 255118 in 1/360 inch, rounded to
// the nearest), narrow ones most often: every line costs in proportion to the width.
std::string DrawPageSize(qrrandom::Rng &rng)
{
    const int kind = rng.range(0, 99);
    if (kind < 55) {
        static const char *const kNarrow[] = {"3.503x5in",   "3.502x5in", "3.6x5in",  "4x5in",
                                              "3.7x4.999in", "89x127mm",  "9.5x13cm", "4.2x6in"};
        return std::string("custom.") + kNarrow[rng.below(std::size(kNarrow))];
    }
    if (kind < 70) { // refused: just outside a limit, or no size at all
        static const char *const kOut[] = {"3.501x5in", "3.5x5in", "4x4.998in", "36.002x5in", "4x708.67in",
                                           "0x5in",     "4x5",     "x5in",      "4x5inch"};
        return std::string("custom.") + kOut[rng.below(std::size(kOut))];
    }
    if (kind < 78) { // the widest and the longest
        static const char *const kWide[] = {"36x5in", "36.001x5in", "91.44x12.7cm", "3.6x708.66in"};
        return std::string("custom.") + kWide[rng.below(std::size(kWide))];
    }
    // Named sizes from the library's list, the narrow ones (up to A4 wide).
    static const char *const kNamed[] = {"A4_Roll", "A4_Sheet", "A4_ASF", "Letter_Roll", "Letter_Sheet", "B5_ASF"};
    return kNamed[rng.below(std::size(kNamed))];
}

std::array<uint8_t, 3> DrawColour(qrrandom::Rng &rng, bool grey)
{
    static const std::array<uint8_t, 3> kPalette[] = {
        {0, 0, 0},   {255, 255, 255}, {128, 128, 128}, {200, 200, 200}, {60, 60, 60},  {255, 0, 0},   {0, 255, 0},
        {0, 0, 255}, {0, 255, 255},   {255, 0, 255},   {255, 255, 0},   {30, 90, 160}, {230, 180, 40}};
    std::array<uint8_t, 3> c = kPalette[rng.below(std::size(kPalette))];
    if (rng.percent(30))
        for (auto &v : c) v = static_cast<uint8_t>(rng.below(256));
    if (grey) c[1] = c[2] = c[0];
    return c;
}

Job Draw(uint64_t seed, const std::vector<std::string> &all_media, const std::vector<std::string> &modes)
{
    qrrandom::Rng rng(seed);
    Job j;
    j.seed = seed;
    static const char *const kStd[] = {"PlainPaper_Std_Speed", "PlainPaper_Std_Quality", "PlainPaper_Std_Max",
                                       "Tracing_Std_Speed",    "Tracing_Std_Quality",    "Tracing_Std_Max"};
    static const char *const kCad[] = {"PlainPaper_CAD_Speed", "PlainPaper_CAD_Quality", "PlainPaper_CAD_Max",
                                       "Tracing_CAD_Speed",    "Tracing_CAD_Quality",    "Tracing_CAD_Max"};
    const int m = rng.range(0, 99);
    j.media = m < 60   ? kStd[rng.below(6)]
              : m < 80 ? kCad[rng.below(6)]
              : m < 97 ? all_media[rng.below(static_cast<uint32_t>(all_media.size()))]
                       : std::string(rng.pick({"", "Plain_Paper", "plainpaper_std_speed"}));
    j.colour = rng.weighted<const char *>({{"Color", 35}, {"Black", 20}, {"Black2", 20}, {"YellowBack", 20}});
    j.page_size = DrawPageSize(rng);
    j.options.emplace_back("MediaType", j.media);
    j.options.emplace_back("Color", j.colour);
    j.options.emplace_back("Mode", rng.percent(30) ? std::string() : modes[rng.below(uint32_t(modes.size()))]);
    j.options.emplace_back("HighSpeed", rng.pick<const char *>({"On", "Off", "on", ""}));
    j.options.emplace_back("AutoCut", rng.pick<const char *>({"On", "Off", ""}));
    for (const char *density : {"BlackDensity", "ColorDensity"}) {
        const int pick = rng.range(0, 9);
        j.options.emplace_back(density, pick < 4   ? std::string()
                                        : pick < 9 ? std::to_string(50 + 5 * rng.range(0, 20))
                                                   : std::string(rng.pick({"49", "155", "52", "abc"})));
    }
    j.options.emplace_back("PageSize", j.page_size);
    // A name the library does not know is ignored.
    if (rng.percent(5)) j.options.emplace_back("Colour", "Black");
    // The options are set in any order.
    for (size_t i = j.options.size(); i > 1; --i) std::swap(j.options[i - 1], j.options[rng.below(uint32_t(i))]);
    // A case-folded medium name is the same medium.
    std::string folded = j.media;
    for (char &c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *known : kStd)
        if (folded == [&] {
                std::string k = known;
                for (char &c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return k;
            }())
            j.media = known;
    j.printable = Printable(j.media, j.colour);

    // The page: blocks of 6 to 40 rows, white or of two to four columns of colour.
    const bool grey = Grey(j.colour);
    int rows = 0;
    const int want_rows = rng.percent(10) ? rng.range(1, 12) : rng.range(20, 140);
    while (rows < want_rows) {
        Block b;
        b.rows = std::min(want_rows - rows, rng.range(6, 40));
        if (!rng.percent(30)) {
            const int columns = rng.range(1, 4);
            for (int c = 0; c < columns; ++c) b.columns.push_back(DrawColour(rng, grey));
        }
        rows += b.rows;
        j.blocks.push_back(b);
    }
    j.pages = rng.percent(20) ? 2 : 1;
    // Lines: most whole, some short, long or empty, a few refused ones.
    for (int y = 0; y < rows; ++y) {
        j.forms.push_back(rng.weighted<LineForm>({{LineForm::kWhole, 80},
                                                  {LineForm::kShort, 6},
                                                  {LineForm::kLong, 6},
                                                  {LineForm::kEmpty, 3},
                                                  {LineForm::kNull, 2},
                                                  {LineForm::kNegative, 2}}));
        j.short_length.push_back(rng.range(0, 1 << 20));
    }
    if (rng.percent(15)) j.lines_before = rng.range(1, 3);
    if (rng.percent(15)) j.lines_after = rng.range(1, 3);
    j.abort_last = rng.percent(8);
    j.leave_page_open = rng.percent(6);
    j.end_job = !rng.percent(6);
    // One fault at most: the faults are checked one at a time.
    const int fault = rng.range(0, 99);
    if (fault < 12) {
        j.fail_write = rng.range(1, 40);
    } else if (fault < 24) {
        j.fail_alloc = rng.percent(50) ? rng.range(1, 6) : rng.range(1, 80);
    } else if (fault < 40) {
        j.nested = static_cast<Nested>(rng.range(1, int(std::size(kNestedNames)) - 1));
        j.inside = rng.weighted<Inside>({{Inside::kStream, 70}, {Inside::kAllocate, 20}, {Inside::kLocalTime, 10}});
        j.nested_at = j.inside == Inside::kLocalTime ? 1 : rng.range(1, j.inside == Inside::kStream ? 30 : 60);
    }
    j.path = static_cast<Path>(rng.range(0, 3));
    return j;
}

// ---- printing it -----------------------------------------------------------------------------

using PathSettings = qrtest::BandPathSettings;

struct Call {
    std::string name;
    int32_t result = 0;
    long writes_before = 0, allocs_before = 0; // the callbacks' counts when the call began
    long writes_after = 0, allocs_after = 0;
};

struct JobRun {
    std::vector<Call> calls;
    qrtest::Bytes stream;
    int32_t width = 0, height = 0;
    long live_blocks = 0;
    // The nested call's result, and whether it was made.
    bool nested_made = false;
    int32_t nested_result = 0;
    long write_refused_in_call = -1, alloc_refused_in_call = -1; // index into calls
};

std::string CallList(const JobRun &r)
{
    std::string s;
    for (const Call &c : r.calls) s += " " + c.name + "=" + std::to_string(c.result);
    return s;
}

// The running job, for the callbacks (the host API's callbacks are plain functions).
struct Running {
    const Job *job = nullptr;
    qrtest::QrcgTestHost *host = nullptr;
    JobRun *run = nullptr;
    const char *resource = nullptr;
    long stream_calls = 0, alloc_calls = 0, time_calls = 0;
    bool in_nested = false;
    qrcgCallbacks callbacks{};
};
Running g_running;

void MakeNestedCall()
{
    Running &r = g_running;
    if (r.in_nested || r.run->nested_made) return;
    r.in_nested = true;
    r.run->nested_made = true;
    static const uint8_t kLine[16] = {};
    int32_t v = 0, count = 0;
    switch (r.job->nested) {
    case Nested::kEndJob: r.run->nested_result = qrcgEndJob(); break;
    case Nested::kRelease: r.run->nested_result = qrcgRelease(); break;
    case Nested::kEndPage: r.run->nested_result = qrcgEndPage(0); break;
    case Nested::kStartPage: r.run->nested_result = qrcgStartPage(); break;
    case Nested::kRasterOut: r.run->nested_result = qrcgRasterOut(kLine, 16, 0); break;
    case Nested::kStartJob: r.run->nested_result = qrcgStartJob(qrtest::QrcgTestHost::stream(), "N"); break;
    case Nested::kSetOption: r.run->nested_result = qrcgSetPrintOption("Color", "Black"); break;
    case Nested::kSetResource: r.run->nested_result = qrcgSetResource(1, r.resource); break;
    case Nested::kInitialize: r.run->nested_result = qrcgInitialize("n", &r.callbacks); break;
    case Nested::kPageAttribute: r.run->nested_result = qrcgGetPageAttribute(0, &v); break;
    case Nested::kOptionList: r.run->nested_result = qrcgGetOptionList(&count, nullptr); break;
    case Nested::kNone: break;
    }
    r.in_nested = false;
}

// The calls that only read what the library holds may answer from inside a callback; every other
// one must be refused there.
bool ReadOnly(Nested n)
{
    return n == Nested::kPageAttribute || n == Nested::kOptionList;
}

int32_t StreamHook(const uint8_t *data, int32_t length)
{
    Running &r = g_running;
    const int32_t taken = qrtest::QrcgTestHost::stream()(data, length);
    if (!r.in_nested) {
        ++r.stream_calls;
        if (r.job->inside == Inside::kStream && r.stream_calls == r.job->nested_at) MakeNestedCall();
    }
    return taken;
}

void *(*g_allocate)(size_t) = nullptr;
void *AllocateHook(size_t size)
{
    Running &r = g_running;
    if (!r.in_nested) {
        ++r.alloc_calls;
        if (r.job->inside == Inside::kAllocate && r.alloc_calls == r.job->nested_at) MakeNestedCall();
    }
    return g_allocate(size);
}

qrcgLocalTimeFn g_local_time = nullptr;
void LocalTimeHook(qrcgLocalTime *now)
{
    Running &r = g_running;
    if (!r.in_nested) {
        ++r.time_calls;
        if (r.job->inside == Inside::kLocalTime && r.time_calls == r.job->nested_at) MakeNestedCall();
    }
    g_local_time(now);
}

// The page's line y as the host hands it over (before the contract pads or cuts it).
std::vector<uint8_t> PageLine(const Job &j, int width, int channels, int y)
{
    std::vector<uint8_t> line(static_cast<size_t>(width) * channels, 255);
    int at = 0;
    for (const Block &b : j.blocks) {
        if (y < at + b.rows) {
            if (b.columns.empty()) break;
            const int n = static_cast<int>(b.columns.size());
            for (int x = 0; x < width; ++x) {
                const auto &c = b.columns[static_cast<size_t>(std::min(n - 1, x * n / width))];
                for (int k = 0; k < channels; ++k)
                    line[static_cast<size_t>(x) * channels + k] = c[static_cast<size_t>(k)];
            }
            break;
        }
        at += b.rows;
    }
    return line;
}

JobRun RunJob(const Job &j, Path path, const char *resource)
{
    const PathSettings settings(path);
    qrcg_reset_stream_error_for_tests();
    qrtest::QrcgTestHost host;
    JobRun run;
    g_running = Running{};
    g_running.job = &j;
    g_running.host = &host;
    g_running.run = &run;
    g_running.resource = resource;
    g_running.callbacks = host.callbacks();
    g_allocate = g_running.callbacks.allocate;
    g_local_time = g_running.callbacks.local_time;
    g_running.callbacks.allocate = &AllocateHook;
    g_running.callbacks.local_time = &LocalTimeHook;
    if (j.fail_write) host.failures.fail_at(j.fail_write);
    if (j.fail_alloc) host.alloc_failures.fail_at(j.fail_alloc);

    auto call = [&](const std::string &name, auto &&f) {
        Call c;
        c.name = name;
        c.writes_before = host.failures.calls();
        c.allocs_before = host.alloc_failures.calls();
        c.result = f();
        c.writes_after = host.failures.calls();
        c.allocs_after = host.alloc_failures.calls();
        const long index = static_cast<long>(run.calls.size());
        if (j.fail_write && c.writes_before < j.fail_write && c.writes_after >= j.fail_write)
            run.write_refused_in_call = index;
        if (j.fail_alloc && c.allocs_before < j.fail_alloc && c.allocs_after >= j.fail_alloc)
            run.alloc_refused_in_call = index;
        run.calls.push_back(c);
        return c.result;
    };

    const bool grey = Grey(j.colour);
    const int channels = grey ? 1 : 3;
    if (call("Initialize", [&] { return qrcgInitialize("sample", &g_running.callbacks); }) == 0) {
        call("SetResource", [&] { return qrcgSetResource(QRCG_RESOURCE_FILE, resource); });
        for (const auto &[k, v] : j.options) {
            const std::string key = k, value = v;
            call("Set " + key, [&] { return qrcgSetPrintOption(key.c_str(), value.c_str()); });
        }
        std::vector<uint8_t> white(16, 255);
        for (int i = 0; i < j.lines_before; ++i)
            call("line before the job", [&] { return qrcgRasterOut(white.data(), 16, 0); });
        if (call("StartJob", [&] { return qrcgStartJob(&StreamHook, "RJ"); }) == 0) {
            qrcgGetPageAttribute(0, &run.width);
            qrcgGetPageAttribute(1, &run.height);
            for (int page = 0; page < j.pages; ++page) {
                const bool last = page + 1 == j.pages;
                for (int i = 0; i < j.lines_before; ++i)
                    call("line before the page", [&] { return qrcgRasterOut(white.data(), 16, 0); });
                if (call("StartPage", [&] { return qrcgStartPage(); }) != 0) break;
                for (size_t y = 0; y < j.forms.size(); ++y) {
                    std::vector<uint8_t> line = PageLine(j, run.width, channels, static_cast<int>(y));
                    const int32_t whole = static_cast<int32_t>(line.size());
                    const int32_t extra = static_cast<int32_t>(j.short_length[y] % 997);
                    int32_t length = whole;
                    const uint8_t *data = line.data();
                    switch (j.forms[y]) {
                    case LineForm::kWhole: break;
                    case LineForm::kShort: length = whole > 0 ? int32_t(j.short_length[y] % whole) : 0; break;
                    case LineForm::kLong:
                        line.resize(line.size() + static_cast<size_t>(extra) + 1, 0); // beyond the page: black
                        data = line.data();
                        length = static_cast<int32_t>(line.size());
                        break;
                    case LineForm::kEmpty: length = 0; break;
                    case LineForm::kNull: data = nullptr; break;
                    case LineForm::kNegative: length = -1 - extra; break;
                    }
                    call(std::string("line ") + kLineFormNames[int(j.forms[y])],
                         [&] { return qrcgRasterOut(data, length, 0); });
                }
                if (last && j.leave_page_open) break;
                call(last && j.abort_last ? "EndPage(abort)" : "EndPage",
                     [&] { return qrcgEndPage(last && j.abort_last ? 1 : 0); });
                for (int i = 0; i < j.lines_after; ++i)
                    call("line after the page", [&] { return qrcgRasterOut(white.data(), 16, 0); });
            }
            if (j.end_job) call("EndJob", [&] { return qrcgEndJob(); });
        }
    }
    call("Release", [&] { return qrcgRelease(); });
    run.stream = host.bytes;
    qrtest::clear_time_stamp(run.stream);
    run.live_blocks = host.live_blocks();
    g_running = Running{};
    return run;
}

// ---- checking it -----------------------------------------------------------------------------

// Printer lines per source row and dots per source pixel: the host sends colour and black pages
// at 300 dpi, and black on the CAD tables at the printer's horizontal resolution.
struct Scale {
    int lines_per_row = 1, dots_per_pixel = 1;
};
Scale ScaleOf(const Job &j)
{
    const int quality = j.media.ends_with("_Speed") ? 0 : j.media.ends_with("_Quality") ? 1 : 2;
    const R::Resolution &r = R::kResolutions[quality];
    if (CadTables(j)) return {r.y / r.x, 1};
    return {r.y / 300, r.x / 300};
}

// The page the contract makes of the lines: a line shorter than the page padded with white, a
// longer one cut, an empty one white; refused lines (null, negative) not counted; lines past the
// page's height dropped.
std::vector<std::vector<uint8_t>> ReferencePage(const Job &j, int width, int height, int channels)
{
    std::vector<std::vector<uint8_t>> rows;
    for (size_t y = 0; y < j.forms.size() && static_cast<int>(rows.size()) < height; ++y) {
        const LineForm f = j.forms[y];
        if (f == LineForm::kNull || f == LineForm::kNegative) continue;
        std::vector<uint8_t> line = PageLine(j, width, channels, static_cast<int>(y));
        if (f == LineForm::kEmpty) std::fill(line.begin(), line.end(), 255);
        if (f == LineForm::kShort) {
            const size_t kept = line.empty() ? 0 : j.short_length[y] % line.size();
            std::fill(line.begin() + static_cast<ptrdiff_t>(kept), line.end(), 255);
        }
        rows.push_back(std::move(line));
    }
    return rows;
}

// The density options scale the ink (at most to 100 %, for what must print).
double Density(const Job &j, int channels)
{
    double density = 1.0;
    for (const auto &[k, v] : j.options)
        if ((k == "BlackDensity" || (k == "ColorDensity" && channels == 3)) && !v.empty() &&
            std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            density = std::min(density, std::stoi(v) / 100.0);
    return density;
}

// The decoded page against the reference, region by region. Each block's columns are regions of
// uniform colour; inside each (a border left out, where halftoning may carry over from a
// neighbour) the paper's absorbed light per dot position is measured. White regions must take no
// ink to speak of, inked ones must, and over the regions the printed darkness must follow the
// input's. Rows of the page past the lines sent must be white.
std::string CheckPage(const Job &j, const std::map<uint8_t, qrtest::DotPlane> &planes,
                      const std::vector<std::vector<uint8_t>> &page, int width, int channels)
{
    const Scale s = ScaleOf(j);
    // Each reference row is uniform within regions; find the regions as runs of equal pixels of at
    // least 24 pixels and 6 rows.
    struct Region {
        int x0, x1, y0, y1; // source pixels, inclusive start, exclusive end
        double darkness[3];
        bool white;
    };
    std::vector<Region> regions;
    const int rows = static_cast<int>(page.size());
    int y = 0;
    while (y < rows) {
        int y1 = y + 1;
        while (y1 < rows && page[size_t(y1)] == page[size_t(y)]) ++y1;
        const auto &row = page[size_t(y)];
        int x = 0;
        while (x < width) {
            int x1 = x + 1;
            auto same = [&](int a, int b) {
                return std::equal(row.begin() + a * channels, row.begin() + (a + 1) * channels,
                                  row.begin() + b * channels);
            };
            while (x1 < width && same(x1, x)) ++x1;
            if (x1 - x >= 24 && y1 - y >= 6) {
                Region r{x, x1, y, y1, {0, 0, 0}, true};
                for (int c = 0; c < 3; ++c) {
                    const uint8_t v = row[size_t(x) * channels + (channels == 1 ? 0 : c)];
                    r.darkness[c] = 255.0 - v;
                    r.white = r.white && v == 255;
                }
                regions.push_back(r);
            }
            x = x1;
        }
        y = y1;
    }
    // Absorbed light per region, from the dots inside its inner part.
    const int border_x = 8, border_y = 3;
    std::vector<double> printed[3], wanted[3];
    std::ostringstream problems;
    for (const Region &r : regions) {
        const int64_t dx0 = int64_t(r.x0 + border_x) * s.dots_per_pixel,
                      dx1 = int64_t(r.x1 - border_x) * s.dots_per_pixel;
        const int64_t dy0 = int64_t(r.y0 + border_y) * s.lines_per_row,
                      dy1 = int64_t(r.y1 - border_y) * s.lines_per_row;
        if (dx1 <= dx0 || dy1 <= dy0) continue;
        double absorbed[3] = {0, 0, 0};
        uint64_t dots = 0;
        for (const auto &[colour, plane] : planes) {
            const qrtest::Absorb a = qrtest::absorb_of(colour);
            for (auto it = plane.rows.lower_bound(dy0); it != plane.rows.end() && it->first < dy1; ++it)
                for (int64_t x = dx0; x < dx1 && x < int64_t(it->second.size()); ++x) {
                    const uint8_t v = it->second[size_t(x)];
                    if (v == 0) continue;
                    ++dots;
                    absorbed[0] += a.r * v / 3.0;
                    absorbed[1] += a.g * v / 3.0;
                    absorbed[2] += a.b * v / 3.0;
                }
        }
        const double positions = double(dx1 - dx0) * double(dy1 - dy0);
        // YellowBack prints no yellow, which is what takes the blue light.
        const double dark = j.colour == "YellowBack" ? (r.darkness[0] + r.darkness[1]) / 2
                                                     : (r.darkness[0] + r.darkness[1] + r.darkness[2]) / 3;
        if (r.white && double(dots) > positions * 0.002)
            problems << " white region rows " << r.y0 << "-" << r.y1 << " columns " << r.x0 << "-" << r.x1 << " has "
                     << dots << " dots;";
        if (!r.white && dark >= 100 / Density(j, channels) && dots == 0)
            problems << " region rows " << r.y0 << "-" << r.y1 << " columns " << r.x0 << "-" << r.x1 << " (darkness "
                     << dark << ") has no dots;";
        for (int c = 0; c < 3; ++c) {
            wanted[c].push_back(channels == 1 ? dark : r.darkness[c]);
            printed[c].push_back(channels == 1 ? (absorbed[0] + absorbed[1] + absorbed[2]) / 3 / positions
                                               : absorbed[c] / positions);
        }
    }
    // Line by line, so that a line lost, doubled, moved, padded or cut wrongly shows: in every run
    // of 24 or more equal pixels of a reference line (8 left out at each end, where halftoning may
    // carry over from a neighbour), a dark run takes ink on the line's rasters, and a white run
    // takes none, unless it lies within two lines of ink under error diffusion (which carries ink
    // on, and which places dots on a white line just above an inked one too).
    const bool diffusion =
        j.colour == "Black2" || CadTables(j) || std::any_of(j.options.begin(), j.options.end(), [](const auto &o) {
            return o.first == "Mode" && (o.second == "CAD" || o.second == "GIS");
        });
    const bool no_yellow = j.colour == "YellowBack";
    // The darkness a run must reach to be sure of dots on every line grows as the density falls.
    const double dark_enough = 100 / Density(j, channels);
    for (int ry = 0; ry < rows; ++ry) {
        const auto &row = page[size_t(ry)];
        auto pixel_white = [&](int yy, int x) {
            const auto &r = page[size_t(yy)];
            for (int c = 0; c < channels; ++c)
                if (r[size_t(x) * channels + c] != 255) return false;
            return true;
        };
        int x = 0;
        while (x < width) {
            int x1 = x + 1;
            while (x1 < width && std::equal(row.begin() + x1 * channels, row.begin() + (x1 + 1) * channels,
                                            row.begin() + x * channels))
                ++x1;
            const int a = x + 8, b = x1 - 8;
            if (b - a >= 8) {
                double dark = 0;
                for (int c = 0; c < channels; ++c) dark += 255 - row[size_t(x) * channels + c];
                dark /= channels;
                if (no_yellow && channels == 3)
                    dark = (510 - row[size_t(x) * channels] - row[size_t(x) * channels + 1]) / 2.0;
                const bool white = pixel_white(ry, x);
                bool checked = white ? true : dark >= dark_enough;
                if (white && diffusion)
                    for (int yy = std::max(0, ry - 2); yy <= std::min(rows - 1, ry + 2) && checked; ++yy)
                        for (int xx = std::max(0, x - 8); xx < std::min(width, x1 + 8) && checked; ++xx)
                            checked = pixel_white(yy, xx);
                if (checked) {
                    uint64_t row_dots = 0;
                    for (const auto &[colour, plane] : planes)
                        for (auto it = plane.rows.lower_bound(int64_t(ry) * s.lines_per_row);
                             it != plane.rows.end() && it->first < int64_t(ry + 1) * s.lines_per_row; ++it)
                            for (int64_t dx = int64_t(a) * s.dots_per_pixel;
                                 dx < int64_t(b) * s.dots_per_pixel && dx < int64_t(it->second.size()); ++dx)
                                row_dots += it->second[size_t(dx)] != 0;
                    if (white && row_dots > 0) {
                        problems << " white line " << ry << " columns " << x << "-" << x1 << " has " << row_dots
                                 << " dots;";
                        return problems.str();
                    }
                    if (!white && row_dots == 0) {
                        problems << " line " << ry << " columns " << x << "-" << x1 << " (darkness " << dark
                                 << ") has no dots;";
                        return problems.str();
                    }
                }
            }
            x = x1;
        }
    }
    // YellowBack prints the other colours without yellow, so their channels no longer follow the
    // input's: only the line and region checks hold there.
    const bool yellow = j.colour != "YellowBack";
    for (int c = 0; c < (channels == 1 ? 1 : 3) && yellow; ++c) {
        // Only where the input's regions differ enough to rank.
        const auto [lo, hi] = std::minmax_element(wanted[c].begin(), wanted[c].end());
        if (wanted[c].size() < 3 || *hi - *lo < 100) continue;
        const double k = qrtest::correlation(printed[c], wanted[c]);
        if (k < 0.7)
            problems << " channel " << c << " correlates " << k << " with the input over " << wanted[c].size()
                     << " regions;";
    }
    // Nothing below the lines sent.
    const int64_t end = int64_t(rows) * s.lines_per_row + 2 * s.lines_per_row;
    for (const auto &[colour, plane] : planes)
        for (auto it = plane.rows.lower_bound(end); it != plane.rows.end(); ++it)
            if (std::any_of(it->second.begin(), it->second.end(), [](uint8_t v) { return v != 0; })) {
                problems << " colour " << int(colour) << " has dots on raster " << it->first << ", below the page's "
                         << rows << " rows;";
                break;
            }
    // YellowBack prints no yellow.
    if (!yellow && planes.contains(3) && planes.at(3).dots != 0) problems << " YellowBack printed yellow;";
    return problems.str();
}

// After a refused write the per-ink path may report the refusal some calls later than one thread
// does: it hands lines on while later ones arrive. The calls in between answer 0 there and -1000 on
// one thread (their lines print on neither path), for at most a ring of lines; from the first call
// that fails on both paths on, every answer is the same.
bool WithinRefusalWindow(const JobRun &one, const JobRun &other)
{
    if (one.calls.size() != other.calls.size()) return false;
    size_t first = one.calls.size(), last = 0;
    for (size_t i = 0; i < one.calls.size(); ++i) {
        if (one.calls[i].result == other.calls[i].result) continue;
        if (one.calls[i].result != QRCG_ERR_ENGINE || other.calls[i].result != 0) return false;
        first = std::min(first, i);
        last = i;
    }
    return first > last || last - first < size_t(CIntentX::kRingLines);
}

// The first index of the calls that differ, for the message.
std::string Differ(const JobRun &a, const JobRun &b)
{
    return "\n  one thread:" + CallList(a) + "\n  this path: " + CallList(b);
}

struct Verdict {
    std::string failure; // empty when the job passed
    std::string outcome; // for the table
};

Verdict RunAndCheck(const Job &j, const char *resource)
{
    Verdict v;
    qrrandom::SetCurrentJob(Describe(j));
    std::ostringstream f;
    const JobRun one = RunJob(j, Path::kOneThread, resource);
    if (std::getenv("QR_RANDOM_VERBOSE") != nullptr)
        std::printf("%s\n %s\n", Describe(j).c_str(), CallList(one).c_str());
    if (one.live_blocks != 0) f << " " << one.live_blocks << " host blocks left after qrcgRelease;";
    // Every call answers with a code of the contract.
    for (const Call &c : one.calls)
        if (c.result != 0 && c.result != QRCG_ERR_ENGINE && c.result != QRCG_ERR_MEMORY &&
            c.result != QRCG_ERR_ARGUMENT && c.result != QRCG_ERR_CALLBACK)
            f << " " << c.name << " returned " << c.result << ", no code of the contract;";
    // Refused lines are refused wherever they come, and lines outside a page are taken.
    for (const Call &c : one.calls) {
        if ((c.name == "line null" || c.name == "line negative") && c.result != QRCG_ERR_ARGUMENT)
            f << " a " << c.name.substr(5) << " line gave " << c.result << ", not -1200;";
        if ((c.name == "line before the page" || c.name == "line after the page" || c.name == "line before the job") &&
            c.result != 0 && j.fail_write == 0 && j.fail_alloc == 0 && j.nested == Nested::kNone)
            f << " a " << c.name << " gave " << c.result << ";";
    }
    // A refused write or allocation is never reported as success by the call it happened in.
    if (one.write_refused_in_call >= 0) {
        const Call &c = one.calls[size_t(one.write_refused_in_call)];
        if (c.result == 0) f << " the write refused inside " << c.name << " was reported as success;";
    }
    if (one.alloc_refused_in_call >= 0) {
        const Call &c = one.calls[size_t(one.alloc_refused_in_call)];
        if (c.result == 0) f << " the allocation refused inside " << c.name << " was reported as success;";
    }
    // A call from inside a callback is refused (the read-only ones may answer), and the job goes on
    // as without it.
    if (one.nested_made) {
        if (!ReadOnly(j.nested) && one.nested_result != QRCG_ERR_ARGUMENT)
            f << " the call from inside the callback gave " << one.nested_result << ", not -1200;";
        Job plain = j;
        plain.nested = Nested::kNone;
        const JobRun without = RunJob(plain, Path::kOneThread, resource);
        if (without.stream != one.stream) f << " the call from inside the callback changed the stream;";
        if (CallList(without) != CallList(one))
            f << " the call from inside the callback changed the results:" << Differ(without, one) << ";";
    }
    // The same on the drawn path.
    if (j.path != Path::kOneThread) {
        const JobRun other = RunJob(j, j.path, resource);
        if (CallList(other) != CallList(one) && !(j.fail_write != 0 && WithinRefusalWindow(one, other)))
            f << " results differ on " << qrtest::band_path_name(j.path) << ":" << Differ(one, other) << ";";
        if (other.stream != one.stream) f << " the stream differs on " << qrtest::band_path_name(j.path) << ";";
        if (other.live_blocks != 0)
            f << " " << other.live_blocks << " host blocks left on " << qrtest::band_path_name(j.path) << ";";
    }
    // Find the job start's answer.
    int32_t start = 1;
    for (const Call &c : one.calls)
        if (c.name == "StartJob") start = c.result;
    const bool faulted = j.fail_write || j.fail_alloc;
    if (start == 1) {
        v.outcome = "not started";
    } else if (start != 0) {
        v.outcome = "job refused " + std::to_string(start);
        // A job refused for its options or its medium sends nothing.
        if (!faulted && !one.stream.empty() && start != QRCG_ERR_ENGINE)
            f << " a refused job start (" << start << ") sent " << one.stream.size() << " bytes;";
        if (!faulted && !j.printable && start == 0) f << " the model printed a medium it has no tables for;";
    } else {
        v.outcome = "printed";
        if (!j.printable) f << " a job on " << j.media << " with " << j.colour << " started;";
    }
    // The page, when the job ran without a fault and printed.
    // A page left open is abandoned by the job's end with its pending lines, as qrcgEndPage(1)
    // abandons it: the stream must still be whole, and the pages before it print in full.
    const bool whole = start == 0 && !faulted && !j.abort_last && j.end_job;
    bool all_zero = true;
    for (const Call &c : one.calls)
        if (c.result != 0 && c.name != "line null" && c.name != "line negative") all_zero = false;
    if (whole && all_zero) {
        qrtest::DecoderOptions from_stream;
        from_stream.nozzle_pitch = from_stream.dot_step = 0;
        // Rasters count from the page's top: the head starts above it by the model's start position.
        from_stream.start_position = R::kHeadTopPosition;
        qrtest::StreamDecoder decoder(from_stream);
        if (!decoder.decode(one.stream)) {
            f << " the stream does not decode: " << decoder.error() << ";";
        } else if (decoder.truncated()) {
            f << " the stream is cut short: " << decoder.truncation() << ";";
        } else if (decoder.pages().size() != size_t(j.pages)) {
            f << " " << decoder.pages().size() << " pages decoded, " << j.pages << " sent;";
        } else {
            const int channels = Grey(j.colour) ? 1 : 3;
            const auto page = ReferencePage(j, one.width, one.height, channels);
            const size_t checked = decoder.pages().size() - (j.leave_page_open ? 1 : 0);
            for (size_t p = 0; p < checked; ++p) {
                const std::string problems = CheckPage(j, decoder.pages()[p], page, one.width, channels);
                if (!problems.empty()) f << " page " << p + 1 << ":" << problems;
            }
        }
    }
    v.failure = f.str();
    return v;
}

// ---- the tests -------------------------------------------------------------------------------

struct Lists {
    std::vector<std::string> media, modes;
};
const Lists &OptionLists()
{
    static const Lists lists = [] {
        qrtest::QrcgTestHost host;
        Lists l;
        if (qrcgInitialize("sample", &host.callbacks()) == 0) {
            l.media = Choices("MediaType");
            l.modes = Choices("Mode");
        }
        qrcgRelease();
        return l;
    }();
    return lists;
}

const qrtest::TempFile &ModelFile()
{
    static const qrtest::TempFile file{qrtest::sample_model_resource()};
    return file;
}

CBandDriver *MakeProductionDriver(tagHTINITSTRUCT *record)
{
    return new CIntentX(record);
}

class RandomHostJobs : public ::testing::Test {
protected:
    void SetUp() override { SetBandDriverFactoryForTests(&MakeProductionDriver); }
    void TearDown() override
    {
        SetBandDriverFactoryForTests(nullptr);
        qrcg_reset_stream_error_for_tests();
    }

    void RunSeeds(const std::vector<uint64_t> &seeds)
    {
        const Lists &lists = OptionLists();
        ASSERT_FALSE(lists.media.empty());
        ASSERT_FALSE(lists.modes.empty());
        qrrandom::Dimensions table;
        int failed = 0;
        for (uint64_t seed : seeds) {
            const Job j = Draw(seed, lists.media, lists.modes);
            const Verdict v = RunAndCheck(j, ModelFile().c_str());
            for (const auto &[k, value] : j.options)
                if (k == "MediaType" || k == "Color" || k == "Mode" || k == "PageSize")
                    table.note(k, value.empty() ? "(unset)" : value);
            std::map<LineForm, bool> seen;
            for (LineForm f : j.forms) seen[f] = true;
            for (const auto &[form, present] : seen) table.note("line form", kLineFormNames[int(form)]);
            table.note("pages", j.pages);
            table.note("fault", j.fail_write ? "refused write" : j.fail_alloc ? "refused allocation" : "none");
            table.note("nested call", j.nested == Nested::kNone ? std::string("none")
                                                                : std::string(kNestedNames[int(j.nested)]) + " from " +
                                                                      kInsideNames[int(j.inside)]);
            table.note("page end", j.leave_page_open ? "left open" : j.abort_last ? "aborted" : "ended");
            table.note("path", qrtest::band_path_name(j.path));
            table.note("outcome", v.outcome);
            table.end_job();
            if (!v.failure.empty()) {
                ++failed;
                ADD_FAILURE() << Describe(j) << "\n " << v.failure;
            }
        }
        if (qrrandom::PrintTable()) std::printf("%s", table.table().c_str());
        EXPECT_EQ(0, failed) << "of " << seeds.size() << " jobs";
    }
};

TEST_F(RandomHostJobs, AnswerAsTheContractSaysAndPrintTheirLines)
{
#if defined(__i386__)
    const int fallback = 12;
#else
    const int fallback = 80;
#endif
    const int count = qrrandom::JobCount(fallback);
    const uint64_t first = qrrandom::FirstSeed(2000000);
    std::vector<uint64_t> seeds;
    for (int i = 0; i < count; ++i) seeds.push_back(first + static_cast<uint64_t>(i));
    RunSeeds(seeds);
}

// Seeds whose jobs found a fault, run on every run.
struct RegressionSeed {
    uint64_t seed;
    const char *fault;
};
const RegressionSeed kRegressionSeeds[] = {
    // The media-option allocation of qrcgInitialize refused: the call reported success.
    {2000001, "qrcgInitialize allocation 2 refused"},
    // qrcgEndJob with the second page still open: the page had no end and the stream was cut.
    {2000008, "qrcgEndJob with a page open"},
    // qrcgRelease from inside the stream callback: it ran on the job the outer call was using.
    {2000014, "qrcgRelease from the stream callback"},
};

class HostJobRegressions : public RandomHostJobs, public ::testing::WithParamInterface<RegressionSeed> {};

TEST_P(HostJobRegressions, AnswerAsTheContractSaysAndPrintTheirLines)
{
    RunSeeds({GetParam().seed});
}
INSTANTIATE_TEST_SUITE_P(Seeds, HostJobRegressions, ::testing::ValuesIn(kRegressionSeeds),
                         [](const ::testing::TestParamInfo<RegressionSeed> &i) {
                             return "Seed" + std::to_string(i.param.seed);
                         });

} // namespace
