// One page of the sample chart through the exported engine API on a sample print mode and back
// end, band by band, with the printer stream it produced. The end-to-end tests and the qrpage tool
// use it.
#ifndef QRELL_TEST_SUPPORT_ENGINE_CHART_H
#define QRELL_TEST_SUPPORT_ENGINE_CHART_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qrell.h"
#include "qrell_records.h"
#include "support/byte_writer.h"
#include "support/fake_spool.h"
#include "support/prcl3_decoder.h"
#include "support/sample_chart.h"
#include "support/sample_model_prcl3.h"

namespace qrtest {

struct ChartJob {
    std::string resource; // the model resource file
    int mode = 0;         // SampleResource::kModes index: 0 colour (RGB chart), 1 black (grey chart)
    int resolution = 0;   // SampleResource::kResolutions index
    SampleBackEnd back_end = SampleBackEnd::page_language_rhv2;
    int band = 16;              // rows per band
    FakeSpool *spool = nullptr; // the host's spool function; a fresh one when null
    int pages = 1;              // the chart is printed this many times, page after page
    int aborted_page = -1;      // the page (from 0) ended by TerminatePageEx with bAbort set
    // Later-page and variant jobs: bits added to the print structure's mode and option words, its
    // paper (-1: the sample's), and one chart per page (each of the chart's size) printed in place
    // of the chart.
    uint32_t mw_type = 0, ex_option = 0;
    int32_t paper_ID = -1;
    const std::vector<Chart> *page_charts = nullptr;
    // The page record's doRotation: the chart is the page turned a quarter (its rows are the page's
    // columns), sent as strips of `band` columns of every row, the strip's columns being the page's
    // rows; the page is chart.height wide and chart.width long.
    int rotation = 0;
    // The print structure's trim information and source margin.
    tagTRIMINFO *trim = nullptr;
    tagPOINT margin{0, 0};
    // A band frame (ImageFrameSize) of this many pixels on every side of the page: the host's
    // image is the page inside a frame of black pixels, cut into bands from the frame's top row,
    // every band with a clip of the page's columns and of all its rows (or, with
    // `clip_frame_rows`, of only its rows inside the frame).
    int frame = 0;
    bool clip_frame_rows = false;
    // Bands the host leaves out (their first framed rows), as for blank bands.
    std::vector<int> left_out;
    // The page record's monochrome-photo parameters (a highlight point puts the page in empty-band
    // mode).
    MPHX_PARAMS *mphx = nullptr;
    // Every page is sent whatever failed before, not only up to the first failing call.
    bool keep_going = false;
    // The page record's colour correction 90, for which the sample's page table diffuses (halftone
    // type 6) where its print modes dither.
    bool diffusion = false;
};

// One engine call of the job and what it returned (page from 0; -1 for the job's calls).
struct ChartCall {
    std::string name;
    int page = -1;
    int32_t status = 0;
};

struct ChartRun {
    int32_t status = 0;           // the first failing engine call's code
    const char *failed_in = "";   // that call's name
    Bytes stream;                 // what the spool function took
    std::vector<ChartCall> calls; // every call made, in order

    // Notes a call made on `page`; the first failing one is the run's status. True when it passed.
    bool note(const char *call, int page, int32_t result)
    {
        calls.push_back({call, page, result});
        if (status == 0 && result != 0) {
            status = result;
            failed_in = call;
        }
        return result == 0;
    }
};

// InitJob on the sample model resource file `resource`, its stream taken by `spool`.
int32_t init_sample_job(HTOLVI3 *job, tagPRTSTRUCT3_12 *ps, const std::string &resource, FakeSpool &spool);
// The page record of the end-to-end pages: colour correction 2, the sample halftone type and a
// gamma of 100 (the printer's tone tables are adjusted to the page's gamma).
tagHTSTRUCT3_5 sample_page_record();

// The chart is the page: its size is the paper and the print area. Pages stop at the first
// failing call (unless the job keeps going); DestroyJob is called whatever failed before.
ChartRun print_chart_through_engine(const Chart &chart, const ChartJob &job);

// Jobs one after another on one handle, as a host that changes the print mode between jobs sends
// them: the first opened by InitJob, every later one by ResetJob with its own print structure (which
// ends the job before it), each printing its pages of the chart in bands (the jobs' mode,
// resolution, back end, mode and option bits, paper, margin, band, pages, diffusion and aborted
// page are used: a job ends at its aborted page, ended by TerminatePageEx with bAbort set, and every
// other page by TerminatePage; the spool of the first, or a fresh one, takes the whole stream);
// DestroyJob ends the last. The calls stop at the first one that fails.
ChartRun print_chart_through_reset_jobs(const Chart &chart, const std::vector<ChartJob> &jobs);

// The chart's pixel that a page pixel (x, y) shows.
using ChartPlace = std::function<void(int x, int y, int *chart_x, int *chart_y)>;
// The first pixel (up to five) where a decoded page-language page differs from the chart placed
// by `place` (upright when empty), channel by channel; "" when it shows the chart everywhere.
std::string chart_page_differences(const Prcl3Page &page, const Chart &chart, const ChartPlace &place = {});

} // namespace qrtest

#endif
