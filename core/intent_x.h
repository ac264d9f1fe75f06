// The band driver: places each band on the page, finds the rows that need work, converts them and
// drives the halftone front one step at a time; gaps between bands and the rest of the page become
// blank lines. Pages halftoned by hybrid error diffusion or by ordered dither run through a pipeline
// (colour conversion, worker threads with a library instance per ink, the output on the calling
// thread) when the machine has the cores for it.
#ifndef QRELL_CORE_INTENT_X_H
#define QRELL_CORE_INTENT_X_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/band_driver.h"
#include "core/halftone_front.h"
#include "core/ht_thread.h"

class CIntentX : public CHalftone, public CBandDriver {
public:
    static constexpr int kRingLines = 64;

    // Throws the integer code of a failed construction or library creation.
    explicit CIntentX(tagHTINITSTRUCT *init);
    ~CIntentX() override;

    int ResetPage(tagHTINITSTRUCT *init) override;
    void ResetPageLength(int lines) override { CHalftone::ResetPageLength(lines); }
    virtual int ExecBandOut();
    virtual int ExecBandOutNormal();
    // The per-ink pipeline, for hybrid error diffusion and ordered dither alike.
    virtual int ExecBandOutHybridParallel();
    virtual int ExecEmptyBandOut(int lines);
    int BandOut(const tagRECT *clip, tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect,
                tagOSDEP3 *extra) override;
    int AttributesRefused(const tagBANDBMP *attribute) const override;
    int EmptyPageEndOut(int page_ended) override;
    int EmptyPageEndFlush(int page_ended) override;
    int SkipPageRest() override;
    void GetFlipHBand(tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect, tagRECT *clip) override;
    int EndPage() override;
    int StartPage() override;
    int GetHalftoneColor(int8_t *order) override;
    int GetDotCount(tagSMLDATA *totals, tagSMLDATA *second, int size, int inks) override;

    int EmptyBandOut(int lines);
    int FlushCopyBuffer();
    int SkipUpperMT();
    // The page lines before this band's first walked row while the top skip runs.
    int LinesBeforeBand() const;
    // The blank page rows between the last band's end and a band starting at `top`.
    int GapRowsBefore(int top) const;
    // The first band row (in band-rectangle rows) the next band's gap starts at.
    int GapStart() const;
    // The rows the band walk takes from the blank band rows [first, end) (band-rectangle rows):
    // those of blank bands of `band_rows` rows starting at its multiples, each walked every s-th
    // row from its first row in [first, end) (0: one band of them all).
    int SampledBlankRows(int first, int end, int band_rows) const;
    // The height of the blank bands the gap before the band in hand is taken as (with `rest`, the
    // page's rest below its last band), 0 for one band of its rows. Where the page's bands have one
    // height (those sent before the gap, and the band in hand unless it is a shorter last band) the
    // gap is taken as bands of that height, so that a band left out moves the rows below it as the
    // same band sent white does; where their heights differ the bands left out are unknown, and the
    // gap is taken as one band of its rows, which never takes more rows than its bands sent white.
    // The band count, the skip's count of the lines before a band and the page's rest all take it.
    int GapBandHeight(bool rest) const;
    // The rows the walk takes from the gap before the band in hand.
    int SampledGapBefore() const;
    // Whether the band in hand reaches the page's last row.
    bool BandReachesPageEnd() const;
    // Whether the band in hand has the height of the bands sent before it (or is a shorter last band).
    bool KeepsBandsHeight() const;
    // Halved lines while the skip runs: ends it on the first pair of the open step (of `lines`)
    // whose first row has ink, if any.
    int EndSkipAtFirstInkedPair(int lines);
    // Whether `count` pixels of a band row hold nothing to print in the input format.
    bool IsBlankRow(const uint8_t *pixels, int count) const;
    // Whether the pixels of a row (from its pixel 0) that the halftone library takes for work area
    // [first, end) hold nothing to print: at a dot scale it takes one pixel of each column only.
    bool PrintsNothing(const uint8_t *row, int first, int end) const;

    // Read by the job object and by tests.
    bool UsesParallelPath() const;
    // Whether a driver made from now on may run the per-ink workers: -1 when this machine has the
    // cores for them (the default), 0 never, 1 always. Tests force either path with it; the
    // policy before is returned.
    static int SetPerInkPolicyForTests(int policy);
    // How many inks one worker halftones: 0 (the default) chooses from the cores. Tests force a
    // grouping with it; the setting before is returned.
    static int SetInksPerWorkerForTests(int inks);
    // How many threads convert colour at once, each with an instance of its own: 0 (the default)
    // chooses from the cores. Tests force a number with it; the setting before is returned.
    static int SetConvertersForTests(int converters);
    static constexpr int kMaxConverters = 4;
    // The cores this process may run on.
    static int UsableCores();
    // What UsableCores answers from now on, whatever the machine has (0, the default: the real
    // count). Tests run the paths a machine of that many cores takes with it; the setting before
    // is returned.
    static int SetUsableCoresForTests(int cores);
    // Fewest usable cores with which the per-ink workers beat one thread.
    static constexpr int kPerInkMinCores = 3;
    // The policy's answer for a driver made now.
    static bool PerInkWorthwhile();
    int InkCount() const { return inks_; }
    ZRKInstance *Slot(int i) const { return slots_[i]; }
    int FirstContentRow() const { return first_row_; }
    int EndContentRow() const { return end_row_; }
    int WorkFirstDot() const { return wa_first_dot_; }
    int WorkEndDot() const { return wa_end_dot_; }
    int BandHeight() const { return height_; }
    int PageRowReached() const { return page_row_; }
    int FirstOutputLine() const override { return LowestLine(); }
    int LastOutputLine() const override { return HighestLine(); }
    // Tests delay the workers and the conversion thread at random points to shake out ordering
    // faults (0: no delay).
    void SetWorkerDelayForTests(unsigned max_microseconds) { worker_delay_us_ = max_microseconds; }

protected:
    struct Worker;
    static int32_t WorkerEntry(void *worker);
    int ThreadFuncDoZRKHTbyEachColorChannel(Worker *w);
    // Inks per worker: one for hybrid error diffusion; for ordered dither as many as spread the
    // inks over the cores.
    int InksPerWorker() const;
    // A conversion thread: colour conversion of the entered steps into the ink ring, ahead of the
    // workers, while the calling thread reads the next band and forwards finished lines. Several of
    // them take different steps at once, each with its instance; a step's conversion depends only
    // on its rows, its line number and the instance's tables, so which one converts it shows
    // nowhere.
    int ThreadFuncConvertColor(Worker *w);
    // Conversion threads wanted, unless a test forces a number (at most kMaxConverters).
    static int ConvertersWanted();
    // Moves converted_ over the steps converted (and the lines that need no conversion) since.
    // Called with mu_ held.
    void AdvanceConverted();
    // Wakes the workers for the lines converted since they were last woken: at once with `all`,
    // else for a batch or when the conversion has caught up. Called with mu_ held.
    void AnnounceConverted(bool all);
    // Before the calling thread waits: every line entered is on its way (mu_ held).
    void KickBeforeWaiting();
    // Whether a worker that has reached `progress` wakes the waiting calling thread (mu_ held).
    bool MainWants(int progress) const;
    static constexpr int kWakeLines = 16;
    // Forwards, in page order, the ring lines every worker has finished (up to `limit`).
    int OutputToIRAC(int limit);
    // Ordered dither: the instances that dither one ink each for the pipeline; false (none kept)
    // when the library cannot make them, and the page runs on one thread.
    bool MakeDitherChannels();
    // The ring and the workers of the per-ink path, made at its first band and kept for the job.
    int EnsureWorkers();
    void StopWorkers();
    // Waits until every worker is parked, then empties the ring without forwarding what it holds.
    void ResetRing();
    // Hands on every line still in the ring; 0 at once when it is empty.
    int DrainRing();
    // A failure of the per-ink path: the worker's own code before the stop it caused; the ring is
    // emptied so the next page (or call) starts clean.
    int FailRing(int result);

    void SetRectPos(const tagRECT *clip, const tagRECT *rect);
    int CheckEmptyBand(const tagRECT *rect);
    bool IsContent(int row) const { return row >= first_row_ && row < end_row_; }
    // Row r of the band (0 = first row to process), at the origin's left edge.
    uint8_t *BandRow(int r) const;
    uint8_t *AttributeRow(int r) const;
    // A private converted copy of band row r in work row `slot`.
    uint8_t *ConvertedRow(int r, int slot, int step_line);
    int SendStep(int lines, uint8_t **rows, uint8_t **attribute_rows);
    int SendBlank(int lines);
    // Hands on the step in the raster lines (every path's one way to the output); a failure is kept
    // for the page.
    int HandOnStep(int lines);
    int KeepOutputFailure(int result);
    // While the top skip runs on the main instance of a per-ink page: whether a step of `lines`
    // handed on now is passed over as skipped (not the one that reaches the page's shortest length).
    bool SkipPassesOver(int lines) const;
    // The line number the main instance halftones this band's first step at, as the one-thread
    // path walks it (-1: the band halftones no step past the skip).
    int FirstStepLine() const;
    // Whether the step equals the last one the main instance halftoned while the skip passed over
    // it (the same rows and halftone position), which printed nothing; and keeping such a step.
    bool SameAsPassedStep(int lines, uint8_t *const *rows, uint8_t *const *attribute_rows) const;
    void KeepPassedStep(int lines, uint8_t *const *rows, uint8_t *const *attribute_rows);
    bool PrivateRow(const uint8_t *row) const;
    int SendCopies(uint8_t *row, uint8_t *attribute_row, int copies, int *held, uint8_t **step, uint8_t **attr_step);

    // 4-line steps across band ends: rows waiting for the rest of their group.
    int GroupAddRow(int r);
    int GroupAddBlank(int lines);
    int GroupSend(int lines);

    tagRECT clip_{};
    int attribute_plane_ = 0;
    ZRKInstance *slots_[1 + kMaxInks] = {};
    tagBANDBMP band_{};
    tagBANDBMP attribute_band_{};
    bool has_attribute_band_ = false;
    int bpp_ = 0;      // bytes of one source pixel (16-bit samples counted)
    int attr_bpp_ = 0; // bytes of one attribute value
    int wa_first_dot_ = 0;
    int wa_end_dot_ = 0;
    int first_row_ = 0;
    int end_row_ = 0;
    int height_ = 0;
    int row_advance_ = 0;
    int band_top_ = 0;
    int band_rows_ = 0;    // of the band in hand (its rectangle's)
    int bands_height_ = 0; // of the bands sent on this page: 0 none yet, -1 not all one height
    int page_row_ = 0;
    tagRECT origin_{};
    int pending_continue_ = 0;
    int pending_ended_ = 0;
    int inks_ = 0;
    int bytes_per_plane_line_ = 0;
    int vmul_ = 1;

    // Private rows: the pipeline never rewrites the caller's band, and a row is converted once.
    size_t row_bytes_ = 0;
    uint8_t *work_rows_ = nullptr; // kWorkRows rows
    static constexpr int kWorkRows = 2 * kMaxStepLines;
    uint8_t *blank_row_ = nullptr;      // converted once
    uint8_t *blank_attr_row_ = nullptr; // zero
    uint8_t *group_rows_ = nullptr;     // held rows of an open 4-line group, unconverted
    uint8_t *GroupBlankRow() const { return group_rows_ + kMaxStepLines * row_bytes_; }
    int group_held_ = 0; // entries of the open group
    bool group_blank_[kMaxStepLines] = {};
    int group_first_dot_ = 0;
    int group_end_dot_ = 0;

    // The per-ink path. Ring positions count lines since the ring was last emptied; a ring line is
    // reused only after every worker has finished it and it has been forwarded. Guarded by mu_
    // where workers read or write them; the metadata of a step is written before produced_ shows it.
    struct RingStep {
        int y;              // raster line of the step's first line
        int skip;           // lines skipped at the top of the page when it was entered
        int first, end;     // halftone position of its band
        int pixels;         // the band's work area, for the conversion
        uint8_t ready;      // 1: content, 0: a blank line
        uint8_t lines;      // lines of the step (at its first line)
        uint8_t convert;    // 1: the conversion thread converts its rows from the source ring
        uint8_t attributes; // 1: it has attribute rows in the attribute ring
        // 1: the line repeats the line before it in its step (a source row printed on more than
        // one line): it shares that line's source and ink lines, so the library converts the pair
        // as identical lines, once, as on one thread.
        uint8_t repeat;
        uint8_t converted; // 1: a conversion thread has converted the step (at its first line)
    };
    std::mutex mu_;
    std::condition_variable main_cv_;
    std::condition_variable worker_cv_;
    std::condition_variable convert_cv_; // the conversion threads'
    int produced_ = 0;                   // lines entered by the calling thread
    int claimed_ = 0;                    // of them, lines a conversion thread has taken or needs not
    int converted_ = 0;                  // of them, lines the workers may halftone
    int progress_[kMaxInks] = {};
    bool busy_[kMaxInks] = {};
    int forwarded_ = 0;
    int skipped_ = 0;
    int stop_ = 0;
    bool quit_ = false;
    bool main_waiting_ = false;
    int main_target_ = 0; // the line the waiting calling thread needs every worker to reach
    int announced_ = 0;   // converted lines the workers have been woken for
    int converters_waiting_ = 0;
    RingStep steps_[kRingLines] = {};
    int worker_result_[kMaxInks] = {};
    int converters_busy_ = 0;
    int converter_result_ = 0;
    // The conversion threads' instances beside the main one (entry 0 stays empty), made with the
    // workers; converters_ counts the threads, 0 until chosen.
    ZRKInstance *converter_slots_[kMaxConverters] = {};
    int converters_ = 0;
    uint8_t *src_ring_ = nullptr;  // rows for the conversion thread, kRingLines of row_bytes_
    uint8_t *attr_ring_ = nullptr; // their attribute rows, kRingLines of attr_bytes_
    size_t attr_bytes_ = 0;
    uint8_t *ink_ring_ = nullptr;
    uint8_t *dot_ring_ = nullptr;
    size_t ink_line_bytes_ = 0;
    size_t ring_inks_ = 0;
    int next_y_ = 0;          // raster line of the next line entered
    bool will_print_ = false; // a line entered so far will print
    Worker *workers_ = nullptr;
    CTHREAD_STRUCT_tag threads_[kMaxInks + kMaxConverters] = {};
    int started_ = 0;
    int worker_inks_ = 0; // inks per worker, once chosen
    bool per_ink_allowed_ = true;
    bool dither_channels_ = false;    // ordered dither: the per-ink instances exist
    bool channels_follow_ = false;    // this page: they have the main instance's switching positions
    bool main_instance_page_ = false; // this page runs on the main instance to its end
    int main_last_line_ = -1;         // this page: the last line number the main instance halftoned
    unsigned worker_delay_us_ = 0;
    // The output refused a line of this page (the stream failed a write): its code. The page's later
    // bands are neither halftoned nor counted, and get it back, on every path.
    int output_failure_ = 0;
    // The raw dot counts the workers took from their instances after each ring step, per ring line
    // and ink (ZRK_DOT_COUNT_ENTRIES each, at the step's first line); those of the steps handed on
    // since the counts were last read. A step counts when it is handed on, as on one thread, where
    // it is halftoned just before: steps left in the ring by a failure count nowhere.
    uint64_t *step_dots_ = nullptr;
    uint64_t handed_dots_[ZRK_DOT_COUNT_ENTRIES] = {};
    // The top skip of a per-ink page runs on the main instance (ExecBandOut): its steps are
    // halftoned at the skip's line 0, from the same state each time (error diffusion starts each one
    // afresh, since its lines do not follow the last step's), so a step equal to one that printed
    // nothing prints nothing again and is passed over without halftoning.
    bool skip_steps_ = false;
    struct PassedStep {
        int lines = 0; // 0: none kept
        int first = 0, end = 0, pixels = 0;
        bool attributes[kMaxStepLines] = {};
    } passed_;
    uint8_t *passed_rows_ = nullptr;  // kMaxStepLines of row_bytes_
    uint8_t *passed_attrs_ = nullptr; // kMaxStepLines of passed_attr_bytes_
    size_t passed_attr_bytes_ = 0;

private:
    // Gives back the library instances and the private rows (the constructor's failure paths too).
    void ReleaseAll();
};

#endif
