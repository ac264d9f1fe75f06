// Front-end raster line pipeline. Lines come from the host with any length; every copy here is
// bounded by the page's line size and by the incoming length, so a short, long or empty line can
// never make a stage read or write outside its buffers.
#include "core/line_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qrell_records.h"

namespace {

constexpr int32_t kErrLine = -1000;     // the pipeline cannot take the line
constexpr int32_t kErrNoMemory = -1001; // a pad buffer is missing
constexpr uint8_t kWhite = 0xFF;
constexpr uint8_t kBlack = 0x00;
constexpr int32_t kMaxBytesPerPixel = 4;
constexpr int64_t kMaxLineBytes = INT32_MAX;
// The disc stage's buffer grows with the resolution; far above any printer resolution.
constexpr int32_t kMaxDiscResolution = 9600;

// Process-wide, as the host API expects: the leading-line counter of the stage-less path and the
// previous line's half-chords of the disc outline.
int32_t g_leading_count = 0;
// Written by build_segments in outline mode and zeroed by a row outside the disc; the next row's
// outline width is its change against these two.
int32_t g_prev_outer = 0;
int32_t g_prev_hole = 0;

// Callers count on every field starting at zero: free_pipe, for one, knows a stage that never
// started by its null state.
template <class T>
T *alloc_zeroed(size_t bytes = sizeof(T))
{
    return static_cast<T *>(qrcg_malloc(bytes));
}

// The line padded with white or cut to exactly `n` bytes, in `pad` when it must be padded.
const uint8_t *fit_line(const uint8_t *line, int32_t length, size_t n, uint8_t *pad)
{
    const size_t have = length > 0 ? static_cast<size_t>(length) : 0;
    // A longer line is returned uncut; the cut happens because callers pass on n as its length.
    // With n 300 and a line of 200 bytes, 200 are copied and 100 turn white.
    if (have >= n) return line;
    if (pad == nullptr) return nullptr;
    if (have > 0) std::memcpy(pad, line, have);
    std::memset(pad + have, kWhite, n - have);
    return pad;
}

// ---- offset stage -----------------------------------------------------------------------------

struct OffsetParams {
    qrcgPipe *pipe;
    int32_t bytes_per_pixel;
    size_t line_bytes;
    int32_t pixel_width;
    size_t left_bytes;
    int32_t top_lines;
    // Host lines still passed on after the white top lines; both add up to the page length, as 50
    // and 950 do on a page of 1000.
    int32_t remaining_lines;
};

struct OffsetState {
    OffsetParams *params;
    uint8_t *buffer;
    size_t copy_bytes;
    int32_t count;
};

// Relies on the checks in raster_helper_create_pipeline: a usable line size means 1 to 4 bytes per
// pixel, so the division cannot be by zero. With 100 pixels of 3 bytes and a left offset of 20,
// line_bytes is 300 and left_bytes 60.
OffsetParams *make_offset_params(const qrcgRasterInfo &info, qrcgPipe *pipe)
{
    auto *p = alloc_zeroed<OffsetParams>();
    if (p == nullptr) return nullptr;
    const size_t line_bytes = qr::raster_line_bytes(info);
    p->pipe = pipe;
    p->bytes_per_pixel = info.bytes_per_pixel;
    p->line_bytes = line_bytes;
    p->pixel_width = static_cast<int32_t>(line_bytes / static_cast<size_t>(info.bytes_per_pixel));
    // Offsets are signed in the record: a negative one means none, a huge one the whole line/page.
    const int64_t left = std::max<int64_t>(0, info.left_offset) * info.bytes_per_pixel;
    p->left_bytes = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(line_bytes)));
    p->top_lines = std::clamp(info.top_offset, 0, info.page_length);
    p->remaining_lines = info.page_length - p->top_lines;
    return p;
}

// ---- disc-label stage -------------------------------------------------------------------------

struct CddvdParams {
    qrcgPipe *pipe;
    int32_t resolution;
    int32_t bytes_per_pixel;
    int32_t hole_diameter;
    int32_t white_lines;
    int32_t outline_mode;
};

struct CddvdState {
    CddvdParams *params;
    qr::DiscGeometry disc;
    uint8_t *buffer;
    size_t line_bytes;
    int32_t count;
};

CddvdParams *make_cddvd_params(const qrcgRasterInfo &info, qrcgPipe *pipe)
{
    auto *p = alloc_zeroed<CddvdParams>();
    if (p == nullptr) return nullptr;
    p->pipe = pipe;
    p->resolution = info.resolution_x;
    p->bytes_per_pixel = info.bytes_per_pixel;
    p->hole_diameter = info.hole_diameter;
    p->white_lines = std::clamp(info.white_lines, 0, info.page_length);
    p->outline_mode = info.outline_mode;
    return p;
}

// kSkip paints white, kGuide paints black, kPass leaves the copied pixels as they are and kEnd
// closes a list.
enum SegmentKind : uint8_t { kSkip, kPass, kGuide, kEnd }; // "S", "P", "G", "N"

struct Segment {
    SegmentKind kind;
    int32_t length; // pixels
};

// Half the circle's width at row y, by Pythagoras. Radius 411 at row 100 gives the root of 158921,
// rounded to 399; at or beyond the radius it is 0.
int32_t rounded_half_chord(int64_t radius, int64_t y)
{
    const int64_t sq = radius * radius - y * y;
    return sq > 0 ? static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(sq)))) : 0;
}

// The outline width at a half-chord from its change since the previous line; `inner` is where the
// pixels inside the outline end (the adjusted half-chord) and `outside` the white run before it.
struct Outline {
    int32_t width;
    int32_t adjusted;
    bool widened;
};

// The width is the step between the two rows plus one, so it is 1 even where the chord does not
// change. From 100 to 103 it is 4 wide, drawn inside, and 99 pixels remain; from 103 to 100 it is
// also 4 wide, but lies outside and the inner 100 stay whole.
Outline outline_of(int32_t half, int32_t previous)
{
    int32_t d = half - previous;
    if (d < 1) return {1 - d, half, false};
    d += 1;
    return {d, std::max(0, half - d), true};
}

// Lists the runs of one row from left to right and returns their number without the closing kEnd.
// At most nine runs are written, so seg needs room for ten. In outline mode each call also moves
// the previous half-chords on, so it has to run once per row and in row order.
int build_segments(const qr::DiscGeometry &disc, int32_t y, bool outline, Segment *seg)
{
    const int32_t R = disc.outer_radius;
    const int32_t r = disc.hole_radius;
    const int32_t ay = y < 0 ? -y : y;
    const int32_t h = rounded_half_chord(R, y);
    const bool in_hole = ay <= r;
    const int32_t h2 = in_hole ? rounded_half_chord(r, y) : 0;
    int n = 0;
    // Without outlines the runs add up to twice R. At R 411, r 152 and row 100, h is 399 and h2 is
    // 114: 12 white, 285 kept, 228 white, 285 kept, 12 white, together 822.
    if (!outline) {
        if (!in_hole) {
            seg[n++] = {kSkip, R - h};
            seg[n++] = {kPass, 2 * h};
            seg[n++] = {kSkip, R - h};
        } else {
            seg[n++] = {kSkip, R - h};
            seg[n++] = {kPass, h - h2};
            seg[n++] = {kSkip, 2 * h2};
            seg[n++] = {kPass, h - h2};
            seg[n++] = {kSkip, R - h};
        }
    } else {
        const Outline outer = outline_of(h, g_prev_outer);
        const int32_t hh = outer.adjusted;
        // A widening outline starts at the chord's end and eats into the kept pixels, so the white
        // run is R - h; a narrowing one takes its width from the white run instead.
        const int32_t left = std::max(0, outer.widened ? R - h : R - h - outer.width);
        if (!in_hole) {
            seg[n++] = {kSkip, left};
            seg[n++] = {kGuide, outer.width};
            seg[n++] = {kPass, 2 * hh};
            seg[n++] = {kGuide, outer.width};
            seg[n++] = {kSkip, left};
        } else {
            // For the hole the sides swap roles: a widening outline takes its width from the white
            // middle, a narrowing one from the kept pixels beside it.
            const Outline hole = outline_of(h2, g_prev_hole);
            const int32_t m = std::max(0, hole.widened ? hh - h2 : hh - h2 - hole.width);
            const int32_t hole_half = hole.adjusted;
            seg[n++] = {kSkip, left};
            seg[n++] = {kGuide, outer.width};
            seg[n++] = {kPass, m};
            seg[n++] = {kGuide, hole.width};
            seg[n++] = {kSkip, 2 * hole_half};
            seg[n++] = {kGuide, hole.width};
            seg[n++] = {kPass, m};
            seg[n++] = {kGuide, outer.width};
            seg[n++] = {kSkip, left};
        }
        // The chords are stored unadjusted. h2 is 0 on rows clear of the hole, so its outline
        // opens from zero on the first row that meets it.
        g_prev_outer = h;
        g_prev_hole = h2;
    }
    seg[n] = {kEnd, 0};
    return n;
}

// Applies the segments to the first `usable` pixels, then whitens the rest of the disc width.
void apply_segments(const Segment *seg, int32_t usable, const CddvdState &st)
{
    const size_t bpp = static_cast<size_t>(st.params->bytes_per_pixel);
    int32_t pos = 0;
    for (int i = 0; i < 9 && seg[i].kind != kEnd; ++i) {
        const int32_t length = std::max(0, seg[i].length);
        // A list can add up to more than the disc: on row 410 of radius 411, after a row with
        // chord 0, the runs are 382, 30, 0, 30 and 382, two more than 822. Clipping at usable
        // stops the last run there.
        const bool clipped = length > usable - pos;
        const int32_t end = clipped ? usable : pos + length;
        if (seg[i].kind != kPass)
            std::memset(st.buffer + static_cast<size_t>(pos) * bpp, seg[i].kind == kSkip ? kWhite : kBlack,
                        static_cast<size_t>(end - pos) * bpp);
        pos = end;
        if (clipped) break;
    }
    // Past a clipped line the buffer may still hold the previous row, so the rest is painted
    // white. With 300 usable pixels of 822, the last 522 are cleared.
    const int32_t disc_end = std::min(2 * st.disc.outer_radius, st.disc.diameter);
    if (pos < disc_end)
        std::memset(st.buffer + static_cast<size_t>(pos) * bpp, kWhite, static_cast<size_t>(disc_end - pos) * bpp);
}

qrcgPipe *make_pipe(int32_t (*start)(void **, void *), qrcgPipeProcessFn process, void (*release)(void *))
{
    auto *pipe = alloc_zeroed<qrcgPipe>();
    if (pipe == nullptr) return nullptr;
    pipe->start = start;
    pipe->process = process;
    pipe->free = release;
    return pipe;
}

// Frees a stage record with whatever of it exists.
void free_pipe(qrcgPipe *pipe)
{
    if (pipe == nullptr) return;
    // A started stage's parameters belong to its state, those of an unstarted one to the record;
    // taking both ways would free them twice.
    if (pipe->state != nullptr && pipe->free != nullptr)
        pipe->free(pipe->state); // releases the parameters too
    else
        qrcg_free(pipe->params);
    // Comes last, because the state's release still writes to this record.
    qrcg_free(pipe);
}

// A stage that cannot be built or listed is freed again and left out, so the pipeline may hold
// fewer stages than the raster info asks for.
template <class Params>
void append_stage(qrcgPipeline *pipeline, Params *(*make_params)(const qrcgRasterInfo &, qrcgPipe *),
                  int32_t (*start)(void **, void *), qrcgPipeProcessFn process, void (*release)(void *))
{
    qrcgPipe *pipe = make_pipe(start, process, release);
    if (pipe == nullptr) return;
    pipe->params = make_params(pipeline->info, pipe);
    if (pipe->params == nullptr || pipeline_append_pipe(pipeline, pipe) != 0) free_pipe(pipe);
}

// A stage's state owns its parameters and line buffer; its stage record forgets the parameters.
template <class State>
void free_stage_state(State *st)
{
    if (st == nullptr) return;
    // Has to come before the parameters are freed, since the stage record is reached through them.
    if (st->params != nullptr) st->params->pipe->params = nullptr;
    qrcg_free(st->params);
    qrcg_free(st->buffer);
    qrcg_free(st);
}

// The lines go through the next step like host lines and so count there too: white lines from the
// offset stage use up rows of a disc stage behind it. The first error ends the run.
int32_t send_white_lines(qrcgPipe *pipe, const uint8_t *white, int32_t length, int32_t width, int32_t lines)
{
    for (int32_t i = 0; i < lines; ++i) {
        int32_t done = 0;
        const int32_t r = pipe->next_process(pipe->next_state, white, length, width, &done);
        if (r != 0) return r;
    }
    return 0;
}

} // namespace

namespace qr {

size_t raster_line_bytes(const qrcgRasterInfo &info)
{
    if (info.bytes_per_pixel < 1 || info.bytes_per_pixel > kMaxBytesPerPixel || info.line_width < 1) return 0;
    const int64_t bytes = static_cast<int64_t>(info.line_width) * info.bytes_per_pixel;
    return bytes <= kMaxLineBytes ? static_cast<size_t>(bytes) : 0;
}

bool disc_geometry(int32_t resolution, int32_t hole_diameter_mm, DiscGeometry *out)
{
    if (resolution < 1 || resolution > kMaxDiscResolution) return false;
    // Cutting and then halving drops an odd pixel: at 200 dots per inch 913.384 becomes 913, the
    // radius 456 and the diameter 912.
    out->outer_radius = static_cast<int32_t>(std::trunc(resolution * 4.56692)) / 2;
    // Millimetres to inches by way of centimetres. A 43 mm hole at 180 dots per inch comes to 304
    // pixels, a radius of 152.
    const double hole = std::max(0, std::min(hole_diameter_mm, 1000)) * 0.1 * 0.3937;
    out->hole_radius = static_cast<int32_t>(std::trunc(resolution * hole)) / 2;
    // 180, 360 and 720 dots per inch give 822, 1644 and 3288 pixels; other resolutions get the
    // diameter of their own disc, so the buffer and the circle always agree.
    out->diameter = 2 * out->outer_radius;
    return true;
}

void reset_pipeline_counters()
{
    g_leading_count = 0;
    g_prev_outer = 0;
    g_prev_hole = 0;
}

} // namespace qr

// ---- raster info --------------------------------------------------------------------------------

extern "C" int32_t converter_set_rasterinfo_from_parameter_1(qrcgRasterInfo *info, const tagPRTSTRUCT3_12 *print,
                                                             const tagHTSTRUCT3_5 *page)
{
    if (info == nullptr || print == nullptr) return -1;
    info->bytes_per_pixel = print->src_format == 1 ? 3 : 1;
    info->resolution_x = print->src_resolution.x;
    info->resolution_y = print->src_resolution.y;
    int32_t width = print->src_print_area_ex.x;
    int32_t length = print->src_print_area_ex.y;
    // With this option bin and paper pick a correction to both sizes; a bin not listed here
    // changes neither. Bin 264 with paper 604 turns a length of 1000 into 1063 and leaves the
    // width.
    if ((print->ex_option & QR_EXO_TB) != 0) {
        struct Adjust {
            int32_t dw, dl;
        };
        Adjust a{0, 0};
        const int32_t bin = print->bin_ID;
        const int32_t paper = print->paper_ID;
        if (bin == 257 || bin == 531 || bin == 534 || bin == 535 || bin == 538 || bin == 539)
            a = paper == 652 ? Adjust{-24, 58} : paper == 604 ? Adjust{28, 150} : Adjust{28, 126};
        else if (bin == 264)
            a = paper == 652 ? Adjust{0, 0} : paper == 604 ? Adjust{0, 63} : Adjust{28, 60};
        width += a.dw;
        length += a.dl;
    }
    info->line_width = width;
    info->page_length = length;
    return 0;
}

extern "C" int32_t converter_set_rasterinfo_from_parameter_2(qrcgRasterInfo *info, const qrcgPageRecord *page)
{
    if (info == nullptr || page == nullptr) return -1;
    // Only the path without stages in qrcg_raster_print looks at this value.
    info->leading_lines = page->leading_lines;
    return 0;
}

// ---- pipeline and feeder ------------------------------------------------------------------------

extern "C" qrcgPipeline *raster_helper_create_pipeline(const qrcgRasterInfo *info)
{
    if (info == nullptr || qr::raster_line_bytes(*info) == 0 || info->page_length < 0) return nullptr;
    auto *pipeline = alloc_zeroed<qrcgPipeline>();
    if (pipeline == nullptr) return nullptr;
    pipeline->info = *info;
    // The order here is the order of processing: the disc stage sees lines that are already
    // shifted and topped with white.
    if (info->offset_on != 0)
        append_stage(pipeline, make_offset_params, qrcg_init_offset, qrcg_process_offset, qrcg_free_offset);
    if (info->cddvd_on != 0)
        append_stage(pipeline, make_cddvd_params, qrcg_init_cddvd, qrcg_process_cddvd, qrcg_free_cddvd);
    return pipeline;
}

// Takes over the stage only when it returns 0; on -1 the caller still owns it. The longer list is
// complete before the old one goes, so a failed allocation leaves the pipeline as it was.
extern "C" int32_t pipeline_append_pipe(qrcgPipeline *pipeline, qrcgPipe *pipe)
{
    if (pipeline == nullptr || pipe == nullptr || pipeline->count < 0 || pipeline->count == INT32_MAX) return -1;
    const size_t n = static_cast<size_t>(pipeline->count);
    auto **list = static_cast<qrcgPipe **>(qrcg_malloc((n + 1) * sizeof(qrcgPipe *)));
    if (list == nullptr) return -1;
    if (n > 0) std::memcpy(list, pipeline->pipes, n * sizeof(qrcgPipe *));
    list[n] = pipe;
    qrcg_free(pipeline->pipes);
    pipeline->pipes = list;
    pipeline->count += 1;
    return 0;
}

// To be called after qrcg_raster_free, which still reads the pipeline and empties its list of
// stages.
extern "C" void raster_helper_destroy_pipeline(qrcgPipeline *pipeline)
{
    if (pipeline == nullptr) return;
    // Stages still listed were never handed to a feeder.
    for (int32_t i = 0; i < pipeline->count; ++i) free_pipe(pipeline->pipes[i]);
    qrcg_free(pipeline->pipes);
    qrcg_free(pipeline);
}

// The feeder is handed out before the stages start, so after a failure past that point the caller
// still holds one to release with qrcg_raster_free. Stages behind the first that fails are not
// started.
extern "C" int32_t qrcg_raster_init(qrcgLineFeeder **out, const qrcgLineSink *sink, qrcgPipeline *pipeline)
{
    if (out == nullptr) return 1;
    *out = nullptr;
    if (sink == nullptr || pipeline == nullptr) return 1;
    auto *feeder = alloc_zeroed<qrcgLineFeeder>();
    if (feeder == nullptr) return 1;
    feeder->user = sink->user;
    feeder->sink = sink->sink;
    feeder->pipeline = pipeline;
    *out = feeder;

    int32_t result = 0;
    for (int32_t i = 0; i < pipeline->count && result == 0; ++i) {
        qrcgPipe *pipe = pipeline->pipes[i];
        result = pipe->start(&pipe->state, pipe->params);
    }
    // Linked only once every stage has started, because next_state must point at a finished state.
    // After a failed start the links stay null and qrcg_raster_print answers kErrLine.
    if (result == 0) {
        for (int32_t i = 0; i < pipeline->count; ++i) {
            qrcgPipe *pipe = pipeline->pipes[i];
            if (i + 1 < pipeline->count) {
                pipe->next_process = pipeline->pipes[i + 1]->process;
                pipe->next_state = pipeline->pipes[i + 1]->state;
            } else {
                pipe->next_process = output_to_printer;
                pipe->next_state = feeder;
            }
        }
    }
    const size_t n = qr::raster_line_bytes(pipeline->info);
    // Two pads, since both can be in use within one call: the first holds the host line while the
    // stages run, the second the line on its way to the sink.
    feeder->pad[0] = static_cast<uint8_t *>(qrcg_malloc(n));
    feeder->pad[1] = static_cast<uint8_t *>(qrcg_malloc(n));
    if (feeder->pad[0] == nullptr || feeder->pad[1] == nullptr) return 1;
    return result;
}

extern "C" int32_t qrcg_raster_print(qrcgLineFeeder *feeder, const uint8_t *line, int32_t length, int32_t,
                                     int32_t *done)
{
    if (feeder == nullptr || feeder->pipeline == nullptr) return 0;
    const qrcgPipeline &pipeline = *feeder->pipeline;
    const qrcgRasterInfo &info = pipeline.info;
    if (feeder->lines > info.page_length) return 0;

    int32_t ignored_done = 0;
    int32_t *done_out = done != nullptr ? done : &ignored_done;
    const size_t n = qr::raster_line_bytes(info);
    const uint8_t *data = nullptr;
    if (line != nullptr) {
        data = fit_line(line, length, n, feeder->pad[0]);
        if (data == nullptr) return kErrNoMemory;
    } else {
        g_leading_count = 0;
    }
    // The page's line size rather than the host's length; for a longer line this is the cut.
    const int32_t data_length = line != nullptr ? static_cast<int32_t>(n) : 0;
    const int32_t width = line != nullptr ? info.line_width : 0;

    if (pipeline.count > 0) {
        qrcgPipe *first = pipeline.pipes[0];
        if (first->state == nullptr || first->next_process == nullptr) return kErrLine; // never started
        int32_t stage_done = 0;
        const int32_t r = first->process(first->state, data, data_length, width, &stage_done);
        if (r == 0) *done_out = stage_done;
        return r;
    }

    if (line == nullptr) return 0;
    // With leading_lines at 3 the first two lines are swallowed and the third is the first to
    // reach the sink; 0 and 1 hold nothing back.
    if (g_leading_count < INT32_MAX) ++g_leading_count;
    if (g_leading_count < info.leading_lines) return 0;
    if (feeder->sink == nullptr) return kErrLine;
    const int32_t r = feeder->sink(feeder->user, data, data_length, width);
    if (r == 0) *done_out = 1;
    return r;
}

extern "C" int32_t output_to_printer(void *state, const uint8_t *line, int32_t length, int32_t, int32_t *done)
{
    auto *feeder = static_cast<qrcgLineFeeder *>(state);
    if (feeder == nullptr || feeder->pipeline == nullptr || line == nullptr) return 0;
    const qrcgRasterInfo &info = feeder->pipeline->info;
    // Counted before the check, so on a page of 2 lines the third brings the count to 3 and is
    // dropped, and qrcg_raster_print then stops feeding the stages.
    if (feeder->lines < INT32_MAX) ++feeder->lines;
    if (feeder->lines > info.page_length) return 0;
    const size_t n = qr::raster_line_bytes(info);
    // A stage may deliver another size than the page's: a disc line of 822 pixels at 3 bytes is
    // 2466 bytes, so a page line of 3000 gets 534 white ones.
    const uint8_t *data = fit_line(line, length, n, feeder->pad[1]);
    if (data == nullptr) return kErrNoMemory;
    if (feeder->sink == nullptr) return kErrLine;
    const int32_t r = feeder->sink(feeder->user, data, static_cast<int32_t>(n), info.line_width);
    if (r != 0) return r;
    if (done != nullptr) *done = 1;
    return 0;
}

extern "C" void qrcg_raster_free(qrcgLineFeeder *feeder)
{
    if (feeder == nullptr) return;
    if (qrcgPipeline *pipeline = feeder->pipeline; pipeline != nullptr) {
        for (int32_t i = 0; i < pipeline->count; ++i) free_pipe(pipeline->pipes[i]);
        pipeline->count = 0; // the list itself goes with the pipeline
    }
    qrcg_free(feeder->pad[0]);
    qrcg_free(feeder->pad[1]);
    qrcg_free(feeder);
}

// ---- offset stage ----------------------------------------------------------------------------------

extern "C" int32_t qrcg_init_offset(void **state, void *params)
{
    if (state == nullptr || params == nullptr) return 1;
    *state = nullptr;
    auto *p = static_cast<OffsetParams *>(params);
    auto *st = alloc_zeroed<OffsetState>();
    if (st == nullptr) return 1;
    st->buffer = static_cast<uint8_t *>(qrcg_malloc(p->line_bytes));
    if (st->buffer == nullptr) {
        qrcg_free(st);
        return 1;
    }
    st->params = p;
    st->copy_bytes = p->line_bytes - p->left_bytes;
    *state = st;
    return 0;
}

extern "C" int32_t qrcg_process_offset(void *state, const uint8_t *line, int32_t length, int32_t width, int32_t *done)
{
    auto *st = static_cast<OffsetState *>(state);
    if (st == nullptr || st->params->pipe->next_process == nullptr) return kErrLine;
    const OffsetParams &p = *st->params;
    qrcgPipe *pipe = p.pipe;
    int32_t next_done = 0;
    if (line == nullptr) {
        pipe->next_process(pipe->next_state, nullptr, 0, 0, &next_done);
        return 0;
    }
    const size_t have = length > 0 ? static_cast<size_t>(length) : 0;
    // The top margin goes out once, ahead of the first host line; a null line before it does not
    // use this up.
    if (st->count == 0 && p.top_lines > 0) {
        auto *white = static_cast<uint8_t *>(qrcg_malloc(std::max<size_t>(have, 1)));
        if (white != nullptr) {
            std::memset(white, kWhite, have);
            const int32_t r = send_white_lines(pipe, white, static_cast<int32_t>(have), width, p.top_lines);
            qrcg_free(white);
            if (r != 0) return r;
        }
    }
    if (st->count < INT32_MAX) ++st->count;
    // Lines past this number would push the page beyond its length, so they are taken without
    // being sent.
    if (st->count <= p.remaining_lines) {
        // White left of the line and after its end; the line itself is written once.
        const size_t copied = std::min(st->copy_bytes, have);
        // With 300 bytes, 60 of them left of the line, and 200 incoming, this writes 60 white, 200
        // copied and 40 white.
        std::memset(st->buffer, kWhite, p.left_bytes);
        std::memcpy(st->buffer + p.left_bytes, line, copied);
        std::memset(st->buffer + p.left_bytes + copied, kWhite, p.line_bytes - p.left_bytes - copied);
        const int32_t r = pipe->next_process(pipe->next_state, st->buffer, static_cast<int32_t>(p.line_bytes),
                                             p.pixel_width, &next_done);
        if (r != 0) return r;
    }
    if (done != nullptr) *done = 1;
    return 0;
}

extern "C" void qrcg_free_offset(void *state)
{
    free_stage_state(static_cast<OffsetState *>(state));
}

// ---- disc-label stage ------------------------------------------------------------------------------

extern "C" int32_t qrcg_init_cddvd(void **state, void *params)
{
    if (state == nullptr || params == nullptr) return 1;
    *state = nullptr;
    auto *p = static_cast<CddvdParams *>(params);
    qr::DiscGeometry disc{};
    if (!qr::disc_geometry(p->resolution, p->hole_diameter, &disc) || p->bytes_per_pixel < 1 ||
        p->bytes_per_pixel > kMaxBytesPerPixel)
        return 1;
    auto *st = alloc_zeroed<CddvdState>();
    if (st == nullptr) return 1;
    st->line_bytes = static_cast<size_t>(disc.diameter) * static_cast<size_t>(p->bytes_per_pixel);
    st->buffer = static_cast<uint8_t *>(qrcg_malloc(std::max<size_t>(st->line_bytes, 1)));
    if (st->buffer == nullptr) {
        qrcg_free(st);
        return 1;
    }
    std::memset(st->buffer, kWhite, st->line_bytes);
    st->params = p;
    st->disc = disc;
    *state = st;
    return 0;
}

extern "C" int32_t qrcg_process_cddvd(void *state, const uint8_t *line, int32_t length, int32_t width, int32_t *done)
{
    auto *st = static_cast<CddvdState *>(state);
    if (st == nullptr || st->params->pipe->next_process == nullptr) return kErrLine;
    const CddvdParams &p = *st->params;
    qrcgPipe *pipe = p.pipe;
    const int32_t line_bytes = static_cast<int32_t>(st->line_bytes);
    int32_t next_done = 0;
    if (line == nullptr) {
        pipe->next_process(pipe->next_state, nullptr, 0, 0, &next_done);
        return 0;
    }
    // These lines go out once and do not count as rows, so the disc begins with the first host
    // line.
    if (st->count == 0 && p.white_lines > 0) {
        std::memset(st->buffer, kWhite, st->line_bytes);
        const int32_t r = send_white_lines(pipe, st->buffer, line_bytes, st->disc.diameter, p.white_lines);
        if (r != 0) return r;
    }

    const int32_t R = st->disc.outer_radius;
    const int32_t k = st->count;
    if (st->count < INT32_MAX) ++st->count;
    // The first line is row R and rows count down; from the centre on they are raised by one. With
    // R 411, counts 410 and 411 both give row 1 and 412 gives row 0.
    int32_t y = R - k;
    if (y < 1) y += 1;

    const size_t have = length > 0 ? static_cast<size_t>(length) : 0;
    // Below the disc. Zeroing the chords lets the next disc's outline start afresh. The negation
    // is done in 64 bits because INT32_MIN has no positive counterpart.
    if ((y < 0 ? -static_cast<int64_t>(y) : y) > R) {
        std::memset(st->buffer, kWhite, st->line_bytes);
        if (p.outline_mode == 1) g_prev_outer = g_prev_hole = 0;
    } else {
        Segment seg[10];
        build_segments(st->disc, y, p.outline_mode == 1, seg);
        std::memcpy(st->buffer, line, std::min(have, st->line_bytes));
        int32_t usable = st->disc.diameter;
        // A short line counts only as far as it has whole pixels and no further than its stated
        // width: 1000 bytes at 3 per pixel give at most 333. apply_segments whitens the rest.
        if (have < st->line_bytes) {
            const int32_t whole_pixels = static_cast<int32_t>(have / static_cast<size_t>(p.bytes_per_pixel));
            usable = std::clamp(width, 0, whole_pixels);
        }
        apply_segments(seg, usable, *st);
    }
    const int32_t r = pipe->next_process(pipe->next_state, st->buffer, line_bytes, st->disc.diameter, &next_done);
    if (r == 0 && done != nullptr) *done = 1;
    return r;
}

extern "C" void qrcg_free_cddvd(void *state)
{
    free_stage_state(static_cast<CddvdState *>(state));
}
