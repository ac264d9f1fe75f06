// The band driver: places each band on the page, finds the rows that need work, converts them and
// drives the halftone front one step at a time; gaps between bands and the rest of the page become
// blank lines. Pages halftoned by hybrid error diffusion run each band through one worker thread
// per ink.
#ifndef QRELL_CORE_INTENT_X_H
#define QRELL_CORE_INTENT_X_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/band_driver.h"
#include "core/halftone_front.h"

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
    virtual int ExecBandOutHybridParallel();
    virtual int ExecEmptyBandOut(int lines);
    int BandOut(const tagRECT *clip, tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect,
                tagOSDEP3 *extra) override;
    int EmptyPageEndOut(int page_ended) override;
    int EmptyPageEndFlush(int page_ended) override;
    void GetFlipHBand(tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect, tagRECT *clip) override;
    int EndPage() override;
    int StartPage() override;
    int GetHalftoneColor(int8_t *order) override;
    int GetDotCount(tagSMLDATA *totals, tagSMLDATA *second, int size, int inks) override;

    int EmptyBandOut(int lines);
    int FlushCopyBuffer();
    int SkipUpperMT();
    static bool IsBlankRGBXRaster(const uint8_t *pixels, int count);
    static bool IsBlankCMYKRaster(const uint8_t *pixels, int count);

    // Read by the job object and by tests.
    bool UsesParallelPath() const;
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
    // Tests delay the workers at random points to shake out ordering faults (0: no delay).
    void SetWorkerDelayForTests(unsigned max_microseconds) { worker_delay_us_ = max_microseconds; }

protected:
    struct Worker;
    static int32_t WorkerEntry(void *worker);
    int ThreadFuncDoZRKHTbyEachColorChannel(Worker *w);
    int OutputToIRAC(int limit);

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
    int group_held_ = 0;                // entries of the open group
    bool group_blank_[kMaxStepLines] = {};
    int group_first_dot_ = 0;
    int group_end_dot_ = 0;

    // Per-band state of the parallel path, guarded by mu_.
    std::mutex mu_;
    std::condition_variable main_cv_;
    std::condition_variable worker_cv_;
    int produced_ = 0;
    int progress_[kMaxInks] = {};
    int forwarded_ = 0;
    int skipped_ = 0;
    bool entered_all_ = false;
    int stop_ = 0;
    uint8_t ready_[kRingLines] = {};
    uint8_t step_len_[kRingLines] = {};
    int worker_result_[kMaxInks] = {};
    uint8_t *ink_ring_ = nullptr;
    uint8_t *dot_ring_ = nullptr;
    size_t ink_line_bytes_ = 0;
    unsigned worker_delay_us_ = 0;

private:
    // Gives back the library instances and the private rows (the constructor's failure paths too).
    void ReleaseAll();
};

#endif
