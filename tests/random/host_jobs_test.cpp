// Whole jobs through the exported host API (qrcgInitialize ... qrcgRelease), drawn at random from what
// its calls accept: every option and choice of the library's lists (and choices it does not list),
// every named page size and custom sizes at and near the limits, resource files named right,
// missing, with a wrong kind or a null path, or never, job names up to and past the 95 characters
// taken, qrcgStartJob and qrcgStartJobExt, lines of every form (short, long, empty, null, negative
// length, before and after the page, past its height), one or two pages, aborted pages, a page left
// open at the job's end, refused stream writes and refused allocations at random points, and library
// calls made from inside the host's callbacks. Each job must
//  1. answer every call as the host's contract says, known here from the option tables and the
//     sample model's media: which jobs start and which are refused with which code, every page
//     attribute (the page's size from the paper-size table, the border and the medium's source
//     resolution), every page and line call; a refused write or allocation is reported by the call
//     it happened in with its code, and a call from inside a callback is refused with -1200 and
//     leaves the job as it was;
//  2. print the page the host sent, by the contract's rules for lines, at the place and scale the
//     rules give (source rows and pixels at the model's printer resolution for the medium, from the
//     page's top), held against a reference built here from the lines: each region of uniform
//     colour is printed with ink where the input has colour and none where it is white, the
//     regions' darkness following the input's, every cell of a black region inked at full density,
//     and no dot outside the page;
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
enum class Inside { kStream, kAllocate, kLocalTime, kRelease };
constexpr const char *kInsideNames[] = {"stream", "allocate", "local time", "release"};

// A qrcgSetResource call: its kind and which path it names.
enum class ResourcePath { kModel, kMissing, kNull };
struct ResourceCall {
    int32_t kind = QRCG_RESOURCE_FILE;
    ResourcePath path = ResourcePath::kModel;
};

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
    // What the option tables make of the options: whether they convert, and the page in source
    // pixels at the medium's source resolution.
    bool converts = false;
    int page_width = 0, page_height = 0, resolution = 300;
    std::vector<ResourceCall> resources;
    std::string job_name = "RJ";
    bool ext = false, ext_extra = false; // qrcgStartJobExt, with an extra text or null
    int32_t bad_attribute = 4;           // a page attribute number the library does not have
    // The page: blocks from the top, the lines sent per page (some past the height), their forms.
    std::vector<Block> blocks;
    int pages = 1;
    int lines_before = 0, lines_after = 0; // outside a page
    std::vector<LineForm> forms;           // one per line of the page
    std::vector<int> short_length;         // a short or long line's length, per line
    bool abort_last = false;               // the last page ends with abort set
    bool abort_first = false;              // the first of two pages ends with abort set
    bool past_height = false;              // the lines run past the page's height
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
    if (j.past_height) s << " (past the page's height)";
    if (j.resources.size() != 1 || j.resources[0].kind != QRCG_RESOURCE_FILE ||
        j.resources[0].path != ResourcePath::kModel) {
        s << "; resource calls:";
        if (j.resources.empty()) s << " none";
        for (const ResourceCall &r : j.resources)
            s << " (" << r.kind << ", "
              << (r.path == ResourcePath::kModel     ? "model"
                  : r.path == ResourcePath::kMissing ? "missing"
                                                     : "null")
              << ")";
    }
    if (j.job_name != "RJ") s << "; job name of " << j.job_name.size() << " characters";
    if (j.ext) s << "; qrcgStartJobExt" << (j.ext_extra ? " with an extra text" : "");
    if (j.abort_first) s << "; first page aborted";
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

// ---- the page the options ask for, from the option tables --------------------------------------

// The media codes of the MediaType list, in the list's order, and the source resolution of each.
constexpr int32_t kMediaCodes[] = {12,   13,   14,   3321, 3323, 3324, 3302, 3303, 3304, 3341, 3342, 3344,
                                   2792, 2793, 2794, 3064, 3065, 2744, 2745, 3184, 3185, 4222, 4223, 4224,
                                   4231, 4232, 4234, 3634, 3635, 3644, 3645, 2814, 2815, 2754, 2755, 2844,
                                   2845, 3964, 3965, 4214, 4215, 3331, 3332, 3334, 3941, 3942, 3944, 4251,
                                   4252, 4254, 4284, 4285, 4274, 4275, 2884, 2885, 4361, 4363, 4364};
int SourceResolution(int32_t code)
{
    static const int32_t k600[] = {3341, 4231, 3321, 3921, 4241, 3331, 3941, 4251, 3342,
                                   4232, 3323, 3923, 4243, 3332, 3942, 4252, 4361, 4363};
    static const int32_t k1200[] = {3344, 4234, 3324, 3924, 4244, 3334, 4254, 3944, 4364};
    if (std::find(std::begin(k600), std::end(k600), code) != std::end(k600)) return 600;
    if (std::find(std::begin(k1200), std::end(k1200), code) != std::end(k1200)) return 1200;
    return 300;
}

// The PageSize list's values (paper id x 10 + feed), in the list's order, and the paper sizes in
// 1/300 inch by paper id.
constexpr int32_t kPageSizeValues[] = {
    90,   92,   93,   80,   82,   83,   2580, 2583, 2570, 2573, 6660, 6663, 6060, 6063, 6120, 6123, 6050,
    6053, 6040, 6043, 10,   12,   13,   50,   52,   53,   2620, 2622, 2623, 2610, 2613, 6110, 6113, 6100,
    6103, 6240, 6242, 6243, 6250, 6253, 6260, 6263, 6270, 6273, 6600, 6603, 6280, 6283, 420,  422,  423,
    6690, 6693, 6630, 6633, 6620, 6623, 130,  132,  133,  120,  122,  123,  2590, 2593, 6030, 6033, 6020,
    6023, 6530, 6533, 6540, 6543, 6550, 6553, 6200, 6203, 6170, 6173, 6670, 6673, 6160, 6163, 6680, 6683};
struct PaperSize {
    int32_t id, w, h;
};
constexpr PaperSize kPaperSizes[] = {
    {9, 2480, 3508},     {8, 3508, 4961},     {258, 3886, 5705},   {257, 4961, 7016},   {666, 5103, 7205},
    {606, 7016, 9933},   {612, 7200, 10800},  {605, 9933, 14043},  {604, 10795, 15260}, {1, 2550, 3300},
    {5, 2550, 4200},     {262, 3300, 5100},   {261, 5100, 6600},   {611, 6600, 10200},  {610, 10200, 13200},
    {624, 2700, 3600},   {625, 3600, 5400},   {626, 5400, 7200},   {627, 7200, 10800},  {660, 9000, 12600},
    {628, 10800, 14400}, {42, 2953, 4169},    {669, 4169, 5906},   {663, 5906, 8350},   {662, 8350, 11811},
    {661, 11811, 17197}, {13, 2150, 3035},    {12, 3035, 4299},    {259, 4299, 6083},   {603, 6083, 8598},
    {602, 8598, 12165},  {652, 12165, 8598},  {601, 12165, 17197}, {600, 13205, 18661}, {653, 7200, 9000},
    {654, 9000, 12000},  {655, 10800, 13200}, {620, 3543, 4724},   {617, 4724, 7087},   {667, 5906, 8268},
    {616, 7087, 10630},  {668, 8268, 11811}};

std::string Folded(std::string s)
{
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The index of a choice in a list, matched without regard to case; -1 when it is not there.
int IndexOf(const std::vector<std::string> &list, const std::string &choice)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (Folded(list[i]) == Folded(choice)) return static_cast<int>(i);
    return -1;
}

// A custom size in 1/360 inch: two numbers "WxH" with a unit (in, cm or mm, tried in that order)
// or none (points of 1/72 inch), rounded to the nearest unit; false when it does not read or lies
// outside 1261..12960 x 1800..255118.
bool CustomSize(const std::string &choice, int32_t &w, int32_t &h)
{
    const std::string kPrefix = "custom.";
    if (Folded(choice.substr(0, kPrefix.size())) != kPrefix) return false;
    const std::string text = Folded(choice.substr(kPrefix.size()));
    if (text.size() > 255) return false;
    float a = 0, b = 0;
    if (std::sscanf(text.c_str(), "%fx%f", &a, &b) != 2) return false;
    long double factor = 1.0L / 72.0L * 360.0L;
    if (text.find("in") != std::string::npos)
        factor = 360.0L;
    else if (text.find("cm") != std::string::npos)
        factor = 0.3937L * 360.0L;
    else if (text.find("mm") != std::string::npos)
        factor = 0.03937L * 360.0L;
    w = static_cast<int32_t>(a * factor + 0.5L);
    h = static_cast<int32_t>(b * factor + 0.5L);
    return w >= 1261 && w <= 12960 && h >= 1800 && h <= 255118;
}

// What a job start makes of the options: the media code (0 when the medium is unset or unknown),
// the page's width and height in source pixels (0 when the size is), and the source resolution.
struct Geometry {
    int32_t media_code = 0;
    int width = 0, height = 0;
    int resolution = 300;
    bool converts() const { return media_code != 0 && width > 0; }
};
Geometry GeometryOf(const std::vector<std::string> &media_list, const std::vector<std::string> &size_list,
                    const std::string &media, const std::string &colour, const std::string &page_size)
{
    Geometry g;
    const int m = IndexOf(media_list, media);
    if (m < 0 || media_list.size() != std::size(kMediaCodes)) return g;
    g.media_code = kMediaCodes[m];
    if (colour == "Black2") // Black2 takes the CAD tables of three media
        for (const auto &[from, to] : std::initializer_list<std::pair<int32_t, int32_t>>{{12, 3321},
                                                                                         {13, 3323},
                                                                                         {14, 3324},
                                                                                         {3302, 3341},
                                                                                         {3303, 3342},
                                                                                         {3304, 3344},
                                                                                         {4222, 4231},
                                                                                         {4223, 4232},
                                                                                         {4224, 4234}})
            if (g.media_code == from) {
                g.media_code = to;
                break;
            }
    g.resolution = SourceResolution(g.media_code);
    // The size in 1/300 inch; a custom one is held in 1/360 inch and taken to the nearest 1/300.
    int32_t w = 0, h = 0;
    const int s = IndexOf(size_list, page_size);
    if (s >= 0 && size_list.size() == std::size(kPageSizeValues)) {
        for (const PaperSize &p : kPaperSizes)
            if (p.id == kPageSizeValues[s] / 10) w = p.w, h = p.h;
    } else if (s < 0 && CustomSize(page_size, w, h)) {
        w = static_cast<int32_t>(std::lround(w * 300.0 / 360.0));
        h = static_cast<int32_t>(std::lround(h * 300.0 / 360.0));
    } else {
        w = 0;
    }
    if (w == 0) return g;
    // A border of 35/300 inch on each side.
    const int k = g.resolution / 300;
    g.width = (w - 70) * k;
    g.height = (h - 70) * k;
    return g;
}

// Custom sizes at and near the limits (1261 x 1800 to 12960 x 255118 in 1/360 inch, rounded to
// the nearest), narrow ones most often: every line costs in proportion to the width.
std::string DrawPageSize(qrrandom::Rng &rng, const std::vector<std::string> &sizes)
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
    // Every named size of the library's list: the large ones take few lines (see Draw).
    return sizes[rng.below(static_cast<uint32_t>(sizes.size()))];
}

std::array<uint8_t, 3> DrawColour(qrrandom::Rng &rng, bool grey)
{
    static const std::array<uint8_t, 3> kPalette[] = {
        {0, 0, 0},   {255, 255, 255}, {128, 128, 128}, {200, 200, 200}, {60, 60, 60},  {255, 0, 0},   {0, 255, 0},
        {0, 0, 255}, {0, 255, 255},   {255, 0, 255},   {255, 255, 0},   {30, 90, 160}, {230, 180, 40}};
    // Black most often: at full density it inks every cell, which shows a dot lost anywhere.
    std::array<uint8_t, 3> c = rng.percent(25) ? kPalette[0] : kPalette[rng.below(std::size(kPalette))];
    if (c != kPalette[0] && rng.percent(30))
        for (auto &v : c) v = static_cast<uint8_t>(rng.below(256));
    if (grey) c[1] = c[2] = c[0];
    return c;
}

struct Lists {
    std::vector<std::string> media, modes, sizes;
};

Job Draw(uint64_t seed, const Lists &lists)
{
    const std::vector<std::string> &all_media = lists.media, &modes = lists.modes;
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
    j.page_size = DrawPageSize(rng, lists.sizes);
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

    // The page: blocks of 6 to 40 rows, white or of two to four columns of colour. A line costs in
    // proportion to its width: a wide page takes few lines, the rest of it left blank. A page short
    // enough takes lines past its height now and then: a few blocks at its top, white down to a
    // few blocks at its end, and lines past it.
    const bool grey = Grey(j.colour);
    const Geometry g = GeometryOf(lists.media, lists.sizes, j.media, j.colour, j.page_size);
    j.converts = g.converts();
    j.page_width = g.width;
    j.page_height = g.height;
    j.resolution = g.resolution;
    const bool wide = g.width > 2000;
    int want_rows = rng.percent(10) ? rng.range(1, 12) : wide ? rng.range(2, 20) : rng.range(20, 140);
    j.past_height = g.height > 0 && g.height <= 1500 && g.width <= 1300 && rng.percent(12);
    if (j.past_height) want_rows = g.height + rng.range(1, 5);
    auto coloured = [&](int n) {
        Block b;
        b.rows = n;
        const int columns = rng.range(1, 4);
        for (int c = 0; c < columns; ++c) b.columns.push_back(DrawColour(rng, grey));
        return b;
    };
    int rows = 0;
    while (rows < want_rows) {
        Block b;
        b.rows = std::min(want_rows - rows, rng.range(6, 40));
        if (j.past_height && rows >= 40 && want_rows - rows > 40) {
            b.rows = want_rows - rows - 40; // white down to the page's last 40 lines
        } else if (!rng.percent(30)) {
            b = coloured(b.rows);
        }
        rows += b.rows;
        j.blocks.push_back(b);
    }
    if (j.past_height && j.blocks.back().columns.empty()) j.blocks.back() = coloured(j.blocks.back().rows);
    j.pages = rng.percent(20) ? 2 : 1;
    j.abort_first = j.pages == 2 && rng.percent(20);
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
    if (j.past_height) {
        // Refused lines do not count: whole ones make up for them, so that the lines the page takes
        // run past its height, with black in the last block, where a line printed past it shows.
        const int taken = static_cast<int>(std::count_if(j.forms.begin(), j.forms.end(), [](LineForm f) {
            return f != LineForm::kNull && f != LineForm::kNegative;
        }));
        const int more = std::max(0, want_rows - taken);
        j.blocks.back().rows += more;
        j.blocks.back().columns[0] = {0, 0, 0};
        j.forms.insert(j.forms.end(), size_t(more), LineForm::kWhole);
        j.short_length.insert(j.short_length.end(), size_t(more), 0);
    }
    if (rng.percent(15)) j.lines_before = rng.range(1, 3);
    if (rng.percent(15)) j.lines_after = rng.range(1, 3);
    j.abort_last = rng.percent(8);
    j.leave_page_open = rng.percent(6);
    j.end_job = !rng.percent(6);
    // The resource file: named once, mostly; or never, missing, named again with a wrong kind or a
    // null path (which leave the first), or named missing first and then right.
    switch (rng.weighted<int>({{0, 70}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}})) {
    case 0: j.resources = {{}}; break;
    case 1: break;
    case 2: j.resources = {{QRCG_RESOURCE_FILE, ResourcePath::kMissing}}; break;
    case 3: j.resources = {{}, {rng.pick<int32_t>({0, 2, -1}), ResourcePath::kMissing}}; break;
    case 4: j.resources = {{}, {QRCG_RESOURCE_FILE, ResourcePath::kNull}}; break;
    case 5: j.resources = {{QRCG_RESOURCE_FILE, ResourcePath::kMissing}, {}}; break;
    }
    // Job names up to the 95 characters taken and past them.
    if (rng.percent(20)) {
        const int length = rng.pick({0, 1, 62, 63, 64, 95, 96, 97, 300});
        j.job_name.clear();
        for (int i = 0; i < length; ++i) j.job_name += static_cast<char>('a' + i % 26);
    }
    j.ext = rng.percent(30);
    j.ext_extra = rng.percent(50);
    j.bad_attribute = rng.pick<int32_t>({4, 5, -1, 1000});
    // One fault at most: the faults are checked one at a time.
    // The first allocations are qrcgInitialize's (its record and the media-option record), and a
    // job makes few stream writes and allocations: the draw keeps to them most of the time.
    const int fault = rng.range(0, 99);
    if (fault < 12) {
        j.fail_write = rng.range(1, 40);
    } else if (fault < 28) {
        j.fail_alloc = rng.percent(60) ? rng.pick({1, 2, 2, 3}) : rng.range(1, 40);
    } else if (fault < 50) {
        j.nested = static_cast<Nested>(rng.range(1, int(std::size(kNestedNames)) - 1));
        j.inside = rng.weighted<Inside>(
            {{Inside::kStream, 55}, {Inside::kAllocate, 15}, {Inside::kLocalTime, 10}, {Inside::kRelease, 20}});
        j.nested_at = j.inside == Inside::kLocalTime ? 1
                      : j.inside == Inside::kRelease ? rng.range(1, 6)
                                                     : rng.range(1, j.inside == Inside::kStream ? 16 : 10);
    }
    j.path = static_cast<Path>(rng.range(0, 3));
    return j;
}

// ---- printing it -----------------------------------------------------------------------------

using PathSettings = qrtest::BandPathSettings;

struct Call {
    std::string name;
    int32_t result = 0;
    int32_t expected = 0;                      // what the contract answers, without faults
    int32_t value = 0, expected_value = 0;     // a page attribute's
    long writes_before = 0, allocs_before = 0; // the callbacks' counts when the call began
    long writes_after = 0, allocs_after = 0;
};

struct JobRun {
    std::vector<Call> calls;
    qrtest::Bytes stream;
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
    long stream_calls = 0, alloc_calls = 0, time_calls = 0, release_calls = 0;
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
    return n == Nested::kOptionList;
}

// Counts a callback's call made by the library (not by the nested call), and makes the nested call
// at the drawn one.
void Counted(long &calls, Inside where)
{
    Running &r = g_running;
    if (r.in_nested) return;
    ++calls;
    if (r.job->inside == where && calls == r.job->nested_at) MakeNestedCall();
}

int32_t StreamHook(const uint8_t *data, int32_t length)
{
    const int32_t taken = qrtest::QrcgTestHost::stream()(data, length);
    Counted(g_running.stream_calls, Inside::kStream);
    return taken;
}

void *(*g_allocate)(size_t) = nullptr;
void *AllocateHook(size_t size)
{
    Counted(g_running.alloc_calls, Inside::kAllocate);
    return g_allocate(size);
}

qrcgLocalTimeFn g_local_time = nullptr;
void LocalTimeHook(qrcgLocalTime *now)
{
    Counted(g_running.time_calls, Inside::kLocalTime);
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

void (*g_release)(void *) = nullptr;
void ReleaseHook(void *block)
{
    Counted(g_running.release_calls, Inside::kRelease);
    g_release(block);
}

// A resource path no file has.
const char *MissingResource()
{
    return QR_BINARY_DIR "/no such resource.res";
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
    g_release = g_running.callbacks.release;
    g_running.callbacks.allocate = &AllocateHook;
    g_running.callbacks.local_time = &LocalTimeHook;
    g_running.callbacks.release = &ReleaseHook;
    if (j.fail_write) host.failures.fail_at(j.fail_write);
    if (j.fail_alloc) host.alloc_failures.fail_at(j.fail_alloc);

    // Each call with the answer the contract gives it in a job without faults.
    auto call = [&](const std::string &name, int32_t expected, auto &&f) {
        Call c;
        c.name = name;
        c.expected = expected;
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
    // The page attributes: 0 before the first job start, then the page's size and two flags no
    // option sets; a number past them is refused.
    auto attributes = [&](bool started) {
        for (int32_t a = 0; a < 4; ++a) {
            int32_t value = -7;
            call("attribute " + std::to_string(a), 0, [&] { return qrcgGetPageAttribute(a, &value); });
            run.calls.back().value = value;
            run.calls.back().expected_value = !started ? 0 : a == 0 ? j.page_width : a == 1 ? j.page_height : 0;
        }
        int32_t value = 0;
        call("attribute " + std::to_string(j.bad_attribute), QRCG_ERR_ARGUMENT,
             [&] { return qrcgGetPageAttribute(j.bad_attribute, &value); });
    };

    const bool grey = Grey(j.colour);
    const int channels = grey ? 1 : 3;
    if (call("Initialize", 0, [&] { return qrcgInitialize("sample", &g_running.callbacks); }) == 0) {
        // The resource named last by a call that took it.
        ResourcePath named = ResourcePath::kNull;
        for (const ResourceCall &r : j.resources) {
            const bool taken = r.kind == QRCG_RESOURCE_FILE && r.path != ResourcePath::kNull;
            if (taken) named = r.path;
            const char *file = r.path == ResourcePath::kModel     ? resource
                               : r.path == ResourcePath::kMissing ? MissingResource()
                                                                  : nullptr;
            call("SetResource", taken ? 0 : QRCG_ERR_ARGUMENT, [&] { return qrcgSetResource(r.kind, file); });
        }
        for (const auto &[k, v] : j.options) {
            const std::string key = k, value = v;
            call("Set " + key, 0, [&] { return qrcgSetPrintOption(key.c_str(), value.c_str()); });
        }
        attributes(false);
        std::vector<uint8_t> white(16, 255);
        for (int i = 0; i < j.lines_before; ++i)
            call("line before the job", 0, [&] { return qrcgRasterOut(white.data(), 16, 0); });
        // A job starts when its name ends within 96 characters, its options convert, a resource file
        // was named, and the model prints the medium and colour from that file.
        const int32_t start = j.job_name.size() >= 96 || !j.converts || named == ResourcePath::kNull ? QRCG_ERR_ARGUMENT
                              : named == ResourcePath::kMissing || !j.printable                      ? QRCG_ERR_ENGINE
                                                                                                     : 0;
        if (call(j.ext ? "StartJobExt" : "StartJob", start, [&] {
                return j.ext ? qrcgStartJobExt(&StreamHook, j.job_name.c_str(), j.ext_extra ? "extra" : nullptr)
                             : qrcgStartJob(&StreamHook, j.job_name.c_str());
            }) == 0) {
            attributes(true);
            const int width = j.page_width;
            for (int page = 0; page < j.pages; ++page) {
                const bool last = page + 1 == j.pages;
                const bool abort = last ? j.abort_last : j.abort_first;
                for (int i = 0; i < j.lines_before; ++i)
                    call("line before the page", 0, [&] { return qrcgRasterOut(white.data(), 16, 0); });
                // A page after an aborted one is refused.
                if (call("StartPage", j.abort_first && page > 0 ? QRCG_ERR_ENGINE : 0,
                         [&] { return qrcgStartPage(); }) != 0)
                    break;
                for (size_t y = 0; y < j.forms.size(); ++y) {
                    std::vector<uint8_t> line = PageLine(j, width, channels, static_cast<int>(y));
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
                    const bool refused = j.forms[y] == LineForm::kNull || j.forms[y] == LineForm::kNegative;
                    call(std::string("line ") + kLineFormNames[int(j.forms[y])], refused ? QRCG_ERR_ARGUMENT : 0,
                         [&] { return qrcgRasterOut(data, length, 0); });
                }
                if (last && j.leave_page_open) break;
                call(abort ? "EndPage(abort)" : "EndPage", 0, [&] { return qrcgEndPage(abort ? 1 : 0); });
                for (int i = 0; i < j.lines_after; ++i)
                    call("line after the page", 0, [&] { return qrcgRasterOut(white.data(), 16, 0); });
            }
            if (j.end_job) call("EndJob", 0, [&] { return qrcgEndJob(); });
        }
    }
    call("Release", 0, [&] { return qrcgRelease(); });
    run.stream = host.bytes;
    qrtest::clear_time_stamp(run.stream);
    run.live_blocks = host.live_blocks();
    g_running = Running{};
    return run;
}

// ---- checking it -----------------------------------------------------------------------------

// Printer lines per source row and dots per source pixel: the model's printer resolution for the
// medium's quality over the medium's source resolution.
struct Scale {
    int lines_per_row = 1, dots_per_pixel = 1;
};
Scale ScaleOf(const Job &j)
{
    const int quality = j.media.ends_with("_Speed") ? 0 : j.media.ends_with("_Quality") ? 1 : 2;
    const R::Resolution &r = R::kResolutions[quality];
    return {r.y / j.resolution, r.x / j.resolution};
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

// One density option's value, 100 % where it is unset or not a number.
int DensityOption(const Job &j, const char *name)
{
    int value = 100;
    for (const auto &[k, v] : j.options)
        if (k == name && !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            value = std::stoi(v);
    return value;
}

// The density options scale the ink (at most to 100 %, for what must print).
double Density(const Job &j, int channels)
{
    int least = DensityOption(j, "BlackDensity");
    if (channels == 3) least = std::min(least, DensityOption(j, "ColorDensity"));
    return std::min(1.0, least / 100.0);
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
        // Black at full density inks every cell (a source pixel's dot positions) inside the region.
        const bool black = r.darkness[0] == 255 && r.darkness[1] == 255 && r.darkness[2] == 255;
        if (black && Density(j, channels) >= 1.0 && dots > 0) {
            int64_t empty = 0, cy = -1, cx = -1;
            for (int64_t y0 = dy0; y0 < dy1; y0 += s.lines_per_row)
                for (int64_t x0 = dx0; x0 < dx1; x0 += s.dots_per_pixel) {
                    bool inked = false;
                    for (const auto &[colour, plane] : planes)
                        for (int64_t yy = y0; yy < y0 + s.lines_per_row && !inked; ++yy)
                            for (int64_t xx = x0; xx < x0 + s.dots_per_pixel && !inked; ++xx)
                                inked = plane.get(xx, yy) != 0;
                    if (!inked && empty++ == 0) cy = y0 / s.lines_per_row, cx = x0 / s.dots_per_pixel;
                }
            if (empty != 0)
                problems << " black region rows " << r.y0 << "-" << r.y1 << " columns " << r.x0 << "-" << r.x1
                         << " has " << empty << " cells without ink, the first at row " << cy << " column " << cx
                         << ";";
        }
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
    // Nor where the colour inks are scaled apart from black: a region's channel then darkens with
    // its share of black, which the input's channel does not tell (colour density 50 with black at
    // 100 ranks 17 regions at 0.65; both at 50 rank them as the input).
    const bool balanced = channels == 1 || DensityOption(j, "ColorDensity") == DensityOption(j, "BlackDensity");
    for (int c = 0; c < (channels == 1 ? 1 : 3) && yellow && balanced; ++c) {
        // Only where the input's regions differ enough to rank.
        const auto [lo, hi] = std::minmax_element(wanted[c].begin(), wanted[c].end());
        if (wanted[c].size() < 3 || *hi - *lo < 100) continue;
        const double k = qrtest::correlation(printed[c], wanted[c]);
        if (k < 0.7)
            problems << " channel " << c << " correlates " << k << " with the input over " << wanted[c].size()
                     << " regions;";
    }
    // Nothing outside the page: above its top, past its width or below its end.
    const int64_t page_end = int64_t(j.page_height) * s.lines_per_row,
                  page_right = int64_t(j.page_width) * s.dots_per_pixel;
    for (const auto &[colour, plane] : planes)
        for (const auto &[raster, dots] : plane.rows) {
            int64_t last = -1;
            for (size_t x = 0; x < dots.size(); ++x)
                if (dots[x] != 0) last = int64_t(x);
            if (last >= 0 && (raster < 0 || raster >= page_end || last >= page_right)) {
                problems << " colour " << int(colour) << " has a dot at raster " << raster << " position " << last
                         << ", outside the page of " << page_end << " rasters and " << page_right << " positions;";
                break;
            }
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
    // Every call answers as the contract says, up to the call in which a write or an allocation was
    // refused; that one reports it: a refused write with -1000, a refused allocation with -1001
    // (-1000 from a page start, whose pipeline could not be made).
    const long fault_call = std::max(one.write_refused_in_call, one.alloc_refused_in_call);
    for (size_t i = 0; i < one.calls.size() && (fault_call < 0 || long(i) < fault_call); ++i) {
        const Call &c = one.calls[i];
        if (c.result != c.expected)
            f << " " << c.name << " gave " << c.result << ", not " << c.expected << " (call " << i + 1 << ");";
        else if (c.value != c.expected_value)
            f << " " << c.name << " is " << c.value << ", not " << c.expected_value << ";";
    }
    if (fault_call >= 0) {
        const Call &c = one.calls[size_t(fault_call)];
        const int32_t code =
            one.write_refused_in_call >= 0 || c.name == "StartPage" ? QRCG_ERR_ENGINE : QRCG_ERR_MEMORY;
        if (c.result != code && (c.name == "Initialize" || c.name == "SetResource" || c.name.starts_with("line ") ||
                                 c.name == "StartPage" || one.write_refused_in_call >= 0))
            f << " " << c.name << " gave " << c.result << " for the refused "
              << (one.write_refused_in_call >= 0 ? "write" : "allocation") << ", not " << code << ";";
    }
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
        if (c.name.starts_with("StartJob")) start = c.result;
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
    // The job header names the job by its first 63 characters.
    if (start == 0 && !faulted) {
        const size_t n = std::min<size_t>(j.job_name.size(), 63);
        qrtest::Bytes jh = {'J', 'H', uint8_t(n + 6), 0, 0, 0, 0, 0, 0, 0};
        jh.insert(jh.end(), j.job_name.begin(), j.job_name.begin() + ptrdiff_t(n));
        if (std::search(one.stream.begin(), one.stream.end(), jh.begin(), jh.end()) == one.stream.end())
            f << " the job header does not name the job by its first " << n << " characters;";
    }
    const bool whole = start == 0 && !faulted && !j.abort_last && !j.abort_first && j.end_job;
    bool as_expected = true;
    for (const Call &c : one.calls) as_expected = as_expected && c.result == c.expected;
    if (whole && as_expected) {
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
            const auto page = ReferencePage(j, j.page_width, j.page_height, channels);
            const size_t checked = decoder.pages().size() - (j.leave_page_open ? 1 : 0);
            for (size_t p = 0; p < checked; ++p) {
                const std::string problems = CheckPage(j, decoder.pages()[p], page, j.page_width, channels);
                if (!problems.empty()) f << " page " << p + 1 << ":" << problems;
            }
        }
    }
    v.failure = f.str();
    return v;
}

// Why the contract refuses the job's start, if it does (for the table).
std::string StartRefusal(const Job &j)
{
    const bool named = std::any_of(j.resources.begin(), j.resources.end(), [](const ResourceCall &r) {
        return r.kind == QRCG_RESOURCE_FILE && r.path != ResourcePath::kNull;
    });
    if (j.job_name.size() >= 96) return "job name";
    if (!j.converts) return "medium or page size";
    if (!named) return "no resource";
    const ResourceCall *last = nullptr;
    for (const ResourceCall &r : j.resources)
        if (r.kind == QRCG_RESOURCE_FILE && r.path != ResourcePath::kNull) last = &r;
    if (last->path == ResourcePath::kMissing) return "missing resource";
    if (!j.printable) return "medium and colour not printed";
    return "nothing";
}

// ---- the tests -------------------------------------------------------------------------------

const Lists &OptionLists()
{
    static const Lists lists = [] {
        qrtest::QrcgTestHost host;
        Lists l;
        if (qrcgInitialize("sample", &host.callbacks()) == 0) {
            l.media = Choices("MediaType");
            l.modes = Choices("Mode");
            l.sizes = Choices("PageSize");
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
        // The option tables list every medium and page size; the job's page is found from them.
        ASSERT_EQ(std::size(kMediaCodes), lists.media.size());
        ASSERT_EQ(std::size(kPageSizeValues), lists.sizes.size());
        ASSERT_FALSE(lists.modes.empty());
        qrrandom::Dimensions table;
        int failed = 0;
        for (uint64_t seed : seeds) {
            const Job j = Draw(seed, lists);
            const Verdict v = RunAndCheck(j, ModelFile().c_str());
            for (const auto &[k, value] : j.options)
                if (k == "MediaType" || k == "Color" || k == "Mode" || k == "PageSize")
                    table.note(k, value.empty() ? "(unset)" : value);
            std::map<LineForm, bool> seen;
            for (LineForm f : j.forms) seen[f] = true;
            for (const auto &[form, present] : seen) table.note("line form", kLineFormNames[int(form)]);
            table.note("pages", j.pages);
            table.note("page kind", j.page_size.starts_with("custom.") ? "custom"
                                    : j.page_width > 2000              ? "named, wide"
                                                                       : "named");
            table.note("lines past the height", j.past_height ? "yes" : "no");
            table.note("resource calls",
                       std::to_string(j.resources.size()) + " (last " +
                           (j.resources.empty() ? std::string("none") : std::to_string(j.resources.back().kind)) + ")");
            table.note("job name length",
                       j.job_name.size() < 96 ? (j.job_name.size() > 63 ? "64-95" : "up to 63") : "96 or more");
            table.note("start call", j.ext ? (j.ext_extra ? "Ext with extra" : "Ext, null extra") : "StartJob");
            table.note("fault", j.fail_write ? "refused write" : j.fail_alloc ? "refused allocation" : "none");
            table.note("nested call", j.nested == Nested::kNone ? std::string("none")
                                                                : std::string(kNestedNames[int(j.nested)]) + " from " +
                                                                      kInsideNames[int(j.inside)]);
            table.note("page end", j.leave_page_open ? "left open"
                                   : j.abort_last    ? "aborted"
                                   : j.abort_first   ? "first aborted"
                                                     : "ended");
            table.note("path", qrtest::band_path_name(j.path));
            table.note("outcome", v.outcome);
            table.note("start refused for", StartRefusal(j));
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
    // Colour density 50 with black at 100: the check held the channels' ranking against the input's.
    {3105612, "colour density apart from black"},
    // The media-option allocation of qrcgInitialize refused: the call reported success.
    {2000082, "qrcgInitialize allocation 2 refused"},
    // qrcgEndJob with the second page still open: the page had no end and the stream was cut.
    {2001544, "qrcgEndJob with a page open"},
    // qrcgRelease from inside the stream callback: it ran on the job the outer call was using.
    {2000298, "qrcgRelease from the stream callback"},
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
