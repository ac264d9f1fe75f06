// Whole jobs through the exported engine API (InitJob, InitPage, BandOut, TerminatePage(Ex),
// DestroyJob), drawn at random from what the records accept: every input format and sample size
// against the colour layouts of the sample model's modes, band heights from one row up, clips,
// mirror flags and quarter turns, dot scales 1 and 2, band frames, bands left out, empty-band mode,
// the top skip, roll pages and aborted pages, on the raster, page-language (lossless and JPEG) and
// page-printer back ends, at every resolution and halftoning of the model. Each job must
//  1. print the page the host sent, by the page's rules, held against a reference built here from
//     the input: page-language pages pixel for pixel (lossless) or within the coder's error (JPEG),
//     raster pages cell by cell (ink where the input has it, none where it is white);
//  2. give the same stream on every path of the band driver (one thread; the driver's own choice on
//     3, 4 and 8 usable cores), the clock bytes cleared;
//  3. read nothing outside the bands, which are heap blocks ending at the band's last byte (the
//     sanitizer build sees any read past them);
//  4. or, where the library cannot print the combination, refuse it with a code before any image
//     data is sent.
// random_jobs.h gives the seed and job-count conventions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/intent_x.h"
#include "qre_resource.h"
#include "qrell.h"
#include "random/random_jobs.h"
#include "support/band_paths.h"
#include "support/fake_spool.h"
#include "support/paper_colour.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_links.h"
#include "support/sample_model_prcl3.h"
#include "support/sample_model_roll.h"
#include "support/stream_clock.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::SampleBackEnd;
using R = qrtest::SampleResource;

// ---- the drawn job ---------------------------------------------------------------------------

struct Job {
    uint64_t seed = 0;
    int dot_scale = 1;
    int mode = 0;       // R::kModes index: 0 colour (layout 7), 1 black (layout 0)
    int resolution = 0; // R::kResolutions index
    SampleBackEnd back_end = SampleBackEnd::raster;
    int halftone = 3; // the page's halftone type: 3 ordered dither, 5 and 6 error diffusion
    int32_t format = 7;
    int width = 16, height = 16; // of the page (source pixels)
    int band = 8;                // rows per band (columns per strip when turned)
    bool fh = false, fv = false;
    int rotation = 0;
    int frame = 0;
    bool clips = false; // bands carry clips smaller than the band
    int stride_pad = 0; // bytes after each row's pixels
    int left_out = 0;   // percent of bands left out
    bool empty_band = false;
    bool top_skip = false; // ex_option SP
    int blank_top = 0;     // white rows on top of the host's image
    bool white = false;    // every pixel white
    bool roll = false;     // ex_option BR on the roll paper
    int pages = 1;
    int abort_after = -1; // the last page is aborted after this many bands (-1: not aborted)
    uint64_t content = 0; // seed of the bands left out and the clips
};

const char *BackEndName(SampleBackEnd b)
{
    switch (b) {
    case SampleBackEnd::raster: return "raster";
    case SampleBackEnd::page_language_rhv2: return "rhv2";
    case SampleBackEnd::page_language_jpeg: return "jpeg";
    default: return "page-printer";
    }
}

bool PageLanguage(const Job &j)
{
    return j.back_end == SampleBackEnd::page_language_rhv2 || j.back_end == SampleBackEnd::page_language_jpeg;
}

std::string Describe(const Job &j)
{
    std::ostringstream s;
    s << "seed " << j.seed << ": " << BackEndName(j.back_end) << " " << (j.mode == 0 ? "colour" : "black") << " "
      << R::kResolutions[j.resolution].x << "x" << R::kResolutions[j.resolution].y << " ht" << j.halftone
      << " dot-scale " << j.dot_scale << " format " << j.format << " page " << j.width << "x" << j.height << " band "
      << j.band;
    if (j.fh) s << " FH";
    if (j.fv) s << " FV";
    if (j.rotation != 0) s << " turned";
    if (j.frame != 0) s << " frame " << j.frame;
    if (j.clips) s << " clips";
    if (j.stride_pad != 0) s << " stride+" << j.stride_pad;
    if (j.left_out != 0) s << " left-out " << j.left_out << "%";
    if (j.empty_band) s << " empty-band";
    if (j.top_skip) s << " SP";
    if (j.blank_top != 0) s << " blank-top " << j.blank_top;
    if (j.white) s << " white";
    if (j.roll) s << " roll";
    if (j.pages != 1) s << " pages " << j.pages;
    if (j.abort_after >= 0) s << " aborted after " << j.abort_after << " bands";
    return s.str();
}

// Samples per pixel and bytes per sample of the input formats the print structure names.
struct Format {
    int32_t code;
    int samples; // bytes of a pixel in 8-bit form
    bool wide;   // two bytes a sample
};
Format FormatOf(int32_t code)
{
    switch (code) {
    case 0: return {0, 1, false};
    case 1:
    case 2: return {code, 3, false};
    case 3:
    case 7: return {code, 4, false};
    case 132: return {code, 4, true};
    case 135: return {code, 4, true};
    case 138: return {code, 10, true};
    default: return {code, 4, false};
    }
}

// A seed stands for its job in the regression list: draw new dimensions after the existing ones,
// and keep the existing draws and their order, so that every listed seed keeps its job.
Job Draw(uint64_t seed)
{
    qrrandom::Rng rng(seed);
    Job j;
    j.seed = seed;
    j.dot_scale = rng.percent(25) ? 2 : 1;
    j.mode = rng.percent(50) ? 0 : 1;
    j.resolution = rng.range(0, 2);
    j.back_end = rng.weighted<SampleBackEnd>({{SampleBackEnd::raster, 45},
                                              {SampleBackEnd::page_language_rhv2, 30},
                                              {SampleBackEnd::page_language_jpeg, 17},
                                              {SampleBackEnd::page_printer, 8}});
    j.halftone = rng.weighted<int>({{3, 70}, {5, 15}, {6, 15}});
    j.format = rng.weighted<int32_t>({{0, 14}, {1, 20}, {2, 14}, {3, 10}, {7, 20}, {135, 12}, {132, 5}, {138, 5}});
    j.width = rng.percent(10) ? rng.range(1, 4) : rng.range(5, 110);
    j.height = rng.percent(10) ? rng.range(1, 4) : rng.range(5, 90);
    j.band = rng.weighted<int>({{rng.range(1, 3), 15}, {rng.range(4, 24), 65}, {8 * rng.range(1, 4), 20}});
    j.fh = rng.percent(25);
    j.fv = rng.percent(25);
    if (PageLanguage(j) && rng.percent(25)) j.rotation = 1;
    if (j.rotation == 0 && !j.fv && rng.percent(25)) j.frame = rng.percent(50) ? rng.range(1, 8) : rng.range(9, 40);
    j.empty_band = PageLanguage(j) && rng.percent(25);
    j.clips = !j.empty_band && j.rotation == 0 && rng.percent(25);
    j.stride_pad = rng.percent(20) ? rng.range(1, 7) : 0;
    if (j.rotation == 0 && rng.percent(20)) j.left_out = rng.pick({10, 25, 50});
    j.top_skip = rng.percent(30);
    if (rng.percent(35)) j.blank_top = rng.range(1, std::max(1, j.height / 2));
    j.white = rng.percent(8);
    j.roll = rng.percent(10);
    j.pages = j.roll || rng.percent(15) ? 2 : 1;
    if (rng.percent(10)) j.abort_after = rng.range(0, 4);
    j.content = rng.next();
    return j;
}

// ---- the model files --------------------------------------------------------------------------

const qrtest::TempFile &ModelFile(int dot_scale)
{
    static const qrtest::TempFile plain(qrtest::sample_model_resource());
    static const qrtest::TempFile scaled = [] {
        qrtest::SampleLinkVariant v;
        v.items_added = {{12850, 2}};
        return qrtest::TempFile(qrtest::sample_model_resource(qrtest::sample_model_links(v)));
    }();
    return dot_scale == 2 ? scaled : plain;
}

// ---- the host's image, its bands and the page they make ---------------------------------------

// An RGB image (grey ones repeat the value), row-major.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    Image() = default;
    Image(int width, int height) : w(width), h(height), rgb(static_cast<size_t>(width) * height * 3, 255) {}
    uint8_t *at(int x, int y) { return rgb.data() + (static_cast<size_t>(y) * w + x) * 3; }
    const uint8_t *at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * w + x) * 3; }
};

// A colour as CMYK inks (0: no ink, so white is 0 0 0 0), its darkness in black: the grey path
// prints the black ink alone.
void CmykInks(const uint8_t *rgb, uint8_t *out)
{
    const uint8_t top = std::max({rgb[0], rgb[1], rgb[2]});
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(top - rgb[k]);
    out[3] = static_cast<uint8_t>(255 - top);
}

// One pixel in the input format; `wide` formats hold each sample in both bytes.
void Encode(const Format &f, const uint8_t *rgb, uint8_t *out)
{
    uint8_t s[10] = {};
    const uint8_t r = rgb[0], g = rgb[1], b = rgb[2];
    switch (f.code) {
    case 0: s[0] = g; break;
    case 1: s[0] = r, s[1] = g, s[2] = b; break;
    case 2: s[0] = b, s[1] = g, s[2] = r; break;
    case 3: s[0] = 0, s[1] = r, s[2] = g, s[3] = b; break;
    case 7:
    case 135: s[0] = r, s[1] = g, s[2] = b, s[3] = 0; break;
    case 132: CmykInks(rgb, s); break;
    default:
        for (int k = 0; k < 10; ++k) s[k] = static_cast<uint8_t>(255 - rgb[k % 3]);
        break;
    }
    for (int k = 0; k < f.samples; ++k) {
        if (f.wide) {
            out[2 * k] = s[k];
            out[2 * k + 1] = s[k];
        } else {
            out[k] = s[k];
        }
    }
}

// A band as the host hands it: rows x stride bytes in a block of exactly that size.
struct HostBand {
    tagRECT rect{};
    tagRECT clip{};
    int32_t stride = 0;
    size_t bytes = 0;
    std::vector<uint8_t> data;
};

struct PagePlan {
    std::vector<HostBand> bands;
    tagOSDEP3 extras{};
    Image page;                 // what the page must show (white where nothing was sent)
    std::vector<bool> sent;     // page rows a sent band covers (before flips)
    int first_content_row = -1; // top skip: the first page row a sent band's clip covers
};

// Page k of the job: the chart (grey for the black mode) moved down k x 17 rows, below the blank
// top; white pages stay white.
Image HostImage(const Job &j, int w, int h, int page)
{
    Image img(w, h);
    if (j.white) return img;
    const int channels = j.mode == 0 ? 3 : 1;
    const qrtest::Chart chart = qrtest::sample_chart(w, h + 17 * page, channels);
    for (int y = j.blank_top; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                img.at(x, y)[k] = chart.row(y + 17 * page)[x * channels + (channels == 3 ? k : 0)];
    return img;
}

PagePlan Plan(const Job &j, int page_index)
{
    PagePlan p;
    qrrandom::Rng rng(j.content + static_cast<uint64_t>(page_index));
    const Format f = FormatOf(j.format);
    const int pixel = f.samples * (f.wide ? 2 : 1);
    const int W = j.width, H = j.height;
    p.page = Image(W, H);
    p.sent.assign(static_cast<size_t>(H), false);
    const auto make_band = [&](int band_w, int rows, tagRECT rect, tagRECT clip) {
        HostBand b;
        b.rect = rect;
        b.clip = clip;
        b.stride = band_w * pixel + j.stride_pad;
        b.bytes = static_cast<size_t>(rows) * static_cast<size_t>(b.stride);
        b.data.assign(b.bytes, 0);
        return b;
    };
    if (j.rotation != 0) {
        // The host's image is the page turned a quarter: its rows are the page's columns, its
        // column c the page's row c, and its row r the page's column W - 1 - r.
        const Image host = HostImage(j, H, W, page_index);
        const Image turned = [&] {
            Image t(W, H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) std::memcpy(t.at(x, y), host.at(y, W - 1 - x), 3);
            return t;
        }();
        for (int left = 0; left < H; left += j.band) {
            const int cols = std::min(j.band, H - left);
            HostBand b = make_band(cols, W, {left, 0, left + cols, W}, {0, 0, cols, W});
            for (int r = 0; r < W; ++r)
                for (int c = 0; c < cols; ++c)
                    Encode(f, host.at(left + c, r), b.data.data() + static_cast<size_t>(r) * b.stride + c * pixel);
            p.bands.push_back(std::move(b));
        }
        std::fill(p.sent.begin(), p.sent.end(), true);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int sx = j.fh ? W - 1 - x : x, sy = j.fv ? H - 1 - y : y;
                std::memcpy(p.page.at(x, y), turned.at(sx, sy), 3);
            }
        p.first_content_row = 0;
        return p;
    }
    const Image host = HostImage(j, W, H, page_index);
    const int L = j.frame, span = W + 2 * L, framed = H + 2 * L;
    p.extras.ImageFrameSize = static_cast<uint32_t>(L);
    // Raster pages flipped upside down are walked band by band from the top, each band's rows from
    // its bottom: the host sends its image from the bottom up.
    const bool raster_flip = j.fv && !PageLanguage(j);
    Image unflipped(W, H); // the page before the flags, white where nothing was sent
    for (int top = 0; top < framed; top += j.band) {
        const int rows = std::min(j.band, framed - top);
        // A band that starts below the page holds only frame rows: the driver refuses it (-203),
        // and a host has nothing of the page to send in it.
        if (top - L >= H) break;
        if (j.left_out != 0 && rng.percent(j.left_out)) continue;
        tagRECT clip{L, 0, L + W, rows};
        if (j.clips) {
            clip.left = L + rng.range(0, std::min(3, W - 1));
            clip.right = std::max(clip.left + 1, L + W - rng.range(0, std::min(3, W - 1)));
            if (rng.percent(50)) {
                clip.top = rng.range(0, rows - 1);
                clip.bottom = rng.range(clip.top + 1, rows);
            }
        }
        HostBand b = make_band(span, rows, {0, top, span, top + rows}, clip);
        bool band_has_row = false;
        for (int r = 0; r < rows; ++r) {
            // The page row this band row prints at, and the image row it carries.
            const int page_row = raster_flip ? top + rows - 1 - r - L : top + r - L;
            const int image_row = raster_flip ? H - 1 - page_row : page_row;
            for (int x = 0; x < span; ++x) {
                const bool inside = image_row >= 0 && image_row < H && x >= L && x < L + W;
                static const uint8_t kFrame[3] = {0, 0, 0};
                Encode(f, inside ? host.at(x - L, image_row) : kFrame,
                       b.data.data() + static_cast<size_t>(r) * b.stride + static_cast<size_t>(x) * pixel);
                if (inside && r >= clip.top && r < clip.bottom && x >= clip.left && x < clip.right) {
                    std::memcpy(unflipped.at(x - L, page_row), host.at(x - L, image_row), 3);
                    p.sent[static_cast<size_t>(page_row)] = true;
                }
            }
            if (page_row >= 0 && page_row < H && r >= clip.top && r < clip.bottom && !band_has_row) {
                band_has_row = true;
                if (p.first_content_row < 0) p.first_content_row = page_row;
            }
        }
        p.bands.push_back(std::move(b));
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int sx = j.fh ? W - 1 - x : x, sy = j.fv && !raster_flip ? H - 1 - y : y;
            std::memcpy(p.page.at(x, y), unflipped.at(sx, sy), 3);
        }
    return p;
}

// ---- one run of the job -------------------------------------------------------------------------

using Path = qrtest::BandPath;
constexpr auto &kPaths = qrtest::kBandPaths;
const char *PathName(Path p)
{
    return qrtest::band_path_name(p);
}
using PathSettings = qrtest::BandPathSettings;

struct Call {
    std::string name;
    int32_t status;
};

struct JobRun {
    std::vector<Call> calls;
    int32_t refused = 0; // the first failing call's code
    std::string refused_in;
    size_t bytes_before_refusal = 0;
    qrtest::Bytes stream;
};

std::string CallList(const JobRun &r)
{
    std::string s;
    for (const Call &c : r.calls)
        if (c.status != 0) s += c.name + "=" + std::to_string(c.status) + " ";
    return s.empty() ? "all 0" : s;
}

tagPRTSTRUCT3_12 PrintStruct(const Job &j, tagMEDIAOPT_8 *media)
{
    tagPRTSTRUCT3_12 ps =
        qrtest::sample_back_end_struct(R::kModes[j.mode], R::kResolutions[j.resolution], j.back_end, media);
    ps.src_format = j.format;
    ps.src_paper_size = {j.width, j.height};
    ps.src_print_area = {j.width, j.height};
    ps.src_print_area_ex = {j.width, j.height};
    // A raster page keeps every row from 35/300 inch on.
    ps.src_margin = {0, j.back_end == SampleBackEnd::raster ? 36 : 0};
    if (j.fh) ps.ex_option |= QR_EXO_FH;
    if (j.fv) ps.ex_option |= QR_EXO_FV;
    if (j.top_skip) ps.ex_option |= QR_EXO_SP;
    if (j.roll) {
        ps.ex_option |= QR_EXO_BR;
        ps.paper_ID = qrtest::SampleRoll::kPaperId;
    }
    return ps;
}

JobRun RunJob(const Job &j, const std::vector<PagePlan> &plans, Path path)
{
    const PathSettings settings(path);
    JobRun run;
    qrtest::FakeSpool spool;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = PrintStruct(j, &media);
    std::string resource = ModelFile(j.dot_scale).path();
    char *files[] = {resource.data()};
    tagOPTION opt{nullptr, nullptr, files, 1, &qrtest::FakeSpool::spool, spool.param()};
    const auto note = [&](const char *name, int32_t status) {
        run.calls.push_back({name, status});
        if (status != 0 && run.refused == 0) {
            run.refused = status;
            run.refused_in = name;
            run.bytes_before_refusal = spool.bytes().size();
        }
        return status;
    };
    HTOLVI3 handle = nullptr;
    if (note("InitJob", InitJob(&handle, &ps, &opt)) != 0) {
        qre_resUnLoadFile();
        run.stream = spool.bytes();
        return run;
    }
    MPHX_PARAMS mphx{};
    mphx.version = 1;
    mphx.highlight_point = 1;
    for (int page = 0; page < j.pages && run.refused == 0; ++page) {
        tagHTSTRUCT3_5 ht{};
        ht.version = 5;
        ht.color_correction = 2;
        ht.halftone_type = j.halftone;
        ht.gamma = 100;
        ht.doRotation = j.rotation;
        if (j.empty_band) ht.lpMPHX_params = &mphx;
        if (note("InitPage", InitPage(handle, &ht)) != 0) break;
        const PagePlan &plan = plans[static_cast<size_t>(page)];
        const bool aborted = page == j.pages - 1 && j.abort_after >= 0;
        int sent = 0;
        for (const HostBand &b : plan.bands) {
            if (aborted && sent == j.abort_after) break;
            // A block of exactly the band's bytes: a read past its end leaves the allocation.
            std::unique_ptr<uint8_t[]> block(new uint8_t[std::max<size_t>(b.bytes, 1)]);
            std::memcpy(block.get(), b.data.data(), b.bytes);
            tagBANDBMP bmp{b.stride, block.get()};
            tagRECT clip = b.clip, rect = b.rect;
            tagOSDEP3 extras = plan.extras;
            ++sent;
            if (note("BandOut", BandOut(handle, &clip, &bmp, nullptr, &rect, j.frame != 0 ? &extras : nullptr)) != 0)
                break;
        }
        if (run.refused != 0) break;
        if (aborted) {
            tagTPINFOSTRUCT end{1, 1};
            note("TerminatePageEx", TerminatePageEx(handle, &end));
        } else {
            note("TerminatePage", TerminatePage(handle));
        }
    }
    note("DestroyJob", DestroyJob(handle));
    qre_resUnLoadFile();
    run.stream = spool.bytes();
    return run;
}

// ---- the checks -----------------------------------------------------------------------------------

// The page-language page against the plan: the page's size, every object inside it, and every
// pixel (lossless) or the error of every 8 x 8 cell (JPEG).
std::string CheckPageLanguagePage(const Job &j, const qrtest::Prcl3Page &page, const PagePlan &plan, bool aborted)
{
    std::ostringstream out;
    const int W = j.width, H = j.height;
    // Grey input (format 0) carries one sample, the chart's green, on either mode: its page is grey.
    const unsigned channels = j.mode == 0 && j.format != 0 ? 3 : 1;
    for (const qrtest::Prcl3Object &o : page.objects) {
        if (o.y + o.height > static_cast<uint32_t>(H) || o.data_y + o.rows > static_cast<uint32_t>(H) ||
            o.x + o.width > static_cast<uint32_t>(W))
            out << "object [" << o.x << "," << o.y << "," << o.width << "," << o.height << "," << o.data_y
                << "] outside the " << W << " x " << H << " page; ";
    }
    if (!page.complete) return out.str() + "an object was not decoded";
    if (page.objects.empty()) {
        // Nothing sent but white: the page may be left without objects.
        bool blank = true;
        for (uint8_t v : plan.page.rgb) blank = blank && v == 255;
        if (!blank && !aborted) out << "no object on a page with ink";
        return out.str();
    }
    if (page.width != static_cast<uint32_t>(W) || page.height != static_cast<uint32_t>(H))
        return out.str() + "page image " + std::to_string(page.width) + " x " + std::to_string(page.height);
    // JPEG pages are RGB (grey repeated); 16-bit CMYK input makes a CMYK page.
    const bool cmyk = page.channels == 4 && j.format == 132;
    const bool grey_as_rgb = channels == 1 && page.channels == 3 && j.back_end == SampleBackEnd::page_language_jpeg;
    if (page.channels != channels && !cmyk && !grey_as_rgb)
        return out.str() + "page of " + std::to_string(page.channels) + " channels";
    // The top skip holds from the first row of the first band sent; a page flipped upside down gets
    // its bands bottom-up, so the skip has no place in it that the rules give: only the objects'
    // places are held then.
    if (j.top_skip && j.fv) return out.str();
    // Rows no object covers are white on paper; the top skip moves the page up.
    const int shift = PageLanguage(j) && j.top_skip && !j.roll ? std::max(0, plan.first_content_row) : 0;
    std::vector<int> covered(static_cast<size_t>(H), 0);
    for (const qrtest::Prcl3Object &o : page.objects)
        for (uint32_t y = o.y; y < o.y + o.height && y < static_cast<uint32_t>(H); ++y) ++covered[y];
    // An aborted page is held where its bands reached: from the top down to the last covered row,
    // or, flipped upside down (its first bands land at the page's bottom), from the first covered
    // row down.
    int top = 0, bottom = H;
    if (aborted && j.fv) {
        top = H;
        for (int y = H - 1; y >= 0; --y)
            if (covered[static_cast<size_t>(y)] != 0) top = y;
    } else if (aborted) {
        bottom = 0;
        for (int y = 0; y < H; ++y)
            if (covered[static_cast<size_t>(y)] != 0) bottom = y + 1;
    }
    const auto want = [&](int x, int y, unsigned k) -> int {
        const int sy = y + shift;
        if (sy >= H) return 255;
        const uint8_t *p = plan.page.at(x, sy);
        if (cmyk) {
            uint8_t inks[4];
            CmykInks(p, inks);
            return inks[k];
        }
        // Grey input carries the chart's green (see Encode).
        return channels == 3 ? p[k] : p[1];
    };
    std::vector<bool> printed(static_cast<size_t>(W) * H, false);
    for (const qrtest::Prcl3Object &o : page.objects)
        for (uint32_t y = o.y; y < o.y + o.height && y < static_cast<uint32_t>(H); ++y)
            for (uint32_t x = o.x; x < o.x + o.width && x < static_cast<uint32_t>(W); ++x)
                printed[static_cast<size_t>(y) * W + x] = true;
    const auto drawn = [&](int x, int y) { return printed[static_cast<size_t>(y) * W + x]; };
    const bool exact = j.back_end == SampleBackEnd::page_language_rhv2;
    const bool wide = FormatOf(j.format).wide;
    int wrong = 0;
    for (int cy = top; cy < bottom; cy += 8)
        for (int cx = 0; cx < W; cx += 8)
            for (unsigned k = 0; k < page.channels; ++k) {
                double sum_got = 0, sum_want = 0, n = 0;
                for (int y = cy; y < std::min(bottom, cy + 8); ++y)
                    for (int x = cx; x < std::min(W, cx + 8); ++x) {
                        const int got = page.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y), k);
                        int w = want(x, y, k);
                        // Paper no object covers decodes as 255 in every channel; on a CMYK page the
                        // white a white input prints is 0.
                        if (cmyk && w == 0 && got == 255 && !drawn(x, y)) w = 255;
                        sum_got += got, sum_want += w, ++n;
                        if (exact && std::abs(got - w) > (wide ? 1 : 0) && ++wrong <= 3)
                            out << "pixel " << x << "," << y << " channel " << k << ": " << got << ", want " << w
                                << "; ";
                    }
                if (!exact && std::fabs(sum_got - sum_want) / n > 12 && ++wrong <= 3)
                    out << "cell " << cx << "," << cy << " channel " << k << ": mean " << sum_got / n << ", want "
                        << sum_want / n << "; ";
            }
    if (wrong > 3) out << wrong << " differences";
    return out.str();
}

// The raster page against the plan, with the page's place and scale taken from the same page
// printed all black: cells of the page that are white in the input hold no dot, cells with ink
// hold dots, and the ink of the cells follows the input's.
struct Placement {
    double x0 = 0, y0 = 0, sx = 1, sy = 1;
    bool ok = false;
};

struct DotBox {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    uint64_t dots = 0;
};
DotBox BoxOf(const std::map<uint8_t, qrtest::DotPlane> &planes)
{
    DotBox b;
    for (const auto &[colour, plane] : planes)
        for (const auto &[y, row] : plane.rows)
            for (size_t x = 0; x < row.size(); ++x)
                if (row[x] != 0) {
                    b.x0 = std::min<int64_t>(b.x0, static_cast<int64_t>(x));
                    b.x1 = std::max<int64_t>(b.x1, static_cast<int64_t>(x));
                    b.y0 = std::min(b.y0, y);
                    b.y1 = std::max(b.y1, y);
                    ++b.dots;
                }
    return b;
}

std::string CheckRasterPage(const Job &j, const std::map<uint8_t, qrtest::DotPlane> &planes, const PagePlan &plan,
                            const Placement &at)
{
    std::ostringstream out;
    const int W = j.width, H = j.height;
    bool blank = true;
    for (uint8_t v : plan.page.rgb) blank = blank && v == 255;
    const DotBox box = BoxOf(planes);
    if (blank) {
        if (box.dots != 0)
            out << box.dots << " dots on a white page, rasters " << box.y0 << ".." << box.y1 << " dots " << box.x0
                << ".." << box.x1;
        return out.str();
    }
    if (!at.ok) return "";
    // The skip of blank lines at the page's top may move the page up to its first printed line:
    // the first content row then prints where the page's first row would.
    int first_row = 0;
    for (int y = H - 1; y >= 0; --y)
        for (int x = 0; x < W; ++x)
            if (plan.page.at(x, y)[0] != 255 || plan.page.at(x, y)[1] != 255 || plan.page.at(x, y)[2] != 255)
                first_row = y;
    Placement place = at;
    if (first_row > 0 && static_cast<double>(box.y0) < at.y0 + first_row * at.sy - at.sy / 2) {
        if (static_cast<double>(box.y0) < at.y0 - at.sy / 2)
            out << "the page's first dots at raster " << box.y0 << ", above the page's top " << at.y0 << "; ";
        place.y0 = static_cast<double>(box.y0) - first_row * at.sy;
    }
    for (const auto &[colour, plane] : planes)
        if (plane.collisions != 0) out << plane.collisions << " dots of colour " << int(colour) << " printed twice; ";
    // Cells of 6 x 6 source pixels; a cell is white when it and the pixels around it are white,
    // inked when its mean ink is at least a third. At dot scale 2 only every second row and column
    // is printed: a cell is inked when every pixel in and around it is.
    constexpr int kCell = 6;
    const int border = j.dot_scale;
    const int cw = (W + kCell - 1) / kCell, ch = (H + kCell - 1) / kCell;
    int wrong = 0;
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            const int x0 = cx * kCell, y0 = cy * kCell, x1 = std::min(W, x0 + kCell), y1 = std::min(H, y0 + kCell);
            bool white = true;
            double ink = 0, least = 255;
            for (int y = std::max(0, y0 - border); y < std::min(H, y1 + border); ++y)
                for (int x = std::max(0, x0 - border); x < std::min(W, x1 + border); ++x) {
                    const uint8_t *p = plan.page.at(x, y);
                    white = white && p[0] == 255 && p[1] == 255 && p[2] == 255;
                    const double v = 255.0 - std::min({p[0], p[1], p[2]});
                    least = std::min(least, v);
                    if (x >= x0 && x < x1 && y >= y0 && y < y1) ink += v;
                }
            ink /= (x1 - x0) * (y1 - y0);
            if (j.dot_scale != 1) ink = least;
            // The cell's dots on paper.
            const int64_t dx0 = static_cast<int64_t>(std::floor(place.x0 + x0 * place.sx));
            const int64_t dx1 = static_cast<int64_t>(std::floor(place.x0 + x1 * place.sx));
            const int64_t dy0 = static_cast<int64_t>(std::floor(place.y0 + y0 * place.sy));
            const int64_t dy1 = static_cast<int64_t>(std::floor(place.y0 + y1 * place.sy));
            uint64_t dots = 0;
            for (const auto &[colour, plane] : planes)
                for (auto it = plane.rows.lower_bound(dy0); it != plane.rows.end() && it->first < dy1; ++it)
                    for (int64_t x = dx0; x < dx1 && x < static_cast<int64_t>(it->second.size()); ++x)
                        if (x >= 0 && it->second[static_cast<size_t>(x)] != 0) ++dots;
            if (white && dots != 0 && ++wrong <= 3) out << dots << " dots in white cell " << x0 << "," << y0 << "; ";
            if (!white && ink >= 85 && dots == 0 && ++wrong <= 3)
                out << "no dot in inked cell " << x0 << "," << y0 << " (ink " << ink << "); ";
        }
    if (wrong > 3) out << wrong << " cells wrong";
    return out.str();
}

// Where the page's source pixels land: the same page printed all black, upright, one thread.
Placement PlaceOf(const Job &j)
{
    Job black = j;
    black.fh = black.fv = false;
    black.frame = 0;
    black.clips = false;
    black.left_out = 0;
    black.blank_top = 0;
    black.white = false;
    black.pages = 1;
    black.abort_after = -1;
    black.roll = false;
    black.format = 7;
    black.stride_pad = 0;
    PagePlan plan = Plan(black, 0);
    for (HostBand &b : plan.bands) std::fill(b.data.begin(), b.data.end(), uint8_t{0});
    const JobRun run = RunJob(black, {plan}, Path::kOneThread);
    Placement at;
    if (run.refused != 0) return at;
    qrtest::DecoderOptions from_stream;
    from_stream.nozzle_pitch = from_stream.dot_step = 0;
    qrtest::StreamDecoder d(from_stream);
    if (!d.decode(run.stream) || d.pages().empty()) return at;
    const DotBox box = BoxOf(d.pages()[0]);
    if (box.dots == 0) return at;
    at.sx = double(box.x1 - box.x0 + 1) / j.width;
    at.sy = double(box.y1 - box.y0 + 1) / j.height;
    at.x0 = double(box.x0);
    at.y0 = double(box.y0);
    at.ok = true;
    return at;
}

struct Verdict {
    std::string failure; // "" when the job passed
    bool refused = false;
};

// Whether the stream carries image data: dots or image objects.
bool HasImageData(const Job &j, const qrtest::Bytes &stream)
{
    if (PageLanguage(j) || j.back_end == SampleBackEnd::page_printer) {
        qrtest::Prcl3Decoder d;
        d.decode(stream);
        for (const qrtest::Prcl3Page &p : d.pages())
            if (!p.objects.empty()) return true;
        return false;
    }
    qrtest::DecoderOptions from_stream;
    from_stream.nozzle_pitch = from_stream.dot_step = 0;
    qrtest::StreamDecoder d(from_stream);
    d.decode(stream);
    for (const auto &page : d.pages())
        if (BoxOf(page).dots != 0) return true;
    return false;
}

Verdict RunAndCheck(const Job &j)
{
    Verdict v;
    std::vector<PagePlan> plans;
    for (int page = 0; page < j.pages; ++page) plans.push_back(Plan(j, page));
    const JobRun one = RunJob(j, plans, Path::kOneThread);
    std::ostringstream out;
    // Every path gives the one-thread stream and the same results.
    for (const Path path : kPaths) {
        if (path == Path::kOneThread) continue;
        const JobRun other = RunJob(j, plans, path);
        if (CallList(other) != CallList(one)) out << PathName(path) << " returns " << CallList(other) << "; ";
        const qrtest::Bytes a = qrtest::WithoutClock(one.stream), b = qrtest::WithoutClock(other.stream);
        if (a != b) {
            const size_t n = std::min(a.size(), b.size());
            const size_t at = static_cast<size_t>(
                std::mismatch(a.begin(), a.begin() + static_cast<ptrdiff_t>(n), b.begin()).first - a.begin());
            out << PathName(path) << " stream differs (" << b.size() << " / " << a.size() << " bytes, from byte " << at
                << "); ";
        }
    }
    if (one.refused != 0) {
        v.refused = true;
        // A refusal comes before any image data, from the job's or the page's start or the first
        // band, and the job ends without a fault of its own.
        if (j.abort_after < 0 || one.refused_in != "InitPage") {
            const bool early = one.refused_in == "InitJob" || one.refused_in == "InitPage" ||
                               (one.refused_in == "BandOut" && one.calls.size() >= 2 &&
                                std::count_if(one.calls.begin(), one.calls.end(),
                                              [](const Call &c) { return c.name == "BandOut"; }) == 1);
            if (!early) out << "refused late: " << CallList(one) << "; ";
            if (HasImageData(j, one.stream)) out << "image data sent before the refusal " << CallList(one) << "; ";
        }
        v.failure = out.str();
        return v;
    }
    for (const Call &c : one.calls)
        if (c.status != 0) out << c.name << " returned " << c.status << "; ";
    const bool aborted = j.abort_after >= 0;
    if (PageLanguage(j)) {
        qrtest::Prcl3Options options;
        options.jpeg8 = &qrtest::DecodeJpeg8;
        qrtest::Prcl3Decoder d(options);
        if (!d.decode(one.stream)) {
            out << "stream not decoded: " << d.error();
        } else if (d.pages().size() != static_cast<size_t>(j.pages) && !aborted && !j.roll) {
            out << d.pages().size() << " pages decoded";
        } else if (!j.roll) {
            for (size_t p = 0; p < d.pages().size() && p < plans.size(); ++p) {
                const std::string diff =
                    CheckPageLanguagePage(j, d.pages()[p], plans[p], aborted && p + 1 == plans.size());
                if (!diff.empty()) out << "page " << p << ": " << diff;
            }
        }
    } else if (j.back_end == SampleBackEnd::raster) {
        qrtest::DecoderOptions from_stream;
        from_stream.nozzle_pitch = from_stream.dot_step = 0;
        qrtest::StreamDecoder d(from_stream);
        if (!d.decode(one.stream)) {
            out << "stream not decoded: " << d.error();
        } else if (!j.roll && !aborted) {
            const Placement at = j.white ? Placement{} : PlaceOf(j);
            for (size_t p = 0; p < d.pages().size() && p < plans.size(); ++p) {
                const std::string diff = CheckRasterPage(j, d.pages()[p], plans[p], at);
                if (!diff.empty()) out << "page " << p << ": " << diff;
            }
        } else if (j.white) {
            for (size_t p = 0; p < d.pages().size(); ++p)
                if (BoxOf(d.pages()[p]).dots != 0) out << "dots on a white page " << p;
        }
    }
    v.failure = out.str();
    return v;
}

void Tally(qrrandom::Dimensions &t, const Job &j, const Verdict &v)
{
    t.note("back end", BackEndName(j.back_end));
    t.note("mode", j.mode == 0 ? "colour/layout-7" : "black/layout-0");
    t.note("resolution",
           std::to_string(R::kResolutions[j.resolution].x) + "x" + std::to_string(R::kResolutions[j.resolution].y));
    t.note("halftone", j.halftone);
    t.note("dot scale", j.dot_scale);
    t.note("format", j.format);
    t.note("format x mode", std::to_string(j.format) + (j.mode == 0 ? "/colour" : "/black"));
    t.note("band rows", j.band <= 3 ? "1-3" : j.band % 8 == 0 ? "8k" : "4-24 other");
    t.note("width", j.width <= 4 ? "1-4" : j.width <= 40 ? "5-40" : "41-110");
    t.note("height", j.height <= 4 ? "1-4" : j.height <= 40 ? "5-40" : "41-90");
    t.note("flip", std::string(j.fh ? "FH" : "") + (j.fv ? "FV" : "") + (!j.fh && !j.fv ? "none" : ""));
    t.note("turned", j.rotation);
    t.note("frame", j.frame == 0 ? "0" : j.frame <= 8 ? "1-8" : "9-40");
    t.note("clips", j.clips);
    t.note("stride padded", j.stride_pad != 0);
    t.note("left out %", j.left_out);
    t.note("empty band", j.empty_band);
    t.note("top skip SP", j.top_skip);
    t.note("blank top", j.blank_top != 0);
    t.note("white page", j.white);
    t.note("roll", j.roll);
    t.note("pages", j.pages);
    t.note("aborted", j.abort_after >= 0);
    t.note("job", v.refused ? "refused" : "printed");
    t.note("check", !v.failure.empty() ? "failed" : "passed");
    if (v.refused)
        t.note("refused format x mode x back end",
               std::to_string(j.format) + (j.mode == 0 ? "/colour/" : "/black/") + BackEndName(j.back_end));
}

// Runs the jobs of seeds first .. first + count - 1; every failure names its seed and job.
void RunSeeds(const std::vector<uint64_t> &seeds)
{
    qrrandom::Dimensions table;
    int failures = 0;
    for (const uint64_t seed : seeds) {
        const Job j = Draw(seed);
        qrrandom::SetCurrentJob(Describe(j));
        const Verdict v = RunAndCheck(j);
        Tally(table, j, v);
        table.end_job();
        if (!v.failure.empty()) {
            ++failures;
            ADD_FAILURE() << Describe(j) << "\n    " << v.failure;
        }
    }
    if (qrrandom::PrintTable())
        std::cout << "jobs " << seeds.size() << ", failed " << failures << "\n" << table.table() << std::flush;
}

constexpr uint64_t kDefaultFirstSeed = 1;
// A job costs about 1.2 s of CPU in the sanitizer build (four paths, and a raster page's
// placement): 160 jobs take about a minute and a half of the sanitizer stage on two cores. The
// i386 stage may run under user-mode emulation, many times slower: it runs a few jobs only.
#if defined(__i386__)
constexpr int kDefaultJobs = 16;
#else
constexpr int kDefaultJobs = 160;
#endif
// The jobs run as this many test cases (each a slice of the seeds), so that the sharded test
// command spreads them over its processes.
constexpr int kSlices = 4;

class RandomEngineJobs : public ::testing::TestWithParam<int> {};

TEST_P(RandomEngineJobs, PrintTheirInputOnEveryPath)
{
    const uint64_t first = qrrandom::FirstSeed(kDefaultFirstSeed);
    const int count = qrrandom::JobCount(kDefaultJobs);
    const int slices = qrrandom::Slices(kSlices);
    std::vector<uint64_t> seeds;
    for (int i = GetParam(); i < count && GetParam() < slices; i += slices)
        seeds.push_back(first + static_cast<uint64_t>(i));
    RunSeeds(seeds);
}
INSTANTIATE_TEST_SUITE_P(Slices, RandomEngineJobs, ::testing::Range(0, kSlices));

// Seeds that found a fault, each run on every run (see the note at each).
struct RegressionSeed {
    uint64_t seed;
    const char *fault;
};
const RegressionSeed kRegressionSeeds[] = {
    // Dot scale 2 (link item 12850 = 2) with clipped bands: the per-ink path prints another page
    // than one thread (one thread reads past the copied row). RGB on the black mode, 3-row bands;
    // grey, error diffusion, FV, 7-row bands; RGBX with clips on the colour mode.
    {421, "dot scale 2 clips per-ink stream"},
    {1227, "dot scale 2 grey FV per-ink stream"},
    {1407, "dot scale 2 colour RGBX clips"},
    // BGR input on the colour mode's 4-sample layout: read past the band.
    {1433, "BGR on layout 7"},
    {116, "BGR on layout 7, one-row page"},
    {1102, "BGR on layout 7, raster"},
    // Grey input on the colour mode's 4-sample layout: read past the band.
    {422, "grey on layout 7"},
    {1072, "grey on layout 7, raster"},
    // Flipped (FV) page-language pages in bands of 7 and 19 rows: objects past the page's end.
    {314, "FV page language, 7-row bands"},
    {37, "FV page language JPEG, 19-row bands"},
    // A quarter-turned page-language page wider than it is long shows other pixels than sent.
    {773, "turned page wider than long"},
    {1297, "turned page wider than long, second"},
    // Clipped bands on the page language: objects of negative height (a clip wholly below the
    // page's end in a framed band; a band's held rows more than its clip's; with the top skip),
    // a roll page whose length wraps, and rows or columns the clip leaves out printed.
    {3000046, "frame and clip below the page end"},
    {3001010, "clip shorter than the held rows"},
    {3000122, "top skip and clips"},
    {3003466, "clips on roll pages"},
    {3000216, "top skip, clipped rows printed"},
    {3000388, "clipped columns printed"},
    // XRGB input has no conversion to the black or the colour mode's layout (its X byte printed):
    // refused at the page start.
    {212, "XRGB black mode white page"},
    {3, "XRGB colour mode"},
    // 16-bit CMYK input: on the colour mode no conversion (read as RGB; refused at the page start);
    // on the black mode white (no ink) printed black.
    {76, "CMYK16 colour mode white page"},
    {79, "CMYK16 black mode white page"},
    {193, "CMYK16 black mode, dot scale 2"},
    // CMYK on the page language: the white rows of a strip's gaps, of rows a clip leaves out and of
    // empty-band mode were sent as 255, full ink in CMYK.
    {3002379, "CMYK strip gap rows"},
    {3000978, "CMYK clipped rows"},
    {3003885, "CMYK empty-band white rows"},
    // JPEG page-language pages with clipped short bands: a band fails with -10 mid-page.
    {3001448, "JPEG clipped 2-row bands, top skip"},
    {3002443, "JPEG clipped bands, frame"},
};

void PrintTo(const RegressionSeed &r, std::ostream *out)
{
    *out << r.fault;
}

class EngineJobRegressions : public ::testing::TestWithParam<RegressionSeed> {};

TEST_P(EngineJobRegressions, PrintTheirInputOnEveryPath)
{
    RunSeeds({GetParam().seed});
}
INSTANTIATE_TEST_SUITE_P(Seeds, EngineJobRegressions, ::testing::ValuesIn(kRegressionSeeds),
                         [](const ::testing::TestParamInfo<RegressionSeed> &i) {
                             return "Seed" + std::to_string(i.param.seed);
                         });

} // namespace
