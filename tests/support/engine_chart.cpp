/*
 * Plays the host of the engine: it fills the job and page records, cuts a chart into bands, makes
 * the API calls in order and keeps each call's status together with the bytes the spool took. One
 * runner prints a single job, with optional rotation, frame and left-out bands; the other chains
 * several jobs on one handle. Both unload the resource file before returning. The last function
 * compares a decoded page with the chart it was printed from.
 */
#include "support/engine_chart.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/fake_spool.h"
#include "support/sample_model.h"

namespace qrtest {

int32_t init_sample_job(HTOLVI3 *job, tagPRTSTRUCT3_12 *ps, const std::string &resource, FakeSpool &spool)
{
    // The file list takes char pointers, so the constant name is copied; copy and list live only
    // for this call.
    std::string name = resource;
    char *files[] = {name.data()};
    tagOPTION opt{nullptr, nullptr, files, 1, &FakeSpool::spool, spool.param()};
    return InitJob(job, ps, &opt);
}

tagHTSTRUCT3_5 sample_page_record()
{
    tagHTSTRUCT3_5 ht{};
    ht.version = 5;
    ht.color_correction = 2;
    ht.halftone_type = SampleModel::kHalftoneType;
    ht.gamma = 100;
    return ht;
}

namespace {

tagHTSTRUCT3_5 chart_page_record(const ChartJob &job)
{
    tagHTSTRUCT3_5 ht = sample_page_record();
    if (job.diffusion) ht.color_correction = 90;
    return ht;
}

} // namespace

// Runs InitJob, then InitPage, the bands and the page end for each page, then DestroyJob. A
// failure stops the bands and pages unless keep_going is set, but DestroyJob still follows once
// InitJob has passed.
ChartRun print_chart_through_engine(const Chart &chart, const ChartJob &job)
{
    using R = SampleResource;
    ChartRun run;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps =
        sample_back_end_struct(R::kModes[job.mode], R::kResolutions[job.resolution], job.back_end, &media);
    // A turned chart swaps its sides: 30 wide and 20 high makes a page 20 wide and 30 long.
    const tagPOINT page_size =
        job.rotation != 0 ? tagPOINT{chart.height, chart.width} : tagPOINT{chart.width, chart.height};
    ps.src_paper_size = page_size;
    ps.src_print_area = page_size;
    ps.src_print_area_ex = page_size;
    ps.src_margin = job.margin;
    ps.lpTrimInfo = job.trim;
    ps.mw_type |= job.mw_type;
    ps.ex_option |= job.ex_option;
    if (job.paper_ID != -1) ps.paper_ID = job.paper_ID;
    FakeSpool own_spool;
    FakeSpool &spool = job.spool != nullptr ? *job.spool : own_spool;

    HTOLVI3 handle = nullptr;
    int page = -1;
    // The page is captured by reference, so each call is noted under the page current at that
    // moment, and under -1 outside the page loop.
    const auto note = [&run, &page](const char *call, int32_t status) { return run.note(call, page, status); };
    note("InitJob", init_sample_job(&handle, &ps, job.resource, spool));
    // Without an opened job there is nothing to destroy; only the resource file is unloaded, and
    // the stream stays empty.
    if (run.status != 0) {
        qre_resUnLoadFile();
        return run;
    }
    tagHTSTRUCT3_5 ht = chart_page_record(job);
    ht.doRotation = job.rotation;
    ht.lpMPHX_params = job.mphx;
    const int channels = chart.channels;
    const int band = std::max(1, job.band);
    // The host's image: the page inside the frame, `framed` rows of `span` pixels.
    const int frame = std::max(0, job.frame);
    // A frame of 2 around a 10 by 6 chart gives rows of 14 pixels and 10 framed rows.
    const int span = chart.width + 2 * frame, framed = chart.height + 2 * frame;
    const size_t row_bytes = static_cast<size_t>(span) * channels;
    tagOSDEP3 extra{};
    extra.ImageFrameSize = static_cast<uint32_t>(frame);
    for (page = 0; (job.keep_going || run.status == 0) && page < job.pages; ++page) {
        note("InitPage", InitPage(handle, &ht));
        const Chart &sheet = job.page_charts != nullptr ? job.page_charts->at(static_cast<size_t>(page)) : chart;
        // Only one of the two band loops runs, chosen by the rotation. A chart 50 wide with a band
        // of 16 goes out as strips at 0, 16, 32 and 48, the last one 2 columns wide.
        for (int left = 0; job.rotation != 0 && (job.keep_going || run.status == 0) && left < chart.width;
             left += band) {
            const int columns = std::min(band, chart.width - left);
            std::vector<uint8_t> bits(static_cast<size_t>(columns) * chart.height * channels);
            for (int y = 0; y < chart.height; ++y)
                std::copy_n(sheet.row(y) + static_cast<size_t>(left) * channels,
                            static_cast<size_t>(columns) * channels,
                            bits.begin() + static_cast<ptrdiff_t>(y) * columns * channels);
            tagBANDBMP bmp{columns * channels, bits.data()};
            // The clip is counted within the strip's own bitmap, the rectangle below it in the
            // whole chart.
            tagRECT clip{0, 0, columns, chart.height};
            tagRECT rect{left, 0, left + columns, chart.height};
            note("BandOut", BandOut(handle, &clip, &bmp, nullptr, &rect, nullptr));
        }
        for (int top = 0; job.rotation == 0 && (job.keep_going || run.status == 0) && top < framed; top += band) {
            const int rows = std::min(band, framed - top);
            // Matched against the band's first framed row only; a listed row in the middle of a
            // band leaves nothing out.
            if (std::find(job.left_out.begin(), job.left_out.end(), top) != job.left_out.end()) continue;
            // Zero bytes are the black of the frame; only rows and columns inside it are
            // overwritten with the chart.
            std::vector<uint8_t> bits(static_cast<size_t>(rows) * row_bytes, 0);
            for (int r = 0; r < rows; ++r) {
                const int y = top + r - frame;
                if (y >= 0 && y < chart.height)
                    std::copy(sheet.row(y), sheet.row(y) + static_cast<size_t>(chart.width) * channels,
                              bits.begin() +
                                  static_cast<ptrdiff_t>(r * row_bytes + static_cast<size_t>(frame) * channels));
            }
            tagBANDBMP bmp{static_cast<int32_t>(row_bytes), bits.data()};
            tagRECT clip{frame, 0, frame + chart.width, rows};
            if (job.clip_frame_rows) {
                // With a frame of 2, 6 chart rows and a band of 4, the first band is clipped to
                // rows 2 to 4 and the last, at row 8, to an empty range. Using clip.top as the
                // lower bound keeps the bottom from falling above the top.
                clip.top = std::clamp(frame - top, 0, rows);
                clip.bottom = std::clamp(frame + chart.height - top, clip.top, rows);
            }
            tagRECT rect{0, top, span, top + rows};
            note("BandOut", BandOut(handle, &clip, &bmp, nullptr, &rect, frame > 0 ? &extra : nullptr));
        }
        // A page that failed is not ended; control goes straight to DestroyJob.
        if (!job.keep_going && run.status != 0) break;
        // The loop goes on after an aborted page, so later pages are still sent, unlike in the
        // runner for chained jobs.
        if (page == job.aborted_page) {
            tagTPINFOSTRUCT end{1, 1};
            note("TerminatePageEx", TerminatePageEx(handle, &end));
        } else {
            note("TerminatePage", TerminatePage(handle));
        }
    }
    page = -1;
    note("DestroyJob", DestroyJob(handle));
    qre_resUnLoadFile();
    // The sample modes do not send in packets.
    run.stream = spool.bytes();
    return run;
}

// The option record is built once from the first job's resource file and spool and passed to every
// InitJob and ResetJob, so name, files and opt must outlive the job loop. Resource files and
// spools named by later jobs are not used.
ChartRun print_chart_through_reset_jobs(const Chart &chart, const std::vector<ChartJob> &jobs)
{
    using R = SampleResource;
    ChartRun run;
    if (jobs.empty()) return run;
    FakeSpool own_spool;
    FakeSpool &spool = jobs.front().spool != nullptr ? *jobs.front().spool : own_spool;
    std::string name = jobs.front().resource;
    char *files[] = {name.data()};
    tagOPTION opt{nullptr, nullptr, files, 1, &FakeSpool::spool, spool.param()};
    int page = -1;
    const auto note = [&run, &page](const char *call, int32_t status) { return run.note(call, page, status); };
    HTOLVI3 handle = nullptr;
    const size_t row_bytes = static_cast<size_t>(chart.width) * chart.channels;
    for (size_t k = 0; k < jobs.size() && run.status == 0; ++k) {
        const ChartJob &job = jobs[k];
        tagMEDIAOPT_8 media{};
        media.version = 8;
        tagPRTSTRUCT3_12 ps =
            sample_back_end_struct(R::kModes[job.mode], R::kResolutions[job.resolution], job.back_end, &media);
        ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {chart.width, chart.height};
        ps.src_margin = job.margin;
        ps.mw_type |= job.mw_type;
        ps.ex_option |= job.ex_option;
        if (job.paper_ID != -1) ps.paper_ID = job.paper_ID;
        tagHTSTRUCT3_5 ht = chart_page_record(job);
        // The job index picks the call: job 0 opens the handle, later jobs reuse it with their own
        // print structure.
        if (!note(k == 0 ? "InitJob" : "ResetJob", k == 0 ? InitJob(&handle, &ps, &opt) : ResetJob(&handle, &ps, &opt)))
            break;
        const int band = std::max(1, job.band);
        for (page = 0; run.status == 0 && page < job.pages; ++page) {
            if (!note("InitPage", InitPage(handle, &ht))) break;
            for (int top = 0; run.status == 0 && top < chart.height; top += band) {
                const int rows = std::min(band, chart.height - top);
                std::vector<uint8_t> bits(chart.row(top), chart.row(top) + rows * row_bytes);
                tagBANDBMP bmp{static_cast<int32_t>(row_bytes), bits.data()};
                tagRECT clip{0, 0, chart.width, rows};
                tagRECT rect{0, top, chart.width, top + rows};
                note("BandOut", BandOut(handle, &clip, &bmp, nullptr, &rect, nullptr));
            }
            if (run.status != 0) break;
            if (page == job.aborted_page) {
                tagTPINFOSTRUCT end{1, 1};
                note("TerminatePageEx", TerminatePageEx(handle, &end));
                break; // the job takes no page after an aborted one
            }
            note("TerminatePage", TerminatePage(handle));
        }
        // Each way out of the page loop comes through here, so the next ResetJob, or the final
        // DestroyJob, is noted as a job call and not under the last page.
        page = -1;
    }
    // A handle still null, as a failed InitJob may leave it, is not destroyed. After a failed page
    // or ResetJob the job is still closed here.
    if (handle != nullptr) note("DestroyJob", DestroyJob(handle));
    qre_resUnLoadFile();
    run.stream = spool.bytes();
    return run;
}

std::string chart_page_differences(const Prcl3Page &page, const Chart &chart, const ChartPlace &place)
{
    // Samples of differing channel counts cannot be paired, so this is reported alone, before any
    // pixel is read.
    if (page.channels != static_cast<unsigned>(chart.channels))
        return "page of " + std::to_string(page.channels) + " channels, chart of " + std::to_string(chart.channels);
    std::string out;
    int wrong = 0;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) {
            int cx = static_cast<int>(x), cy = static_cast<int>(y);
            if (place) place(cx, cy, &cx, &cy);
            const bool inside = cx >= 0 && cy >= 0 && cx < chart.width && cy < chart.height;
            for (int k = 0; k < chart.channels; ++k) {
                // A page pixel placed outside the chart has no sample to match; it is listed with
                // -1 as the chart's value.
                const int want = inside ? chart.row(cy)[cx * chart.channels + k] : -1;
                const int got = page.at(x, y, static_cast<unsigned>(k));
                if (got == want) continue;
                // Counts channel samples, not pixels: one pixel wrong in three channels takes
                // three of the five lines.
                if (++wrong <= 5)
                    out += "page " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(k) +
                           ": " + std::to_string(got) + ", chart " + std::to_string(cx) + "," + std::to_string(cy) +
                           ": " + std::to_string(want) + "\n";
            }
        }
    // The total includes the lines already listed: 7 wrong samples give five lines and then "7
    // differences".
    if (wrong > 5) out += std::to_string(wrong) + " differences\n";
    return out;
}

} // namespace qrtest
