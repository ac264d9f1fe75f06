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
//     3, 4 and 8 usable cores), the clock bytes cleared; page-printer jobs, which send no image,
//     the same raw dot counts too, which they are held by (CheckDotReads);
//  3. read nothing outside the bands, which are heap blocks ending at the band's last byte (the
//     sanitizer build sees any read past them);
//  4. or, where the format tables and the recorded deviations say the library cannot print the
//     combination, refuse it with their code at their call before any image data is sent; any
//     other refusal, and a print of a combination that must be refused, fails the job.
// Raster placement, scale and page length come from the page's rules (resolutions, dot scale, the
// head's start and the top margin), never from the library's output.
// random_jobs.h gives the seed and job-count conventions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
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
    // Drawn from a stream of their own (ExtraDraw), so that the regression seeds keep their jobs.
    int src_res = 300;      // source resolution (both directions)
    bool high_speed = true; // the print structure's high-speed bit (raster pages)
    int colour_correction = 2;
    int gamma = 100;
    int brightness = 0;
    bool attributes = false; // a 1-byte attribute band beside each band (colour correction 10, 11)
    bool offsets = false;    // band extras with wCMD 64 and its extra offsets
    int offset_x = 0, offset_y = 0;
    int calls_between = 0; // kReset | kInkAmount | kCalibData between and after the pages
    bool stripes = false;  // black stripes of 1 to 4 rows and columns on white, not the chart
    // Drawn from a third stream (PlacementDraw), for the placement of raster pages raster by raster.
    bool comb = false;         // at dot scale 2: ink on the pixels it passes over, in the blank top's last rows
    bool bars = false;         // whole black rows (runs of 1 to 4, broken by white columns) and white rows
    std::vector<int> heights;  // band heights taken in turn (empty: every band `band` rows)
    int margin = -1;           // top margin in source rows (-1: 35/300 inch or more, nothing cut)
    bool blank_bottom = false; // the blank rows lie at the image's bottom, the top of a flipped raster page
    bool all_paths = false;    // a placed page run on every path of the band driver
    // Drawn from a stream of its own (GapDraw).
    uint64_t out_bands = 0; // bands 0 to 63 always left out (bit i: band i)
    // Drawn from a stream of its own (StepClipDraw).
    bool own_clips = false; // each band a clip of its own at the column edges (odd and even first
                            // pixels, clips of no whole column, right ends inside a column)
    int bar_unit = 1;       // whole rows' black and white runs in multiples of this many pixels
    // Drawn from a stream of their own (RollEdgeDraw), for roll pages.
    int grown = 0;            // rows the host sends past each roll page's length (with band extras:
                              // to the end of the band that holds the page's first row past it)
    uint32_t blank_pages = 0; // pages whose every band is left out (bit i: page i)
    bool inked_end = false;   // the page's last three rows (as it prints) full black
};

// The rows of the page's band `index` (the last band may be cut by the page's end).
int BandHeight(const Job &j, size_t index)
{
    return j.heights.empty() ? j.band : j.heights[index % j.heights.size()];
}

// Calls a host may make between pages and after the last one.
constexpr int kReset = 1, kInkAmount = 2, kCalibData = 4;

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
    if (j.comb) s << " comb";
    if (j.white) s << " white";
    if (j.roll) s << " roll";
    if (j.pages != 1) s << " pages " << j.pages;
    if (j.abort_after >= 0) s << " aborted after " << j.abort_after << " bands";
    if (j.src_res != 300) s << " source " << j.src_res << " dpi";
    if (!j.high_speed) s << " no-HS";
    if (j.colour_correction != 2) s << " cc " << j.colour_correction;
    if (j.gamma != 100) s << " gamma " << j.gamma;
    if (j.brightness != 0) s << " brightness " << j.brightness;
    if (j.attributes) s << " attribute-bands";
    if (j.offsets) s << " wCMD-64 " << j.offset_x << "," << j.offset_y;
    if (j.calls_between & kReset) s << " ResetJob";
    if (j.calls_between & kInkAmount) s << " GetInkAmount";
    if (j.calls_between & kCalibData) s << " GetCalibData";
    if (j.stripes) s << " stripes";
    if (j.bars) s << " bars";
    if (!j.heights.empty()) {
        s << " heights";
        for (const int h : j.heights) s << " " << h;
    }
    if (j.margin >= 0) s << " margin " << j.margin;
    if (j.blank_bottom) s << " blank-bottom";
    if (j.own_clips) s << " own-clips";
    if (j.bar_unit != 1) s << " bar-unit " << j.bar_unit;
    if (j.grown != 0)
        s << (j.offsets ? " grown within the band" : " grown ") << (j.offsets ? "" : std::to_string(j.grown));
    if (j.inked_end) s << " inked-end";
    for (int i = 0; i < 32; ++i)
        if ((j.blank_pages >> i & 1) != 0) s << " page " << i << " every band out";
    if (j.out_bands != 0) {
        s << " bands-out";
        for (int i = 0; i < 64; ++i)
            if ((j.out_bands >> i & 1) != 0) s << " " << i;
    }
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
    case 4:
    case 7:
    case 8: return {code, 4, false};
    case 10: return {code, 10, false};
    case 132: return {code, 4, true};
    case 135: return {code, 4, true};
    case 138: return {code, 10, true};
    default: return {code, code > 100 && code <= 112 ? code - 100 : 4, false};
    }
}

// The direct-ink formats: one sample a plane, the ink amount itself.
[[maybe_unused]] bool DirectInk(int32_t code)
{
    return code == 101 || (code >= 104 && code <= 110) || code == 112;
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

// The dimensions drawn after the first list of regression seeds was made, from a stream of their
// own: a job of the first draw keeps its dimensions, and these only add to them.
Job DrawWithExtras(uint64_t seed)
{
    Job j = Draw(seed);
    qrrandom::Rng rng(seed ^ 0x5EED0F3A7A5ull);
    if (rng.percent(25)) {
        // The formats only some modes take: 8-bit CMYK, BGRX, the ten-sample form, direct inks.
        j.format = rng.weighted<int32_t>(
            {{4, 30}, {8, 20}, {10, 8}, {101, 12}, {104, 16}, {105, 3}, {106, 3}, {107, 2}, {108, 3}, {112, 3}});
    }
    // Dot scale 2 on the raster back end, with bands left out, where rows are sampled per band.
    if (j.back_end == SampleBackEnd::raster && rng.percent(25)) j.dot_scale = 2;
    if (j.back_end == SampleBackEnd::raster && j.dot_scale == 2 && j.rotation == 0 && j.left_out == 0 &&
        rng.percent(40))
        j.left_out = rng.pick({10, 25, 50});
    j.stripes = !j.white && rng.percent(35);
    j.src_res = rng.weighted<int>({{300, 64}, {150, 12}, {600, 14}, {1200, 10}});
    // A roll page of one row at twice the printer's lines is under one printer unit long, a length
    // the roll's page end divides by: the job is refused (-15) before its first byte. Such pages
    // are drawn two rows high.
    if (j.roll && j.height == 1 && j.src_res == 2 * R::kResolutions[j.resolution].y) j.height = 2;
    j.high_speed = !rng.percent(25);
    if (rng.percent(40)) {
        j.colour_correction = rng.pick({0, 3, 4, 5, 10, 11, 12, 90});
        // The page language takes colour correction 90 nowhere; a second document type (10, 11)
        // is drawn there only with formats it prints, so that one refusal applies.
        if (PageLanguage(j) && j.colour_correction == 90) j.colour_correction = 12;
        j.gamma = rng.pick({-1, 50, 80, 180, 300});
        j.brightness = rng.pick({-20, 0, 15});
    }
    j.attributes = (j.colour_correction == 10 || j.colour_correction == 11) && rng.percent(80);
    if (PageLanguage(j) && (j.colour_correction == 10 || j.colour_correction == 11)) {
        const int base = j.format >= 128 ? j.format - 128 : j.format;
        if (base != 1 && base != 7 && base != 8) j.colour_correction = 2, j.attributes = false;
    }
    // Raster pages in empty-band mode; not with the top skip, which there moves the page up to its
    // first printed row, where without empty-band mode the blank top is passed over (reported).
    if (!PageLanguage(j) && !j.top_skip && rng.percent(20)) j.empty_band = true;
    if (PageLanguage(j) && j.empty_band && j.rotation == 0 && rng.percent(40)) j.clips = true;
    if (j.rotation != 0) {
        if (rng.percent(30)) j.frame = rng.range(1, 12);
        if (rng.percent(25)) j.clips = true;
        if (rng.percent(25)) j.left_out = rng.pick({10, 25, 50});
    }
    if (PageLanguage(j) && j.fv && j.frame == 0 && rng.percent(30)) j.frame = rng.range(1, 12);
    // The offsets move the page inside the band; a band mirrored (FH) is mirrored across the whole
    // band, offsets included, and the page language places its bands by the frame alone.
    j.offsets = j.rotation == 0 && rng.percent(15);
    if (j.offsets && !j.fh && !PageLanguage(j)) {
        j.offset_x = rng.range(0, 5);
        j.offset_y = rng.range(0, 5);
        // Without a left origin (no frame, no horizontal offset) the band's rows are read from its
        // first row on: the vertical offset moves nothing, and a host has no frame rows to send.
        if (j.frame == 0 && j.offset_x == 0) j.offset_y = 0;
    }
    if (rng.percent(20)) {
        j.calls_between = rng.range(1, 7);
        if (j.pages == 1 && rng.percent(50)) j.pages = 2;
    }
    return j;
}

// The draws that hold raster pages raster by raster, from a stream of their own, after the others:
// the first ink on every phase of the four-line step of a source with twice the printer's lines,
// such pages flipped with the top skip, bands of mixed heights with bands left out (at dot scale 2
// too), top margins under 35/300 inch, and pages of whole black and white rows. With `placed` every
// job is a page that prints on the raster back end and is held raster by raster.
int64_t PageFit(const Job &j);

void PlacementDraw(Job &j, bool placed, bool combs)
{
    qrrandom::Rng rng(j.seed ^ 0x91ACE5EED5ull);
    if (placed) {
        j.back_end = SampleBackEnd::raster;
        j.roll = false;
        j.abort_after = -1;
        j.rotation = 0;
        j.pages = rng.percent(20) ? 2 : 1;
        j.white = rng.percent(3);
        // A format each mode prints at every resolution, and no second document type.
        const int base = j.format >= 128 ? j.format - 128 : j.format;
        const bool prints =
            j.mode == 0 ? base == 1 || base == 7 || base == 8 : !DirectInk(j.format) && base != 3 && base != 10;
        if (!prints)
            j.format = j.mode == 0 ? rng.pick<int32_t>({1, 7, 8, 135}) : rng.pick<int32_t>({0, 1, 2, 4, 7, 132});
        if (j.colour_correction == 10 || j.colour_correction == 11) j.colour_correction = 2, j.attributes = false;
    }
    // Page-language roll pages narrower than the white filler's 8 pixels.
    if (PageLanguage(j) && !j.roll && rng.percent(10)) {
        j.roll = true;
        j.pages = 2;
        j.abort_after = -1;
        if (j.height == 1 && j.src_res == 2 * R::kResolutions[j.resolution].y) j.height = 2;
    }
    if (PageLanguage(j) && j.roll && rng.percent(50)) j.width = rng.range(1, 7);
    if (j.back_end != SampleBackEnd::raster || j.roll || j.rotation != 0) return;
    const auto unframed = [&] {
        j.frame = 0;
        j.offsets = false;
        j.offset_x = j.offset_y = 0;
    };
    // What the raster draws leave out (a job drawn for another back end may hold it): a frame on a
    // page flipped upside down, empty-band mode with the top skip.
    if (j.fv) unframed();
    if (j.top_skip) j.empty_band = false;
    if (!j.white && rng.percent(placed ? 60 : 35)) {
        j.bars = true;
        j.stripes = false;
    }
    // Twice the printer's lines: a 1200 dpi source on the 600-line resolution.
    if (rng.percent(placed ? 35 : 15)) {
        j.resolution = 0;
        j.src_res = 1200;
        if (DirectInk(j.format)) j.format = j.mode == 0 ? 7 : 0;
    }
    if (j.src_res == 2 * R::kResolutions[j.resolution].y) {
        // (Dot scale 2 at these lines is drawn by a round of its own, TwiceLinesDraw.)
        if (placed) j.dot_scale = 1;
        // The first ink on each row of the four-line step, in the page's first steps.
        j.blank_top = 4 * rng.range(0, 3) + rng.range(0, 3);
        if (j.height < j.blank_top + 3) j.height = j.blank_top + rng.range(3, 40);
        if (rng.percent(40)) j.halftone = rng.pick({5, 6});
        if (rng.percent(40)) {
            j.fv = true;
            j.top_skip = true;
            j.empty_band = false;
            unframed();
        }
        j.blank_bottom = j.fv;
    }
    // Pages flipped upside down with the top skip, their first ink inside a band (the band is walked
    // from its bottom), often diffused.
    if (!j.fv && rng.percent(placed ? 20 : 10)) {
        j.fv = true;
        j.top_skip = true;
        j.empty_band = false;
        unframed();
        if (j.height >= 2) j.blank_top = rng.range(1, std::min(j.height - 1, 2 * j.band + 1));
        if (rng.percent(50)) j.halftone = rng.pick({5, 6});
        if (rng.percent(30)) j.colour_correction = 90;
        j.blank_bottom = true;
    }
    // Error diffusion in empty-band mode with bands left out (the blank lines of the gaps carry the
    // error of the rows above on every path).
    if (!j.top_skip && rng.percent(placed ? 15 : 8)) {
        j.empty_band = true;
        j.halftone = rng.pick({5, 6});
        if (rng.percent(30)) j.colour_correction = 90;
        if (j.left_out == 0) j.left_out = rng.pick({25, 50});
        j.bars = j.stripes = false; // mid-tones leave an error for the gaps below them
    }
    // Bands of several heights, some left out.
    if (rng.percent(placed ? 35 : 15)) {
        j.heights.resize(static_cast<size_t>(rng.range(2, 8)));
        for (int &h : j.heights) h = rng.range(1, 9);
        j.band = j.heights.front();
        j.left_out = rng.pick({25, 50});
        unframed();
        if (j.src_res <= R::kResolutions[j.resolution].y && rng.percent(50)) j.dot_scale = 2;
    }
    // A top margin under 35/300 inch, the page cut at its end by the rasters it lacks.
    if (j.dot_scale == 1 && rng.percent(placed ? 25 : 12)) {
        const int py = R::kResolutions[j.resolution].y;
        const int rasters = j.src_res > py ? (j.height + 1) / 2 : j.height * py / j.src_res;
        std::vector<int> margins;
        for (int m = 0; m * 300 < 35 * j.src_res; ++m) {
            j.margin = m;
            if (PageFit(j) > 1 && PageFit(j) < rasters) margins.push_back(m);
        }
        j.margin = margins.empty() ? -1 : margins[rng.below(static_cast<uint32_t>(margins.size()))];
    }
    // At dot scale 2, ink on the pixels it passes over just above the first ink (a stream of its
    // own, so that the other draws of a seed stay as they were): it neither prints nor ends the
    // top skip.
    qrrandom::Rng comb(j.seed ^ 0xC0B5EEDull);
    const bool combed =
        j.src_res <= R::kResolutions[j.resolution].y && !DirectInk(j.format) && !j.white && j.height >= 3;
    if (!combs) return;
    if (combed && placed && j.dot_scale == 1 && comb.percent(15)) {
        j.dot_scale = 2;
        j.margin = -1;
    }
    if (combed && j.dot_scale == 2 && comb.percent(placed ? 50 : 25)) {
        j.comb = true;
        if (j.blank_top < 2) j.blank_top = comb.range(2, std::max(2, std::min(j.height - 1, 2 * j.band)));
        if (comb.percent(60)) {
            j.top_skip = true;
            j.empty_band = false;
        }
        if (comb.percent(70)) j.colour_correction = 90; // hybrid diffusion, whose skip scans the rows
    }
    // A white first band of an odd height (the next band's steps of two lines start at an odd line)
    // and the first ink on the second row of such a step, diffused.
    if (placed && !j.fv && !j.white && j.src_res == R::kResolutions[j.resolution].y && comb.percent(12)) {
        const int first = comb.pick({1, 3, 5}), rest = comb.range(4, 12);
        j.heights.assign(64, rest);
        j.heights.front() = first;
        j.band = first;
        j.frame = 0;
        j.offsets = false;
        j.offset_x = j.offset_y = 0;
        j.blank_top = first + comb.pick({1, 3});
        j.height = std::max(j.height, j.blank_top + comb.range(2, 30));
        j.colour_correction = 90;
        j.margin = -1;
    }
}

// The draws of this round, from a stream of their own after the others (regression seeds found
// before keep their jobs): pages that leave error diffusion no slack, so that a raster lost,
// doubled or moved fails. The page's own halftone type is not what it prints with: the model's
// per-page table gives diffusion for colour corrections 14 (AllEDOnly, type 5) and 90 (HybridED,
// type 6), so the pages drawn diffused take those. Without a tone curve, whole rows of full ink
// print on every dot and white rows on none, whatever error the rows above left (full ink and no
// ink leave none); the first ink lies on every phase of the page's steps. Also: one-row pages under
// a top margin that cuts them, roll pages (held raster by raster too) whose one framed band
// reaches below the page, and hybrid diffusion after a white first band of an odd height and a gap.
int PageHalftone(const Job &j);

// No tone curve, whole rows of full ink and white rows: rows whose every dot the checks can hold.
void FullInkBars(Job &j)
{
    j.gamma = 100;
    j.brightness = 0;
    j.bars = true;
    j.stripes = false;
}

// The same, with the colour correction each halftone is drawn with and no attribute planes.
void PlainBars(Job &j)
{
    j.colour_correction = j.halftone == 3 ? 2 : j.halftone == 5 ? 14 : 90;
    j.attributes = false;
    FullInkBars(j);
}

void ExactDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0xE8AC7D1FF5ull);
    // Page-language roll pages narrower than the white filler's 8 pixels, of every length, whose
    // last rows are often not sent (bands left out, clips): the filler pads the page's unit.
    if (PageLanguage(j) && rng.percent(30)) {
        j.roll = true;
        j.pages = 2;
        j.abort_after = -1;
        j.width = rng.range(1, 7);
        j.height = rng.range(2, 90);
        // (Not with the top skip, which ends the roll's page at its last row sent, nor in
        // empty-band mode, which sends every row.)
        j.top_skip = j.empty_band = false;
        if (rng.percent(70) || j.rotation != 0)
            j.left_out = 50;
        else
            j.clips = true;
    }
    if (j.back_end != SampleBackEnd::raster || j.rotation != 0) return;
    const int py = R::kResolutions[j.resolution].y;
    const auto unframed = [&] {
        j.frame = 0;
        j.offsets = false;
        j.offset_x = j.offset_y = 0;
    };
    // A white first band of an odd height, bands left out after it, then the first ink: hybrid
    // diffusion's skip, made even, ends at the first line of the step that holds it.
    if (placed && !j.white && !j.roll && rng.percent(25)) {
        j.src_res = py;
        if (DirectInk(j.format)) j.format = j.mode == 0 ? 7 : 0;
        const int first = rng.pick({1, 3, 5}), rest = rng.percent(50) ? rng.pick({3, 5, 7, 9}) : rng.range(2, 9);
        j.heights.assign(64, rest);
        j.heights.front() = first;
        if (rng.percent(40)) j.heights[1] = rng.pick({1, 3});
        j.band = first;
        j.left_out = rng.pick({0, 25, 50});
        unframed();
        j.blank_top = first + rng.range(0, 2 * rest + 2);
        j.dot_scale = rng.percent(30) ? 2 : 1;
        j.top_skip = rng.percent(70);
        if (rng.percent(30)) {
            // The first ink on the first row of a band after bands left out, the lines above it
            // odd: the skip made even must not end inside the gap, which the per-ink path places
            // otherwise than one thread (every path is run).
            const int even = rng.pick({2, 4, 6, 8});
            std::fill(j.heights.begin() + 1, j.heights.end(), even);
            j.blank_top = first + even * rng.range(1, 3);
            j.left_out = 50;
            j.dot_scale = 1;
            j.top_skip = false;
            j.all_paths = true;
        } else if (j.top_skip && rng.percent(50)) {
            // With SP, the first ink on an even line two or more into the band after the odd first
            // band: the skip, made even from that band's first line, ends on the ink's own line.
            j.heights[1] = std::max(3, j.heights[1]);
            j.blank_top = first + 2 * rng.range(1, std::max(1, (j.heights[1] - 1) / 2));
            j.dot_scale = 1;
        }
        j.height = std::max(j.height, j.blank_top + rng.range(2, 30));
        j.comb = false;
        j.margin = -1;
        if (j.top_skip) j.empty_band = false;
        if (j.top_skip && rng.percent(60)) {
            j.fv = true;
            j.empty_band = false;
        }
        j.blank_bottom = j.fv;
        j.halftone = 6;
        j.colour_correction = 90;
    }
    // One-row pages whose rasters reach past the page format's bottom under a small top margin.
    if (!j.roll && !j.white && rng.percent(placed ? 6 : 3)) {
        j.height = 1;
        j.blank_top = 0;
        j.blank_bottom = false;
        j.comb = false;
        j.heights.clear();
        j.dot_scale = 1;
        j.src_res = rng.pick({150, 300});
        if (j.src_res > py) j.src_res = 300;
        std::vector<int> margins;
        const int rasters = py / j.src_res;
        for (int m = 0; m * 300 < 35 * j.src_res; ++m) {
            j.margin = m;
            if (PageFit(j) < rasters) margins.push_back(m);
        }
        j.margin = margins.empty() ? -1 : margins[rng.below(static_cast<uint32_t>(margins.size()))];
    }
    // Roll pages, a framed one often sent as one band that reaches below the page.
    if (placed && !j.fv && !j.roll && rng.percent(15)) {
        j.roll = true;
        j.pages = 2;
        j.abort_after = -1;
        j.margin = -1;
        if (j.height == 1 && j.src_res == 2 * py) j.height = 2;
        if (rng.percent(80)) {
            j.frame = rng.range(1, 12);
            j.heights.clear();
            j.left_out = 0;
            j.band = j.height + 2 * j.frame + rng.range(0, 6);
            // White, at dot scale 2 too: the rows sampled past the page would be the bottom frame.
            if (rng.percent(40)) {
                j.white = true;
                j.bars = j.stripes = j.comb = false;
                if (j.src_res <= py) j.dot_scale = 2;
            }
        }
    }
    // Diffusion the model gives: where the page asked for it, and on more pages.
    if ((j.halftone != 3 && rng.percent(placed ? 80 : 50)) || rng.percent(placed ? 20 : 8)) {
        j.halftone = rng.pick({5, 6});
        j.colour_correction = j.halftone == 5 ? 14 : 90;
        j.attributes = false;
    }
    // No tone curve, whole rows of full ink and white rows.
    if (PageHalftone(j) != 3 && !j.white && rng.percent(placed ? 65 : 40)) {
        FullInkBars(j);
    }
}

// The raster pages the gap draws shape: not those the other rounds shape for what they hold (a
// cut by the margin, a white first band of an odd height, every path, flipped pages with the top
// skip, ink the dot scale passes over).
bool GapPage(const Job &j)
{
    if (j.back_end != SampleBackEnd::raster || j.roll || j.rotation != 0 || j.white || j.abort_after >= 0) return false;
    return !(j.margin >= 0 || j.heights.size() == 64 || j.all_paths || (j.fv && j.top_skip) || j.comb);
}

// What every gap page takes: dot scale 2 on whole black and white rows (a gap one sampled row too
// long or too short moves inked rows), no frame, the top skip at times (with it a gap above the
// first ink is passed over with it).
void ShapeGapPage(Job &j, qrrandom::Rng &rng)
{
    const int py = R::kResolutions[j.resolution].y;
    if (j.src_res > py) j.src_res = rng.pick({150, 300, 600});
    if (DirectInk(j.format)) j.format = j.mode == 0 ? 7 : 0;
    j.dot_scale = 2;
    j.margin = -1;
    j.comb = false;
    j.bars = true;
    j.stripes = false;
    j.frame = 0;
    j.offsets = false;
    j.offset_x = j.offset_y = 0;
    j.blank_top = rng.percent(70) ? 0 : rng.range(1, 6);
    j.blank_bottom = j.fv && j.blank_top != 0;
    j.top_skip = j.top_skip && rng.percent(30);
    if (j.top_skip) j.empty_band = false;
    j.left_out = rng.pick({0, 0, 25});
    j.out_bands = 0;
}

// Error diffusion in empty-band mode across the gaps, with mid-tones: the gaps' blank lines carry
// the error of the rows above them on every path (a stream of its own, so that the draws before it
// stay as they were). Every path: the per-ink instances run on the machines of most cores only.
void CarryAcrossGaps(Job &j)
{
    qrrandom::Rng carry(j.seed ^ 0xCA221EDull);
    if (!j.top_skip && carry.percent(50)) {
        j.empty_band = true;
        j.all_paths = true;
        j.halftone = carry.pick({5, 6});
        // Mostly hybrid diffusion, whose per-ink instances would start each gap without that error.
        j.colour_correction = carry.percent(75) ? 90 : 14;
        j.bars = false;
    }
}

// The draws of this round, from a stream of their own after the others (regression seeds found
// before keep their jobs): dot scale 2 with gaps where the rules place rows apart from the bands
// sent white. Bands of mixed heights whose first band, or a band in the middle, is left out and of
// a height that is no multiple of the others' (the gap is no whole number of the bands around it,
// and the bands after it start at no multiple of their height); pages of one height whose bands
// but the last one or two are left out (no band before the gap tells the height, or the one before
// the last does); mixed heights of every kind with the first band left out. Whether it shaped the
// page.
bool GapDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0x6A95EED0B5ull);
    if (!GapPage(j) || !rng.percent(placed ? 45 : 8)) return false;
    ShapeGapPage(j, rng);
    const int b = rng.range(2, 9);
    const auto other = [&](int lo, int hi) {
        int h = rng.range(lo, hi);
        if (h % b == 0) ++h;
        return h;
    };
    int reach = 0; // page rows the layout needs
    switch (rng.range(0, 3)) {
    case 0: {
        // The first band (and the next ones, at times) left out, of another height.
        j.heights.assign(64, b);
        j.heights.front() = other(1, 12);
        const int out = rng.percent(60) ? 1 : rng.range(2, 3);
        j.out_bands = (uint64_t{1} << out) - 1;
        reach = j.heights.front() + (out + 2) * b;
        break;
    }
    case 1: {
        // A band in the middle left out, of another height, with the band after it at times.
        j.heights.assign(64, b);
        const int m = rng.range(1, 3);
        j.heights[static_cast<size_t>(m)] = other(1, 12);
        j.out_bands = uint64_t{1} << m;
        if (rng.percent(40)) j.out_bands |= uint64_t{1} << (m + 1);
        reach = m * b + j.heights[static_cast<size_t>(m)] + 3 * b;
        break;
    }
    case 2: {
        // One height, the last band often shorter, every band but the last one or two left out;
        // often a last band whose height divides the rows above it (bands of its height would
        // fill the gap).
        j.heights.clear();
        const int n = rng.range(2, 6);
        std::vector<int> divides;
        for (int h = 1; h <= b; ++h)
            if ((n - 1) * b % h == 0) divides.push_back(h);
        const int last = rng.percent(50) ? divides[rng.below(static_cast<uint32_t>(divides.size()))] : rng.range(1, b);
        j.height = (n - 1) * b + last;
        const int out = n - (rng.percent(60) ? 1 : 2);
        j.out_bands = (uint64_t{1} << out) - 1;
        j.left_out = 0;
        // The ink from the first band sent on (a last band of one white row would show nothing).
        j.blank_top = out * b;
        j.blank_bottom = j.fv;
        break;
    }
    default: {
        // Mixed heights of every kind, the first band left out.
        j.heights.resize(static_cast<size_t>(rng.range(2, 8)));
        for (int &h : j.heights) h = rng.range(1, 9);
        j.out_bands = 1;
        j.left_out = rng.pick({25, 50});
        reach = 3 * j.heights.front();
        break;
    }
    }
    j.band = j.heights.empty() ? b : j.heights.front();
    if (j.height < reach + j.blank_top) j.height = reach + j.blank_top + rng.range(0, 12);
    CarryAcrossGaps(j);
    return true;
}

// The draws of the next round, on the gap pages GapDraw leaves (a stream of their own): the cases
// where the heights of the bands seen decide how a gap is sampled. A band shorter than the first
// at a multiple of its height but above the page's end (the bands have two heights), often of one
// row, with a gap of whole bands of the first height before it at times and one after it to a later
// multiple (where bands of that height go on) or to the page's end; a gap, whole bands or not of the
// band below it, where that band's height (often one row) differs from the bands' before it; one
// height of 1 to 9 rows with several gaps and a shorter last band below one. Bands of the first two
// kinds left out at times after those.
void GapRuleDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0x6A9E1EB0D5ull);
    if (!rng.percent(placed ? 60 : 8)) return;
    ShapeGapPage(j, rng);
    std::vector<int> heights;
    // Rows left out, as one band or two.
    const auto leave_out = [&](int rows) {
        const int first = rows >= 2 && rng.percent(40) ? rng.range(1, rows - 1) : rows;
        for (const int h : {first, rows - first}) {
            if (h == 0) continue;
            j.out_bands |= uint64_t{1} << heights.size();
            heights.push_back(h);
        }
    };
    const auto rows_of = [&] {
        int rows = 0;
        for (const int h : heights) rows += h;
        return rows;
    };
    switch (rng.range(0, 2)) {
    case 0: {
        const int H = rng.percent(70) ? rng.pick({3, 5, 7, 9}) : rng.range(2, 8);
        heights.assign(static_cast<size_t>(rng.range(1, 2)), H);
        if (rng.percent(60)) leave_out(H * rng.range(1, 3));
        const int r = rng.percent(40) ? 1 : rng.range(1, H - 1);
        heights.push_back(r);
        const int end = rows_of(), after = H - r + H * rng.range(rng.percent(25) ? 0 : 1, 2);
        leave_out(after);
        j.height = rng.percent(25) ? end + rng.range(1, after) : end + after + rng.range(1, 4 * H);
        j.left_out = 0;
        while (heights.size() < 64) {
            if (rng.percent(25)) j.out_bands |= uint64_t{1} << heights.size();
            heights.push_back(H);
        }
        break;
    }
    case 1: {
        const int H = rng.range(2, 9);
        heights.assign(static_cast<size_t>(rng.range(1, 3)), H);
        int below = rng.percent(40) ? 1 : rng.range(2, 9);
        if (below == H) below = 1;
        int gap = below * rng.range(2, 5);
        if (below > 1 && rng.percent(35)) gap += rng.range(1, below - 1);
        leave_out(gap);
        heights.push_back(below);
        j.height = rows_of() + rng.range(1, 30);
        j.left_out = 0;
        while (heights.size() < 64) {
            if (rng.percent(25)) j.out_bands |= uint64_t{1} << heights.size();
            heights.push_back(rng.range(1, 9));
        }
        break;
    }
    default: {
        const int H = rng.range(1, 9), n = rng.range(4, 9);
        for (int i = 1; i + 2 < n; ++i)
            if (rng.percent(40)) j.out_bands |= uint64_t{1} << i;
        if (rng.percent(70)) j.out_bands |= uint64_t{1} << (n - 2);
        if (rng.percent(20)) j.out_bands |= 1;
        j.height = (n - 1) * H + rng.range(1, H);
        j.band = H;
        j.heights.clear();
        CarryAcrossGaps(j);
        return;
    }
    }
    j.heights = std::move(heights);
    j.band = j.heights.front();
    CarryAcrossGaps(j);
}

// The draws of this round, from a stream of their own after the others (regression seeds found
// before keep their jobs): dot scale 2 at twice the printer's lines (a 1200 dpi source on the
// 600-line resolution), whose sampled rows go to the printer in steps of four, paired across band
// ends and gaps, one raster a pair. Half the pages already at twice the printer's lines and a share
// of the others, but none the other rounds shaped for what they hold (a cut by the margin, a white
// first band of an odd height, every path, ink the dot scale passes over, gap pages, roll pages).
// The first ink on every phase of the step (and between sampled rows), upright and flipped upside
// down, with the top skip and without, bands of mixed heights with bands left out, ordered dither
// and the model's diffusion of either kind, often without a tone curve on whole black and white rows.
void TwiceLinesDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0x2B1CE11E5ull);
    if (j.back_end != SampleBackEnd::raster || j.roll || j.rotation != 0 || j.abort_after >= 0) return;
    if (j.margin >= 0 || j.heights.size() == 64 || j.all_paths || j.comb || j.out_bands != 0) return;
    const bool twice = j.src_res == 2 * R::kResolutions[j.resolution].y;
    if (!rng.percent(twice ? 50 : placed ? 25 : 8)) return;
    // (Few white pages: the other rounds leave most of theirs to this one.)
    if (j.white && rng.percent(75)) return;
    const auto unframed = [&] {
        j.frame = 0;
        j.offsets = false;
        j.offset_x = j.offset_y = 0;
    };
    j.resolution = 0;
    j.src_res = 1200;
    j.dot_scale = 2;
    if (DirectInk(j.format)) j.format = j.mode == 0 ? 7 : 0;
    // A printer dot is four source pixels wide: most pages wide enough for rows of full ink.
    if (j.width < 16 && rng.percent(80)) j.width = rng.range(16, 110);
    // Upright or flipped upside down (the band walked from its last row), with the top skip or
    // without.
    j.fv = rng.percent(45);
    j.top_skip = rng.percent(50);
    if (j.top_skip) j.empty_band = false;
    if (j.fv) unframed();
    if (rng.percent(60)) {
        // The first ink on sampled rows 0 to 8 of the page, and on the rows between them.
        j.blank_top = rng.range(0, 17);
        j.blank_bottom = j.fv;
    }
    // A raster carries one row of four: enough rows below the blank top for a few inked rasters.
    if (j.height < j.blank_top + 24) j.height = j.blank_top + rng.range(24, 72);
    // Ink on the pixels the dot scale passes over just above the first ink: it neither prints nor
    // ends the top skip, which looks for the first pair whose first row prints.
    if (!j.white && j.blank_top >= 2 && rng.percent(20)) j.comb = true;
    if (rng.percent(30)) {
        j.heights.resize(static_cast<size_t>(rng.range(2, 8)));
        for (int &h : j.heights) h = rng.range(1, 9);
        j.band = j.heights.front();
        j.left_out = rng.pick({25, 50});
        unframed();
    }
    // The model's halftone: ordered dither, or its diffusion of either kind (colour correction 14,
    // 90), often without a tone curve on whole black and white rows.
    j.halftone = rng.weighted<int>({{3, 35}, {5, 30}, {6, 35}});
    if (j.halftone == 3) {
        if (j.colour_correction == 14 || j.colour_correction == 90) j.colour_correction = 2;
    } else {
        j.colour_correction = j.halftone == 5 ? 14 : 90;
        j.attributes = false;
    }
    if (!j.white && rng.percent(50)) {
        FullInkBars(j);
    }
}

// The draws of this round, from streams of their own after the others (regression seeds found
// before keep their jobs). Rows of one four-line step with clips of their own at twice the printer's
// lines: bands of 1 to 6 rows, each with a clip whose first pixel is odd or even, at times one that
// holds no whole column ([1,2), [1,3), [2,3)), whose right end lies inside a column or after an odd
// count of columns, at dot scale 2 mostly, with ordered dither and the model's diffusion of either
// kind, on whole black and white rows in runs of whole printer dots without a tone curve (every
// dot then prints from its own row's pixels).
void StepClipDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0x57E9C119Dull);
    if (j.back_end != SampleBackEnd::raster || j.roll || j.rotation != 0 || j.abort_after >= 0 || j.white) return;
    if (!rng.percent(placed ? 30 : 10)) return;
    j.resolution = 0;
    j.src_res = 1200;
    j.dot_scale = rng.percent(80) ? 2 : 1;
    if (DirectInk(j.format)) j.format = j.mode == 0 ? 7 : 0;
    j.own_clips = true;
    j.clips = j.empty_band = j.comb = j.all_paths = false;
    j.frame = 0;
    j.offsets = false;
    j.offset_x = j.offset_y = 0;
    j.margin = -1;
    j.out_bands = 0;
    j.width = rng.range(12, 110);
    j.heights.resize(static_cast<size_t>(rng.range(2, 8)));
    for (int &h : j.heights) h = rng.range(1, 6);
    j.band = j.heights.front();
    j.left_out = rng.pick({0, 0, 25});
    j.fh = rng.percent(30);
    j.fv = rng.percent(25);
    j.top_skip = rng.percent(30);
    j.blank_top = rng.percent(30) ? rng.range(1, 9) : 0;
    j.blank_bottom = j.fv;
    j.height = std::max(j.height, j.blank_top + rng.range(24, 72));
    j.halftone = rng.weighted<int>({{3, 40}, {5, 20}, {6, 40}});
    PlainBars(j);
    // A printer dot is two columns, and at dot scale 2 a column two pixels.
    j.bar_unit = 2 * j.dot_scale;
}

// A gap above a last band that reaches the page's end and is of another height than the bands sent
// before it (H, often one row): longer than H, or starting at no multiple of H. The bands seen tell
// that the heights differ, and the gap takes no more rows than its bands sent white.
void GapEndDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0x6A9E4D5EEDull);
    if (!GapPage(j) || !rng.percent(placed ? 25 : 6)) return;
    ShapeGapPage(j, rng);
    const int H = rng.percent(50) ? 1 : rng.pick({3, 5, 7});
    std::vector<int> heights(static_cast<size_t>(rng.range(1, 3)), H);
    const int gap = rng.range(2, 12), split = gap >= 2 && rng.percent(50) ? rng.range(1, gap - 1) : gap;
    for (const int h : {split, gap - split}) {
        if (h == 0) continue;
        j.out_bands |= uint64_t{1} << heights.size();
        heights.push_back(h);
    }
    int top = 0;
    for (const int h : heights) top += h;
    // Longer than H, or (where H allows it) a top at no multiple of H.
    const bool longer = H == 1 || top % H == 0 || rng.percent(50);
    heights.push_back(longer ? H + rng.range(1, 8) : rng.range(1, H));
    j.heights = heights;
    j.band = H;
    j.height = top + heights.back();
    j.left_out = 0;
    j.blank_top = 0;
    j.blank_bottom = false;
}

// Roll pages at both dot scales, with the top skip (which a roll does not take) and without, often of
// whole black and white rows without a tone curve and with a blank top; aborted pages, of a roll and
// of a sheet, at twice the printer's lines often, long enough that rasters go out before the abort.
void RollAbortDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0x20AB0E7Dull);
    if (j.back_end != SampleBackEnd::raster || j.rotation != 0 || j.own_clips) return;
    const int py = R::kResolutions[j.resolution].y;
    const bool roll = !j.roll && rng.percent(placed ? 20 : 12),
               abort = j.abort_after < 0 && rng.percent(placed ? 15 : 8);
    if (!roll && !abort && !j.roll) return;
    if (abort) {
        j.abort_after = rng.range(0, 5);
        j.all_paths = false;
        if (rng.percent(70)) {
            j.resolution = 0;
            j.src_res = 1200;
            if (DirectInk(j.format)) j.format = j.mode == 0 ? 7 : 0;
            j.dot_scale = rng.percent(70) ? 1 : 2;
        }
        j.height = std::max(j.height, rng.range(40, 90));
        j.pages = rng.percent(40) ? 1 : 2;
    }
    if (roll) {
        j.roll = true;
        j.pages = 2;
        j.margin = -1;
        j.dot_scale = j.src_res <= py && rng.percent(60) ? 2 : 1;
        j.top_skip = rng.percent(50);
        if (j.top_skip) j.empty_band = false;
    }
    if (!j.white && rng.percent(80)) {
        FullInkBars(j);
        j.comb = false;
        if (j.colour_correction == 10 || j.colour_correction == 11) j.colour_correction = 2, j.attributes = false;
    }
    j.blank_top = rng.percent(40) ? rng.range(1, std::max(1, j.height / 3)) : 0;
    j.blank_bottom = j.fv && j.blank_top != 0;
    j.comb = j.comb && j.blank_top >= 2;
    // A roll page of one row at twice the printer's lines is under one printer unit long (refused).
    if (j.roll && j.height == 1 && j.src_res == 2 * R::kResolutions[j.resolution].y) j.height = 2;
}

// Page-language rolls and aborted page-language pages, from a stream of their own after the others
// (regression seeds found before keep their jobs): rolls of two pages, often at twice the printer's
// lines with an odd row count (the next page starts on the line after the odd last row), often
// framed, in bands that leave rows held back for a strip at the page end; and aborted pages, of a
// sheet and of a roll, long enough that strips go out before the abort. Page-language jobs only:
// the raster back end's rolls and aborts have RollAbortDraw.
void PageLanguageDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0xA5021E7DAull);
    if (placed || !PageLanguage(j)) return;
    const bool roll = !j.roll && rng.percent(30), abort = j.abort_after < 0 && rng.percent(25);
    if (!roll && !abort && !j.roll) return;
    if (roll) {
        j.roll = true;
        j.pages = 2;
        j.margin = -1;
        if (rng.percent(50)) {
            j.resolution = 0;
            j.src_res = 1200;
            if (DirectInk(j.format)) j.format = j.mode == 0 ? 7 : 0;
            j.height = rng.range(1, 45) * 2 + 1;
        }
        // Rows held back for a strip at the first page's end, and framed bands; often a page in one
        // framed band, whose bottom frame lies below the page.
        if (rng.percent(50)) j.band = rng.pick({3, 5, 6, 7, 9, 10, 11, 13});
        if (j.rotation == 0 && rng.percent(30)) {
            j.frame = rng.range(1, 12);
            if (rng.percent(50)) j.band = j.height + 2 * j.frame + rng.range(0, 6);
        }
    }
    if (abort) {
        j.abort_after = rng.range(0, 4);
        j.height = std::max(j.height, rng.range(20, 90));
        if (!j.roll) j.pages = rng.percent(40) ? 1 : 2;
    }
    // A roll page whose bands end above its unit, which the white filler pads: its lowest band left
    // out (the last one, or the first of a flipped page, whose bands come bottom-up).
    if (j.roll && j.rotation == 0 && rng.percent(40)) {
        int bands = 0;
        for (int top = 0; top < j.height + 2 * j.frame && top - j.frame < j.height; top += j.band) ++bands;
        if (bands >= 2) j.out_bands = uint64_t{1} << (j.fv ? 0 : bands - 1);
    }
    // A roll page of one row at twice the printer's lines is under one printer unit long (refused).
    if (j.roll && j.height == 1 && j.src_res == 2 * R::kResolutions[j.resolution].y) j.height = 2;
}

// Raster pages whose page record asks for the quarter turn, from a stream of their own after the
// others (regression seeds found before keep their jobs), of every kind the rounds before shape
// (sheets and rolls, aborted pages, gaps, twice the printer's lines, diffusion). Only the
// page-language band path turns a band, a strip of the page's columns, into the page's rows: the
// raster back end's band driver is made without the turn and places every band by its rows. So the
// host sends such a page in bands of rows, and the page prints as it would without the turn, held
// raster by raster. Most of the pages whose end a top margin under 35/300 inch cuts (at dot scale
// 1, neither flipped nor with the top skip): the job object cuts their bands at the page's end, as
// it leaves a page-language page's turned bands to its band path.
void TurnedRasterDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0x7E2ED2A57Eull);
    const bool cut = j.margin >= 0 && j.dot_scale == 1 && !j.fv && !j.top_skip;
    if (j.back_end == SampleBackEnd::raster && rng.percent(cut ? 80 : placed ? 20 : 25)) j.rotation = 1;
}

// Whether the page's bands are strips of its columns, which the band path turns into its rows.
bool TurnedBands(const Job &j)
{
    return j.rotation != 0 && PageLanguage(j);
}

// The sample model's weave at the job's resolution and speed. At the 600-line resolution, the one a
// source at twice the printer's lines prints on, it is one pass of the head's nozzles, fed the same
// rasters every time; the head starts above the page, the first pass `overlap` rasters above the
// page top (its overlap rows print only above it).
const R::Weave &WeaveOf(const Job &j)
{
    return R::kWeaves[R::weave_of(j.resolution, j.high_speed ? 1 : 0)];
}

// The last raster (from the page top) of pass k of a one-pass weave: the pass engine sends the pass
// once it has that raster.
int64_t PassEnd(const Job &j, int64_t k)
{
    const R::Weave &w = WeaveOf(j);
    return k * w.feeds[0] - w.overlap + R::head_span(w) - 1;
}

// The passes of a one-pass weave that have gone out once the pass engine has the page's first
// `rasters` rasters.
int64_t PassesOut(const Job &j, int64_t rasters)
{
    const int64_t first = PassEnd(j, 0);
    return rasters <= first ? 0 : (rasters - 1 - first) / WeaveOf(j).feeds[0] + 1;
}

// Aborted raster pages at twice the printer's lines whose passes go out before the abort, from a
// stream of their own after the others (regression seeds found before keep their jobs). The page
// end of an aborted page hands the pass engine the rows of the four-line step the band driver still
// held, and their rasters may complete a pass (PassesAtAbort): sheets at dot scale 1 without the
// top skip, every band sent, whose bands end where a pass's last raster c lies (2c + 1 rows before
// the abort: three rows held, whose rasters complete the pass), where the step sent twice would
// complete it (2c - 3, 2c - 1 and 2c rows: three, one and two rows held) and near it, on whole
// black and white rows without a tone curve.
void AbortAfterPassesDraw(Job &j, bool placed)
{
    // (The two generators' pages from streams of their own: the same seed draws other pages.)
    qrrandom::Rng rng(j.seed ^ (placed ? 0xAB0A55E5ull : 0xAB0A55E6ull));
    if (j.back_end != SampleBackEnd::raster || j.rotation != 0 || j.own_clips) return;
    if (!rng.percent(placed ? 18 : 20)) return;
    j.resolution = 0;
    j.src_res = 1200;
    if (DirectInk(j.format)) j.format = j.mode == 0 ? 7 : 0;
    j.dot_scale = 1;
    j.roll = false;
    j.pages = rng.percent(25) ? 2 : 1;
    j.top_skip = false;
    j.empty_band = rng.percent(20);
    j.frame = 0;
    j.offsets = false;
    j.offset_x = j.offset_y = 0;
    j.margin = -1;
    j.comb = j.all_paths = j.white = false;
    j.left_out = 0;
    j.out_bands = 0;
    j.grown = 0;
    j.blank_pages = 0;
    j.inked_end = false;
    // (The page's first row full black: no blank top goes to the skip. Flipped upside down, the
    // page starts at the image's last row, which may be white.)
    j.fv = rng.percent(15);
    j.clips = false;
    j.blank_top = 0;
    j.blank_bottom = false;
    j.width = rng.range(8, 40);
    j.halftone = rng.weighted<int>({{3, 50}, {5, 25}, {6, 25}});
    PlainBars(j);
    // The last raster of the first or second pass, and the rows before the abort near it.
    const int64_t c = PassEnd(j, rng.percent(60) ? 0 : 1);
    const int delta = rng.weighted<int>({{1, 45}, {-3, 12}, {-1, 12}, {0, 11}, {rng.range(-40, 40), 20}});
    const int rows = static_cast<int>(2 * c + delta);
    j.height = rows + rng.range(1, 200);
    // Bands of one height but the first, which ends the rows at the abort on a band's end.
    const int b = rng.range(3, 40), before = (rows + b - 1) / b;
    j.heights.assign(static_cast<size_t>((j.height - rows) / b + before + 1), b);
    j.heights.front() = rows - (before - 1) * b;
    j.band = j.heights.front();
    j.abort_after = before;
}

// Page-printer sheets with the top skip (SP) and clipped bands, and aborted page-printer jobs, from a
// stream of their own after the others (regression seeds found before keep their jobs). The page
// printer has no output module, so with SP every blank line after the skip's end (a row outside its
// band's clip, a band left out) is dropped and the lines below it take its place; the per-ink path
// takes such pages by ordered dither and hybrid diffusion at one printer line a source row or more.
// The page printer sends no image: its pages are held by their raw dot counts on every path. A job
// of any back end may become one (the first draw gives the page printer a small share).
void PagePrinterDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0x9A6E9121ED7ull);
    if (placed) return;
    const bool printer = j.back_end == SampleBackEnd::page_printer;
    const bool sheet = rng.percent(printer ? 60 : 8), abort = rng.percent(printer ? 30 : 3);
    if (!sheet && !abort) return;
    j.back_end = SampleBackEnd::page_printer;
    // What only the other back ends' draws give.
    j.rotation = 0;
    j.own_clips = false;
    j.grown = 0;
    j.blank_pages = 0;
    j.margin = -1;
    j.all_paths = false;
    // What the raster draws leave out too: a frame on a page flipped upside down.
    if (j.fv) j.frame = 0, j.offsets = false, j.offset_x = j.offset_y = 0;
    j.colour_correction = rng.weighted<int>({{2, 45}, {90, 40}, {14, 15}});
    j.attributes = false;
    j.src_res = rng.weighted<int>({{300, 50}, {600, 20}, {150, 10}, {1200, 20}});
    if (sheet) {
        j.roll = false;
        j.top_skip = true;
        j.empty_band = false;
        j.clips = true;
        if (j.left_out == 0 && rng.percent(30)) j.left_out = rng.pick({10, 25});
        // Mostly what the per-ink path takes: a format the mode prints, one printer dot a pixel or
        // more, pages long enough for several bands.
        j.format = j.mode == 0 ? rng.pick<int32_t>({1, 7, 135}) : rng.pick<int32_t>({0, 1, 7});
        if (rng.percent(80)) j.dot_scale = 1;
        if (rng.percent(80)) j.src_res = rng.pick({150, 300, 600});
        j.height = std::max(j.height, rng.range(16, 90));
    }
    if (abort) {
        j.abort_after = rng.range(0, 5);
        j.height = std::max(j.height, rng.range(20, 90));
        if (!sheet && rng.percent(35)) j.roll = true, j.pages = 2;
        // The rest of the page a page end halftones in empty-band mode, which the abort drops.
        j.empty_band = !j.top_skip && rng.percent(30);
        if (j.empty_band) j.clips = false;
    }
    if (j.roll && j.height == 1 && j.src_res == 2 * R::kResolutions[j.resolution].y) j.height = 2;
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
    uint8_t s[12] = {};
    const uint8_t r = rgb[0], g = rgb[1], b = rgb[2];
    switch (f.code) {
    case 0: s[0] = g; break;
    case 1: s[0] = r, s[1] = g, s[2] = b; break;
    case 2: s[0] = b, s[1] = g, s[2] = r; break;
    case 3: s[0] = 0, s[1] = r, s[2] = g, s[3] = b; break;
    case 7:
    case 135: s[0] = r, s[1] = g, s[2] = b, s[3] = 0; break;
    case 4:
    case 132:
    case 104: CmykInks(rgb, s); break;
    case 8: s[0] = b, s[1] = g, s[2] = r, s[3] = 0; break;
    case 101: s[0] = static_cast<uint8_t>(255 - g); break;
    case 105:
    case 106:
    case 107:
    case 108:
    case 109:
    case 110:
    case 112: CmykInks(rgb, s); break; // the planes past the fourth get no ink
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
    int32_t attr_stride = 0; // the attribute band (none when empty)
    std::vector<uint8_t> attr;
};

struct PagePlan {
    std::vector<HostBand> bands;
    tagOSDEP3 extras{};
    Image page;                // what the page must show (white where nothing was sent)
    std::vector<bool> sent;    // page rows a sent band covers (before flips)
    std::vector<bool> in_clip; // pixels of the page (after the flips) a sent band's clip covers
    // Raster pages: every band of the page in the order walked, sent or left out.
    struct Walked {
        int first = 0, end = 0; // the page rows it covers
        int rows = 0;           // its rows, frame rows included
        bool sent = false;
    };
    std::vector<Walked> walked;
    int first_content_row = -1; // top skip: the first page row a sent band's clip covers
};

// Page k of the job: the chart (grey for the black mode) moved down k x 17 rows, below the blank
// top; white pages stay white.
Image ContentImage(const Job &j, int w, int h, int page);

// The host's image; with `comb` the two rows of its blank top next to its content hold ink on
// every pixel a dot scale of 2 passes over (the odd ones), which never prints.
Image HostImage(const Job &j, int w, int h, int page)
{
    Image img = ContentImage(j, w, h, page);
    if (j.white) return img;
    // Full black rows at a roll page's edges: its last rows as it prints (an odd last row waits for
    // the next page's first) and the first rows past its length.
    const auto black = [&](int first, int end) {
        for (int y = std::max(0, first); y < std::min(h, end); ++y)
            std::memset(img.at(0, y), 0, 3 * static_cast<size_t>(w));
    };
    if (j.inked_end) {
        if (j.fv && !PageLanguage(j))
            black(0, 3);
        else
            black(h - 3, h);
    }
    if (j.grown != 0) black(j.height, j.height + 4);
    if (!j.comb) return img;
    const int first = j.blank_bottom ? std::max(0, h - j.blank_top) : std::max(0, j.blank_top - 2);
    const int end = j.blank_bottom ? std::min(h, first + 2) : j.blank_top;
    for (int y = first; y < end; ++y)
        for (int x = 1; x < w; x += 2) std::memset(img.at(x, y), 0, 3);
    return img;
}

Image ContentImage(const Job &j, int w, int h, int page)
{
    Image img(w, h);
    if (j.white) return img;
    // The image's rows below its blank top (or above its blank bottom).
    const int first_row = j.blank_bottom ? 0 : j.blank_top, end_row = j.blank_bottom ? std::max(0, h - j.blank_top) : h;
    if (j.stripes) {
        // Hard edges: a pixel is black where its column or its row is, each in runs of 1 to 4.
        qrrandom::Rng rng(j.content ^ (0x5791BEull + static_cast<uint64_t>(page)));
        const auto runs = [&](int n) {
            std::vector<bool> black(static_cast<size_t>(n));
            for (int at = 0, on = rng.percent(50); at < n; on = !on)
                for (int run = rng.range(1, 4); run > 0 && at < n; --run) black[static_cast<size_t>(at++)] = on;
            return black;
        };
        const std::vector<bool> cols = runs(w), rows = runs(h);
        for (int y = first_row; y < end_row; ++y)
            for (int x = 0; x < w; ++x)
                if (cols[static_cast<size_t>(x)] || (rows[static_cast<size_t>(y)] && rng.percent(50)))
                    std::memset(img.at(x, y), 0, 3);
        return img;
    }
    if (j.bars) {
        // Whole rows from the blank top on: black rows in runs of 1 to 4 and white rows in runs of
        // 1 to 6, the black ones broken by white columns (runs of 1 to 4 between black runs of 6 to
        // 12, so that a black run holds whole pairs of pixels where two make a dot).
        qrrandom::Rng rng(j.content ^ (0xBA125ull + static_cast<uint64_t>(page)));
        // With a bar unit the runs are whole units (a printer dot's pixels), so that no dot holds
        // ink and white both.
        std::vector<bool> cols(static_cast<size_t>(w));
        const int u = j.bar_unit;
        for (int at = 0, on = 1; at < w; on = !on) {
            const int run = u > 1 ? u * (on ? rng.range(2, 4) : rng.range(1, 2))
                            : on  ? rng.range(6, 12)
                                  : rng.range(1, 4);
            for (int k = 0; k < run && at < w; ++k) cols[static_cast<size_t>(at++)] = on != 0;
        }
        for (int y = first_row, on = 1; y < end_row; on = !on)
            for (int run = on ? rng.range(1, 4) : rng.range(1, 6); run > 0 && y < end_row; --run, ++y)
                for (int x = 0; x < w && on; ++x)
                    if (cols[static_cast<size_t>(x)]) std::memset(img.at(x, y), 0, 3);
        return img;
    }
    const int channels = j.mode == 0 ? 3 : 1;
    const qrtest::Chart chart = qrtest::sample_chart(w, h + 17 * page, channels);
    for (int y = first_row; y < end_row; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                img.at(x, y)[k] = chart.row(y + 17 * page)[x * channels + (channels == 3 ? k : 0)];
    return img;
}

// The rows of a raster band (not turned) that print their pixels inside the clip's columns: the
// clip's rows, and where the band driver halftones rows in pairs (one printer line per source row)
// the row that shares a pair with one of them. The pairs are counted in the order the band is walked
// (from its last row up when flipped upside down), every d-th row at dot scale d, from the first row
// below the band's top frame down to the page's end (a roll page's band that starts the page and
// reaches past its end: the band's last row).
std::vector<bool> PrintedRows(const Job &j, int top, int rows, int advance, const tagRECT &clip)
{
    std::vector<bool> printed(static_cast<size_t>(rows), false);
    const auto content = [&](int r) { return r >= clip.top && r < clip.bottom; };
    for (int r = 0; r < rows; ++r) printed[static_cast<size_t>(r)] = content(r);
    const int y = R::kResolutions[j.resolution].y;
    if (PageLanguage(j) || j.empty_band || j.src_res != y) return printed;
    const int Ly = j.frame + j.offset_y, d = j.dot_scale;
    const bool framed = j.frame + j.offset_x > 0;
    int height = rows;
    // The job object cuts a band of a page of its own at the page's end before the driver sees
    // it, so a row above the end has no partner past it. A roll page's later framed band reaches
    // past the end uncut and ends at the page's last row as one cut there would, whatever its clip
    // (else the next page of the roll would start higher).
    if (!j.roll || (framed && top != 0)) height = std::min(height, j.height + Ly - top);
    height = std::clamp(height - advance, 0, rows - advance);
    const int sampled = (height + d - 1) / d;
    const auto row_of = [&](int i) { return advance + (j.fv ? height - 1 - i * d : i * d); };
    for (int g = 0; g + 1 < sampled; g += 2) {
        const int a = row_of(g), b = row_of(g + 1);
        if (content(a) || content(b)) printed[static_cast<size_t>(a)] = printed[static_cast<size_t>(b)] = true;
    }
    return printed;
}

// A clip of the band's own (own_clips): its first pixel odd or even, at times a clip that holds no
// whole column ([1,2), [1,3), [2,3), moved by whole columns), its right end inside a column or
// after an odd count of columns; its rows the band's, at times fewer.
tagRECT OwnClip(const Job &j, qrrandom::Rng &rng, int rows, int Lx)
{
    const int W = j.width, d = j.dot_scale;
    tagRECT clip{Lx, 0, Lx + W, rows};
    if (rng.percent(25) && W >= 3) {
        const int kind = rng.range(0, 2);
        const int first = kind == 2 ? 2 : 1, end = kind == 0 ? 2 : 3;
        const int shift = d * rng.range(0, std::max(0, (W - end) / d));
        clip.left = Lx + first + shift;
        clip.right = Lx + std::min(W, end + shift);
    } else {
        clip.left = Lx + rng.range(0, std::min(7, W - 1));
        clip.right = std::max(clip.left + 1, Lx + W - rng.range(0, std::min(7, W - 1)));
    }
    if (rng.percent(20) && rows > 1) {
        clip.top = rng.range(0, rows - 1);
        clip.bottom = rng.range(clip.top + 1, rows);
    }
    return clip;
}

// The pixels of a band's row that print, where two source pixels make one printer dot, from the
// clip's: the halftone library takes whole pairs of columns counted from the page's first pixel
// (as the page prints: mirrored with FH), at dot scale d a column of d pixels that prints only when
// all of them lie inside the clip. An odd first column takes its partner in, an odd last column is
// left out, and a clip that holds no whole column prints nothing. The page language starts the clip
// at an even page column, so an odd first column takes in the pixel before it.
void HalvedClip(const Job &j, int Lx, tagRECT &clip)
{
    const int W = j.width;
    const int d = PageLanguage(j) ? 1 : j.dot_scale;
    // The clip's pixels as the page prints, [a, b).
    const int a = j.fh ? Lx + W - clip.right : clip.left - Lx, b = j.fh ? Lx + W - clip.left : clip.right - Lx;
    int first = (a + d - 1) / d, end = b / d;
    if (PageLanguage(j)) {
        if (first % 2 != 0) --first;
    } else if (end <= first) {
        first = end = 0;
    } else {
        first &= ~1;
        end = first + ((end - first) & ~1);
    }
    const int p0 = first * d, p1 = PageLanguage(j) ? b : end * d;
    if (p1 <= p0) {
        clip.right = clip.left;
        return;
    }
    clip.left = j.fh ? Lx + W - std::min(W, p1) : Lx + p0;
    clip.right = j.fh ? Lx + W - p0 : Lx + std::min(W, p1);
}

// The rows of a page the host sends: the length the job names, and on a roll page that grows the
// rows past it. A roll page has no end until the page end call: a host that hands no band extras
// may send any rows after the length, one that hands them (no frame) the bands up to the one that
// holds the page's first row past the length, which starts at or above it and is taken whole.
int DataRows(const Job &j)
{
    if (!j.roll || j.grown == 0) return j.height;
    if (j.frame != 0 || !j.offsets) return j.height + j.grown;
    int top = 0;
    for (size_t i = 0;; ++i) {
        const int rows = BandHeight(j, i);
        if (top + rows > j.height) return top + rows;
        top += rows;
    }
}

// The page's bands as sent; with `sent_limit` (an aborted page) the page ends before the band that
// would be sent after that many, as the rows the printer had by the abort.
PagePlan Plan(const Job &j, int page_index, int sent_limit = -1)
{
    PagePlan p;
    qrrandom::Rng rng(j.content + static_cast<uint64_t>(page_index));
    qrrandom::Rng clips(j.content ^ (0xC11B5EEDull + static_cast<uint64_t>(page_index)));
    int sent_bands = 0;
    const Format f = FormatOf(j.format);
    const int pixel = f.samples * (f.wide ? 2 : 1);
    const int W = j.width, H = DataRows(j);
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
    if (TurnedBands(j)) {
        // The host's image is the page turned a quarter: its rows are the page's columns, its
        // column c the page's row c, and its row r the page's column W - 1 - r.
        const Image host = HostImage(j, H, W, page_index);
        const Image turned = [&] {
            Image t(W, H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) std::memcpy(t.at(x, y), host.at(y, W - 1 - x), 3);
            return t;
        }();
        Image unturned(W, H); // the page before the flags, white where nothing was sent
        for (int left = 0; left < H; left += j.band) {
            const int cols = std::min(j.band, H - left);
            if (j.left_out != 0 && rng.percent(j.left_out)) continue;
            if (sent_bands++ == sent_limit) break;
            // The clip is in the band's own columns (page rows) and rows (page columns, mirrored).
            tagRECT clip{0, 0, cols, W};
            if (j.clips) {
                clip.left = rng.range(0, cols - 1);
                clip.right = rng.range(clip.left + 1, cols);
                clip.top = rng.range(0, std::min(3, W - 1));
                clip.bottom = std::max(clip.top + 1, W - rng.range(0, std::min(3, W - 1)));
            }
            HostBand b = make_band(cols, W, {left, 0, left + cols, W}, clip);
            // Only the clip's pixels are turned; in empty-band mode the driver sends the whole
            // turned band, what lies outside the clip as blank paper, so every row of it is sent.
            for (int r = 0; r < W; ++r)
                for (int c = 0; c < cols; ++c) {
                    Encode(f, host.at(left + c, r), b.data.data() + static_cast<size_t>(r) * b.stride + c * pixel);
                    const bool in_clip = r >= clip.top && r < clip.bottom && c >= clip.left && c < clip.right;
                    if (in_clip) std::memcpy(unturned.at(W - 1 - r, left + c), turned.at(W - 1 - r, left + c), 3);
                    if (in_clip || j.empty_band) p.sent[static_cast<size_t>(left + c)] = true;
                }
            p.bands.push_back(std::move(b));
        }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int sx = j.fh ? W - 1 - x : x, sy = j.fv ? H - 1 - y : y;
                std::memcpy(p.page.at(x, y), unturned.at(sx, sy), 3);
            }
        const auto first = std::find(p.sent.begin(), p.sent.end(), true);
        p.first_content_row = first == p.sent.end() ? -1 : static_cast<int>(first - p.sent.begin());
        return p;
    }
    const Image host = HostImage(j, W, H, page_index);
    // The frame, and with wCMD 64 the extra offsets that move the page's first column and row
    // further into the band.
    const int L = j.frame, Lx = L + j.offset_x, Ly = L + j.offset_y;
    // The band's right frame is as wide as its left: the driver ends the page's columns that far
    // before the band's end.
    const int span = W + 2 * Lx, framed = H + Ly + L;
    p.extras.ImageFrameSize = static_cast<uint32_t>(L);
    if (j.offsets) {
        p.extras.wCMD = 64;
        p.extras.extra_offset_x = j.offset_x;
        p.extras.extra_offset_y = j.offset_y;
    }
    // Raster pages flipped upside down are walked band by band from the top, each band's rows from
    // its bottom: the host sends its image from the bottom up.
    const bool raster_flip = j.fv && !PageLanguage(j);
    Image unflipped(W, H); // the page before the flags, white where nothing was sent
    std::vector<bool> clipped_in(static_cast<size_t>(W) * H, false);
    size_t index = 0;
    for (int top = 0, rows = 0; top < framed; top += rows, ++index) {
        rows = std::min(BandHeight(j, index), framed - top);
        // A band that starts below the page holds only frame rows: the driver refuses it (-203),
        // and a host has nothing of the page to send in it.
        if (top - Ly >= H) break;
        p.walked.push_back({std::max(0, top - Ly), std::min(H, top + rows - Ly), rows, false});
        bool out = (index < 64 && (j.out_bands >> index & 1) != 0) || (j.left_out != 0 && rng.percent(j.left_out));
        // A page whose every band is left out; a roll page that grows sends every band that reaches
        // past its length (it grows with the bands sent).
        if (page_index < 32 && (j.blank_pages >> page_index & 1) != 0) out = true;
        if (j.grown != 0 && top + rows - Ly > j.height) out = false;
        if (out) continue;
        if (sent_bands++ == sent_limit) {
            p.walked.pop_back();
            break;
        }
        p.walked.back().sent = true;
        tagRECT clip{Lx, 0, Lx + W, rows};
        if (j.own_clips) clip = OwnClip(j, clips, rows, Lx);
        if (j.clips) {
            clip.left = Lx + rng.range(0, std::min(3, W - 1));
            clip.right = std::max(clip.left + 1, Lx + W - rng.range(0, std::min(3, W - 1)));
            if (rng.percent(50)) {
                clip.top = rng.range(0, rows - 1);
                clip.bottom = rng.range(clip.top + 1, rows);
            }
        }
        HostBand b = make_band(span, rows, {0, top, span, top + rows}, clip);
        // In empty-band mode the driver works on the whole band, whatever its clip.
        if (j.empty_band) clip = {Lx, 0, Lx + W, rows};
        if ((PageLanguage(j) || !DirectInk(j.format)) && j.src_res > R::kResolutions[j.resolution].x)
            HalvedClip(j, Lx, clip);
        if (j.attributes) {
            // One attribute byte a pixel, the band's rows and columns.
            b.attr_stride = span;
            b.attr.resize(static_cast<size_t>(rows) * span);
            for (uint8_t &a : b.attr) a = static_cast<uint8_t>(rng.below(3));
        }
        // The band's rows above the page's first row (its top frame) are passed over, whichever
        // way the band is walked; a band flipped upside down is walked from its last row up.
        const int advance = std::min(rows, std::max(0, Ly - top));
        const std::vector<bool> printed = PrintedRows(j, top, rows, advance, clip);
        bool band_has_row = false;
        for (int r = 0; r < rows; ++r) {
            // The page row this band row prints at, and the image row it carries.
            const int page_row = !raster_flip ? top + r - Ly : r < advance ? -1 : std::max(0, top - Ly) + rows - 1 - r;
            const int image_row = raster_flip ? H - 1 - page_row : page_row;
            for (int x = 0; x < span; ++x) {
                const bool inside = image_row >= 0 && image_row < H && x >= Lx && x < Lx + W;
                static const uint8_t kFrame[3] = {0, 0, 0};
                Encode(f, inside ? host.at(x - Lx, image_row) : kFrame,
                       b.data.data() + static_cast<size_t>(r) * b.stride + static_cast<size_t>(x) * pixel);
                if (inside && printed[static_cast<size_t>(r)] && x >= clip.left && x < clip.right) {
                    std::memcpy(unflipped.at(x - Lx, page_row), host.at(x - Lx, image_row), 3);
                    clipped_in[static_cast<size_t>(page_row) * W + (x - Lx)] = true;
                    if (r >= clip.top && r < clip.bottom) p.sent[static_cast<size_t>(page_row)] = true;
                }
            }
            if (page_row >= 0 && page_row < H && r >= clip.top && r < clip.bottom && !band_has_row) {
                band_has_row = true;
                if (p.first_content_row < 0) p.first_content_row = page_row;
            }
        }
        p.bands.push_back(std::move(b));
    }
    p.in_clip.assign(static_cast<size_t>(W) * H, false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int sx = j.fh ? W - 1 - x : x, sy = j.fv && !raster_flip ? H - 1 - y : y;
            std::memcpy(p.page.at(x, y), unflipped.at(sx, sy), 3);
            p.in_clip[static_cast<size_t>(y) * W + x] = clipped_in[static_cast<size_t>(sy) * W + sx];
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
    std::string between;       // what the calls between and after the pages did wrong
    std::vector<uint32_t> ink; // GetInkAmount after the last page
    int32_t refused = 0;       // the first failing call's code
    std::string refused_in;
    size_t bytes_before_refusal = 0;
    qrtest::Bytes stream;
    // The bytes the host had taken once the last page had started, and after each of its bands.
    std::vector<size_t> handed;
    // Page-printer jobs: the raw counts of each read of the band driver's dot counts (at every page
    // end, and GetInkAmount), and how many reads came before the last page started.
    std::vector<std::array<uint64_t, ZRK_DOT_COUNT_ENTRIES>> dot_reads;
    size_t reads_before_last_page = 0;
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
    ps.src_resolution = {j.src_res, j.src_res};
    if (!j.high_speed && j.back_end == SampleBackEnd::raster) ps.mw_type &= ~QR_MWT_HS;
    // A raster page keeps every row from 35/300 inch on.
    ps.src_margin = {0, j.back_end == SampleBackEnd::raster ? (36 * j.src_res + 299) / 300 : 0};
    if (j.margin >= 0) ps.src_margin.y = j.margin;
    if (j.fh) ps.ex_option |= QR_EXO_FH;
    if (j.fv) ps.ex_option |= QR_EXO_FV;
    if (j.top_skip) ps.ex_option |= QR_EXO_SP;
    if (j.roll) {
        ps.ex_option |= QR_EXO_BR;
        ps.paper_ID = qrtest::SampleRoll::kPaperId;
    }
    return ps;
}

// `calls_after`: the calls a host may make after the last page (not after an aborted one) are made.
JobRun RunJob(const Job &j, const std::vector<PagePlan> &plans, Path path, unsigned worker_delay = 0,
              bool calls_after = true);

// ---- raw dot counts -------------------------------------------------------------------------------

using DotSums = std::array<uint64_t, ZRK_DOT_COUNT_ENTRIES>;

// Where the band driver of the job running now leaves the raw counts of each dot-count read, and how
// long it holds its per-ink workers up at random points (microseconds; 0: not at all).
struct DotReadSink {
    std::vector<DotSums> *reads = nullptr;
    unsigned delay = 0;
};
DotReadSink &CurrentDotReads()
{
    static DotReadSink sink;
    return sink;
}

// The band driver the job object makes for the page-printer back end, as it makes it, noting the raw
// counts (per ink and dot size) of each read of its dot counts before they are rounded to thousands.
// The page printer sends no image: these are what its pages are held by. (The job deletes its
// driver in DestroyJob, which ends a roll's page and reads its counts.)
class DotCountingDriver : public CIntentX {
public:
    explicit DotCountingDriver(tagHTINITSTRUCT *record) : CIntentX(record)
    {
        SetWorkerDelayForTests(CurrentDotReads().delay);
    }
    int GetDotCount(tagSMLDATA *totals, tagSMLDATA *second, int size, int inks) override
    {
        const int r = CIntentX::GetDotCount(totals, second, size, inks);
        if (std::vector<DotSums> *reads = CurrentDotReads().reads) {
            reads->emplace_back();
            std::copy(LastDotSums(), LastDotSums() + ZRK_DOT_COUNT_ENTRIES, reads->back().begin());
        }
        return r;
    }
};

CBandDriver *MakeDotCountingDriver(tagHTINITSTRUCT *record)
{
    return new DotCountingDriver(record);
}

// While it lives, a page-printer job's band drivers note their reads in `reads`; the other back ends
// keep the production driver.
class CountDotReads {
public:
    CountDotReads(const Job &j, std::vector<DotSums> *reads, unsigned delay)
        : on_(j.back_end == SampleBackEnd::page_printer)
    {
        if (!on_) return;
        CurrentDotReads() = {reads, delay};
        SetBandDriverFactoryForTests(&MakeDotCountingDriver);
    }
    ~CountDotReads()
    {
        if (!on_) return;
        SetBandDriverFactoryForTests(nullptr);
        CurrentDotReads() = {};
    }
    CountDotReads(const CountDotReads &) = delete;
    CountDotReads &operator=(const CountDotReads &) = delete;

private:
    bool on_;
};

JobRun RunJob(const Job &j, const std::vector<PagePlan> &plans, Path path, unsigned worker_delay, bool calls_after)
{
    const PathSettings settings(path);
    JobRun run;
    const CountDotReads counting(j, &run.dot_reads, worker_delay);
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
    // The calls a host may make between the pages and after the last: a ResetJob with the job's
    // own records keeps the handle and the job, GetInkAmount reports, and a calibration request
    // the library must refuse (a printer name with a path step) starts nothing and leaves the job.
    const auto calls_between = [&](bool last) {
        std::ostringstream out;
        if ((j.calls_between & kInkAmount) || last) {
            uint32_t amounts[QRELL_MAX_INKS + 1] = {};
            amounts[QRELL_MAX_INKS] = 0xA5A5A5A5u;
            if (const int32_t r = GetInkAmount(handle, amounts); r != 0) out << "GetInkAmount " << r << "; ";
            if (amounts[QRELL_MAX_INKS] != 0xA5A5A5A5u) out << "GetInkAmount wrote past its 16 entries; ";
            if (last) run.ink.assign(amounts, amounts + R::kModes[j.mode].planes);
        }
        if (j.calls_between & kReset) {
            HTOLVI3 same = handle;
            tagPRTSTRUCT3_12 again = PrintStruct(j, &media);
            if (const int32_t r = ResetJob(&same, &again, &opt); r != 0) out << "ResetJob " << r << "; ";
            if (same != handle) out << "ResetJob replaced the handle; ";
        }
        if (j.calls_between & kCalibData) {
            char tools[] = "/nonexistent-tools", name[] = "../printer", dir[] = "/tmp";
            tag_CalibDataReq_1 request{1, tools, 1, name, dir};
            if (const int32_t r = GetCalibData(&request); r != -10127) out << "GetCalibData " << r << ", want -10127; ";
        }
        run.between += out.str();
    };
    for (int page = 0; page < j.pages && run.refused == 0; ++page) {
        tagHTSTRUCT3_5 ht{};
        ht.version = 5;
        ht.color_correction = j.colour_correction;
        ht.halftone_type = j.halftone;
        ht.gamma = j.gamma;
        ht.brightness = j.brightness;
        ht.doRotation = j.rotation;
        if (j.empty_band) ht.lpMPHX_params = &mphx;
        if (page == j.pages - 1) run.reads_before_last_page = run.dot_reads.size();
        if (note("InitPage", InitPage(handle, &ht)) != 0) break;
        const PagePlan &plan = plans[static_cast<size_t>(page)];
        const bool aborted = page == j.pages - 1 && j.abort_after >= 0;
        if (page == j.pages - 1) run.handed.push_back(spool.bytes().size());
        int sent = 0;
        for (const HostBand &b : plan.bands) {
            if (aborted && sent == j.abort_after) break;
            // A block of exactly the band's bytes: a read past its end leaves the allocation.
            std::unique_ptr<uint8_t[]> block(new uint8_t[std::max<size_t>(b.bytes, 1)]);
            std::memcpy(block.get(), b.data.data(), b.bytes);
            tagBANDBMP bmp{b.stride, block.get()};
            std::unique_ptr<uint8_t[]> attr_block;
            tagBANDBMP attr{};
            if (!b.attr.empty()) {
                attr_block.reset(new uint8_t[b.attr.size()]);
                std::memcpy(attr_block.get(), b.attr.data(), b.attr.size());
                attr = {b.attr_stride, attr_block.get()};
            }
            tagRECT clip = b.clip, rect = b.rect;
            tagOSDEP3 extras = plan.extras;
            ++sent;
            const int32_t handed = BandOut(handle, &clip, &bmp, b.attr.empty() ? nullptr : &attr, &rect,
                                           j.frame != 0 || j.offsets ? &extras : nullptr);
            if (page == j.pages - 1) run.handed.push_back(spool.bytes().size());
            if (note("BandOut", handed) != 0) break;
        }
        if (run.refused != 0) break;
        if (aborted) {
            tagTPINFOSTRUCT end{1, 1};
            note("TerminatePageEx", TerminatePageEx(handle, &end));
        } else {
            note("TerminatePage", TerminatePage(handle));
            if (run.refused == 0 && (calls_after || page != j.pages - 1)) calls_between(page == j.pages - 1);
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
    // JPEG pages are RGB (grey repeated); CMYK input makes a CMYK page.
    const bool cmyk = page.channels == 4 && (j.format == 132 || j.format == 4);
    const bool grey_as_rgb = channels == 1 && page.channels == 3 && j.back_end == SampleBackEnd::page_language_jpeg;
    if (page.channels != channels && !cmyk && !grey_as_rgb)
        return out.str() + "page of " + std::to_string(page.channels) + " channels";
    // The top skip holds from the first row of the first band sent; a page flipped upside down gets
    // its bands bottom-up and is placed without a skip, keeping its blank top.
    // Rows no object covers are white on paper; the top skip moves the page up.
    const int shift = j.top_skip && !j.roll && !j.fv ? std::max(0, plan.first_content_row) : 0;
    // Each page row is covered by one object at most (the decoder paints a later object over an
    // earlier one, so a row sent twice would pass the pixel check), and every row a band sent by
    // exactly one.
    std::vector<int> covered(static_cast<size_t>(H), 0);
    for (const qrtest::Prcl3Object &o : page.objects)
        for (uint32_t y = o.y; y < o.y + o.height && y < static_cast<uint32_t>(H); ++y) ++covered[y];
    int bad_rows = 0;
    for (int y = 0; y < H; ++y) {
        const int source = y + shift, unflipped = j.fv ? H - 1 - source : source;
        const bool sent = source < H && plan.sent[static_cast<size_t>(unflipped)];
        const int n = covered[static_cast<size_t>(y)];
        if ((n > 1 || (n == 0 && sent && !aborted)) && ++bad_rows <= 3)
            out << "page row " << y << " covered " << n << " times; ";
    }
    if (bad_rows > 3) out << bad_rows << " rows covered wrongly; ";
    // The encoder gathers a page's rows into strips of 8, whatever the band heights: where every
    // row of the page was sent in one piece, every object but one holds whole strips (the one at the
    // end the page is sent towards: the top of a page flipped upside down, whose bands come
    // bottom-up).
    const bool whole_page = std::all_of(plan.sent.begin(), plan.sent.end(), [](bool b) { return b; });
    if (whole_page && !j.clips && !j.empty_band && j.rotation == 0 && !aborted && !j.roll) {
        int broken = 0;
        for (const qrtest::Prcl3Object &o : page.objects) broken += o.height % 8 != 0 ? 1 : 0;
        if (broken > 1) out << broken << " objects of part of a strip; ";
    }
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
        // Below the page moved up by the top skip lies paper: no ink on a CMYK page, white on others.
        if (sy >= H) return cmyk ? 0 : 255;
        const uint8_t *p = plan.page.at(x, sy);
        if (cmyk) {
            uint8_t inks[4];
            CmykInks(p, inks);
            return inks[k];
        }
        // Grey input carries the chart's green (see Encode).
        return channels == 3 ? p[k] : p[1];
    };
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
                        const int w = want(x, y, k);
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

// ---- page-language rolls ------------------------------------------------------------------------

// A page-language roll (continuous job) is one page of the printer, on which every page of the job
// lies below the one before: the image sender adds a base line to each band's lines, and the job
// object moves the base on by one page unit at every page end of the roll (the page's length: the
// sample model adds no extra length to it). The page language takes the source's own lines, so at
// twice the printer's lines as at any other a page of an odd row count is followed on the next line
// by the next page's first row. In empty-band mode the rows a page leaves below its last band wait
// as white lines for the next band sent, which sends them where they were left and, first, returns
// the base to the roll's top (the image sender's base reset): that page then lies over the first
// one; the job's end sends what still waits (RollBases). Turned pages count their rows across the
// band's columns, as the band path turns them.

// The page row the bands of a page-language page reached: the end of the last band sent, counted
// in the order the bands arrive (the band path finds its gaps before a flipped page is mirrored),
// less the frame's top rows; 0 when no band was sent.
int ReachedRow(const Job &j, const PagePlan &plan, size_t bands)
{
    if (bands == 0) return 0;
    const tagRECT &r = plan.bands[bands - 1].rect;
    const int end = j.rotation != 0 ? r.right : r.bottom;
    // (The frame the band's extras carry: a turned page's bands are sent without one.)
    const int L = j.frame != 0 || j.offsets ? static_cast<int>(plan.extras.ImageFrameSize) : 0;
    return std::max(end, L) - L;
}

// The lowest page row a page-language page's bands reached (their bands' ends, as the page prints:
// flips made, frame rows left out), 0 when it sent none. The image sender pads the roll's last page
// from there to its unit's end.
int LowestRow(const Job &j, const PagePlan &plan)
{
    const int H = j.height, L = static_cast<int>(plan.extras.ImageFrameSize);
    int lowest = 0;
    for (const HostBand &b : plan.bands) {
        const int top = j.rotation != 0 ? b.rect.left : std::max(0, b.rect.top - L);
        const int bottom = j.rotation != 0 ? b.rect.right : std::min(H, b.rect.bottom - L);
        lowest = std::max(lowest, j.fv ? H - top : bottom);
    }
    return lowest;
}

// The white lines empty-band mode sends for the rows pages left below their last band (their
// rests): lines [first, end) of the roll, sent before page `before`'s first band (before == the
// pages' end: at the job's end).
struct RollRest {
    size_t before = 0;
    int first = 0, end = 0;
};

// The first line of each page [first, end) of a page-language roll, and in empty-band mode the white
// lines of the pages' rests. At each page end the band path adds the page's rest to a count and,
// where a band was sent, notes the end-of-page position: the last band's end (frame included) plus
// the base, its lines placed less the frame as a band's are (the rest of a page flipped upside down
// is its top). At the next band sent, or at the job's end (not with SP, nor after an abort, which
// has no page end), the count goes out as white lines there, and the base returns to the roll's top.
// A page that sent no band adds its whole unit and notes nothing: its lines go where the page
// before ended, below that page's unit where a framed band reached below it.
std::vector<int> RollBases(const Job &j, const std::vector<PagePlan> &plans, size_t first, size_t end,
                           bool aborted = false, std::vector<RollRest> *rests = nullptr)
{
    std::vector<int> bases;
    int base = 0;
    int pending = 0, at = 0; // the rests' lines not sent yet, and where they go
    for (size_t p = first; p < end; ++p) {
        if (p > first) base += j.height;
        const size_t bands = plans[p].bands.size();
        if (bands != 0) {
            if (pending != 0) {
                if (rests != nullptr) rests->push_back({p, at, at + pending});
                base = 0;
            }
            pending = at = 0;
        }
        bases.push_back(base);
        if (!j.empty_band || (aborted && p + 1 == end)) continue;
        const int reached = ReachedRow(j, plans[p], bands);
        if (reached < j.height) pending += j.height - reached;
        if (bands != 0) at = base + (j.fv && reached < j.height ? 0 : reached);
    }
    if (pending != 0 && !j.top_skip && !aborted && rests != nullptr) rests->push_back({end, at, at + pending});
    return bases;
}

// What a line of a page-language roll shows: the row of the last page that sent it (its objects
// come later in the stream and lie over an earlier page's), or blank paper where no page sent one.
struct RollLine {
    int page = -1;       // the page whose row shows here (-1: no page sent this line)
    int row = 0;         // that page's row (as the page prints: flips made)
    int units = 0;       // pages whose unit holds this line: at most one object each covers it
    bool unsure = false; // a later page's white lines may lie over it (empty-band mode), or not
};

std::vector<RollLine> RollLines(const Job &j, const std::vector<PagePlan> &plans, size_t first,
                                const std::vector<int> &bases, const std::vector<RollRest> &rests = {})
{
    const int H = j.height;
    int length = 0;
    for (const int b : bases) length = std::max(length, b + H);
    for (const RollRest &r : rests) length = std::max(length, r.end);
    std::vector<RollLine> lines(static_cast<size_t>(length));
    // The white lines of the rests sent before page `before`: blank paper, under one object more.
    const auto white = [&](size_t before) {
        for (const RollRest &r : rests)
            for (int y = r.first; y < r.end && r.before == before; ++y) {
                RollLine &l = lines[static_cast<size_t>(y)];
                ++l.units;
                l.page = -1;
                l.unsure = false;
            }
    };
    for (size_t i = 0; i <= bases.size(); ++i) {
        white(first + i);
        if (i == bases.size()) break;
        const PagePlan &plan = plans[first + i];
        for (int y = 0; y < H; ++y) {
            RollLine &l = lines[static_cast<size_t>(bases[i] + y)];
            ++l.units;
            if (plan.sent[static_cast<size_t>(j.fv ? H - 1 - y : y)]) {
                l.page = static_cast<int>(first + i);
                l.row = y;
                l.unsure = false;
            } else if (j.empty_band && l.page >= 0) {
                l.unsure = true;
            }
        }
    }
    return lines;
}

// The lines of an aborted page-language roll the abort may drop, [first, end): the rows the image
// sender held back for a strip of 8 lines not yet complete, which no page end sent. It gathers the
// rows it is handed (bands' rows, and in empty-band mode the white lines of the gaps and the rests)
// into strips from the first row of a band handed on while none is pending: a band joins a
// pending strip where it starts less than 8 lines below the strip's top (the lines between filled
// white), else the strip goes out short; a band's rows past its whole strips wait as the next one.
// Where that is followed (upright pages, each band's clip from its first row: the band's first
// row handed on is its first row printed), the rows pending at the abort; elsewhere the 7 lines at
// the end of the last band that wrote rows that the page is sent towards (its bottom; the top of a
// page flipped upside down, whose bands come bottom-up), a strip begun with an earlier band's rows
// lying in the same 7 lines.
std::pair<int, int> HeldBackLines(const Job &j, const std::vector<PagePlan> &views, size_t first, size_t end,
                                  const std::vector<int> &bases, const std::vector<RollRest> &rests,
                                  bool *followed = nullptr)
{
    const int H = j.height;
    bool exact = !j.fv;
    int64_t top = 0, held = 0;      // the pending strip
    std::pair<int, int> last{0, 0}; // the printed rows [first, end) of the last band that wrote rows
    const auto hand_on = [&](int64_t at, int64_t rows) {
        if (rows <= 0) return;
        if (held > 0 && at < top + held) exact = false;
        if (held > 0 && at < top + 8) {
            held = at - top + std::min<int64_t>(rows, top + 8 - at);
            rows -= top + held - at;
            at = top + held;
            if (held < 8) return;
        }
        held = rows % 8;
        top = at + rows - held;
    };
    for (size_t p = first; p < end; ++p) {
        for (const RollRest &r : rests)
            if (r.before == p) hand_on(r.first, r.end - r.first);
        const int base = bases[p - first];
        int reached = 0; // the page rows the bands before reached (empty-band mode sends the gaps white)
        PagePlan before = Plan(j, static_cast<int>(p), 0);
        for (size_t b = 0; b < views[p].bands.size(); ++b) {
            const HostBand &band = views[p].bands[b];
            if ((j.rotation != 0 ? band.clip.left : band.clip.top) != 0 && !j.empty_band) exact = false;
            PagePlan with = Plan(j, static_cast<int>(p), static_cast<int>(b) + 1);
            int lo = H, hi = 0, rows = 0;
            for (int y = 0; y < H; ++y) {
                const size_t row = static_cast<size_t>(j.fv ? H - 1 - y : y);
                if (with.sent[row] && !before.sent[row]) lo = std::min(lo, y), hi = y + 1, ++rows;
            }
            before = std::move(with);
            if (rows == 0) continue;
            if (rows != hi - lo) exact = false;
            last = {base + lo, base + hi};
            hand_on(base + (j.empty_band ? std::min(reached, lo) : lo),
                    hi - (j.empty_band ? std::min(reached, lo) : lo));
            reached = hi;
        }
    }
    if (followed != nullptr) *followed = exact;
    if (exact) return {static_cast<int>(top), static_cast<int>(top + held)};
    return j.fv ? std::make_pair(last.first, last.first + 7) : std::make_pair(last.second - 7, last.second);
}

// Pages [first, end) of a page-language roll against their plans, on the printer's one page
// `page`: every object inside the roll's width and length, every line a page sent covered (by at
// most one object, or one for each page whose unit holds it where pages lie over each other), and
// every pixel (lossless) or 8 x 8 cell (JPEG) as the page that sent the line last, blank paper
// where none did (the white filler that pads the last page to its unit, which must be there,
// included). An aborted roll is held so too (its last page as the bands sent before the abort),
// but for the lines the abort may drop (HeldBackLines): where they lie over an earlier page's unit
// they may show either page, or blank paper.
std::string CheckPageLanguageRoll(const Job &j, const qrtest::Prcl3Page &page, const std::vector<PagePlan> &plans,
                                  size_t first, size_t end, bool aborted)
{
    std::ostringstream out;
    std::vector<RollRest> rests;
    const std::vector<int> bases = RollBases(j, plans, first, end, aborted, &rests);
    const std::vector<RollLine> lines = RollLines(j, plans, first, bases, rests);
    const int W = j.width, T = static_cast<int>(lines.size());
    const std::pair<int, int> dropped =
        aborted ? HeldBackLines(j, plans, first, end, bases, rests) : std::make_pair(0, 0);
    const auto may_drop = [&](int y) { return y >= dropped.first && y < dropped.second; };
    for (const qrtest::Prcl3Object &o : page.objects)
        if (o.y + o.height > static_cast<uint32_t>(T) || o.data_y + o.rows > static_cast<uint32_t>(T) ||
            o.x + o.width > static_cast<uint32_t>(W))
            out << "object [" << o.x << "," << o.y << "," << o.width << "," << o.height << "," << o.data_y
                << "] outside the " << W << " x " << T << " roll; ";
    if (!page.complete) return out.str() + "an object was not decoded";
    const auto want_rgb = [&](int x, int y) -> const uint8_t * {
        static const uint8_t kPaper[3] = {255, 255, 255};
        const RollLine &l = lines[static_cast<size_t>(y)];
        return l.page < 0 ? kPaper : plans[static_cast<size_t>(l.page)].page.at(x, l.row);
    };
    if (page.objects.empty()) {
        bool blank = true;
        for (int y = 0; y < T; ++y)
            for (int x = 0; x < W && !lines[static_cast<size_t>(y)].unsure && !may_drop(y); ++x)
                blank = blank && std::all_of(want_rgb(x, y), want_rgb(x, y) + 3, [](uint8_t v) { return v == 255; });
        if (!blank) out << "no object on a roll with ink";
        return out.str();
    }
    // The roll's image ends with its lowest object.
    if (page.width != static_cast<uint32_t>(W) || page.height > static_cast<uint32_t>(T))
        return out.str() + "roll image " + std::to_string(page.width) + " x " + std::to_string(page.height) +
               ", want " + std::to_string(W) + " x " + std::to_string(T) + " at most";
    const unsigned channels = j.mode == 0 && j.format != 0 ? 3 : 1;
    const bool cmyk = page.channels == 4 && (j.format == 132 || j.format == 4);
    const bool grey_as_rgb = channels == 1 && page.channels == 3 && j.back_end == SampleBackEnd::page_language_jpeg;
    if (page.channels != channels && !cmyk && !grey_as_rgb)
        return out.str() + "roll of " + std::to_string(page.channels) + " channels";
    std::vector<int> covered(static_cast<size_t>(T), 0);
    for (const qrtest::Prcl3Object &o : page.objects)
        for (uint32_t y = o.y; y < o.y + o.height && y < static_cast<uint32_t>(T); ++y) ++covered[y];
    int bad_rows = 0;
    for (int y = 0; y < T; ++y) {
        const RollLine &l = lines[static_cast<size_t>(y)];
        const int n = covered[static_cast<size_t>(y)];
        if ((n > std::max(1, l.units) || (n == 0 && l.page >= 0 && !may_drop(y))) && ++bad_rows <= 3)
            out << "roll line " << y << " (page " << l.page << " row " << l.row << ") covered " << n << " times; ";
    }
    if (bad_rows > 3) out << bad_rows << " lines covered wrongly; ";
    // The white filler pads the roll's last page from the lowest line its bands reached (or the
    // page before's, where it sent none) to its unit's end, 8 pixels wide or as wide as a narrower
    // page; not with the top skip, nor in empty-band mode, which sends the rest of the page.
    int lowest = 0;
    for (size_t p = end; p > first && lowest == 0; --p) lowest = LowestRow(j, plans[p - 1]);
    if (!j.top_skip && !j.empty_band && !aborted && lowest > 0 && lowest < j.height) {
        const uint32_t w = static_cast<uint32_t>(std::min(8, W)),
                       h = static_cast<uint32_t>(std::min(8, j.height - lowest));
        if (std::none_of(page.objects.begin(), page.objects.end(), [&](const qrtest::Prcl3Object &o) {
                return o.x == 0 && o.width == w && o.height == h && o.y + o.height == static_cast<uint32_t>(T);
            }))
            out << "no white filler of " << w << " x " << h << " at the roll's end; ";
    }
    const auto held = [&](int y) { return !lines[static_cast<size_t>(y)].unsure && !may_drop(y); };
    const auto want = [&](int x, int y, unsigned k) -> int {
        const uint8_t *p = want_rgb(x, y);
        if (cmyk) {
            uint8_t inks[4];
            CmykInks(p, inks);
            return inks[k];
        }
        return channels == 3 ? p[k] : p[1];
    };
    const auto got = [&](int x, int y, unsigned k) -> int {
        return static_cast<uint32_t>(y) < page.height ? page.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y), k)
                                                      : qrtest::Paper(page.channels);
    };
    const bool exact = j.back_end == SampleBackEnd::page_language_rhv2;
    const bool wide = FormatOf(j.format).wide;
    int wrong = 0;
    for (int cy = 0; cy < T; cy += 8)
        for (int cx = 0; cx < W; cx += 8)
            for (unsigned k = 0; k < page.channels; ++k) {
                double sum_got = 0, sum_want = 0, n = 0;
                for (int y = cy; y < std::min(T, cy + 8); ++y)
                    for (int x = cx; x < std::min(W, cx + 8) && held(y); ++x) {
                        const int g = got(x, y, k), w = want(x, y, k);
                        sum_got += g, sum_want += w, ++n;
                        if (exact && std::abs(g - w) > (wide ? 1 : 0) && ++wrong <= 3)
                            out << "pixel " << x << "," << y << " (page " << lines[static_cast<size_t>(y)].page
                                << ") channel " << k << ": " << g << ", want " << w << "; ";
                    }
                if (!exact && n != 0 && std::fabs(sum_got - sum_want) / n > 12 && ++wrong <= 3)
                    out << "cell " << cx << "," << cy << " channel " << k << ": mean " << sum_got / n << ", want "
                        << sum_want / n << "; ";
            }
    if (wrong > 3) out << wrong << " differences";
    return out.str();
}

// The pages of a page-language roll job on the printer's pages: one roll, or, where a ResetJob
// between the pages ends the job and opens it again, each page a roll of its own (the job's
// records allow either, as for the raster rolls).
std::string CheckPageLanguageRolls(const Job &j, const std::vector<qrtest::Prcl3Page> &decoded,
                                   const std::vector<PagePlan> &plans, bool aborted)
{
    const size_t pages = plans.size();
    const auto rolls = [&](size_t per_roll) {
        const size_t count = (pages + per_roll - 1) / per_roll;
        if (decoded.size() != count)
            return std::to_string(decoded.size()) + " pages decoded, want " + std::to_string(count) + "; ";
        std::string got;
        for (size_t r = 0; r < count; ++r) {
            const size_t first = r * per_roll, end = std::min(pages, first + per_roll);
            const std::string diff = CheckPageLanguageRoll(j, decoded[r], plans, first, end, aborted && end == pages);
            if (!diff.empty())
                got += "roll of pages " + std::to_string(first) + ".." + std::to_string(end - 1) + ": " + diff;
        }
        return got;
    };
    const std::string one = rolls(pages);
    if (one.empty() || (j.calls_between & kReset) == 0 || pages == 1) return one;
    const std::string each = rolls(1);
    return each.empty() ? "" : "as one roll: " + one + "; as a roll a page: " + each;
}

struct DotBox {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    uint64_t dots = 0;
};
// The dots on the rasters above `end`.
DotBox BoxOf(const std::map<uint8_t, qrtest::DotPlane> &planes, int64_t end = INT64_MAX)
{
    DotBox b;
    for (const auto &[colour, plane] : planes)
        for (const auto &[y, row] : plane.rows)
            for (size_t x = 0; x < row.size() && y < end; ++x)
                if (row[x] != 0) {
                    b.x0 = std::min<int64_t>(b.x0, static_cast<int64_t>(x));
                    b.x1 = std::max<int64_t>(b.x1, static_cast<int64_t>(x));
                    b.y0 = std::min(b.y0, y);
                    b.y1 = std::max(b.y1, y);
                    ++b.dots;
                }
    return b;
}

// A job's raster decoder: the head starts where the model puts it, the spacings come from the
// stream, so that the page's first row is raster 0 and its first pixel dot 0.
qrtest::StreamDecoder RasterDecoder()
{
    qrtest::DecoderOptions options;
    options.nozzle_pitch = options.dot_step = 0;
    options.start_position = R::kHeadTopPosition;
    return qrtest::StreamDecoder(options);
}

// The darkness a pixel must print with: on the black mode the black ink alone (255 less the
// lightest sample), on the colour mode the strongest of the inks the pixel needs.
int InkOf(const Job &j, const uint8_t *p)
{
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return j.mode == 1 ? 255 - hi : std::max(255 - hi, hi - lo);
}

// The page's rows as the printer takes them, in the order they print. At dot scale s each band sent
// prints its rows 0, s, 2s ... counted from its first page row, and the same band sent white would
// take as many blank rows: the page with every band left out sent white instead is the reference.
// A gap (bands left out next to each other, the rows above the first band sent and below the last)
// is where the rules leave room: the driver sees only the bands sent, not the heights of those left
// out. Where the page's bands truly have one height (the last may be shorter, at the page's end), a
// band left out prints as the same band sent white, so each gap takes exactly the rows its bands
// take sent white; only a gap above a first band sent that reaches the page's end leaves that
// height unseen. A page with no band sent tells no height at all: its rows are one gap, taken as
// one band of its rows, (g + s - 1) / s (the rule where the bands seen leave the height open),
// which on a roll places the next page. Otherwise a gap of g rows takes at least (g + s - 1) / s
// rows (one band of its rows) and at most its rows sent white; where the bands seen up to it (the bands sent before it and the
// band after it) fit bands of one height H, at multiples of H in band rows from the first band's top,
// frame included, a shorter one only at the page's end, the gap may be taken as such bands, split
// where they start: k pieces take up to k (s - 1) / s rows more than sent white. A gap never takes
// more rows than it has.
struct GapCount {
    size_t before = 0; // the walked band sent after the gap (walked.size(): the rest of the page)
    int white = 0;     // the sampled rows its bands take sent white
    int least = 0, most = 0;
};

std::vector<GapCount> GapCounts(const Job &j, const PagePlan &plan)
{
    const int s = j.dot_scale, H = j.height, Ly = j.frame + j.offset_y;
    const auto sampled = [s](int rows) { return (std::max(0, rows) + s - 1) / s; };
    const std::vector<PagePlan::Walked> &walked = plan.walked;
    bool one_height = true;
    for (size_t i = 0; i < walked.size(); ++i)
        if (walked[i].rows != walked.front().rows && !(i + 1 == walked.size() && walked[i].rows < walked.front().rows))
            one_height = false;
    struct Seen {
        int top, rows;
        bool reaches_end;
    };
    std::vector<Seen> seen; // the bands sent so far, in band rows
    std::vector<GapCount> gaps;
    const auto gap = [&](size_t before, int first, int end, int white, const Seen *next) {
        GapCount g;
        g.before = before;
        g.white = white;
        g.least = sampled(end - first);
        g.most = white;
        if (seen.empty() && next == nullptr) {
            // No band sent: the page's rows as one band of them.
            g.most = g.least;
        } else if (one_height) {
            // Above a first band sent that reaches the page's end no band tells the height.
            if (!(seen.empty() && next->reaches_end)) g.least = white;
        } else {
            std::vector<Seen> told = seen;
            if (next != nullptr) told.push_back(*next);
            const auto full = std::find_if(told.begin(), told.end(), [](const Seen &b) { return !b.reaches_end; });
            const int h = full == told.end() ? 0 : full->rows;
            const bool fits = h > 0 && std::all_of(told.begin(), told.end(), [&](const Seen &b) {
                                  return b.top % h == 0 && (b.reaches_end ? b.rows <= h : b.rows == h);
                              });
            if (fits) {
                // The gap's band rows [first + Ly, end + Ly) split at the multiples of h.
                const int pieces = (end + Ly - 1) / h - (first + Ly) / h + 1;
                g.most = std::min(end - first, white + pieces * (s - 1) / s);
            }
        }
        gaps.push_back(g);
    };
    int reached = 0, top = 0, white = 0;
    for (size_t i = 0; i < walked.size(); ++i) {
        const PagePlan::Walked &b = walked[i];
        const Seen band{top, b.rows, b.end >= H};
        top += b.rows;
        if (!b.sent) {
            white += sampled(b.end - b.first);
            continue;
        }
        if (b.first > reached) gap(i, reached, b.first, white, &band);
        white = 0;
        reached = std::max(reached, b.end);
        seen.push_back(band);
    }
    if (reached < H) gap(walked.size(), reached, H, white, nullptr);
    return gaps;
}

// The page's sampled rows with each gap taking counts[i] rows: each entry the page row it carries,
// -1 for a blank row of a gap. band_first gets, for each sampled row, the first sampled row of the
// band sent that holds it (the row itself for a gap's rows).
std::vector<int> PlacedRows(const Job &j, const PagePlan &plan, const std::vector<GapCount> &gaps,
                            const std::vector<int> &counts, std::vector<int> *band_first = nullptr)
{
    std::vector<int> rows, firsts;
    const auto blank = [&](int n) {
        for (int k = 0; k < n; ++k) {
            firsts.push_back(static_cast<int>(rows.size()));
            rows.push_back(-1);
        }
    };
    size_t g = 0;
    for (size_t i = 0; i < plan.walked.size(); ++i) {
        const PagePlan::Walked &b = plan.walked[i];
        if (!b.sent) continue;
        if (g < gaps.size() && gaps[g].before == i) blank(counts[g++]);
        const int first = static_cast<int>(rows.size());
        for (int y = b.first; y < b.end; y += j.dot_scale) {
            firsts.push_back(first);
            rows.push_back(y);
        }
    }
    if (g < gaps.size()) blank(counts[g]);
    if (band_first != nullptr) *band_first = std::move(firsts);
    return rows;
}

// The halftone a page gets: the model's print modes ask for ordered dither whatever the page
// asks, and its per-page table replaces that by error diffusion for some colour corrections.
int PageHalftone(const Job &j)
{
    for (const auto &m : qrtest::SampleModel::kModeHalftones)
        if (m.colour_correction == j.colour_correction) return m.halftone_type;
    return qrtest::SampleModel::kHalftoneType;
}

// The rasters a page holds: its page format starts at 35/300 inch, whatever the top margin, and
// ends at the margin plus the page's rows (each row at py / sy rasters, rounded down), so that a
// margin under 35/300 inch cuts the page's end by what it lacks: a raster prints only below the
// format's end (counted after the top skip), and a page that holds none keeps its first.
int64_t PageFit(const Job &j)
{
    const int64_t py = R::kResolutions[j.resolution].y;
    const int64_t margin = j.margin >= 0 ? j.margin : (36 * j.src_res + 299) / 300;
    const int64_t bottom = (j.height + margin) * (py * 10 / j.src_res) / 10;
    return std::max<int64_t>(1, bottom - 35 * py / 300);
}

// How a page's rasters are held: a page of its own or a roll's last page (every raster of the page
// and none past it), a roll page with pages after it (its dots past its end are the next page's),
// and the pages an abort ended (a raster the printer had not put out by the abort holds no dot: a
// raster may lack its dots, never hold others).
struct HoldAs {
    bool open_end = false;
    bool cut_off = false;
    // A roll page's first raster on the roll (-1: a page of its own). At twice the printer's lines
    // the band driver's four-line steps run on across the page ends, and the halftone library takes
    // each step's rasters 2g and 2g + 1 of the roll as its two lines.
    int64_t from = -1;
};

// At twice the printer's lines a raster carries the first of a pair of sampled rows, and on a roll
// the pairs run on across the page ends: the page stays open, and the band driver's four-line step
// waits for the next band with up to three rows, so a page that leaves an odd row pairs it with the
// next page's first. That row (the page before's last) leads the next page: it prints on the
// raster the next page's first row shares, which the next page answers for.
struct Lead {
    const PagePlan *plan = nullptr; // the page it comes from (none: no row leads)
    int row = -1;                   // its row there, -1 a blank row of a gap
    bool operator==(const Lead &o) const { return plan == o.plan && row == o.row; }
};
// The sampled row a lead takes in the page it leads.
constexpr int kLeadRow = -2;

// The raster page against the plan, raster by raster. From the page's rules alone: the page starts
// at the top of its page format (raster 0 with the head's start position of the model); a sampled
// row covers py / sy printer rasters (source resolution s, printer resolution p), and at twice the
// printer's lines raster k carries sampled row 2k (pairs from the page top, an odd last row a
// raster of its own; on a roll from the row the page before left, `lead`, and a roll page with
// pages after it leaves its odd last row to the next, `lead_out`); a source pixel dots x x px / sx up
// to (x + 1) x px / sx. The top skip starts the page at the first raster whose row has dots, and a
// top margin under 35/300 inch cuts the page's end by what it lacks. A dot scale d prints rows 0,
// d, 2d ... of each band (`placed`, one placement of the page's rows, PlacedRows) and pixels 0, d,
// 2d ..., a pixel only when its d source pixels lie inside the clip.
//  - A raster that carries a row with a pixel of full ink (where two pixels make a dot, three in a
//    row) has a dot; one that carries a row without ink has none; no dot lies outside the page.
//  - Cell by cell (3 x 3 sampled pixels, on a page of stripes every pixel): none in a white cell
//    (one whose ring is white too), and a cell whose every pixel is inked holds a dot.
// Where a row's ink may or may not print a dot (mid-tones), the top skip may start the page at any
// such row above the first row of full ink: one of those starts must hold.
// On a roll at twice the printer's lines a library step may hold the last raster of one page and the
// first of the next (HoldAs::from): `before` is the row the raster before the page carries, `after`
// the row the raster after it carries (the next page's first raster, where the page leaves it no
// row), and `last_out` gets the row the page's last raster carries.
std::string CheckPlacedPage(const Job &j, const std::map<uint8_t, qrtest::DotPlane> &planes, const PagePlan &plan,
                            const std::vector<int> &placed, const std::vector<int> &placed_firsts, bool show,
                            HoldAs hold = {}, int64_t *held_rasters = nullptr, const Lead &lead = {},
                            Lead *lead_out = nullptr, const Lead &before = {}, const Lead &after = {},
                            Lead *last_out = nullptr)
{
    const int W = j.width, H = j.height, d = j.dot_scale;
    const R::Resolution &res = R::kResolutions[j.resolution];
    const int64_t sx = j.src_res, sy = j.src_res, px = res.x, py = res.y;
    const auto dot_of = [&](int64_t col) { return col * px / sx; };
    const int64_t page_dots = dot_of(W);
    // The page's sampled rows, after the row that leads it (its sampled row 0) where one does.
    std::vector<int> sampled, band_first;
    if (lead.plan != nullptr) sampled.push_back(kLeadRow), band_first.push_back(0);
    const int led = static_cast<int>(sampled.size());
    sampled.insert(sampled.end(), placed.begin(), placed.end());
    for (const int f : placed_firsts) band_first.push_back(f + led);
    const int rows_printed = static_cast<int>(sampled.size());
    std::vector<int> sample_of(static_cast<size_t>(H), -1);
    for (int m = 0; m < rows_printed; ++m)
        if (sampled[static_cast<size_t>(m)] >= 0) sample_of[static_cast<size_t>(sampled[static_cast<size_t>(m)])] = m;
    // Direct-ink pixels lie one plane sample apart whatever the dot scale: the halftone library
    // takes the clip's width / d pixels from the clip's first one on, each at its own column.
    const bool unsampled = d > 1 && DirectInk(j.format);
    const int cols_printed = unsampled ? W : (W + d - 1) / d;
    // The sampled page: its ink where a pixel prints, -1 where it prints white; after its rows those
    // of the rasters after and before it on the roll (`after`, `before`).
    const int kAfter = rows_printed, kBefore = rows_printed + 1;
    std::vector<int> ink(static_cast<size_t>(rows_printed + 2) * cols_printed, -1);
    // Sampled row m's ink from row y of a page's plan.
    const auto ink_of = [&](const PagePlan &from, int y, int m) {
        if (unsampled) {
            // The row's clip columns [c0, c1).
            int c0 = 0, c1 = W;
            while (c0 < W && !from.in_clip[static_cast<size_t>(y) * W + c0]) ++c0;
            while (c1 > c0 && !from.in_clip[static_cast<size_t>(y) * W + c1 - 1]) --c1;
            for (int k = c0; k < c0 + (c1 - c0) / d; ++k) {
                const uint8_t *p = from.page.at(k, y);
                if (p[0] != 255 || p[1] != 255 || p[2] != 255)
                    ink[static_cast<size_t>(m) * cols_printed + k] = InkOf(j, p);
            }
            return;
        }
        for (int k = 0; k < cols_printed; ++k) {
            bool inside = k * d + d <= W || d == 1;
            for (int x = k * d; x < k * d + d && x < W && inside; ++x)
                inside = from.in_clip[static_cast<size_t>(y) * W + x];
            const uint8_t *p = from.page.at(k * d, y);
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            if (inside && !white) ink[static_cast<size_t>(m) * cols_printed + k] = InkOf(j, p);
        }
    };
    for (int y = 0; y < H; ++y)
        if (sample_of[static_cast<size_t>(y)] >= 0) ink_of(plan, y, sample_of[static_cast<size_t>(y)]);
    if (lead.plan != nullptr && lead.row >= 0) ink_of(*lead.plan, lead.row, 0);
    if (after.plan != nullptr && after.row >= 0) ink_of(*after.plan, after.row, kAfter);
    if (before.plan != nullptr && before.row >= 0) ink_of(*before.plan, before.row, kBefore);
    // Each sampled row: without ink, with a pixel of full ink (a run of three where two pixels make
    // a dot, so that a whole pair is in it), or neither (its dots depend on the halftone).
    enum class Ink { none, some, full };
    // A line a few dots wide may rightly hold no dot even at full ink: the dither matrix holds
    // values above the highest rate, error diffusion may not have built up its error, and a tone
    // curve may take full ink below the full amount. A row is of full ink only over four dots.
    // The tone curve is the page's gamma and brightness; the colour corrections pick the model's
    // tables by document type, and the sample model has one set for every type (a second document
    // type, 10 and 11, brings an attribute plane that picks among them: counted as a change).
    const bool tone_changed =
        j.gamma != 100 || j.brightness != 0 || j.colour_correction == 10 || j.colour_correction == 11;
    const int64_t least_dots = 4;
    const int run_needed = sx > px ? 3 : 1, step = unsampled ? 1 : d;
    std::vector<Ink> row_ink(static_cast<size_t>(rows_printed + 2), Ink::none);
    // Rows with ink between none and full: a printer dot's level that is neither, where two source
    // pixels make a dot the pair's levels together. Only those leave an error for the diffusion
    // to carry, and only those lie close enough to white to share a block of the conversion.
    std::vector<bool> partial(static_cast<size_t>(rows_printed + 2), false);
    for (int m = 0; m < rows_printed + 2; ++m) {
        int run = 0;
        for (int k = 0; k < cols_printed; ++k) {
            const int v = ink[static_cast<size_t>(m) * cols_printed + k];
            if (v >= 0 && row_ink[static_cast<size_t>(m)] == Ink::none) row_ink[static_cast<size_t>(m)] = Ink::some;
            if (v >= 0 && v < 255) partial[static_cast<size_t>(m)] = true;
            if (sx > px && !unsampled && k % 2 == 0 && k + 1 < cols_printed &&
                ink[static_cast<size_t>(m) * cols_printed + k + 1] != v)
                partial[static_cast<size_t>(m)] = true;
            run = v >= 255 ? run + 1 : 0;
            const int64_t dots = dot_of(int64_t{k + 1} * step) - dot_of(int64_t{k + 1 - run} * step);
            if (run >= run_needed && dots >= least_dots) row_ink[static_cast<size_t>(m)] = Ink::full;
        }
    }
    // The sampled row each raster carries, from the page top.
    std::vector<int> carried;
    if (sy > py) {
        for (int m = 0; m < rows_printed; m += static_cast<int>(sy / py)) carried.push_back(m);
    } else {
        for (int m = 0; m < rows_printed; ++m) carried.insert(carried.end(), static_cast<size_t>(py / sy), m);
    }
    // Hybrid error diffusion scans for its first inked line in the clips' rows only: a row outside
    // the clips that prints as the partner of a clip's row (one printer line per sampled row) above
    // the first inked row inside the clips is passed over as blank.
    size_t first_clipped_ink = carried.size();
    for (size_t k = 0; k < carried.size() && PageHalftone(j) == 6; ++k) {
        const int row = sampled[static_cast<size_t>(carried[k])];
        if (row >= 0 && plan.sent[static_cast<size_t>(row)] && row_ink[static_cast<size_t>(carried[k])] != Ink::none) {
            first_clipped_ink = k;
            break;
        }
    }
    const auto passed_over = [&](size_t k) {
        const int row = sampled[static_cast<size_t>(carried[k])];
        return k < first_clipped_ink && row >= 0 && !plan.sent[static_cast<size_t>(row)];
    };
    // The top skip starts the page at the first raster whose row has ink (at twice the printer's
    // lines, the first pair whose first row has: at dot scale 2 the pairs are those of the sampled
    // rows, counted across bands and gaps as they are placed).
    std::vector<size_t> starts{0};
    if (j.top_skip) {
        starts.clear();
        // The skip ends where the lines that hold the first dots start. A row of mid-tone ink may
        // print no dot, so it may end at any raster whose row has ink, down to the first of full
        // ink (and a page without full ink may be skipped whole). Hybrid error diffusion finds the
        // first inked line ahead (in the clips' rows) and ends the skip at the first line of its
        // step, the other halftones at the first step with dots. At one printer line per sampled
        // row a step is two sampled rows, paired from the first row of the band that holds them:
        // an inked row that is the second of its pair starts the page at the first, white or not.
        bool full = false;
        for (size_t k = 0; k < carried.size() && !full; ++k) {
            const Ink c = row_ink[static_cast<size_t>(carried[k])];
            if (c == Ink::none) continue;
            // A row hybrid diffusion passes over as blank does not end the scan: the skip may end
            // at the first line of the step of the first inked row inside the clips below it.
            full = c == Ink::full && !(PageHalftone(j) == 6 && passed_over(k));
            size_t start = k;
            if (sy == py) {
                const int m = carried[start];
                const size_t phase = static_cast<size_t>(band_first[static_cast<size_t>(m)]);
                const int row = sampled[static_cast<size_t>(m)];
                if (start > phase && (start - phase) % 2 != 0) --start;
                // With SP the scan counts the band's rows inside its clip walked before the first
                // ink, while one thread hands on a step's rows outside the clip with it: the page
                // may then start as many rasters higher, on white rows.
                if (PageHalftone(j) == 6 && j.top_skip && row >= 0 && plan.sent[static_cast<size_t>(row)]) {
                    size_t outside = 0;
                    for (size_t i = phase; i < k; ++i) {
                        const int r = sampled[static_cast<size_t>(carried[i])];
                        outside += r >= 0 && !plan.sent[static_cast<size_t>(r)] ? 1 : 0;
                    }
                    for (size_t t = start >= outside + 1 ? start - outside - 1 : 0; outside != 0 && t < start; ++t)
                        if (std::find(starts.begin(), starts.end(), t) == starts.end()) starts.push_back(t);
                }
            }
            if (std::find(starts.begin(), starts.end(), start) == starts.end()) starts.push_back(start);
        }
        if (!full) starts.push_back(carried.size());
    }
    // The dots of each raster inside the page's width, and those outside it.
    std::map<int64_t, uint64_t> dots_on, beyond_on;
    for (const auto &[colour, plane] : planes)
        for (const auto &[y, row] : plane.rows)
            for (size_t x = 0; x < row.size(); ++x)
                if (row[x] != 0) ++(static_cast<int64_t>(x) < page_dots ? dots_on : beyond_on)[y];
    // Cells of 3 x 3 sampled pixels; on a page of stripes every sampled pixel is a cell.
    // (as many as make a printer dot where the source resolution is the finer).
    const int kCell = j.stripes ? std::max(1, j.src_res / std::min(res.x, res.y)) : 3;
    // Error diffusion may leave a light cell without a dot where its error has not built up yet,
    // and the dither matrix a mid-tone cell where its thresholds are high (rows 1 and 3 of its
    // four nearly empty, a gap in row 2: no dot in 3 x 3 pixels of 118 to 124).
    const int inked_enough = tone_changed ? 200 : 160;
    // The colour conversion works on both lines of a step at once, in blocks of two pixels on each
    // line: a block whose levels lie within 25 gets one ink on both lines. Error diffusion carries
    // the error of a level between none and full to the lines below. A raster of a row without ink
    // next to a row of such levels (sampled or not: at twice the printer's lines the row between
    // two rasters' rows shares the step) may then hold dots; next to rows of full ink only, none
    // (no block of full ink and white lies within 25, and full ink leaves no error), unless a tone
    // curve takes full ink below the full amount.
    const bool blocks = true;
    const auto shares_block = [&](int64_t k) {
        const auto close = [&](int m) {
            return m >= 0 && m < rows_printed &&
                   (partial[static_cast<size_t>(m)] || (tone_changed && row_ink[static_cast<size_t>(m)] != Ink::none));
        };
        const int m = carried[static_cast<size_t>(k)];
        const auto row_at = [&](int64_t at) {
            return at >= 0 && at < static_cast<int64_t>(carried.size()) ? carried[static_cast<size_t>(at)] : -1;
        };
        return blocks && (close(m - 1) || close(m + 1) || close(row_at(k - 1)) || close(row_at(k + 1)));
    };
    // A white cell's ring: one sampled pixel, or where a step's lines share their blocks one printer
    // line and one dot of them. On a page of full ink and white only, without a tone curve, no
    // block is shared and no error carried: the ring is only what shares a printer dot or raster
    // with the cell's pixels (where two source pixels make one).
    const bool exact =
        !tone_changed && std::none_of(partial.begin(), partial.begin() + rows_printed, [](bool b) { return b; });
    const int ring_y = exact    ? (sy > py ? 1 : 0)
                       : blocks ? static_cast<int>(std::max<int64_t>(1, sy / py))
                                : 1,
              ring_x = exact    ? (sx > px ? 1 : 0)
                       : blocks ? static_cast<int>(std::max<int64_t>(1, sx / px))
                                : 1;
    // Error diffusion hands the error of a level between none and full on to the pixels after it
    // and to the lines below, up to 15 dots aside, and a white pixel passes what it got on: a white
    // cell below (or on the lines of) such a level may print a dot. `carries[m]`: a row before
    // sampled row m leaves an error.
    std::vector<bool> carries(static_cast<size_t>(rows_printed) + 1, false);
    const bool diffused = PageHalftone(j) == 5 || PageHalftone(j) == 6;
    for (int m = 0; m < rows_printed && diffused; ++m)
        carries[static_cast<size_t>(m) + 1] = carries[static_cast<size_t>(m)] || partial[static_cast<size_t>(m)] ||
                                              (tone_changed && row_ink[static_cast<size_t>(m)] != Ink::none);
    // On a page of full ink and white only, without a tone curve, a dot prints from its own pixels:
    // the dots each sampled row's inked pixels print on (`own_dots`), where a dot may lie.
    std::vector<std::vector<bool>> own_dots;
    if (exact) {
        own_dots.assign(static_cast<size_t>(rows_printed), std::vector<bool>(static_cast<size_t>(page_dots), false));
        for (int m = 0; m < rows_printed; ++m)
            for (int k = 0; k < cols_printed; ++k) {
                if (ink[static_cast<size_t>(m) * cols_printed + k] < 0) continue;
                const int64_t x0 = dot_of(k), x1 = std::max(x0 + 1, dot_of(k + 1));
                for (int64_t x = x0; x < x1 && x < page_dots; ++x)
                    own_dots[static_cast<size_t>(m)][static_cast<size_t>(x)] = true;
            }
    }
    // A roll page is not cut. At twice the printer's lines one with pages after it that leaves an
    // odd row leaves that row's raster to the next page, which it leads.
    const int64_t whole = static_cast<int64_t>(carried.size());
    const bool leaves_row = hold.open_end && sy > py && rows_printed % 2 != 0;
    if (lead_out != nullptr) {
        const int last = sampled.empty() ? kLeadRow : sampled.back();
        *lead_out = !leaves_row ? Lead{} : last == kLeadRow ? lead : Lead{&plan, last};
    }
    const auto check = [&](size_t start) {
        std::ostringstream out;
        const int64_t skip = static_cast<int64_t>(start),
                      page_rasters = j.roll ? whole - skip - (leaves_row ? 1 : 0) : std::min(whole - skip, PageFit(j));
        // The rasters this page answers for: a roll page with pages after it ends at its last.
        const auto ours = [&](int64_t y) { return !hold.open_end || y < page_rasters; };
        // A raster that shares its library step with another page's raster shares its blocks too:
        // beside a level close to white there it may hold dots (and lose some of its own).
        const auto close = [&](int m) {
            return partial[static_cast<size_t>(m)] || (tone_changed && row_ink[static_cast<size_t>(m)] != Ink::none);
        };
        const bool first_shared =
            sy > py && hold.from >= 0 && hold.from % 2 != 0 && skip == 0 && before.plan != nullptr && close(kBefore);
        const bool last_shared = sy > py && hold.open_end && !leaves_row && hold.from >= 0 &&
                                 (hold.from + page_rasters - 1) % 2 == 0 && after.plan != nullptr && close(kAfter);
        const auto shared = [&](int64_t r) {
            return (r == 0 && first_shared) || (r == page_rasters - 1 && last_shared);
        };
        const auto raster_of = [&](int64_t row) { return row * py / sy - skip; };
        for (const auto &[colour, plane] : planes)
            if (plane.collisions != 0)
                out << plane.collisions << " dots of colour " << int(colour) << " printed twice; ";
        const DotBox box = BoxOf(planes, hold.open_end ? page_rasters : INT64_MAX);
        uint64_t beyond = 0;
        for (const auto &[y, n] : beyond_on) beyond += ours(y) ? n : 0;
        if (box.dots != 0 && (box.y0 < 0 || box.y1 >= page_rasters || beyond != 0))
            out << "dots outside the " << page_dots << " x " << page_rasters << " page: rasters " << box.y0 << ".."
                << box.y1 << ", dots " << box.x0 << ".." << box.x1 << "; ";
        int wrong = 0;
        for (int64_t r = 0; r < page_rasters; ++r) {
            const int m = carried[static_cast<size_t>(r + skip)];
            const Ink c = row_ink[static_cast<size_t>(m)];
            const auto at = dots_on.find(r);
            const uint64_t n = at == dots_on.end() ? 0 : at->second;
            const int row = sampled[static_cast<size_t>(m)];
            if (c == Ink::full && n == 0 && !hold.cut_off && !passed_over(static_cast<size_t>(r + skip)) &&
                ++wrong <= 3)
                out << "raster " << r << " carries "
                    << (row == kLeadRow ? std::string("the page before's inked last row")
                                        : "inked row " + std::to_string(row))
                    << " but has no dot; ";
            if (c == Ink::none && n != 0 && !shares_block(r + skip) && !shared(r) && ++wrong <= 3)
                out << "raster " << r << " carries "
                    << (row == kLeadRow ? std::string("the page before's white last row")
                        : row < 0       ? std::string("a blank row")
                                        : "white row " + std::to_string(row))
                    << " but has " << n << " dots; ";
        }
        for (int cy = 0; cy < rows_printed; cy += kCell)
            for (int cx = 0; cx < cols_printed; cx += kCell) {
                const int y1 = std::min(rows_printed, cy + kCell), x1 = std::min(cols_printed, cx + kCell);
                bool white = true, full = true;
                int least = 255;
                for (int m = cy - ring_y; m < y1 + ring_y; ++m)
                    for (int k = cx - ring_x; k < x1 + ring_x; ++k) {
                        // (The ring reaches the row of the raster a step shares with another page.)
                        const int at = m >= 0 && m < rows_printed         ? m
                                       : m >= rows_printed && last_shared ? kAfter
                                       : m < 0 && first_shared            ? kBefore
                                                                          : -1;
                        const int v = at >= 0 && k >= 0 && k < cols_printed
                                          ? ink[static_cast<size_t>(at) * cols_printed + k]
                                          : -1;
                        white = white && v < 0;
                        if (m >= cy && m < y1 && k >= cx && k < x1) {
                            full = full && v >= inked_enough;
                            least = std::min(least, v);
                        }
                    }
                const int64_t dy0 = raster_of(cy), dy1 = std::min(raster_of(y1), page_rasters), dx0 = dot_of(cx),
                              dx1 = dot_of(x1);
                // A cell of few dot positions at a light ink may rightly print none: it must hold the
                // ink of four dots at least.
                full = full && (dy1 - dy0) * (dx1 - dx0) * least >= 4 * 255;
                uint64_t dots = 0;
                for (const auto &[colour, plane] : planes)
                    for (auto it = plane.rows.lower_bound(dy0); it != plane.rows.end() && it->first < dy1; ++it)
                        for (int64_t x = dx0; x < dx1 && x < static_cast<int64_t>(it->second.size()); ++x)
                            if (it->second[static_cast<size_t>(x)] != 0) ++dots;
                if (white && dots != 0 && !carries[static_cast<size_t>(y1)] && ++wrong <= 3)
                    out << dots << " dots in white cell of rasters " << dy0 << ".." << dy1 - 1 << ", dots " << dx0
                        << ".." << dx1 - 1 << "; ";
                if (full && dots == 0 && !hold.cut_off && ++wrong <= 3)
                    out << "no dot in the inked cell of rasters " << dy0 << ".." << dy1 - 1 << ", dots " << dx0 << ".."
                        << dx1 - 1 << "; ";
            }
        for (const auto &[colour, plane] : planes) {
            if (exact)
                for (auto it = plane.rows.lower_bound(0); it != plane.rows.end() && it->first < page_rasters; ++it) {
                    if (shared(it->first)) continue;
                    const int m = carried[static_cast<size_t>(it->first + skip)];
                    const std::vector<bool> &own = own_dots[static_cast<size_t>(m)];
                    for (size_t x = 0; x < it->second.size() && static_cast<int64_t>(x) < page_dots; ++x)
                        if (it->second[x] != 0 && !own[x] && ++wrong <= 3)
                            out << "dot " << x << " of colour " << int(colour) << " on raster " << it->first
                                << ", where row " << sampled[static_cast<size_t>(m)] << " has no ink; ";
                }
        }
        // Diffused, full ink prints on every dot it covers whatever error the rows above left (it
        // leaves none), and without a tone curve full ink is the full amount: each raster holds
        // every dot of its row's ink, a row of fewer than four dots too (which the rule of full ink
        // above leaves open, for ordered dither and tone curves).
        for (int64_t r = 0; r < page_rasters && exact && diffused && !hold.cut_off; ++r) {
            if (passed_over(static_cast<size_t>(r + skip)) || shared(r)) continue;
            const int m = carried[static_cast<size_t>(r + skip)];
            for (int64_t x = 0; x < page_dots; ++x) {
                if (!own_dots[static_cast<size_t>(m)][static_cast<size_t>(x)]) continue;
                const bool dot =
                    std::any_of(planes.begin(), planes.end(), [&](const auto &cp) { return cp.second.get(x, r) != 0; });
                if (!dot && ++wrong <= 3)
                    out << "raster " << r << " has no dot " << x << ", where "
                        << (sampled[static_cast<size_t>(m)] == kLeadRow
                                ? std::string("the page before's last row")
                                : "row " + std::to_string(sampled[static_cast<size_t>(m)]))
                        << " is inked; ";
            }
        }
        if (wrong > 3) out << wrong << " rasters and cells wrong";
        if (held_rasters != nullptr) *held_rasters = page_rasters;
        if (last_out != nullptr) {
            const int m = page_rasters > 0 ? carried[static_cast<size_t>(page_rasters - 1 + skip)] : -1;
            const int row = m >= 0 ? sampled[static_cast<size_t>(m)] : kLeadRow;
            *last_out = page_rasters <= 0 ? before : row == kLeadRow ? lead : Lead{&plan, row};
        }
        return out.str();
    };
    if (show) {
        // The dots of each raster, and each raster's row from the page top before the top skip
        // (# full ink, + some ink).
        const auto mark = [&](int m) {
            const Ink c = row_ink[static_cast<size_t>(m)];
            return std::to_string(sampled[static_cast<size_t>(m)]) + (c == Ink::full ? "#" : c == Ink::some ? "+" : "");
        };
        std::cout << "dots on rasters:";
        for (const auto &[r, n] : dots_on) std::cout << " " << r << ":" << n;
        std::cout << "\nrasters carry rows:";
        for (const int m : carried) std::cout << " " << mark(m);
        std::cout << "\nall rows:";
        for (int m = 0; m < rows_printed; ++m) std::cout << " " << mark(m);
        std::cout << "\n" << std::flush;
    }
    std::string diff;
    for (const size_t start : starts) {
        diff = check(start);
        if (show) std::cout << "start " << start << ": " << diff << "\n";
        if (diff.empty()) break;
    }
    return diff;
}

// Where a roll page that holds leaves the next: the rasters it takes and the row it leaves it.
struct RollStep {
    int64_t rasters = 0;
    Lead lead;
    Lead last; // the row its last raster carries
    bool operator==(const RollStep &o) const { return rasters == o.rasters && lead == o.lead && last == o.last; }
};

// The raster page against every placement of its rows the rules admit (GapCounts): the gaps' counts
// taken in turn, the rows below each gap moving with it, the first placement with every gap as its
// bands sent white (as near as its counts admit). The page holds when one placement holds.
// With `lengths` (a roll page with pages after it) every placement is tried, and the rasters each
// placement that holds takes go there, with the row it leaves to the next page (which starts after
// them); `lead` is the row the page before left to this one; `before` and `after` as for
// CheckPlacedPage.
std::string CheckRasterPage(const Job &j, const std::map<uint8_t, qrtest::DotPlane> &planes, const PagePlan &plan,
                            HoldAs hold = {}, std::vector<RollStep> *lengths = nullptr, const Lead &lead = {},
                            const Lead &before = {}, const Lead &after = {})
{
    // (At dot scale 1 every gap takes its rows: one placement.)
    const std::vector<GapCount> gaps = GapCounts(j, plan);
    // The rest of the page below the last band sent holds no row: its most rows only end the page
    // lowest (on a roll page with pages after it, its rows place the next page).
    std::vector<int> first, counts;
    for (const GapCount &g : gaps) {
        const bool rest = g.before == plan.walked.size() && lengths == nullptr;
        first.push_back(rest ? g.most : std::clamp(g.white, g.least, g.most));
        counts.push_back(rest ? g.most : g.least);
    }
    const auto check = [&](const std::vector<int> &c) {
        std::vector<int> band_first;
        const std::vector<int> rows = PlacedRows(j, plan, gaps, c, &band_first);
        const bool show = qrrandom::ShowRasters();
        if (show) {
            std::cout << "gap rows:";
            for (size_t g = 0; g < gaps.size(); ++g)
                std::cout << " " << c[g] << " (" << gaps[g].least << ".." << gaps[g].most << ", white " << gaps[g].white
                          << ")";
            std::cout << "\n";
        }
        RollStep step;
        std::string diff = CheckPlacedPage(j, planes, plan, rows, band_first, show, hold, &step.rasters, lead,
                                           &step.lead, before, after, &step.last);
        if (diff.empty() && lengths != nullptr && std::find(lengths->begin(), lengths->end(), step) == lengths->end())
            lengths->push_back(step);
        return diff;
    };
    const std::string diff = check(first);
    if (diff.empty() && lengths == nullptr) return diff;
    // Every other combination of the gaps' counts.
    for (bool more = true; more;) {
        if (counts != first && check(counts).empty() && lengths == nullptr) return "";
        more = false;
        for (size_t g = 0; g < gaps.size() && !more; ++g) {
            if (gaps[g].before == plan.walked.size() && lengths == nullptr) continue;
            more = counts[g] < gaps[g].most;
            counts[g] = more ? counts[g] + 1 : gaps[g].least;
        }
    }
    return lengths != nullptr && !lengths->empty() ? "" : diff;
}

// What a job must end with: printed (code 0), or refused with its code at its call.
struct Outcome {
    int32_t code = 0;
    std::string call;
};

// From the format tables of the band driver and the page-language encoders, and the recorded
// deviations: a combination the library cannot print is refused at the page start (or, for an
// attribute plane it cannot take, at the first band); every other one prints.
Outcome Expected(const Job &j, const std::vector<PagePlan> &plans)
{
    const bool pl = PageLanguage(j), jpeg = j.back_end == SampleBackEnd::page_language_jpeg, colour = j.mode == 0;
    const int base = j.format >= 128 ? j.format - 128 : j.format;
    // The modes' halftone layouts take no ten-sample pixels and only the direct-ink format of their
    // own ink count (one ink on the black mode, four on the colour mode); the page language takes
    // none.
    if (base == 10 || (DirectInk(j.format) && (pl || j.format != (colour ? 104 : 101)))) return {-3001, "InitPage"};
    // Two source pixels to a printer dot take a colour path with a colour table: direct inks have
    // none, and the halftone library refuses the job.
    if (DirectInk(j.format) && j.src_res > R::kResolutions[j.resolution].x) return {-3001, "InitPage"};
    // XRGB has no conversion to either mode's layout; BGR and grey have none to the colour mode's
    // four-byte layout, CMYK none to the colour mode's colour path; the page-language encoders take
    // no BGR, and the JPEG encoder no CMYK.
    if (base == 3 || (base == 2 && (colour || pl)) || (base == 4 && ((colour && !pl) || jpeg)) ||
        (base == 0 && colour && !pl))
        return {-204, "InitPage"};
    const bool attribute_plane = j.colour_correction == 10 || j.colour_correction == 11;
    // The page language takes no second document type.
    if (pl && attribute_plane) return {-207, "InitPage"};
    if (attribute_plane) {
        // The attribute plane is one byte a pixel for BGR (RGB reaches the driver as RGBX), and then
        // comes with the band; four bytes for the four-byte formats; other formats have none.
        const bool band_needed = base == 2;
        const bool refused = (band_needed && !j.attributes) || base == 0 || DirectInk(j.format);
        bool any_band = false;
        for (const PagePlan &p : plans) any_band = any_band || !p.bands.empty();
        if (j.abort_after == 0 && plans.size() == 1) any_band = false;
        if (refused && any_band) return {-203, "BandOut"};
    }
    return {};
}

struct Verdict {
    std::string failure; // "" when the job passed
    bool refused = false;
    std::string refusal; // code@call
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

using Planes = std::map<uint8_t, qrtest::DotPlane>;

// Raster pages held raster by raster: every page printed on the raster back end, sheets and roll
// pages (at twice the printer's lines after pages of an odd row count too), aborted ones too, and
// those whose record asks for the turn (the raster back end does not turn), so the pages' plans
// decide nothing.
bool RasterHeld(const Job &j, const std::vector<PagePlan> &)
{
    return j.back_end == SampleBackEnd::raster;
}

// The dots of `planes` from raster `from` on, moved up by it.
Planes RastersFrom(const Planes &planes, int64_t from)
{
    Planes part;
    for (const auto &[colour, plane] : planes) {
        qrtest::DotPlane &to = part[colour];
        to.collisions = plane.collisions;
        for (auto it = plane.rows.lower_bound(from); it != plane.rows.end(); ++it)
            to.rows.emplace(it->first - from, it->second);
    }
    return part;
}

// A roll's pages [first, end) in the printer's one page `roll`: each placed in the rasters after the
// one before, in every way the gaps of the pages before it admit, and not cut at a page end. The
// top skip is not the roll's: a continuous job's page record has top-skip mode 0, and a roll page
// keeps its blank top. A page's rows are those the host sent, past the page's length where the
// page grew. At twice the printer's lines an odd row a page leaves leads the next page (Lead). The
// pages of an aborted roll are held as far as they went out.
std::string CheckRoll(const Job &j, const Planes &roll, const std::vector<PagePlan> &views, size_t first, size_t end,
                      bool aborted)
{
    Job continuous = j;
    continuous.top_skip = false;
    continuous.height = DataRows(j);
    continuous.grown = 0;
    std::string failure;
    // The row the next page's first raster carries where the page leaves it none: its first row,
    // blank where its first band is left out; and the row each page's last raster carries.
    const auto first_row = [&](size_t p) {
        const std::vector<PagePlan::Walked> &w = views[p].walked;
        return Lead{&views[p], !w.empty() && w.front().sent ? w.front().first : -1};
    };
    std::vector<Lead> before(views.size());
    const std::function<bool(size_t, int64_t, const Lead &)> place = [&](size_t p, int64_t from, const Lead &lead) {
        const Planes part = RastersFrom(roll, from);
        const bool last = p + 1 == end;
        std::vector<RollStep> steps;
        const std::string diff =
            CheckRasterPage(continuous, part, views[p], {!last, aborted, from}, last ? nullptr : &steps, lead,
                            before[p], last ? Lead{} : first_row(p + 1));
        if (!diff.empty()) {
            if (failure.empty())
                failure = "roll page " + std::to_string(p) + " from raster " + std::to_string(from) +
                          (lead.plan != nullptr ? " led by the page before's last row" : "") + ": " + diff;
            return false;
        }
        for (const RollStep &step : steps) {
            before[p + 1] = step.last;
            if (place(p + 1, from + step.rasters, step.lead)) return true;
        }
        return last;
    };
    return place(first, 0, Lead{}) ? "" : failure;
}

// The raster pages of a job against their views (the aborted page's: its rows sent before the
// abort). Sheets each on a page of the decoder; a roll on one, or, where ResetJob between the pages
// ends it, each page a roll of its own; the printer may feed blank pages after a roll's last raster.
std::string CheckRasterJob(const Job &j, const std::vector<Planes> &decoded, const std::vector<PagePlan> &views)
{
    std::ostringstream out;
    const bool aborted = j.abort_after >= 0;
    const size_t pages = views.size();
    const Planes none;
    if (!j.roll) {
        // An aborted page that put out no raster may leave no page.
        if (decoded.size() != pages && !(aborted && decoded.size() + 1 == pages))
            out << decoded.size() << " pages decoded; ";
        for (size_t p = 0; p < pages; ++p) {
            const bool cut_off = aborted && p + 1 == pages;
            const std::string diff =
                CheckRasterPage(j, p < decoded.size() ? decoded[p] : none, views[p], {false, cut_off});
            if (!diff.empty()) out << "page " << p << ": " << diff;
        }
        return out.str();
    }
    // A roll on one page of the printer (a page without dots may leave none), with blank pages fed
    // after it; a ResetJob between the pages may end the roll (each page then a roll of its own) or
    // keep it, as the job's records allow their reuse.
    const auto rolls = [&](size_t per_roll) {
        std::ostringstream got;
        size_t at = 0;
        for (size_t first = 0; first < pages; first += per_roll) {
            const size_t end = std::min(pages, first + per_roll);
            // A roll with nothing to print may leave no page of the printer.
            const bool blank = std::all_of(views.begin() + static_cast<ptrdiff_t>(first),
                                           views.begin() + static_cast<ptrdiff_t>(end), [](const PagePlan &v) {
                                               return std::all_of(v.page.rgb.begin(), v.page.rgb.end(),
                                                                  [](uint8_t c) { return c == 255; });
                                           });
            if (blank && (at >= decoded.size() || BoxOf(decoded[at]).dots != 0)) continue;
            got << CheckRoll(j, at < decoded.size() ? decoded[at] : none, views, first, end, aborted);
            ++at;
            while (at < decoded.size() && decoded.size() - at > (pages - end) / per_roll &&
                   BoxOf(decoded[at]).dots == 0)
                ++at;
        }
        for (; at < decoded.size(); ++at)
            if (BoxOf(decoded[at]).dots != 0) got << "dots on page " << at << " of the printer, after the roll; ";
        return got.str();
    };
    const std::string one = rolls(pages);
    if (one.empty() || (j.calls_between & kReset) == 0) return one;
    const std::string each = rolls(1);
    if (!each.empty()) out << "as one roll: " << one << "; as a roll a page: " << each;
    return out.str();
}

// The page end the text gives an aborted page, before the job's end: on the raster back end, where
// the sample model has the newer page end and no cut after an aborted page, a form feed alone; on
// the page language the terminate command without an eject, the printer's reset, a remote-mode
// block that sets the cut (AC 41) and a form feed. Nothing of the page's image is flushed first.
qrtest::Bytes AbortedPageEnd(const Job &j)
{
    if (!PageLanguage(j)) return {0x0C};
    qrtest::Bytes b;
    const auto add = [&](std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); };
    add({0x1B, 0x70, 0x00, 0x03, 't', 'e', 'r', 'm', 'E', ':', 0x00});            // terminate, E:00
    add({0x1B, 0x40});                                                            // reset
    add({0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1'}); // enter remote mode
    add({'A', 'C', 0x02, 0x00, 0x00, 0x41});                                      // the cut after the page
    add({0x1B, 0x00, 0x00, 0x00});                                                // leave remote mode
    add({0x0C});
    return b;
}

// The commands of a stream of the job's back end.
std::vector<qrtest::StreamCommand> CommandsOf(const Job &j, const qrtest::Bytes &stream, std::string *error)
{
    if (PageLanguage(j)) {
        qrtest::Prcl3Options options;
        options.jpeg8 = &qrtest::DecodeJpeg8;
        qrtest::Prcl3Decoder d(options);
        if (!d.decode(stream)) *error = d.error();
        return d.commands();
    }
    qrtest::StreamDecoder d = RasterDecoder();
    if (!d.decode(stream)) *error = d.error();
    return d.commands();
}

// The passes of the open page an aborted raster job at twice the printer's lines has sent by the
// abort, at least and at most. Its page end first hands the pass engine the rows of the four-line
// step the band driver still held: every row handed on before the abort (the rows of gaps as blank
// rows) is then on a raster, a pair of rows a raster and an odd last one a raster of its own, less
// the blank rasters at the page's top, which go to the upper skip (with SP or without) and not to
// the pass engine. The passes whose last raster is among them go out, and no other. Exact on a
// sheet at dot scale 1 whose first row is full black (no skip), where every row up to the end of
// the last band sent is handed on; elsewhere at most the passes all those rows complete (a roll's
// earlier pages' rows counted on, its one open page running on). Where they reach the page's end,
// its last pass may go out: no bound.
struct PassRange {
    int64_t least = 0, most = INT64_MAX;
};

// The page rows up to the end of the last band sent (of an aborted page's view: before the abort).
int64_t RowsToLastBand(const PagePlan &view)
{
    int64_t rows = 0;
    for (const PagePlan::Walked &b : view.walked)
        if (b.sent) rows = b.end;
    return rows;
}

PassRange PassesAtAbort(const Job &j, const std::vector<PagePlan> &views)
{
    if (WeaveOf(j).passes != 1) return {};
    int64_t rows = RowsToLastBand(views.back());
    if (rows >= j.height || (!j.roll && (rows + 1) / 2 >= PageFit(j))) return {};
    if (j.roll)
        for (size_t p = 0; p + 1 < views.size(); ++p) rows += DataRows(j);
    const int64_t most = PassesOut(j, (rows + 1) / 2);
    // The first row (as the page prints) sent, and black inside its clip on a run of eight pixels
    // (four dots) without a tone curve: it prints.
    const PagePlan &v = views.back();
    const bool toned = j.gamma != 100 || j.brightness != 0 || j.colour_correction == 10 || j.colour_correction == 11;
    int run = 0;
    for (int x = 0; x < j.width && run < 8 && !toned && !v.walked.empty() && v.walked.front().sent; ++x) {
        const uint8_t *p = v.page.at(x, 0);
        run = v.in_clip[static_cast<size_t>(x)] && p[0] == 0 && p[1] == 0 && p[2] == 0 ? run + 1 : 0;
    }
    const bool exact = !j.roll && j.dot_scale == 1 && run >= 8;
    return {exact ? most : 0, most};
}

// An aborted job's stream against the same job not aborted (the same page sent another way), on
// both back ends and sheet and roll alike. Up to the abort it is that job's stream as it stood when
// the band before the abort had been handed on, pass for pass: every pass the pass engine sends
// ends with a carriage return that its data sink flushes to the host, and every image object of
// the page language is flushed once sent, so the bytes the host had from the job not aborted by
// then hold every pass and object that went out. After them come only what the job not aborted
// also had in the spooler (the page's set-up commands), the page end the text gives an aborted
// page and the job's end: nothing of the open page goes out after the abort, earlier pages' passes
// that the pass engine still held included (a roll's pages are one open page). At twice the
// printer's lines passes may follow: the page end first hands the pass engine the rows of the
// four-line step the band driver still held, and their rasters may complete passes, those the job
// not aborted sends once it has them: as many passes as the rows sent complete (PassesAtAbort).
std::string AbortedAsNotAborted(const Job &j, const JobRun &cut, const JobRun &whole,
                                const std::vector<PagePlan> &plans)
{
    std::ostringstream out;
    const qrtest::Bytes A = qrtest::WithoutClock(cut.stream), N = qrtest::WithoutClock(whole.stream);
    std::string error;
    const std::vector<qrtest::StreamCommand> a = CommandsOf(j, A, &error), n = CommandsOf(j, N, &error);
    if (!error.empty()) return "not decoded: " + error + "; ";
    // The job's end: from the job not aborted's last printer reset on.
    const auto reset =
        std::find_if(n.rbegin(), n.rend(), [](const qrtest::StreamCommand &c) { return c.name == "ESC @"; });
    if (reset == n.rend()) return "the job not aborted has no end; ";
    const size_t job_end = N.size() - reset->offset;
    const qrtest::Bytes page_end = AbortedPageEnd(j);
    if (A.size() < page_end.size() + job_end) return "the stream is shorter than its page end and job end; ";
    const size_t body = A.size() - job_end - page_end.size();
    // The job's end as the job not aborted ends, command for command; the counts of the JX record
    // (the paper fed, the dots printed) are what the job printed.
    for (const qrtest::StreamCommand &c : a) {
        if (c.offset < body + page_end.size()) continue;
        const size_t at = c.offset - (body + page_end.size()) + reset->offset;
        const auto same =
            std::find_if(n.begin(), n.end(), [&](const qrtest::StreamCommand &k) { return k.offset == at; });
        if (same == n.end() || same->name != c.name || same->length != c.length ||
            (c.name != "remote JX" && !std::equal(A.begin() + static_cast<ptrdiff_t>(c.offset),
                                                  A.begin() + static_cast<ptrdiff_t>(c.offset + c.length),
                                                  N.begin() + static_cast<ptrdiff_t>(at)))) {
            out << "the job's end differs from the job not aborted's at " << c.name << " (" << c.text << "); ";
            break;
        }
    }
    if (!std::equal(page_end.begin(), page_end.end(), A.begin() + static_cast<ptrdiff_t>(body))) {
        out << "the aborted page does not end with its page end; its last commands:";
        for (const qrtest::StreamCommand &c : a)
            if (c.offset + c.length > body) out << " " << c.name << " (" << c.text << ")";
        return out.str() + "; ";
    }
    const auto mismatch =
        std::mismatch(A.begin(), A.begin() + static_cast<ptrdiff_t>(std::min(body, N.size())), N.begin());
    const size_t same = static_cast<size_t>(mismatch.first - A.begin());
    if (same < body) {
        const auto in = std::find_if(a.begin(), a.end(),
                                     [&](const qrtest::StreamCommand &c) { return c.offset + c.length > same; });
        out << "up to the abort the stream differs from the job not aborted's at byte " << same << " of " << body;
        if (in != a.end()) out << " (" << in->name << " " << in->text << ")";
        out << "; ";
    }
    const size_t k = static_cast<size_t>(j.abort_after);
    if (whole.handed.empty()) return out.str() + "the job not aborted reached no band of its last page; ";
    const size_t mark = whole.handed[std::min(k, whole.handed.size() - 1)];
    if (body < mark)
        out << "lacks bytes " << body << ".." << mark - 1 << " of the " << mark
            << " the job not aborted had sent when the band before the abort was handed on; ";
    const bool held_step = !PageLanguage(j) && j.src_res > R::kResolutions[j.resolution].y;
    for (const qrtest::StreamCommand &c : n) {
        if (c.offset < mark || c.offset >= std::min(body, same) || held_step) continue;
        if (c.name == "CR" || c.name == "ESC i" || c.name == "mkim" || c.name == "dsnd") {
            out << "sends " << c.name << " at byte " << c.offset << " after the " << mark
                << " bytes the job not aborted had sent when the band before the abort was handed on; ";
            break;
        }
    }
    if (held_step) {
        // The passes of the open page (from the last page end on), each ended by its carriage
        // return, none cut short.
        size_t open = 0;
        for (const qrtest::StreamCommand &c : a)
            if (c.offset < body && c.name == "FF") open = c.offset + c.length;
        int64_t passes = 0;
        bool cut_short = false;
        for (const qrtest::StreamCommand &c : a) {
            if (c.offset < open || c.offset >= body) continue;
            if (c.name == "CR") ++passes, cut_short = false;
            if (c.name == "ESC i") cut_short = true;
        }
        std::vector<PagePlan> views = plans;
        views.back() = Plan(j, j.pages - 1, j.abort_after);
        const PassRange want = PassesAtAbort(j, views);
        if (passes < want.least || passes > want.most)
            out << "the open page sent " << passes << " passes by the abort, where the rows sent before it complete "
                << want.least << (want.most == want.least ? std::string("") : " to " + std::to_string(want.most))
                << "; ";
        if (cut_short) out << "the open page's last raster command by the abort ends no pass; ";
    }
    return out.str();
}

// The dots an aborted job put out, each as the same job not aborted prints it: the printer had the
// same rows up to the abort (the same page sent another way).
std::string AbortedDotsAsWhole(const JobRun &whole, const std::vector<Planes> &decoded)
{
    qrtest::StreamDecoder d = RasterDecoder();
    if (!d.decode(whole.stream)) return "the job not aborted not decoded; ";
    std::ostringstream out;
    int wrong = 0;
    const qrtest::DotPlane blank;
    for (size_t p = 0; p < decoded.size(); ++p)
        for (const auto &[colour, plane] : decoded[p]) {
            const Planes *same = p < d.pages().size() ? &d.pages()[p] : nullptr;
            const qrtest::DotPlane &want = same != nullptr && same->count(colour) != 0 ? same->at(colour) : blank;
            for (const auto &[y, row] : plane.rows)
                for (size_t x = 0; x < row.size(); ++x)
                    if (row[x] != 0 && row[x] != want.get(static_cast<int64_t>(x), y) && ++wrong <= 3)
                        out << "page " << p << " dot " << x << " of colour " << int(colour) << " on raster " << y
                            << " is " << int(row[x]) << ", not aborted " << int(want.get(static_cast<int64_t>(x), y))
                            << "; ";
        }
    if (wrong > 3) out << wrong << " dots unlike the job's not aborted; ";
    return out.str();
}

// A raster page whose record asks for the turn against the same page without it (the same page
// sent another way): the raster back end does not turn, so the job returns the same codes and
// sends the same stream, byte for byte, the clock bytes cleared.
std::string TurnedAsUnturned(const Job &j, const std::vector<PagePlan> &plans, const JobRun &turned)
{
    if (j.back_end != SampleBackEnd::raster || j.rotation == 0) return "";
    Job unturned = j;
    unturned.rotation = 0;
    const JobRun run = RunJob(unturned, plans, Path::kOneThread);
    std::ostringstream out;
    if (CallList(run) != CallList(turned))
        out << "returns " << CallList(turned) << ", the page without the turn " << CallList(run) << "; ";
    const qrtest::Bytes a = qrtest::WithoutClock(turned.stream), b = qrtest::WithoutClock(run.stream);
    if (a != b) {
        const size_t n = std::min(a.size(), b.size());
        const size_t at = static_cast<size_t>(
            std::mismatch(a.begin(), a.begin() + static_cast<ptrdiff_t>(n), b.begin()).first - a.begin());
        out << "stream differs from the page's without the turn (" << a.size() << " / " << b.size()
            << " bytes, from byte " << at << "); ";
    }
    return out.str();
}

// ---- the checks of raw dot counts ------------------------------------------------------------------

// The first difference between two jobs' reads of raw dot counts ("" where none).
std::string DotReadDifference(const std::vector<DotSums> &got, const std::vector<DotSums> &want)
{
    std::ostringstream out;
    if (got.size() != want.size()) out << got.size() << " reads, not " << want.size() << "; ";
    for (size_t r = 0; r < std::min(got.size(), want.size()); ++r)
        for (size_t e = 0; e < got[r].size(); ++e)
            if (got[r][e] != want[r][e]) {
                static const char *const kSizes[] = {"small", "medium", "large"};
                out << "read " << r << " has " << got[r][e] << " " << kSizes[e % 3] << " dots of ink " << e / 3
                    << ", not " << want[r][e] << "; ";
                return out.str();
            }
    return out.str();
}

// The page printer's pages are held by their raw counts alone: each path that gives them is run
// again with its per-ink workers held up at random points, so that a count that follows the
// threads' timing shows. On the raster back end the stream holds every dot of the page.
constexpr unsigned kHeldUpWorkers = 150; // microseconds at most

// A path's raw dot counts against the one thread's, read for read (page-printer jobs).
std::string DotReadsOnPath(const Job &j, const std::vector<PagePlan> &plans, const JobRun &one, const JobRun &other,
                           Path path)
{
    std::string out;
    if (const std::string d = DotReadDifference(other.dot_reads, one.dot_reads); !d.empty())
        out += std::string(PathName(path)) + " raw dot counts: " + d;
    if (j.back_end == SampleBackEnd::page_printer) {
        const JobRun again = RunJob(j, plans, path, kHeldUpWorkers);
        if (CallList(again) != CallList(one))
            out += std::string(PathName(path)) + " held up returns " + CallList(again);
        if (qrtest::WithoutClock(again.stream) != qrtest::WithoutClock(one.stream))
            out += std::string(PathName(path)) + " held up: stream differs; ";
        if (const std::string d = DotReadDifference(again.dot_reads, one.dot_reads); !d.empty())
            out += std::string(PathName(path)) + " held up raw dot counts: " + d;
    }
    return out;
}

// An aborted page-printer job against the same job whose last page ends, not aborted, after the
// bands sent before the abort (see CheckDotReads). The page end the text gives the page printer is
// the same with and without the abort, and so is the job's end, but for the dot counts (held by
// the reads).
std::string AbortedPagePrinterJob(const Job &j, const std::vector<PagePlan> &plans, const JobRun &cut)
{
    Job whole = j;
    whole.abort_after = -1;
    std::vector<PagePlan> views = plans;
    views.back() = Plan(j, j.pages - 1, j.abort_after);
    // (No call follows an aborted page.)
    const JobRun ended = RunJob(whole, views, Path::kOneThread, 0, false);
    // (A band the aborted job never sent may be refused: the job not aborted is then no reference.)
    if (ended.refused != 0) return "";
    std::ostringstream out;
    // The lines that page's end still hands on, which the abort drops: the page's rest in empty-band
    // mode; on a roll at twice the printer's lines the rows of the open four-line step, halftoned
    // with blank rows to its end (the abort halftones them alone).
    const bool drops = j.empty_band || (j.roll && j.src_res == 2 * R::kResolutions[j.resolution].y);
    const qrtest::Bytes a = qrtest::WithoutClock(cut.stream), n = qrtest::WithoutClock(ended.stream);
    const size_t k = std::min(a.size(), n.size());
    const size_t at = static_cast<size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<ptrdiff_t>(k), n.begin()).first - a.begin());
    // A page end whose page handed no line on adds a line feed before its form feed: the aborted
    // page that handed on none, where the rest of the page not aborted did.
    const bool line_feed =
        drops && a.size() == n.size() + 1 && at + 1 < a.size() && a[at] == 0x0A && a[at + 1] == 0x0C &&
        std::equal(a.begin() + static_cast<ptrdiff_t>(at) + 1, a.end(), n.begin() + static_cast<ptrdiff_t>(at));
    // An aborted roll page is a page end of its own, where the page not aborted leaves the roll to
    // the job's end: with SP, a page that printed no line is a blank page counted, not fed, so the
    // form feed the job's end sends for the roll does not come.
    DotSums a_rest{}, n_rest{};
    const size_t before = cut.reads_before_last_page;
    for (size_t r = before; r < cut.dot_reads.size(); ++r)
        for (size_t e = 0; e < a_rest.size(); ++e) a_rest[e] += cut.dot_reads[r][e];
    for (size_t r = before; r < ended.dot_reads.size(); ++r)
        for (size_t e = 0; e < n_rest.size(); ++e) n_rest[e] += ended.dot_reads[r][e];
    const bool blank_roll_page =
        j.roll && j.top_skip && std::all_of(a_rest.begin(), a_rest.end(), [](uint64_t v) { return v == 0; });
    const bool no_feed =
        blank_roll_page && n.size() == a.size() + 1 && n[at] == 0x0C &&
        std::equal(a.begin() + static_cast<ptrdiff_t>(at), a.end(), n.begin() + static_cast<ptrdiff_t>(at) + 1);
    if (a != n && !line_feed && !no_feed)
        out << "aborted: the stream differs from the job's ended after the bands sent (" << a.size() << " / "
            << n.size() << " bytes, from byte " << at << "); ";
    if (ended.reads_before_last_page != before || cut.dot_reads.size() < before || ended.dot_reads.size() < before) {
        out << "aborted: " << before << " reads before the last page, not " << ended.reads_before_last_page << "; ";
        return out.str();
    }
    const std::vector<DotSums> a_before(cut.dot_reads.begin(), cut.dot_reads.begin() + static_cast<ptrdiff_t>(before)),
        n_before(ended.dot_reads.begin(), ended.dot_reads.begin() + static_cast<ptrdiff_t>(before));
    if (const std::string d = DotReadDifference(a_before, n_before); !d.empty())
        out << "aborted: before the last page: " << d;
    // At twice the lines the abort halftones the open step's rows alone, a step of fewer lines whose
    // blocks pair other rows, so those rows (three at most) may print other dots than in the step
    // the page not aborted completes: the page may gain at most what three rows hold.
    const int64_t prt_x = R::kResolutions[j.resolution].x;
    const uint64_t alone =
        j.roll && !j.empty_band && j.src_res == 2 * R::kResolutions[j.resolution].y
            ? static_cast<uint64_t>(3 * j.dot_scale *
                                    ((j.width * std::max<int64_t>(prt_x, j.src_res) + j.src_res - 1) / j.src_res))
            : 0;
    for (size_t e = 0; e < a_rest.size(); ++e)
        if (drops ? a_rest[e] > n_rest[e] + alone : a_rest[e] != n_rest[e]) {
            out << "aborted: the last page counts " << a_rest[e] << " dots of ink " << e / 3 << " size " << e % 3
                << ", the same page ended after the bands sent " << n_rest[e] << "; ";
            break;
        }
    return out.str();
}

// Whether each row of every page-printer page is inside its band's clip, so that no line of the page
// is blank: no clip, no band left out, no frame around the page's rows.
bool NoBlankLine(const Job &j)
{
    return !j.clips && !j.own_clips && j.left_out == 0 && j.out_bands == 0 && j.blank_pages == 0 && j.frame == 0 &&
           !j.offsets && !j.empty_band && j.rotation == 0;
}

// What a page-printer job's reads of raw dot counts must be, against what is independent of the band
// driver's paths:
//  - no dot on white pages;
//  - the top skip mode (SP) only drops blank lines (on the page printer, which never prints, every
//    one after the skip): a page without blank lines halftones every line as without SP, and a roll
//    takes no top skip mode at all; such jobs count what the same job without SP counts;
//  - an aborted page-printer job counts what the same job counts whose last page ends, not aborted,
//    after the bands sent before the abort (AbortedPagePrinterJob).
std::string CheckDotReads(const Job &j, const std::vector<PagePlan> &plans, const JobRun &one)
{
    if (j.back_end != SampleBackEnd::page_printer || one.refused != 0) return "";
    std::ostringstream out;
    if (j.white)
        for (size_t r = 0; r < one.dot_reads.size(); ++r)
            if (std::any_of(one.dot_reads[r].begin(), one.dot_reads[r].end(), [](uint64_t n) { return n != 0; })) {
                out << "read " << r << " counts dots on white pages; ";
                break;
            }
    if (j.top_skip && (j.roll || NoBlankLine(j))) {
        Job without = j;
        without.top_skip = false;
        const JobRun plain = RunJob(without, plans, Path::kOneThread);
        if (plain.refused == 0)
            if (const std::string d = DotReadDifference(one.dot_reads, plain.dot_reads); !d.empty())
                out << "with SP against without: " << d;
    }
    if (j.abort_after >= 0) out << AbortedPagePrinterJob(j, plans, one);
    return out.str();
}

// Every path of the band driver, or (not `all_paths`) one thread and one other path of the seed's.
Verdict RunAndCheck(const Job &j, bool all_paths)
{
    Verdict v;
    std::vector<PagePlan> plans;
    for (int page = 0; page < j.pages; ++page) plans.push_back(Plan(j, page));
    const JobRun one = RunJob(j, plans, Path::kOneThread);
    std::ostringstream out;
    // Every path gives the one-thread stream and the same results.
    for (const Path path : kPaths) {
        if (path == Path::kOneThread || (!all_paths && path != kPaths[1 + j.seed % 3])) continue;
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
        out << DotReadsOnPath(j, plans, one, other, path);
    }
    out << TurnedAsUnturned(j, plans, one);
    const Outcome want = Expected(j, plans);
    if (one.refused != 0 || want.code != 0) {
        v.refused = one.refused != 0;
        if (one.refused != want.code || one.refused_in != want.call)
            out << (one.refused != 0 ? "refused " + std::to_string(one.refused) + " at " + one.refused_in
                                     : std::string("printed"))
                << ", want " << (want.code != 0 ? std::to_string(want.code) + " at " + want.call : "printed") << "; ";
        if (HasImageData(j, one.stream)) out << "image data sent before the refusal " << CallList(one) << "; ";
        v.failure = out.str();
        v.refusal = v.refused ? std::to_string(one.refused) + "@" + one.refused_in : "";
        return v;
    }
    out << one.between;
    for (const Call &c : one.calls)
        if (c.status != 0) out << c.name << " returned " << c.status << "; ";
    const bool aborted = j.abort_after >= 0;
    // The same job not aborted, as the aborted job's reference.
    JobRun whole;
    if (aborted && (PageLanguage(j) || j.back_end == SampleBackEnd::raster)) {
        Job not_aborted = j;
        not_aborted.abort_after = -1;
        whole = RunJob(not_aborted, plans, Path::kOneThread);
        // (A band the aborted job never sent may be refused: the job not aborted is then no
        // reference, and the refusal is the format tables' to predict.)
        if (whole.refused == 0) out << AbortedAsNotAborted(j, one, whole, plans);
    }
    if (PageLanguage(j)) {
        qrtest::Prcl3Options options;
        options.jpeg8 = &qrtest::DecodeJpeg8;
        qrtest::Prcl3Decoder d(options);
        if (!d.decode(one.stream)) {
            out << "stream not decoded: " << d.error();
        } else if (d.pages().size() != static_cast<size_t>(j.pages) && !aborted && !j.roll) {
            out << d.pages().size() << " pages decoded";
        } else if (j.roll) {
            // An aborted page is held as the rows sent before the abort.
            std::vector<PagePlan> views = plans;
            if (aborted) views.back() = Plan(j, j.pages - 1, j.abort_after);
            out << CheckPageLanguageRolls(j, d.pages(), views, aborted);
        } else {
            for (size_t p = 0; p < d.pages().size() && p < plans.size(); ++p) {
                const std::string diff =
                    CheckPageLanguagePage(j, d.pages()[p], plans[p], aborted && p + 1 == plans.size());
                if (!diff.empty()) out << "page " << p << ": " << diff;
            }
        }
    } else if (j.back_end == SampleBackEnd::raster) {
        qrtest::StreamDecoder d = RasterDecoder();
        if (!d.decode(one.stream)) {
            out << "stream not decoded: " << d.error();
        } else if (RasterHeld(j, plans)) {
            // An aborted page is held as the rows sent before the abort.
            std::vector<PagePlan> views = plans;
            if (aborted) views.back() = Plan(j, j.pages - 1, j.abort_after);
            out << CheckRasterJob(j, d.pages(), views);
            if (aborted) out << AbortedDotsAsWhole(whole, d.pages());
        } else if (j.white) {
            for (size_t p = 0; p < d.pages().size(); ++p)
                if (BoxOf(d.pages()[p]).dots != 0) out << "dots on a white page " << p;
        }
    }
    // The ink amounts after the last page: none for white pages, some where a page has ink.
    if (!aborted && !one.ink.empty()) {
        uint64_t total = 0;
        for (uint32_t a : one.ink) total += a;
        if (j.white && total != 0) out << "ink amounts " << total << " on white pages; ";
    }
    out << CheckDotReads(j, plans, one);
    v.failure = out.str();
    return v;
}

// The sampled rows page `page` of a raster job prints, with each gap as near to its bands sent white
// as its counts admit.
int SampledRows(const Job &j, int page)
{
    Job rows = j;
    rows.height = DataRows(j);
    rows.grown = 0;
    const PagePlan plan = Plan(j, page);
    const std::vector<GapCount> gaps = GapCounts(rows, plan);
    std::vector<int> counts;
    for (const GapCount &g : gaps) counts.push_back(std::clamp(g.white, g.least, g.most));
    return static_cast<int>(PlacedRows(rows, plan, gaps, counts).size());
}

// Whether a roll at twice the printer's lines leaves an odd row to a page after it (the rows of the
// pages before counted on, pairs running on across the page ends).
bool LeavesOddRow(const Job &j)
{
    if (!j.roll || j.back_end != SampleBackEnd::raster || j.src_res <= R::kResolutions[j.resolution].y) return false;
    bool odd = false, led = false;
    for (int p = 0; p + 1 < j.pages; ++p) {
        led = (SampledRows(j, p) + (led ? 1 : 0)) % 2 != 0;
        odd = odd || led;
    }
    return odd;
}

// The draws of this round, from a stream of their own after the others (regression seeds found
// before keep their jobs): roll pages at twice the printer's lines whose first page leaves an odd
// row (its last row pairs with the next page's first), at times after a page whose every band is
// left out (one band of its rows), and roll pages that grow past their length: the host sends rows
// after it, every band where it hands no band extras, the band that holds the first row past it
// where it hands them. Often of whole black and white rows without a tone curve, the page's last
// rows and the first rows past its length black.
void RollEdgeDraw(Job &j, bool placed)
{
    qrrandom::Rng rng(j.seed ^ 0x2011ED6E5ull);
    if (j.back_end != SampleBackEnd::raster || j.rotation != 0 || j.own_clips || j.abort_after >= 0) return;
    const int kind = rng.weighted<int>({{0, placed ? 81 : 85}, {1, placed ? 9 : 7}, {2, placed ? 10 : 8}});
    if (kind == 0) return;
    const auto unframed = [&] {
        j.frame = 0;
        j.offsets = false;
        j.offset_x = j.offset_y = 0;
    };
    j.roll = true;
    j.pages = 2;
    j.margin = -1;
    j.white = j.comb = j.all_paths = false;
    if (rng.percent(80)) {
        FullInkBars(j);
        if (j.colour_correction == 10 || j.colour_correction == 11) j.colour_correction = 2, j.attributes = false;
    }
    j.inked_end = rng.percent(75);
    const auto twice_lines = [&] {
        j.resolution = 0;
        j.src_res = 1200;
        if (DirectInk(j.format)) j.format = j.mode == 0 ? 7 : 0;
    };
    if (kind == 1) {
        twice_lines();
        j.dot_scale = rng.percent(40) ? 2 : 1;
        j.pages = rng.percent(35) ? 3 : 2;
        j.fv = rng.percent(25);
        if (j.fv) unframed();
        j.blank_bottom = j.fv && j.blank_top != 0;
        if (rng.percent(30)) j.blank_pages = 1u << rng.below(static_cast<uint32_t>(j.pages - 1));
        j.height = std::max(j.height, 2);
        // The first page leaves an odd row (a page of one row at twice the lines is refused).
        for (int tries = 0; tries < 8 && SampledRows(j, 0) % 2 == 0; ++tries) ++j.height;
        return;
    }
    j.fv = j.blank_bottom = false;
    unframed();
    if (rng.percent(30)) twice_lines();
    j.dot_scale = rng.percent(40) ? 2 : 1;
    // With band extras (no frame, no offsets) the band that holds the first row past the length.
    j.offsets = rng.percent(50);
    j.grown = j.offsets ? 1 : rng.range(1, 40);
    // (At dot scale 2 the bands seen would tell a gap's rows by the length the job named.)
    if (j.dot_scale == 2) j.left_out = 0, j.out_bands = 0;
    if (j.height == 1 && j.src_res == 2 * R::kResolutions[j.resolution].y) j.height = 2;
}

// For the table of drawn values, what a dot-scale-2 page's bands tell around its gaps: a band
// shorter than the first band sent, at a multiple of its height and above the page's end, after
// bands of that height only; gaps before a band of another height after such bands, a whole
// number of its rows or not; how many gaps (the rest below the last band sent counts); a band of
// one row left out, or sent next to a gap.
void TallyGapKinds(qrrandom::Dimensions &t, const Job &j)
{
    bool inside = false, whole = false, part = false, one_row = false;
    int gaps = 0;
    if (j.dot_scale == 2 && j.back_end == SampleBackEnd::raster && !j.roll) {
        const PagePlan plan = Plan(j, 0);
        const std::vector<PagePlan::Walked> &w = plan.walked;
        int top = 0, reached = 0, H = 0;
        bool fits = true;
        for (size_t i = 0; i < w.size(); top += w[i].rows, ++i) {
            if (!w[i].sent) {
                one_row = one_row || w[i].rows == 1;
                continue;
            }
            const bool gap = w[i].first > reached;
            const bool gap_below = i + 1 < w.size() ? !w[i + 1].sent : w[i].end < j.height;
            gaps += gap ? 1 : 0;
            one_row = one_row || (w[i].rows == 1 && (gap || gap_below));
            if (H == 0) {
                H = w[i].rows;
                fits = top % H == 0;
            } else if (fits) {
                if (gap && w[i].rows != H) ((w[i].first - reached) % w[i].rows == 0 ? whole : part) = true;
                inside = inside || (w[i].rows < H && top % H == 0 && w[i].end < j.height);
                fits = top % H == 0 && w[i].rows == H;
            }
            reached = w[i].end;
        }
        gaps += reached < j.height ? 1 : 0;
    }
    t.note("dot scale 2: short band above the page's end", inside);
    t.note("dot scale 2: gap before another height", whole && part ? "whole and part"
                                                     : whole       ? "whole"
                                                     : part        ? "part"
                                                                   : "none");
    t.note("dot scale 2: gaps", gaps < 2 ? std::to_string(gaps) : "2+");
    t.note("dot scale 2: one-row band at a gap", one_row);
}

// For the table: the roll kinds RollEdgeDraw draws.
void TallyRollKinds(qrrandom::Dimensions &t, const Job &j)
{
    const bool raster_roll = j.roll && j.back_end == SampleBackEnd::raster;
    t.note("roll at twice the lines leaving an odd row",
           !LeavesOddRow(j) ? std::string("no") : "dot scale " + std::to_string(j.dot_scale) + (j.fv ? " FV" : ""));
    t.note("roll page with every band left out", raster_roll && j.blank_pages != 0);
    t.note("roll grown past its length", !raster_roll || j.grown == 0 ? std::string("no")
                                         : j.offsets                  ? std::string("within the band (band extras)")
                                                                      : std::string("every band (no band extras)"));
}

// For the table: aborted raster pages at twice the printer's lines by what the step the band driver
// held at the abort does to the passes (where the rows sent are exact): completes one, would complete
// one sent twice, neither (after passes went out, or before any).
void TallyAbortPasses(qrrandom::Dimensions &t, const Job &j)
{
    std::string kind = "no";
    if (j.abort_after >= 0 && j.back_end == SampleBackEnd::raster && j.rotation == 0 &&
        j.src_res == 2 * R::kResolutions[j.resolution].y) {
        std::vector<PagePlan> views;
        for (int page = 0; page < j.pages; ++page)
            views.push_back(Plan(j, page, page + 1 == j.pages ? j.abort_after : -1));
        const PassRange r = PassesAtAbort(j, views);
        kind = "not exact";
        if (r.least == r.most) {
            const int64_t rows = RowsToLastBand(views.back()), end = (rows + 1) / 2, mark = rows / 4 * 2;
            kind = PassesOut(j, end) > PassesOut(j, mark)                 ? "held step completes a pass"
                   : PassesOut(j, end + (end - mark)) > PassesOut(j, end) ? "held step twice would complete one"
                   : PassesOut(j, end) > 0                                ? "after passes, held step none"
                                                                          : "before any pass";
        }
    }
    t.note("aborted at twice the lines", kind);
}

// For the table: aborted page-language rolls by the lines their abort may drop (HeldBackLines): the
// rows pending in a strip where the image sender's gathering is followed, else a window of 7 lines.
void TallyPageLanguageAborts(qrrandom::Dimensions &t, const Job &j, const Verdict &v)
{
    std::string kind = "no";
    if (!v.refused && PageLanguage(j) && j.roll && j.abort_after >= 0) {
        std::vector<PagePlan> views;
        for (int page = 0; page < j.pages; ++page)
            views.push_back(Plan(j, page, page + 1 == j.pages ? j.abort_after : -1));
        std::vector<RollRest> rests;
        const std::vector<int> bases = RollBases(j, views, 0, views.size(), true, &rests);
        bool followed = false;
        const std::pair<int, int> lines = HeldBackLines(j, views, 0, views.size(), bases, rests, &followed);
        kind = followed ? std::to_string(lines.second - lines.first) + " rows pending" : std::string("7-line window");
    }
    t.note("aborted page-language roll: lines it may drop", kind);
}

// For the table: the page-printer jobs held by their raw dot counts, by kind.
void TallyPagePrinterKinds(qrrandom::Dimensions &t, const Job &j, const Verdict &v)
{
    const bool printer = j.back_end == SampleBackEnd::page_printer && !v.refused;
    const std::string halftone = PageHalftone(j) == 3 ? "dither" : PageHalftone(j) == 5 ? "AllEDOnly" : "HybridED";
    const bool twice = j.src_res == 2 * R::kResolutions[j.resolution].y;
    t.note("page-printer SP sheets with clips", !printer || !j.top_skip || j.roll || !j.clips
                                                    ? std::string("none")
                                                    : halftone + (twice ? " twice the lines" : ""));
    t.note("page-printer aborted jobs",
           !printer || j.abort_after < 0 ? std::string("none")
                                         : std::string(j.roll ? "roll" : "sheet") + (j.top_skip ? " SP" : "") +
                                               (j.empty_band ? " empty-band" : "") + (twice ? " twice the lines" : ""));
    t.note("page-printer SP held against without", printer && j.top_skip && (j.roll || NoBlankLine(j)));
}

void Tally(qrrandom::Dimensions &t, const Job &j, const Verdict &v)
{
    TallyAbortPasses(t, j);
    TallyPageLanguageAborts(t, j, v);
    TallyGapKinds(t, j);
    TallyRollKinds(t, j);
    TallyPagePrinterKinds(t, j, v);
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
    t.note("source dpi", j.src_res);
    t.note("high speed", j.high_speed);
    t.note("halftone record", "cc " + std::to_string(j.colour_correction) + " gamma " + std::to_string(j.gamma));
    t.note("attribute bands", j.attributes);
    t.note("wCMD 64", j.offsets);
    t.note("calls between pages", j.calls_between);
    t.note("turned x frame/clips/left-out", std::to_string(j.rotation) + "/" + std::to_string(j.frame != 0) +
                                                std::to_string(j.clips) + std::to_string(j.left_out != 0));
    t.note("FV x frame", std::to_string(j.fv) + "/" + std::to_string(j.frame != 0));
    t.note("dot scale 2 gaps", j.dot_scale != 2 || (j.left_out == 0 && j.out_bands == 0) ? "none"
                               : j.heights.empty()                                       ? "one height"
                               : (j.out_bands & 1) != 0                                  ? "mixed, first band out"
                                                                                         : "mixed");
    t.note("dot scale 2 at twice the lines", j.dot_scale == 2 && j.src_res == 2 * R::kResolutions[j.resolution].y
                                                 ? std::string(PageHalftone(j) == 3   ? "dither"
                                                               : PageHalftone(j) == 5 ? "AllEDOnly"
                                                                                      : "HybridED") +
                                                       (j.fv ? " FV" : "") + (j.top_skip ? " SP" : "")
                                                 : "no");
    t.note("clips of their own", j.own_clips ? "dot scale " + std::to_string(j.dot_scale) : std::string("no"));
    t.note("job", v.refused ? "refused " + v.refusal : "printed");
    // Pages held raster by raster against the rules (RasterHeld), and of those the roll pages and
    // aborted pages by kind.
    std::vector<PagePlan> plans;
    for (int page = 0; page < j.pages && j.back_end == SampleBackEnd::raster; ++page) plans.push_back(Plan(j, page));
    const bool held = !v.refused && RasterHeld(j, plans);
    t.note("placed raster pages", held ? j.pages : 0);
    t.note("held turned raster pages", held && j.rotation != 0 ? j.pages : 0);
    t.note("held roll pages",
           !held || !j.roll ? std::string("none")
                            : std::string("dot scale ") + std::to_string(j.dot_scale) + (j.top_skip ? " SP" : "") +
                                  (j.src_res > R::kResolutions[j.resolution].y ? " twice the lines" : ""));
    t.note("held aborted pages", !held || j.abort_after < 0 ? std::string("none")
                                                            : std::string(j.roll ? "roll" : "sheet") + " after " +
                                                                  std::to_string(j.abort_after) + " bands");
    // Page-language rolls held line by line, and aborted pages held as the job not aborted.
    const bool twice = j.src_res == 2 * R::kResolutions[j.resolution].y;
    t.note("held page-language rolls", v.refused || !PageLanguage(j) || !j.roll
                                           ? std::string("none")
                                           : std::string(BackEndName(j.back_end)) + (twice ? " twice the lines" : "") +
                                                 (j.height % 2 != 0 ? " odd" : "") +
                                                 (j.empty_band ? " empty-band" : "") +
                                                 (j.abort_after >= 0 ? " aborted" : ""));
    t.note("aborted pages held as not aborted",
           v.refused || j.abort_after < 0 || !(PageLanguage(j) || j.back_end == SampleBackEnd::raster)
               ? std::string("none")
               : std::string(PageLanguage(j) ? "page language " : "raster ") + (j.roll ? "roll" : "sheet") +
                     (twice ? " twice the lines" : ""));
    t.note("diffused raster jobs", !v.refused && j.back_end == SampleBackEnd::raster && PageHalftone(j) != 3
                                       ? std::string(PageHalftone(j) == 5 ? "AllEDOnly" : "HybridED") +
                                             (j.bars && j.gamma == 100 && j.brightness == 0 ? " exact" : "")
                                       : "none");
    t.note("check", !v.failure.empty() ? "failed" : "passed");
    if (v.refused)
        t.note("refused format x mode x back end",
               std::to_string(j.format) + (j.mode == 0 ? "/colour/" : "/black/") + BackEndName(j.back_end));
}

// Which draws make a seed's job: the first draw, with the later dimensions, with the placement
// draws too, or a page placed on the raster back end (PlacementDraw).
enum class Draws { first, extras, placement, placed };

// The rounds of the placement draws a regression seed was found with: before the combs and odd
// first bands, with them, with the pages that leave diffusion no slack (ExactDraw), with the gaps
// at dot scale 2 (GapDraw), with the gaps whose size the bands seen tell (GapRuleDraw), with dot
// scale 2 at twice the printer's lines (TwiceLinesDraw), and with the steps' own clips, the gaps
// above a last band of another height and the roll and aborted pages (StepClipDraw, GapEndDraw,
// RollAbortDraw), with the rolls that lead a page with an odd row or grow (RollEdgeDraw), and with
// the page-language rolls and aborted pages (PageLanguageDraw), with the raster pages that ask
// for the turn (TurnedRasterDraw), with the aborted raster pages whose passes go out before the
// abort (AbortAfterPassesDraw), and with the page-printer sheets with SP and clips and the aborted
// page-printer jobs (PagePrinterDraw). RollEdgeDraw takes raster jobs only and PageLanguageDraw
// page-language jobs only, so neither round changes the other's jobs.
enum class Round {
    plain,
    combs,
    exact,
    gaps,
    gap_rule,
    twice,
    edges,
    roll_edges,
    page_language,
    turned,
    abort_passes,
    page_printer
};

// Runs the jobs of seeds first .. first + count - 1; every failure names its seed and job.
Job DrawJob(uint64_t seed, Draws draws, Round round)
{
    if (draws == Draws::first) return Draw(seed);
    Job j = DrawWithExtras(seed);
    if (draws != Draws::extras) PlacementDraw(j, draws == Draws::placed, round != Round::plain);
    if (draws != Draws::extras && round >= Round::exact) ExactDraw(j, draws == Draws::placed);
    if (draws != Draws::extras && round >= Round::gaps && !GapDraw(j, draws == Draws::placed) &&
        round >= Round::gap_rule && GapPage(j))
        GapRuleDraw(j, draws == Draws::placed);
    if (draws != Draws::extras && round >= Round::twice) TwiceLinesDraw(j, draws == Draws::placed);
    if (draws != Draws::extras && round >= Round::edges) {
        StepClipDraw(j, draws == Draws::placed);
        GapEndDraw(j, draws == Draws::placed);
        RollAbortDraw(j, draws == Draws::placed);
    }
    if (draws != Draws::extras && round >= Round::roll_edges) RollEdgeDraw(j, draws == Draws::placed);
    if (draws != Draws::extras && round >= Round::page_language) PageLanguageDraw(j, draws == Draws::placed);
    if (draws != Draws::extras && round >= Round::turned) TurnedRasterDraw(j, draws == Draws::placed);
    if (draws != Draws::extras && round >= Round::abort_passes) AbortAfterPassesDraw(j, draws == Draws::placed);
    if (draws != Draws::extras && round >= Round::page_printer) PagePrinterDraw(j, draws == Draws::placed);
    return j;
}

void RunSeeds(const std::vector<uint64_t> &seeds, Draws draws, Round round = Round::page_printer)
{
    qrrandom::Dimensions table;
    int failures = 0;
    for (const uint64_t seed : seeds) {
        const Job j = DrawJob(seed, draws, round);
        qrrandom::SetCurrentJob(Describe(j));
        if (qrrandom::ShowRasters()) std::cout << Describe(j) << "\n";
        const Verdict v = RunAndCheck(j, draws != Draws::placed || j.all_paths);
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
// A job costs about a second of CPU in the sanitizer build (four paths): 160 jobs take about a
// minute and a half of the sanitizer stage on two cores. The i386 stage may run under user-mode
// emulation, many times slower: it runs a few jobs only.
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
    RunSeeds(seeds, Draws::placement);
}
INSTANTIATE_TEST_SUITE_P(Slices, RandomEngineJobs, ::testing::Range(0, kSlices));

// Pages that print on the raster back end, each held raster by raster (PlacementDraw), on one thread
// and one other path of the band driver: a job costs about a third of a job of every path.
#if defined(__i386__)
constexpr int kDefaultPlacedJobs = 16;
#else
constexpr int kDefaultPlacedJobs = 160;
#endif

class RandomRasterPlacement : public ::testing::TestWithParam<int> {};

TEST_P(RandomRasterPlacement, HoldEveryRaster)
{
    const uint64_t first = qrrandom::FirstSeed(kDefaultFirstSeed);
    const int count = qrrandom::JobCount(kDefaultPlacedJobs);
    const int slices = qrrandom::Slices(kSlices);
    std::vector<uint64_t> seeds;
    for (int i = GetParam(); i < count && GetParam() < slices; i += slices)
        seeds.push_back(first + static_cast<uint64_t>(i));
    RunSeeds(seeds, Draws::placed);
}
INSTANTIATE_TEST_SUITE_P(Slices, RandomRasterPlacement, ::testing::Range(0, kSlices));

// The gap counts the reference admits at dot scale 2, on layouts whose counts the text states: bands
// of mixed heights the driver can tell apart, where a gap takes no more than its bands sent white;
// bands seen that fit one height where those left out had others, up to floor(k / 2) more; one
// height, where a band left out prints as sent white, unless no band sent tells the height; a page
// with no band sent, one band of its rows.
struct GapLayout {
    const char *what;
    std::vector<int> heights;             // the page's bands, top down (the page is as long as they are)
    std::vector<int> out;                 // the bands left out
    std::vector<std::vector<int>> counts; // each gap's sent white, least and most sampled rows
};

TEST(GapReference, AdmitsTheCountsTheTextGives)
{
    const GapLayout layouts[] = {
        // 8 rows are no whole number of bands of 7: the gap takes 4 rows, as sent white.
        {"bands 8, 7, 6, the first left out", {8, 7, 6}, {0}, {{4, 4, 4}}},
        // The first three: 13 rows before a band at row 13, no multiple of 5; the last: 9 rows.
        {"bands 4, 6, 3, 5, 3, 9, the first three and the last left out",
         {4, 6, 3, 5, 3, 9},
         {0, 1, 2, 5},
         {{7, 7, 7}, {5, 5, 5}}},
        // The bands seen (1 at row 0, 1 at row 5) fit bands of 1 row: 4 pieces, 2 rows more.
        {"bands 1, 4, 1, 6, the 4 left out", {1, 4, 1, 6}, {1}, {{2, 2, 4}}},
        // One height: the gaps take their rows sent white.
        {"bands of 7, the second and the fourth left out", {7, 7, 7, 3}, {1, 3}, {{4, 4, 4}, {2, 2, 2}}},
        {"bands of 5, the first left out", {5, 5, 5}, {0}, {{3, 3, 3}}},
        {"bands of 5, the second and the third left out", {5, 5, 5, 5}, {1, 2}, {{6, 6, 6}}},
        // Only the last band sent, cut at the page's end: no band tells the height, down to one
        // band of the gap's 14 rows.
        {"bands of 7, only the last (3 rows) sent", {7, 7, 3}, {0, 1}, {{8, 7, 8}}},
        {"bands of 7, only the last (7 rows) sent", {7, 7, 7}, {0, 1}, {{8, 7, 8}}},
        // No band sent: none tells the height, and the page's 28 rows take 14, one band of them,
        // whatever their bands sent white would (16 as bands of 7, 15 as bands of 15 and 13).
        {"bands of 7, none sent", {7, 7, 7, 7}, {0, 1, 2, 3}, {{16, 14, 14}}},
        {"bands 15 and 13, none sent", {15, 13}, {0, 1}, {{15, 14, 14}}},
        {"bands of 5, none sent (25 rows)", {5, 5, 5, 5, 5}, {0, 1, 2, 3, 4}, {{15, 13, 13}}},
    };
    for (const GapLayout &l : layouts) {
        Job j;
        j.dot_scale = 2;
        j.height = 0;
        PagePlan plan;
        for (size_t i = 0; i < l.heights.size(); ++i) {
            const int h = l.heights[i];
            const bool out = std::find(l.out.begin(), l.out.end(), static_cast<int>(i)) != l.out.end();
            plan.walked.push_back({j.height, j.height + h, h, !out});
            j.height += h;
        }
        const std::vector<GapCount> gaps = GapCounts(j, plan);
        std::vector<std::vector<int>> got;
        for (const GapCount &g : gaps) got.push_back({g.white, g.least, g.most});
        EXPECT_EQ(got, l.counts) << l.what;
    }
}

// The pixels a row's clip prints where two source pixels make a dot, on clips whose columns the
// text states: at dot scale 2 a column is two pixels, inside the clip whole; columns print in whole
// pairs from the page's first pixel, an odd first column with its partner, an odd last one not at
// all; mirrored (FH) the columns count from the page's right edge.
TEST(HalvedClipReference, PrintsWholePairsOfColumns)
{
    struct Case {
        int dot_scale;
        bool fh;
        int left, right;           // the clip's pixels (page of 20, no frame)
        int want_left, want_right; // the pixels that print (empty: none)
    };
    const Case cases[] = {
        // No whole column: nothing.
        {2, false, 1, 2, 0, 0},
        {2, false, 1, 3, 0, 0},
        {2, false, 2, 3, 0, 0},
        // One whole column, odd (column 1, pixels 2 and 3): its pair, columns 0 and 1.
        {2, false, 2, 5, 0, 4},
        // One whole column, even (column 2): half a pair, nothing.
        {2, false, 4, 7, 0, 0},
        // Columns 2 and 3 whole (pixels 3 to 8 hold them): the pair.
        {2, false, 3, 8, 4, 8},
        // Columns 1 to 4 whole: column 1 takes column 0 in, column 4 (odd last) is left out.
        {2, false, 2, 10, 0, 8},
        // A right end inside a column (pixel 9 of column 4): columns 0 to 3.
        {2, false, 0, 9, 0, 8},
        // At dot scale 1 a column is a pixel.
        {1, false, 1, 6, 0, 6},
        {1, false, 0, 5, 0, 4},
        // Mirrored: pixels [13, 18) are pixels [2, 7) of the page as it prints; at dot scale 1 columns
        // 2 to 5 print (pixels [14, 18)), at dot scale 2 columns 1 and 2 are whole, 1 takes 0 in
        // (mirrored pixels [0, 4), pixels [16, 20)).
        {1, true, 13, 18, 14, 18},
        {2, true, 13, 18, 16, 20},
    };
    for (const Case &c : cases) {
        Job j;
        j.width = 20;
        j.dot_scale = c.dot_scale;
        j.fh = c.fh;
        tagRECT clip{c.left, 0, c.right, 1};
        HalvedClip(j, 0, clip);
        const bool none = c.want_left == c.want_right;
        EXPECT_TRUE(none ? clip.left == clip.right : clip.left == c.want_left && clip.right == c.want_right)
            << "dot scale " << c.dot_scale << (c.fh ? " FH" : "") << " clip [" << c.left << ", " << c.right << "): ["
            << clip.left << ", " << clip.right << ")";
    }
}

// The passes the reference counts out by an abort at twice the printer's lines, on the sample
// model's weaves at 600 x 600 as its description gives them: one pass of 180 nozzles, fed 180
// rasters with the high-speed bit (the first pass on rasters 0 to 179), else 176 with an overlap of
// 4 (the first pass from raster -4, ending on raster 175). A sheet whose first row is full black
// hands the pass engine a raster for each pair of rows sent, an odd last row one of its own.
TEST(PassReference, CountsThePassesTheRowsSentComplete)
{
    struct Case {
        bool high_speed;
        int rows;            // rows sent before the abort
        bool first_inked;    // the first row full black (else white: the skip may take rasters)
        int64_t least, most; // passes out by the abort
    };
    const Case cases[] = {
        {true, 357, true, 0, 0},          // 179 rasters
        {true, 358, true, 0, 0},          // 179 (the odd row's own)
        {true, 359, true, 1, 1},          // 180: the first pass
        {true, 718, true, 1, 1},          // 359
        {true, 719, true, 2, 2},          // 360
        {false, 349, true, 0, 0},         // 175
        {false, 351, true, 1, 1},         // 176
        {false, 703, true, 2, 2},         // 352
        {true, 359, false, 0, 1},         // a blank top may go to the skip
        {true, 1999, true, 0, INT64_MAX}, // every row sent: the page's end may complete passes
    };
    for (const Case &c : cases) {
        Job j;
        j.resolution = 0;
        j.src_res = 1200;
        j.high_speed = c.high_speed;
        j.width = 16;
        j.height = 1999;
        PagePlan view;
        view.walked = {{0, c.rows, c.rows, true}};
        view.page = Image(j.width, j.height);
        view.in_clip.assign(static_cast<size_t>(j.width) * j.height, true);
        if (c.first_inked) std::memset(view.page.at(0, 0), 0, 3 * static_cast<size_t>(j.width));
        const PassRange got = PassesAtAbort(j, {view});
        EXPECT_TRUE(got.least == c.least && got.most == c.most)
            << c.rows << " rows" << (c.high_speed ? "" : ", no high speed") << ": " << got.least << " to " << got.most;
        Job roll = j;
        roll.roll = true;
        EXPECT_EQ(PassesAtAbort(roll, {view}).least, 0) << c.rows << " rows on a roll: held at most";
    }
}

// The white lines of a page-language roll's rests in empty-band mode, on layouts worked by hand: the
// end-of-page position is the last band's end with its frame plus the base, its lines placed less
// the frame; the count goes out at the next band sent, which first returns the base to the roll's
// top, or at the job's end (not with SP, nor after an abort).
TEST(RollRestReference, SendsTheRestsWhereTheLastBandEnded)
{
    struct Case {
        const char *what;
        int frame;
        std::vector<std::vector<int>> bands; // each page's bands' bottoms (tops follow on)
        bool top_skip, aborted;
        std::vector<int> bases;
        std::vector<std::vector<int>> rests; // before, first, end
    };
    const Case cases[] = {
        // A page of 49 rows in one band of 65 with a frame of 8 (its end 57 lines down), then a
        // page of none: that page's 49 lines go at 57 to 105.
        {"framed band below the page, then a page of no band", 8, {{65}, {}}, false, false, {0, 49}, {{2, 57, 106}}},
        // The first page ends at row 30 of 49: its 19 lines go before the second page's first band,
        // which starts at the roll's top.
        {"a page short of its end, then a page", 0, {{10, 30}, {49}}, false, false, {0, 0}, {{1, 30, 49}}},
        // The second page short of its end: its rest goes at the job's end, below it.
        {"a page, then one short of its end", 0, {{49}, {20}}, false, false, {0, 49}, {{2, 69, 98}}},
        {"the same with SP: nothing at the end", 0, {{49}, {20}}, true, false, {0, 49}, {}},
        {"the same aborted: nothing at the end", 0, {{49}, {20}}, false, true, {0, 49}, {}},
        // Two pages of no band: 98 lines where the last band ended (none: the roll's top).
        {"no band on either page", 0, {{}, {}}, false, false, {0, 49}, {{2, 0, 98}}},
    };
    for (const Case &c : cases) {
        Job j;
        j.back_end = SampleBackEnd::page_language_rhv2;
        j.roll = true;
        j.empty_band = true;
        j.height = 49;
        j.frame = c.frame;
        j.top_skip = c.top_skip;
        std::vector<PagePlan> plans(c.bands.size());
        for (size_t p = 0; p < plans.size(); ++p) {
            plans[p].extras.ImageFrameSize = static_cast<uint32_t>(c.frame);
            int top = 0;
            for (const int bottom : c.bands[p]) {
                HostBand b;
                b.rect = {0, top, 8, bottom};
                plans[p].bands.push_back(b);
                top = bottom;
            }
        }
        std::vector<RollRest> rests;
        EXPECT_EQ(RollBases(j, plans, 0, plans.size(), c.aborted, &rests), c.bases) << c.what;
        std::vector<std::vector<int>> got;
        for (const RollRest &r : rests) got.push_back({static_cast<int>(r.before), r.first, r.end});
        EXPECT_EQ(got, c.rests) << c.what;
    }
}

// The rows an aborted page-language roll may lose, on layouts worked by hand from the image sender's
// gathering: a band's rows past its whole strips of 8 wait; the next band, starting where they end
// or less than 8 lines below their top (the lines between white), fills the strip, and its rows
// past that wait again; one starting 8 or more lines below sends the strip short.
TEST(HeldBackReference, DropsTheRowsAStripHeldBack)
{
    struct Case {
        const char *what;
        int height, band, abort_after, left_out_band; // a band left out of each page (-1: none)
        int first, end;                               // the lines the abort may drop
    };
    const Case cases[] = {
        // Bands of 6 on pages of 20: strips [0, 8), [8, 16) go; [16, 20) waits with the first
        // page's end; the second page's first band (lines 20 to 26) fills it and leaves 24, 25.
        {"bands of 6, one band of the second page", 20, 6, 1, -1, 24, 26},
        // Pages of 16 in bands of 8: every strip whole; nothing waits.
        {"bands of 8", 16, 8, 1, -1, 0, 0},
        // The second page's bands all sent: its last rows 38, 39 wait.
        {"bands of 6, three bands of the second page", 20, 6, 3, -1, 32, 38},
        // Bands of 4, each page's second band (rows 4 to 8) left out: the third band starts 8
        // lines below the held rows' top, which go out short; [8, 16) then [16, 20) waits, filled
        // by the second page's first band (20 to 24); its third band's 28 to 32 wait.
        {"bands of 4, a gap of 4", 20, 4, 1, 1, 0, 0},
        {"bands of 4, a gap of 4, two bands of the second page", 20, 4, 2, 1, 28, 32},
    };
    for (const Case &c : cases) {
        Job j;
        j.back_end = SampleBackEnd::page_language_rhv2;
        j.format = 7;
        j.roll = true;
        j.pages = 2;
        j.width = 8;
        j.height = c.height;
        j.band = c.band;
        j.abort_after = c.abort_after;
        if (c.left_out_band >= 0) j.out_bands = uint64_t{1} << c.left_out_band;
        const std::vector<PagePlan> views{Plan(j, 0), Plan(j, 1, c.abort_after)};
        std::vector<RollRest> rests;
        const std::vector<int> bases = RollBases(j, views, 0, 2, true, &rests);
        bool followed = false;
        const std::pair<int, int> got = HeldBackLines(j, views, 0, 2, bases, rests, &followed);
        EXPECT_TRUE(followed) << c.what;
        EXPECT_EQ(got.second - got.first == 0 ? std::make_pair(0, 0) : got, std::make_pair(c.first, c.end)) << c.what;
    }
}

// Seeds that found a fault, each run on every run (see the note at each).
struct RegressionSeed {
    uint64_t seed;
    const char *fault;
    Draws draws = Draws::first;
    Round round = Round::plain; // the placement draws it was found with
    // A library fault not mended yet: the seed is listed and skipped until the mend lands.
    const char *open = nullptr;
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
    // A quarter-turned CMYK page in empty-band mode: what the clip leaves out of the turned band
    // printed as 255, full ink, where it is blank paper.
    {1000204, "turned CMYK clips, empty-band", Draws::extras},
    // A framed roll page whose one band reaches below the page: its bottom frame printed as a
    // black row.
    {4101226, "roll page's first band below the page, frame", Draws::extras},
    // Error diffusion in empty-band mode with bands left out: the gaps' blank lines diffused by the
    // main instance on the per-ink path, without the error the rows above left; the stream differed
    // from the one-thread stream.
    {4200380, "empty-band diffusion across left-out bands, frame", Draws::extras},
    {4212292, "empty-band diffusion across left-out bands, flipped", Draws::extras},
    // Page-language roll pages narrower than 8 pixels: the white filler at the page unit's end
    // sent 8 pixels wide, outside the page.
    {4111004, "RHV2 roll page 3 pixels wide", Draws::extras},
    {4112284, "JPEG roll page 7 pixels wide", Draws::extras},
    // A page flipped upside down with the top skip and error diffusion: the skip counted the band's
    // blank rows from its top, where the band is walked from its bottom; ink rows were skipped.
    {4304500, "FV top skip, diffusion", Draws::extras},
    // Two source pixels to a dot at dot scale 2 with clips: the column a clip's odd first column is
    // merged with printed where the reference counted white.
    {4116519, "halved columns at dot scale 2, clips", Draws::extras},
    {4508255, "halved columns at dot scale 2, clips, frame", Draws::extras},
    // The top skip at one printer line per sampled row (the reference's fault, the library's stream
    // unchanged): ordered dither and plain error diffusion end the skip at the first step with dots,
    // two sampled rows paired from the band's first row, so a white first row of that pair prints;
    // hybrid error diffusion makes its skip even. The reference started every page at its first
    // inked row, flipped pages and dot scale 2 above all.
    {7700040, "top skip step pairs, dot scale 2, FH", Draws::placed},
    {7700060, "top skip step pairs, FV", Draws::placed},
    {7700708, "top skip step pairs, FV, clips", Draws::placed},
    {7700834, "top skip step pairs, dot scale 2, FV, mixed heights", Draws::placed},
    {7700998, "top skip step pairs, dot scale 2, FV, clips", Draws::placed},
    {7701292, "top skip step pairs, dot scale 2, FV, two pages", Draws::placed},
    {7700118, "hybrid diffusion top skip even, FV, clips", Draws::placed},
    {7700282, "hybrid diffusion top skip even, FV, two pages", Draws::placed},
    {7700392, "hybrid diffusion top skip even, dot scale 2, FV", Draws::placed},
    {7700973, "hybrid diffusion top skip even, FV, margin", Draws::placed},
    {7701271, "hybrid diffusion top skip even, FV, 2-row page", Draws::placed},
    {7701461, "hybrid diffusion top skip even, FV, 4-row page", Draws::placed},
    // The same at dot scale 2 with bands of 5 to 32 rows.
    {7700398, "top skip step pairs, dot scale 2, FV", Draws::placed},
    {7700693, "top skip step pairs, dot scale 2, bands left out", Draws::placed},
    {7700777, "top skip step pairs, dot scale 2, FV, 32-row bands", Draws::placed},
    {7701243, "top skip step pairs, dot scale 2, 7-row bands", Draws::placed},
    {7701249, "hybrid diffusion top skip even, dot scale 2, FV", Draws::placed},
    // A page of one source row whose rasters reach past the page format's bottom printed them all:
    // the cut inside a row was left out for one-row pages.
    {9000436, "margin cut, one-row page, mixed heights", Draws::placed},
    {9002395, "margin cut, one-row page, FV, empty-band mode, two pages", Draws::placed},
    // Hybrid diffusion at dot scale 2 ended the top skip at a row whose only ink lay between the
    // pixels it prints: white lines above the page's first dots.
    {9000097, "top skip, ink between sampled pixels, dot scale 2, FV", Draws::placed},
    // Before the first band sent, a last band cut at the page's end set the gap's band height: the
    // gap took more rows than sent white and the band printed below the page's end.
    {9500644, "gap before a band cut at the page's end, dot scale 2, frame", Draws::placed},
    // The reference's faults: the page's halftone is the model's (ordered dither unless the page
    // table makes it diffusion), mid-tone rows above the first full ink may print nothing, a
    // step's two lines share the blocks of halved columns, a line a dot wide may hold no dot.
    {9001774, "the model's halftone, top skip, one-row bands, dot scale 2", Draws::placed},
    {9002815, "mid-tone rows above the first full ink, top skip", Draws::placed},
    {9001472, "halved columns: two lines share a block's ink, FV", Draws::placed},
    {9300957, "halved lines and columns: a white cell's ring of a printer line", Draws::placed},
    {9002536, "full ink one dot wide, FV, empty-band mode", Draws::placed},
    // A band of one row before the first ink: hybrid diffusion's skip, made even, ended on the
    // second line of the next band's first step, and the step's inked line was lost.
    {9600124, "skip made even inside a step after a one-row band, dot scale 2", Draws::placed, Round::combs},
    // A skip made even ended above a white line already passed over (a one-row band, a gap, the
    // first ink): the per-ink path placed the page otherwise than one thread.
    {11004248, "skip made even above the lines passed over, one-row bands, FV, FH", Draws::placed, Round::combs},
    // The reference walked a framed band that reached past the page's end to its clip's last row;
    // the job object cuts such a band at the page's end first, and the driver walks to the end.
    {12015439, "framed band cut at the page's end, clip above it, dot scale 2, direct inks", Draws::placement,
     Round::combs},
    // Without SP, after a five-row band and a gap of 12 rows, the skip made even ended inside the
    // gap: the per-ink path placed the gap's last line otherwise than one thread.
    {21012321, "skip made even inside a gap after an odd band, per-ink stream", Draws::placed, Round::combs},
    // The reference's: AllEDOnly diffusion (colour correction 14) carried a mid-tone row's error
    // past a white cell's ring of one sampled row into the cell.
    {42002211, "AllEDOnly error carried into a white cell, empty-band mode, gaps", Draws::placed, Round::exact},
    // A roll (continuous) job whose pages are framed and clipped, in bands shorter than the page:
    // the second page's first band prints three rows higher than the first page's does (its
    // rows above the clip dropped), or the second page prints nothing (status 0).
    // Hybrid diffusion continued the error of the white steps the skip passed over into the inked
    // band's first step where its line numbers went on from theirs (a flipped band whose first walked
    // pair lies outside the clip): the per-ink instances started it afresh, and the stream differed.
    {62001390, "diffusion error of the skip's white steps, FV, FH, clips, gaps, per-ink stream", Draws::placed,
     Round::gaps},
    // The reference's: hybrid diffusion scans the clips' rows only, so a row outside the clips that
    // prints as a clip row's partner above the first inked clip row does not end the top skip; the
    // reference started pages there.
    {70000725, "top skip, inked partner row outside the clips above the first clipped ink, FH", Draws::placed,
     Round::gaps},
    // The same reference, too strict the other way: a passed-over row that the scan stepped past
    // was no start at all, where the page may start on it (FV, dot scale 2, a second page).
    {71000999, "top skip, passed-over partner row a start, FV, dot scale 2, clips", Draws::placed, Round::gaps},
    {71001586, "top skip, passed-over partner row a start, FV, clips, two pages", Draws::placed, Round::gaps},
    {71001909, "top skip, passed-over partner row a start, dot scale 2, clips, bands left out", Draws::placed,
     Round::gaps},
    // The last sampled row of a band cut at the page's end: the reference paired it with a row past
    // the end (the library prints it, raster 43).
    {52500634, "dot scale 2, frame, clips, band cut at the page's end, 1200 dpi source", Draws::placement,
     Round::combs},
    {54002776, "roll, second page's first framed band three rows high, clips", Draws::placement, Round::exact},
    {55002416, "roll, second framed page in 2-row bands prints nothing, clips", Draws::placed, Round::exact},
    // Dot scale 2 at twice the printer's lines and pixels: a row whose clip starts at an odd pixel
    // shared a four-line step with a row whose clip reaches further left, and was read from the
    // pixel before its clip (the partner pixel, where the partner is a column of two pixels): a
    // dot the host's clip leaves out printed on raster 10.
    {7101490, "twice the lines, clip from an odd pixel in a step with a wider row, FV, bands left out", Draws::placed,
     Round::twice},
    // The reference's: a roll page whose every band is left out tells no band height, and its rows
    // may take (g + 1) / 2 rows as one band; the reference took them as its bands sent white only
    // (two more at 7 + 7 + 7 + 7 rows, one more at 15 + 13), and the next page moved down by them.
    {20016120, "roll, first page's every band left out, 4 bands of 7, FV, dot scale 2", Draws::placement, Round::edges},
    {20017205, "roll, first page's every band left out, bands of 15 and 13, FV, SP, dot scale 2", Draws::placement,
     Round::edges},
    // A page-language roll page in one framed band that reaches below the page: the band path cut
    // only the raster back end's first band at the page's end, and the bottom frame's rows printed
    // as the next page's first lines, the white filler then over the last page's rows.
    {2312, "page-language roll page in one framed band, bands left out", Draws::placement, Round::edges},
    {3746, "page-language roll pages each in one framed band", Draws::placement, Round::edges},
    // The reference's: in empty-band mode a page-language roll page that sends no band holds its
    // whole unit as its rest, which goes out as white lines where the page before's last band ended
    // (frame included: below that page's unit, its one framed band reaching past it); the reference
    // kept the roll to the pages' units and called those lines outside it.
    {112000069, "page-language roll, empty-band mode, second page's only band left out after a framed band",
     Draws::placement, Round::page_language},
    // The reference's: at twice the printer's lines a roll's four-line steps run on across the page
    // ends, so one step of the halftone library may hold a page's last raster and the next page's
    // first; the conversion's blocks span both, and a white last raster beside a first row of a
    // level close to white may hold dots. The reference held each page's rasters to its own rows.
    {116010458, "roll at twice the lines, a white page's last raster in a step with the next page's mid-tone row",
     Draws::placed, Round::abort_passes},
    // Where two source pixels make a dot, the attribute plane of colour corrections 10 and 11 made
    // the band's first pixel even before the dot scale sampled its columns: at dot scale 2 a clip
    // from an odd pixel printed a pair of columns left of it, on white rows.
    {116001850, "second document type, dot scale 2, 1200 dpi on 600, clips from odd pixels", Draws::placement,
     Round::abort_passes},
    // A page-language band that printed nothing (a flipped roll page's band whose clip lay wholly
    // in the bottom frame, at the page's top as it prints) left the white filler's line where the
    // page before ended: the roll's last page got no filler, and the roll ended a unit short.
    {113005161, "page-language roll, FV, last page's band clipped to its frame rows", Draws::placement,
     Round::abort_passes},
    // A band of a second document type on direct inks (an attribute plane the colour path cannot
    // take) lying past the rows a top margin under 35/300 inch keeps: the job object dropped it as
    // outside the page before the band driver judged it, and the job printed with status 0.
    {120004624, "second document type on direct inks, band past the margin cut, turned", Draws::placement,
     Round::abort_passes},
    // A page-printer page with the top skip mode and clipped bands: the per-ink path counted a step
    // handed on as printed where the page printer (no output module) never prints, and halftoned
    // the blank lines after it that one thread drops; the raw dot counts followed the threads'
    // timing (black at 1200 x 1200, 14-row bands clipped, ordered dither).
    {1008688, "page printer, SP, clips: blank lines after the skip dropped, per-ink counts", Draws::placement,
     Round::page_language},
    // The reference's: an aborted page-printer roll page is a page end of its own, so with SP a page
    // that printed no line is counted blank and not fed, where the same roll not aborted gets the
    // job end's form feed.
    {20017372, "page printer, SP roll, aborted before its last page's first band", Draws::placement,
     Round::page_printer},
    // The reference's: at twice the lines the abort halftones the open step's rows alone, so the
    // aborted page may print a dot more in them than the page completed with blank rows.
    {20018685, "page printer, SP roll at twice the lines, diffusion, aborted after two bands", Draws::placement,
     Round::page_printer},
};

void PrintTo(const RegressionSeed &r, std::ostream *out)
{
    *out << r.fault;
}

class EngineJobRegressions : public ::testing::TestWithParam<RegressionSeed> {};

TEST_P(EngineJobRegressions, PrintTheirInputOnEveryPath)
{
    if (GetParam().open != nullptr) GTEST_SKIP() << "open library fault: " << GetParam().open;
    // (Drawn as when they were found.)
    RunSeeds({GetParam().seed}, GetParam().draws, GetParam().round);
}
INSTANTIATE_TEST_SUITE_P(Seeds, EngineJobRegressions, ::testing::ValuesIn(kRegressionSeeds),
                         [](const ::testing::TestParamInfo<RegressionSeed> &i) {
                             return "Seed" + std::to_string(i.param.seed);
                         });

} // namespace
