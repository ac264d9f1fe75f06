// The halftone front: one page's halftone-library instances, fed one step of source rows at a time,
// and the hand-over of the resulting dot planes (and of blank lines) to the output module. It also
// owns the skip of blank lines at the top of a page and the mapping of library codes.
#ifndef QRELL_CORE_HALFTONE_FRONT_H
#define QRELL_CORE_HALFTONE_FRONT_H

#include <cstddef>
#include <cstdint>

#include "core/file_ctrl.h"
#include "core/ht_init_struct.h"
#include "core/sml_data.h"
#include "zrk.h"

class CBMPFormat;
class CIRAC;

class CHalftone {
public:
    static constexpr int kMaxInks = 12;
    static constexpr int kMaxStepLines = 4;
    static constexpr int kMaxRasterLines = 2;

    // Throws the integer -204 (host colour management, a layout the front cannot feed) or -205 (no
    // memory for a line buffer).
    explicit CHalftone(const tagHTINITSTRUCT *init);
    virtual ~CHalftone();
    CHalftone(const CHalftone &) = delete;
    CHalftone &operator=(const CHalftone &) = delete;

    virtual int ResetPage(tagHTINITSTRUCT *init);
    virtual void ResetPageLength(int lines);

    int GetZRKHandle(ZRKInstance **slots, int channels, int doc_type, int second_doc_type);
    int HalftoneInit(ZRKInstance **slot);
    int HalftoneInitInputInkEachChannel(ZRKInstance **slot, int channels, int channel);
    // Another instance made as the main one was (after it, with the document type it settled on):
    // it converts colour exactly as the main instance does, for a second conversion thread.
    int MakeConversionInstance(ZRKInstance **slot);
    int StartPage(ZRKInstance **slots, int channels);
    int EndPage(ZRKInstance **slots, int channels);
    // Adds the library's dot counts of the first `inks` inks, in thousands, to both arrays (second
    // may be null). Several instances may have halftoned parts of the same inks: their raw counts
    // are added before they are rounded, so the totals are those one instance halftoning every
    // line would give. Null handles are passed over; the first failure is returned. `taken`, when
    // given, holds raw counts taken from instances earlier (ZRK_DOT_COUNT_ENTRIES of them), added
    // with the rest.
    int GetDotCount(ZRKInstance *const *handles, int count, tagSMLDATA *totals, tagSMLDATA *second, int size, int inks,
                    const uint64_t *taken = nullptr);
    // The raw counts (small, medium and large per ink, ZRK_DOT_COUNT_ENTRIES of them) the last
    // GetDotCount added, before they were rounded to thousands; all 0 when it added nothing. Tests
    // hold each path's pages by them, which the thousands hide.
    const uint64_t *LastDotSums() const { return last_dot_sums_; }
    int GetHalftoneColor(ZRKInstance *handle, int8_t *order);
    int DeleteZRKHandle(ZRKInstance *handle);

    int CallZRKHalftone(ZRKInstance *handle, int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels);
    int CallZRKConvertColor(ZRKInstance *handle, int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels,
                            uint8_t **ink_lines, int raster_line)
    {
        return CallZRKConvertColor(handle, lines, rows, attribute_rows, pixels, ink_lines, raster_line,
                                   upper_skip_counter_);
    }
    int CallZRKHalftoneHT(ZRKInstance *handle, int lines, uint8_t **ink_lines, uint8_t **out_planes, int raster_line)
    {
        return CallZRKHalftoneHT(handle, lines, ink_lines, out_planes, raster_line, upper_skip_counter_);
    }
    // The same with the lines skipped at the top of the page given: the per-ink path takes the
    // count at the start of its band, which the forwarding thread may move while workers run.
    int CallZRKConvertColor(ZRKInstance *handle, int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels,
                            uint8_t **ink_lines, int raster_line, int skipped)
    {
        return CallZRKConvertColor(handle, lines, rows, attribute_rows, pixels, ink_lines, raster_line, skipped,
                                   first_dot_, end_dot_);
    }
    // And with the halftone position given, for the per-ink path's conversion thread.
    int CallZRKConvertColor(ZRKInstance *handle, int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels,
                            uint8_t **ink_lines, int raster_line, int skipped, int first_dot, int end_dot);
    int CallZRKHalftoneHT(ZRKInstance *handle, int lines, uint8_t **ink_lines, uint8_t **out_planes, int raster_line,
                          int skipped) const
    {
        return CallZRKHalftoneHT(handle, lines, ink_lines, out_planes, raster_line, skipped, first_dot_, end_dot_);
    }
    // And with the halftone position given: the per-ink workers halftone lines of an earlier band
    // while the calling thread sets up the next one.
    int CallZRKHalftoneHT(ZRKInstance *handle, int lines, uint8_t **ink_lines, uint8_t **out_planes, int raster_line,
                          int skipped, int first_dot, int end_dot) const;
    int RasterOut(ZRKInstance *handle, int lines);
    int EmptyRasterOut(ZRKInstance *handle, int lines);

    void SetHTPosition(int first_dot, int end_dot);
    void SetBufferForRasterOut(uint8_t *const *plane_lines, int lines, int planes, size_t bytes);
    void InitOutBuffer();
    static int ClearRasterBuf(uint8_t *buffer, uint8_t *attribute_buffer, int pixels, int input_format);

    // The tone-table upload of the page-language back end: the main instance's tone tables, after
    // the calibration generator's blocks, behind the builder's header. Spooler failures are thrown.
    int OutputPRCL3SLUT(ZRKInstance **slots);
    int SendHZRKLUTData(const uint8_t *stream, int32_t length);

    // The output's switching positions as the library takes them (count first; none without an
    // output that has them), and their hand-over to further instances, which then dither the lines
    // after the top skip as the main instance does.
    void SwitchingPositions(int32_t *positions) const;
    int ResetSwitchingPositions(ZRKInstance *const *handles, int count);
    // The engine reports two switching positions (start and end); room for more costs nothing.
    static constexpr int kMaxSwitchingPositions = 16;

    int CalcSkipVPos(ZRKInstance *handle, int lines);
    int CalcSkipVPosMT(ZRKInstance *handle);
    int SkipUpperProcess(ZRKInstance *handle);

    static int ConvertZRKError(int code);
    static int GetDocType(int colour_correction);
    int GetZRKHtType() const;
    static int IsEnableInstanceCache(tagHTINITSTRUCT *) { return 0; }

    // Read by the band driver and by tests.
    const ZRK_IMAGE_INFO &ImageInfo() const { return image_; }
    const ZRK_HALFTONE_INFO &HalftoneInfo() const { return halftone_; }
    const ZRK_OPTION_INFO &OptionInfo() const { return option_; }
    const ZRK_IMAGE_INFO &ChannelImageInfo(int c) const { return ch_image_[c]; }
    int Layout() const { return layout_; }
    int SamplesPerPixel() const { return samples_; }
    int RasterLineCounter() const { return raster_counter_; }
    int UpperSkipCounter() const { return upper_skip_counter_; }
    bool UpperSkipDone() const { return upper_skip_done_ != 0; }
    bool Printed() const { return printed_ != 0; }
    int LowestLine() const { return lowest_; }
    int HighestLine() const { return highest_; }
    int MinimumPageLength() const { return min_page_length_; }
    CBMPFormat *Converter() const { return converter_; }

protected:
    // Converts count pixels of a row in place, with the attribute line of step position `line`
    // (-1: no attribute output).
    void Convert(uint8_t *row, int count, int line);
    // Lines of the page skipped so far when the upper skip goes to the command generator.
    bool DropBlank() const { return init_.top_skip_mode != 0 && printed_ == 0; }
    // Printer dots of one source pixel (the halftone record's scale code as a whole factor), or 0
    // when the code reduces or is fractional.
    int WholeScale() const;
    // The library columns of a row whose work area is source pixels [first, end): with a
    // sub-sampling step s column x shows source pixel x * s, so the row covers the columns whose
    // pixels lie inside the work area, and reads nothing past it. (Direct inks step through every
    // pixel: their columns keep the step's share of the width from the first pixel on.)
    struct Columns {
        int32_t first, count;
    };
    Columns LibraryColumns(int first, int end) const;
    // The source pixels [first, end) of those columns: a row halftoned over a wider area than its
    // own reads these pixels and blank ones around them, so it prints what it prints alone.
    struct Pixels {
        int32_t first, end;
    };
    Pixels ColumnPixels(int first, int end) const;
    // Fills the input plane table (and the grey-plane buffers) for a step; 0 or -202.
    int PrepareStep(int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels);
    // The same into the caller's plane and attribute-line arrays.
    int PrepareStep(int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels, const void **in_planes,
                    const uint8_t **attr_lines);
    int HandOn(int lines, bool dots);
    // One library instance; a failed creation leaves the slot empty and nothing allocated.
    int CreateInstance(ZRKInstance **slot, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                       const ZRK_OPTION_INFO *option, int32_t kinds);
    // The failure of an upper-skip step that a line count could not carry; cleared when taken.
    int TakeSkipError();
    // The lines left to hand on after the upper skip has had its share; -1 when the skip took them
    // all or failed (result set).
    int PassUpperSkip(ZRKInstance *handle, int lines, int *result);

    tagHTINITSTRUCT init_;
    tagHTSTRUCT3_5 page_{};
    MPHX_PARAMS mphx_{};
    CTolviBuffer *buffer_;
    CZRKDLL *zrk_;
    COutModule *out_;
    CIRAC *irac_ = nullptr;
    CMWCmd *cmd_;
    CBRS *brs_;

    ZRK_IMAGE_INFO image_{};
    ZRK_HALFTONE_INFO halftone_{};
    ZRK_OPTION_INFO option_{};
    ZRK_IMAGE_INFO ch_image_[kMaxInks]{};
    ZRK_HALFTONE_INFO ch_halftone_[kMaxInks]{};
    ZRK_OPTION_INFO ch_option_[kMaxInks]{};
    int layout_ = 0;
    int samples_ = 0;
    int entries_per_line_ = 0;

    uint8_t *raster_line_[kMaxRasterLines] = {};
    int bits_per_dot_ = 1;
    int bit_offset_ = 0;
    size_t plane_stride_ = 0;
    uint8_t *out_planes_[kMaxRasterLines * kMaxInks] = {};
    const void *in_planes_[kMaxStepLines * kMaxInks] = {};
    const uint8_t *attr_lines_[kMaxStepLines] = {};

    int first_dot_ = 0;
    int end_dot_ = 0;
    int first_dot_shift_ = 0;

    int page_length_ = 0;
    int raster_counter_ = 0;
    int lowest_ = -1;
    int highest_ = 0;
    int upper_skip_counter_ = 0;
    int upper_skip_done_ = 0;
    int min_page_length_ = 0;
    int printed_ = 0;
    int skip_error_ = 0;
    uint64_t last_dot_sums_[ZRK_DOT_COUNT_ENTRIES] = {};

    int line_width_ = 0; // source pixels of the resolution buffer
    uint8_t *grey_buf_[kMaxStepLines] = {};
    uint8_t *grey_attr_[kMaxStepLines] = {};
    int lines_per_call_ = 2;
    int raster_lines_ = 2;
    int sixteen_bit_ = 0;
    int grey_binarise_ = 0;
    CBMPFormat *converter_ = nullptr;
    CFILECTRL calibration_file_;
};

#endif
