#include "core/intent_x.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bmp_format.h"

#include "core/tolvi_buffer.h"
#include "core/zrk_dll.h"

namespace {

constexpr int kBadBand = -203;
constexpr int kUnsupported = -204;
constexpr int kNoMemory = -205;

int PixelBytes(int format)
{
    // BGRX is an input format only; every other format is read as the layout of the same number.
    return format == 8 ? 4 : LayoutSamples(format);
}

int AttributeBytes(int format)
{
    if (format == 1 || format == 2) return 1;
    if (format == 3 || format == 4 || format == 7 || format == 8) return 4;
    return 0;
}

} // namespace

CIntentX::CIntentX(tagHTINITSTRUCT *init) : CHalftone(init)
{
    inks_ = buffer_->Planes();
    per_ink_allowed_ = PerInkWorthwhile();
    bytes_per_plane_line_ = static_cast<int>(buffer_->BytesPerPlaneLine());
    vmul_ = std::max(1, buffer_->VMultiplier());

    const int cc = page_.color_correction;
    int first = cc, second = -1;
    if (cc == 10 || cc == 11) {
        first = cc == 10 ? 0 : 5;
        second = 2;
        attribute_plane_ = 1;
    } else if (init_.attribute_mode == 2 && (init_.attribute_flags & 2) != 0 && init_.attribute_select_b == 1) {
        second = cc;
        attribute_plane_ = 1;
    }

    const int pixel = PixelBytes(init_.input_format);
    if (pixel == 0) throw kUnsupported;
    bpp_ = pixel * (sixteen_bit_ != 0 ? 2 : 1);
    attr_bpp_ = AttributeBytes(init_.input_format);

    // Every row the library sees is a private copy: the widest row a band can hand over plus the
    // spare byte the grey converters write.
    const size_t width = static_cast<size_t>(std::max({line_width_, init_.page_width, 0})) + 1;
    row_bytes_ = width * static_cast<size_t>(bpp_) + 8;
    work_rows_ = static_cast<uint8_t *>(std::calloc(kWorkRows, row_bytes_));
    blank_row_ = static_cast<uint8_t *>(std::calloc(1, row_bytes_));
    blank_attr_row_ = static_cast<uint8_t *>(std::calloc(1, width + 8));
    // The rows of an open step, and after them the blank row before conversion.
    if (lines_per_call_ == 4) group_rows_ = static_cast<uint8_t *>(std::calloc(kMaxStepLines + 1, row_bytes_));
    if (work_rows_ == nullptr || blank_row_ == nullptr || blank_attr_row_ == nullptr ||
        (lines_per_call_ == 4 && group_rows_ == nullptr)) {
        ReleaseAll();
        throw kNoMemory;
    }
    // No destructor runs for an object whose constructor throws: from here on whatever leaves (the
    // copy below, or a spooler failure while the page-language tone tables are sent with the library
    // instances) first gives the rows and instances back.
    int result = 0;
    try {
        // The blank row in the layout the library reads: painted in the input format (no ink for
        // the formats without a paint: CMYK and direct inks), then converted once.
        std::vector<uint8_t> painted(width * static_cast<size_t>(pixel) + 8, 0);
        ClearRasterBuf(painted.data(), nullptr, static_cast<int>(width), init_.input_format);
        for (size_t i = 0; i < width * static_cast<size_t>(pixel); ++i) {
            if (sixteen_bit_ != 0)
                blank_row_[2 * i] = blank_row_[2 * i + 1] = painted[i];
            else
                blank_row_[i] = painted[i];
        }
        if (group_rows_ != nullptr) std::memcpy(GroupBlankRow(), blank_row_, row_bytes_);
        converter_->Convert(blank_row_, static_cast<int>(width) - 1, blank_attr_row_);
        std::memset(blank_attr_row_, 0, width + 8);

        result = GetZRKHandle(slots_, std::min(inks_, kMaxInks), first, second);
    } catch (...) {
        ReleaseAll();
        throw;
    }
    if (result != 0) {
        ReleaseAll();
        throw result;
    }
    // Ordered dither of one ink depends on nothing else: with the cores for it, each ink gets an
    // instance of its own. The page-language back end, the monochrome-photo conversion (16-bit
    // ink amounts) and layouts the rings cannot carry keep the one instance.
    constexpr int kMonoPhoto = 7;
    if (per_ink_allowed_ && GetZRKHtType() == 3 && init_.builder == nullptr && halftone_.doc_type != kMonoPhoto &&
        grey_buf_[0] == nullptr && lines_per_call_ == 2 && WholeScale() > 0 && inks_ >= 1 && inks_ <= kMaxInks)
        dither_channels_ = MakeDitherChannels();
}

bool CIntentX::MakeDitherChannels()
{
    for (int c = 0; c < inks_; ++c) {
        if (HalftoneInitInputInkEachChannel(&slots_[c + 1], inks_, c) == 0) continue;
        for (int k = 1; k <= inks_; ++k)
            if (slots_[k] != nullptr) DeleteZRKHandle(slots_[k]), slots_[k] = nullptr;
        return false;
    }
    return true;
}

CIntentX::~CIntentX()
{
    // The workers use the library instances: they go first.
    StopWorkers();
    std::free(ink_ring_);
    std::free(dot_ring_);
    std::free(src_ring_);
    std::free(attr_ring_);
    std::free(workers_);
    std::free(step_dots_);
    std::free(passed_rows_);
    std::free(passed_attrs_);
    ReleaseAll();
}

void CIntentX::ReleaseAll()
{
    for (ZRKInstance *&slot : slots_)
        if (slot != nullptr) DeleteZRKHandle(slot), slot = nullptr;
    for (ZRKInstance *&slot : converter_slots_)
        if (slot != nullptr) DeleteZRKHandle(slot), slot = nullptr;
    std::free(work_rows_);
    std::free(blank_row_);
    std::free(blank_attr_row_);
    std::free(group_rows_);
    work_rows_ = blank_row_ = blank_attr_row_ = group_rows_ = nullptr;
}

int CIntentX::ResetPage(tagHTINITSTRUCT *init)
{
    page_row_ = 0;
    bands_height_ = 0;
    return CHalftone::ResetPage(init);
}

bool CIntentX::UsesParallelPath() const
{
    // The rings hold printer lines one to one with source lines and pixels at a whole scale; a page
    // outside that (halved lines, a fractional scale, more inks than slots) runs the normal path, as
    // does a machine with too few cores for the workers to gain.
    // In empty-band mode the blank lines of gaps and the page's end are diffused by the main
    // instance, whose error is not the per-ink instances': the one-thread path diffuses them with
    // the error the rows above left.
    const int type = GetZRKHtType();
    return per_ink_allowed_ && ((type == 6 && init_.empty_band_mode == 0) || (type == 3 && dither_channels_)) &&
           grey_buf_[0] == nullptr && lines_per_call_ == 2 && WholeScale() > 0 && inks_ >= 1 && inks_ <= kMaxInks;
}

int CIntentX::ExecBandOut()
{
    if (!UsesParallelPath()) return ExecBandOutNormal();
    // Until the first dots end the top skip, a step's line number and whether it prints follow
    // from the dots of the steps before it: those bands run here, one step at a time, where the
    // main instance's report of dots ends the skip. (For hybrid error diffusion the blank-row scan
    // of the band has normally ended it before any line is halftoned.)
    // Hybrid diffusion carries its error from a line to the next one it halftones, and starts it
    // afresh where the line number jumps. The main instance has halftoned the steps the skip passed
    // over, at the skip's first lines; where this band's first step continues their line numbers,
    // one thread diffuses it with their error, which the per-ink instances never saw: the page
    // stays with the main instance.
    if (upper_skip_done_ != 0 && !main_instance_page_ && !channels_follow_ && GetZRKHtType() == 6 &&
        main_last_line_ >= 0 && FirstStepLine() == main_last_line_ + 1)
        main_instance_page_ = true;
    if (upper_skip_done_ == 0 || main_instance_page_) {
        const int drained = DrainRing();
        if (drained != 0) return drained;
        skip_steps_ = upper_skip_done_ == 0;
        const int result = ExecBandOutNormal();
        skip_steps_ = false;
        // Error diffusion carries each ink's error from line to line in the instance that
        // halftoned the line: once the main instance has halftoned lines past the skip, the rest
        // of the page stays with it.
        if (GetZRKHtType() == 6 && upper_skip_done_ != 0) main_instance_page_ = true;
        return result;
    }
    // The skip's end moved the main instance's switching positions; the per-ink instances get them
    // at this page's first pipelined band, while the workers are parked and the ring is empty.
    if (!channels_follow_) {
        const int r = ResetSwitchingPositions(slots_ + 1, inks_);
        if (r != 0) return r;
        channels_follow_ = true;
    }
    return ExecBandOutHybridParallel();
}

int CIntentX::StartPage()
{
    group_held_ = 0;
    channels_follow_ = false;
    main_instance_page_ = false;
    main_last_line_ = -1;
    output_failure_ = 0;
    passed_.lines = 0;
    if (started_ != 0) ResetRing();
    return CHalftone::StartPage(slots_, std::min(inks_, kMaxInks));
}

int CIntentX::EndPage()
{
    // An aborted page too: the lines still in the ring were handed over before the abort.
    const int drained = DrainRing();
    const int flushed = FlushCopyBuffer();
    const int result = CHalftone::EndPage(slots_, std::min(inks_, kMaxInks));
    if (drained != 0) return drained;
    return flushed != 0 ? flushed : result;
}

int CIntentX::GetHalftoneColor(int8_t *order)
{
    return CHalftone::GetHalftoneColor(slots_[0], order);
}

int CIntentX::GetDotCount(tagSMLDATA *totals, tagSMLDATA *second, int size, int inks)
{
    // The workers count the dots of the lines they halftone, the main instance those of the bands
    // before the top skip's end: one ink's dots may lie in two instances, whose counts are added
    // before they are rounded.
    const int drained = DrainRing();
    const int r =
        CHalftone::GetDotCount(slots_, 1 + std::min(inks_, kMaxInks), totals, second, size, inks, handed_dots_);
    std::fill(std::begin(handed_dots_), std::end(handed_dots_), 0);
    return drained != 0 ? drained : r;
}

uint8_t *CIntentX::BandRow(int r) const
{
    return band_.Bits + static_cast<ptrdiff_t>(r + row_advance_) * band_.WidthBytes +
           static_cast<ptrdiff_t>(std::max(0, origin_.left)) * bpp_;
}

uint8_t *CIntentX::AttributeRow(int r) const
{
    if (!has_attribute_band_ || attr_bpp_ != 1) return nullptr;
    return attribute_band_.Bits + static_cast<ptrdiff_t>(r + row_advance_) * attribute_band_.WidthBytes +
           std::max(0, origin_.left);
}

uint8_t *CIntentX::ConvertedRow(int r, int slot, int step_line)
{
    // A conversion that leaves rows as they are needs no copy: the library only reads its input
    // rows, so it reads the band row itself, unless the grey binarising will rewrite it in place.
    // The per-ink path hands whole private rows on to its conversion thread and keeps its copy.
    if (converter_->KeepsRows() && !(layout_ == 0 && grey_binarise_ == 1) && !UsesParallelPath()) return BandRow(r);
    uint8_t *row = work_rows_ + static_cast<size_t>(slot % kWorkRows) * row_bytes_;
    std::memcpy(row, BandRow(r), static_cast<size_t>(wa_end_dot_) * bpp_);
    Convert(row, wa_end_dot_, step_line);
    return row;
}

void CIntentX::SetRectPos(const tagRECT *clip, const tagRECT *rect)
{
    const int w = rect->right - rect->left;
    const int h = rect->bottom - rect->top;
    if (init_.empty_band_mode != 0) {
        wa_first_dot_ = 0, wa_end_dot_ = w, first_row_ = 0, end_row_ = h;
    } else {
        wa_first_dot_ = clip->left, wa_end_dot_ = clip->right, first_row_ = clip->top, end_row_ = clip->bottom;
    }
    height_ = h;
    row_advance_ = 0;
    const int left = origin_.left;
    if (left > 0) {
        wa_first_dot_ = std::max(0, wa_first_dot_ - left);
        wa_end_dot_ = wa_end_dot_ < w ? wa_end_dot_ - left : w - 2 * left;
        if (rect->top != 0) {
            const int page = page_length_;
            if (page < rect->bottom - origin_.top) {
                // The job object leaves a band of a continuous or trimmed roll page uncut: the band
                // ends at the page's last row, as one cut there does. Its rows below the clip are
                // page rows (the page must take its whole length, or a roll's next page moves up);
                // those below the page's end are the bottom frame.
                const int cut = page - (rect->top - origin_.top);
                if (end_row_ > cut) end_row_ = cut;
                height_ = cut;
            }
            // A band that starts inside the top frame (a frame taller than the bands before it):
            // its rows above the page are frame, not image, and the band is read from the page's
            // first row, as the first band is.
            const int above = std::min(origin_.top - rect->top, h);
            if (above > 0) {
                first_row_ = std::max(0, first_row_ - above);
                end_row_ -= above;
                height_ -= above;
                row_advance_ = above;
            }
        } else {
            first_row_ = std::max(0, first_row_ - origin_.top);
            end_row_ -= origin_.top;
            height_ -= origin_.top;
            row_advance_ = origin_.top;
            // A first band that reaches below the page holds its bottom frame there: those rows
            // are no more the page's than a later band's (a roll page has no end to cut them).
            if (page_length_ >= 0 && height_ > page_length_) {
                height_ = page_length_;
                end_row_ = std::min(end_row_, page_length_);
            }
        }
    } else {
        wa_end_dot_ = std::min(wa_end_dot_, w);
        end_row_ = std::min(end_row_, h);
    }
    wa_end_dot_ = std::min(wa_end_dot_, init_.page_width);
    // The rows and pixels read stay inside the band the caller handed over.
    row_advance_ = std::clamp(row_advance_, 0, std::max(0, h));
    height_ = std::clamp(height_, 0, std::max(0, h - row_advance_));
    wa_end_dot_ = std::max(0, wa_end_dot_);
    wa_first_dot_ = std::clamp(wa_first_dot_, 0, wa_end_dot_);
    first_row_ = std::max(0, first_row_);
    end_row_ = std::clamp(end_row_, first_row_, std::max(first_row_, height_));
}

int CIntentX::BandOut(const tagRECT *clip, tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect,
                      tagOSDEP3 *extra)
{
    if (clip == nullptr || rect == nullptr) return kBadBand;
    if (extra != nullptr) {
        const int frame = static_cast<int>(extra->ImageFrameSize);
        origin_.left = frame + (extra->wCMD == 64 ? extra->extra_offset_x : 0);
        origin_.top = frame + (extra->wCMD == 64 ? extra->extra_offset_y : 0);
        if (page_length_ < rect->top - origin_.top) return kBadBand;
    }
    if (band == nullptr || band->Bits == nullptr) return kBadBand;
    band_ = *band;
    clip_ = *clip;
    band_top_ = rect->top;
    band_rows_ = rect->bottom - rect->top;
    SetRectPos(clip, rect);
    // A band row must hold the pixels the work area reads.
    if (wa_end_dot_ > 0 &&
        static_cast<int64_t>(std::max(0, origin_.left) + wa_end_dot_) * bpp_ > static_cast<int64_t>(band_.WidthBytes))
        return kBadBand;
    has_attribute_band_ = false;
    if (const int refused = AttributesRefused(attribute); refused != 0) return refused;
    if (attribute_plane_ != 0 && attr_bpp_ == 1) {
        if (static_cast<int64_t>(std::max(0, origin_.left) + wa_end_dot_) > attribute->WidthBytes) return kBadBand;
        attribute_band_ = *attribute;
        has_attribute_band_ = true;
    }
    // (Where two columns make a dot the first one is made even among the columns the library takes,
    // LibraryColumns, with or without the attribute plane. The first pixel made even here, before
    // the dot scale samples the columns, would take in a column wholly outside the clip.)
    // The top skip's end sets the page's length anew, which the engine may refuse (it judges the
    // schedule of that length). The band that ended the skip reports the refusal and hands nothing
    // more on; the bands after it may hand no line on for a while, and are not taken either.
    KeepOutputFailure(TakeSkipError());
    // After a refused line the one-thread path would halftone a step of each band only to have it
    // refused as well, and count its dots; no path halftones past the line the output refused.
    if (output_failure_ != 0) return output_failure_;
    // (Pages of twice the printer's lines end the skip at the step that holds the first inked pair.)
    if (GetZRKHtType() == 6 && grey_buf_[0] == nullptr && upper_skip_done_ == 0 && lines_per_call_ != 4) {
        const int r = SkipUpperMT();
        if (r != 0) return r;
    }
    if (init_.builder == nullptr) {
        const int r = CheckEmptyBand(rect);
        if (r != 0) return r;
    }
    InitOutBuffer();
    return ExecBandOut();
}

int CIntentX::AttributesRefused(const tagBANDBMP *attribute) const
{
    if (attribute_plane_ == 0) return 0;
    // One-byte attributes come in a band of their own; four-byte ones are the pixels' own bytes.
    if (attr_bpp_ == 1) return attribute == nullptr || attribute->Bits == nullptr ? kBadBand : 0;
    return attr_bpp_ == 4 ? 0 : kBadBand;
}

int CIntentX::CheckEmptyBand(const tagRECT *rect)
{
    int result = 0;
    if (page_row_ != rect->top) {
        const int gap = GapRowsBefore(rect->top);
        if (gap > 0) result = EmptyBandOut(SampledGapBefore());
    }
    page_row_ = rect->bottom;
    // (A band of no rows tells no height.)
    if (bands_height_ == 0 && band_rows_ > 0)
        bands_height_ = band_top_ % band_rows_ == 0 ? band_rows_ : -1;
    else if (bands_height_ > 0 && band_rows_ > 0 && !KeepsBandsHeight())
        bands_height_ = -1;
    return result;
}

int CIntentX::SendStep(int lines, uint8_t **rows, uint8_t **attribute_rows)
{
    const bool passed_over = skip_steps_ && SkipPassesOver(lines);
    // As the one-thread path hands the step on after halftoning it: the skip takes its lines.
    if (passed_over && SameAsPassedStep(lines, rows, attribute_rows)) return HandOnStep(lines);
    // (Lines inside the skip are dropped unhalftoned.)
    const int line = raster_counter_ >= upper_skip_counter_ ? raster_counter_ - upper_skip_counter_ : -1;
    const int r = CallZRKHalftone(slots_[0], lines, rows, attribute_rows, wa_end_dot_);
    if (r != 0) return r;
    if (line >= 0) main_last_line_ = line + lines - 1;
    // The step's dots end the skip; a step without dots is kept to compare the next ones with.
    if (passed_over && upper_skip_done_ == 0)
        KeepPassedStep(lines, rows, attribute_rows);
    else
        passed_.lines = 0;
    return HandOnStep(lines);
}

bool CIntentX::SkipPassesOver(int lines) const
{
    // The conditions under which RasterOut only moves the skip on (CalcSkipVPos): the step is
    // halftoned at line 0 and hands nothing to the output.
    if (upper_skip_done_ != 0 || raster_counter_ != upper_skip_counter_) return false;
    const int length = static_cast<int>(buffer_->GetVRatioValue(static_cast<unsigned>(page_length_)));
    return static_cast<int64_t>(length) >= int64_t{min_page_length_} + upper_skip_counter_ + lines;
}

int CIntentX::FirstStepLine() const
{
    const int s = std::max(1, init_.sub_step);
    const int sampled = (height_ + s - 1) / s;
    const bool flip = init_.flip_v != 0;
    const auto row_of = [&](int i) { return flip ? height_ - 1 - i * s : i * s; };
    // The walk of ExecBandOutNormal: blank steps (or rows) are handed on unhalftoned, and a step
    // that starts inside the skip is dropped.
    const int step = vmul_ < 2 ? lines_per_call_ : 1;
    for (int g = 0; g < sampled; g += step) {
        bool content = false;
        for (int j = g; j < std::min(sampled, g + step); ++j) content = content || IsContent(row_of(j));
        const int64_t line = int64_t{raster_counter_} + int64_t{g} * std::max(1, vmul_) - upper_skip_counter_;
        if (content && line >= 0) return static_cast<int>(line);
    }
    return -1;
}

bool CIntentX::SameAsPassedStep(int lines, uint8_t *const *rows, uint8_t *const *attribute_rows) const
{
    if (passed_.lines != lines || passed_.first != first_dot_ || passed_.end != end_dot_ ||
        passed_.pixels != wa_end_dot_)
        return false;
    const size_t attr_bytes = static_cast<size_t>(std::max(0, wa_end_dot_));
    for (int j = 0; j < lines; ++j) {
        // The whole private row: whatever of it the library reads is the same.
        if (!PrivateRow(rows[j]) ||
            std::memcmp(passed_rows_ + static_cast<size_t>(j) * row_bytes_, rows[j], row_bytes_) != 0)
            return false;
        const bool attributes = attribute_rows != nullptr && attribute_rows[j] != nullptr;
        if (attributes != passed_.attributes[j]) return false;
        if (attributes && std::memcmp(passed_attrs_ + static_cast<size_t>(j) * passed_attr_bytes_, attribute_rows[j],
                                      attr_bytes) != 0)
            return false;
    }
    return true;
}

void CIntentX::KeepPassedStep(int lines, uint8_t *const *rows, uint8_t *const *attribute_rows)
{
    passed_.lines = 0;
    const size_t attr_bytes = static_cast<size_t>(std::max(0, wa_end_dot_));
    for (int j = 0; j < lines; ++j)
        if (!PrivateRow(rows[j])) return;
    if (passed_rows_ == nullptr) passed_rows_ = static_cast<uint8_t *>(std::malloc(kMaxStepLines * row_bytes_));
    if (passed_attrs_ == nullptr || passed_attr_bytes_ < attr_bytes) {
        std::free(passed_attrs_);
        passed_attr_bytes_ = std::max(attr_bytes, static_cast<size_t>(1));
        passed_attrs_ = static_cast<uint8_t *>(std::malloc(kMaxStepLines * passed_attr_bytes_));
    }
    if (passed_rows_ == nullptr || passed_attrs_ == nullptr) return;
    passed_ = {lines, first_dot_, end_dot_, wa_end_dot_, {}};
    for (int j = 0; j < lines; ++j) {
        std::memcpy(passed_rows_ + static_cast<size_t>(j) * row_bytes_, rows[j], row_bytes_);
        passed_.attributes[j] = attribute_rows != nullptr && attribute_rows[j] != nullptr;
        if (passed_.attributes[j])
            std::memcpy(passed_attrs_ + static_cast<size_t>(j) * passed_attr_bytes_, attribute_rows[j], attr_bytes);
    }
}

bool CIntentX::PrivateRow(const uint8_t *row) const
{
    // Rows of row_bytes_ each, all of them readable.
    return row == blank_row_ || (row >= work_rows_ && row < work_rows_ + kWorkRows * row_bytes_);
}

int CIntentX::HandOnStep(int lines)
{
    return KeepOutputFailure(RasterOut(slots_[0], lines));
}

int CIntentX::KeepOutputFailure(int result)
{
    if (result != 0 && output_failure_ == 0) output_failure_ = result;
    return result;
}

int CIntentX::SendBlank(int lines)
{
    // While the skip runs the blank lines count towards it, as the lines of a band sent white do:
    // a band left out reaches the page's shortest length where the same band sent white does.
    if (DropBlank() && upper_skip_done_ != 0) return 0;
    return KeepOutputFailure(EmptyRasterOut(slots_[0], lines));
}

int CIntentX::SendCopies(uint8_t *row, uint8_t *attribute_row, int copies, int *held, uint8_t **step,
                         uint8_t **attr_step)
{
    for (int k = 0; k < copies; ++k) {
        step[*held] = row;
        attr_step[*held] = attribute_row;
        if (++*held == lines_per_call_) {
            *held = 0;
            const int r = SendStep(lines_per_call_, step, attr_step);
            if (r != 0) return r;
        }
    }
    return 0;
}

int CIntentX::ExecBandOutNormal()
{
    SetHTPosition(wa_first_dot_, wa_end_dot_);
    const int n = lines_per_call_;
    const int s = std::max(1, init_.sub_step);
    const int sampled = (height_ + s - 1) / s;
    const bool flip = init_.flip_v != 0;
    // Sampled row i in walking order -> band row.
    auto row_of = [&](int i) { return flip ? height_ - 1 - i * s : i * s; };
    uint8_t *rows[kMaxStepLines];
    uint8_t *attrs[kMaxStepLines];
    int slot = 0;

    if (n == 4) {
        for (int i = 0; i < sampled; ++i) {
            const int r = row_of(i);
            const int res = IsContent(r) ? GroupAddRow(r) : GroupAddBlank(1);
            if (res != 0) return res;
        }
        return 0;
    }
    if (vmul_ < 2) {
        for (int g = 0; g < sampled; g += n) {
            const int lines = std::min(n, sampled - g);
            bool content = false;
            for (int j = 0; j < lines; ++j) content = content || IsContent(row_of(g + j));
            int res;
            if (!content) {
                res = SendBlank(lines);
            } else {
                for (int j = 0; j < lines; ++j) {
                    rows[j] = ConvertedRow(row_of(g + j), slot++, j);
                    attrs[j] = AttributeRow(row_of(g + j));
                }
                res = SendStep(lines, rows, attrs);
            }
            if (res != 0) return res;
        }
        return 0;
    }
    // Each source row becomes f printer lines; an odd last copy pairs with the next row's first.
    int held = 0;
    for (int i = 0; i < sampled; ++i) {
        const int r = row_of(i);
        int res;
        if (!IsContent(r)) {
            res = held != 0 ? SendStep(held, rows, attrs) : 0;
            held = 0;
            if (res == 0) res = SendBlank(vmul_);
        } else {
            uint8_t *row = ConvertedRow(r, slot++, held);
            res = SendCopies(row, AttributeRow(r), vmul_, &held, rows, attrs);
        }
        if (res != 0) return res;
    }
    return held != 0 ? SendStep(held, rows, attrs) : 0;
}

int CIntentX::GroupAddRow(int r)
{
    if (group_held_ == 0 || std::all_of(group_blank_, group_blank_ + group_held_, [](bool b) { return b; })) {
        group_first_dot_ = wa_first_dot_;
        group_end_dot_ = wa_end_dot_;
    } else {
        group_first_dot_ = std::min(group_first_dot_, wa_first_dot_);
        group_end_dot_ = std::max(group_end_dot_, wa_end_dot_);
    }
    uint8_t *held = group_rows_ + static_cast<size_t>(group_held_) * row_bytes_;
    // The step is halftoned over the widest work area of its rows: outside its own a row reads
    // blank pixels, not the band's pixels left of its clip nor black past its end.
    std::memcpy(held, GroupBlankRow(), row_bytes_);
    // Only the pixels of the columns the row prints alone: where two columns make a dot an odd
    // first column takes its partner in and an odd last one is left out, and at dot scale 2 a
    // column is two pixels, so a clip holding no whole column copies nothing and one ending inside
    // a column stops before it. The step's wider area then halftones blank pixels there.
    const Pixels own = ColumnPixels(wa_first_dot_, wa_end_dot_);
    const size_t first = static_cast<size_t>(std::max(0, own.first)) * bpp_;
    const size_t end = static_cast<size_t>(std::min(own.end, wa_end_dot_)) * bpp_;
    if (end > first) std::memcpy(held + first, BandRow(r) + first, end - first);
    group_blank_[group_held_++] = false;
    return group_held_ == 4 ? GroupSend(4) : 0;
}

int CIntentX::GroupAddBlank(int lines)
{
    while (lines > 0) {
        if (group_held_ == 0 && lines >= 4) {
            // Whole blank groups need nothing held.
            const int whole = lines / 4 * 4;
            const int r = init_.empty_band_mode != 0 ? ExecEmptyBandOut(whole) : SendBlank(whole);
            if (r != 0) return r;
            lines -= whole;
            continue;
        }
        group_blank_[group_held_++] = true;
        --lines;
        if (group_held_ == 4) {
            const int r = GroupSend(4);
            if (r != 0) return r;
        }
    }
    return 0;
}

int CIntentX::GroupSend(int lines)
{
    group_held_ = 0;
    const bool all_blank = std::all_of(group_blank_, group_blank_ + lines, [](bool b) { return b; });
    if (!all_blank && upper_skip_done_ == 0) {
        const int r = EndSkipAtFirstInkedPair(lines);
        if (r != 0) return r;
    }
    if (all_blank && init_.empty_band_mode == 0) return SendBlank(lines);
    uint8_t *rows[kMaxStepLines];
    const int first = all_blank ? 0 : group_first_dot_;
    const int end = all_blank ? line_width_ : group_end_dot_;
    for (int j = 0; j < lines; ++j) {
        if (group_blank_[j]) {
            rows[j] = blank_row_;
            continue;
        }
        rows[j] = work_rows_ + static_cast<size_t>(j) * row_bytes_;
        std::memcpy(rows[j], group_rows_ + static_cast<size_t>(j) * row_bytes_, row_bytes_);
        Convert(rows[j], end, j);
    }
    const int saved_first = first_dot_, saved_end = end_dot_;
    SetHTPosition(first, end);
    const int saved_area = wa_end_dot_;
    wa_end_dot_ = end;
    // The library keeps the bits of the raster lines outside the area it writes: a step of rows of
    // two bands is halftoned over a wider area than the steps around it, and neither may see the
    // other's dots.
    InitOutBuffer();
    const int r = SendStep(lines, rows, nullptr);
    InitOutBuffer();
    wa_end_dot_ = saved_area;
    SetHTPosition(saved_first, saved_end);
    return r;
}

int CIntentX::EndSkipAtFirstInkedPair(int lines)
{
    // Only the first row of a pair prints: the skip ends on the first pair whose first row has ink,
    // wherever it lies in the step (the lines handed on before it, blank ones dropped or not, all
    // went to the skip, so the page's first line is the lines handed on so far plus the pairs of
    // this step above it). Outside its own work area a held row is the blank row.
    for (int j = 0; 2 * j < lines; ++j) {
        const uint8_t *row = group_rows_ + static_cast<size_t>(2 * j) * row_bytes_;
        if (group_blank_[2 * j] || PrintsNothing(row, group_first_dot_, group_end_dot_)) continue;
        upper_skip_counter_ = raster_counter_ + 2 * j;
        return CalcSkipVPosMT(slots_[0]);
    }
    return 0;
}

int CIntentX::FlushCopyBuffer()
{
    if (group_rows_ == nullptr || group_held_ == 0) return 0;
    return GroupSend(group_held_);
}

int CIntentX::ExecEmptyBandOut(int lines)
{
    uint8_t *rows[kMaxStepLines];
    uint8_t *attrs[kMaxStepLines];
    for (int j = 0; j < kMaxStepLines; ++j) rows[j] = blank_row_, attrs[j] = blank_attr_row_;
    const int saved_first = first_dot_, saved_end = end_dot_, saved_area = wa_end_dot_;
    SetHTPosition(wa_first_dot_, line_width_);
    wa_end_dot_ = line_width_;
    const int n = lines_per_call_;
    int total = lines * (vmul_ < 2 ? 1 : vmul_);
    int r = 0;
    while (r == 0 && total > 0) {
        const int k = std::min(n, total);
        r = SendStep(k, rows, attrs);
        total -= k;
    }
    wa_end_dot_ = saved_area;
    SetHTPosition(saved_first, saved_end);
    return r;
}

int CIntentX::EmptyBandOut(int lines)
{
    if (lines <= 0) return 0;
    // Blank lines go after the lines still in the per-ink ring.
    const int drained = DrainRing();
    if (drained != 0) return drained;
    if (lines_per_call_ == 4) return GroupAddBlank(lines);
    if (init_.empty_band_mode != 0) return ExecEmptyBandOut(lines);
    for (int i = 0; i < vmul_; ++i) {
        const int r = SendBlank(lines);
        if (r != 0) return r;
    }
    return 0;
}

int CIntentX::EmptyPageEndOut(int page_ended)
{
    const int reached = page_row_;
    // The page rows the bands reached: rows above the origin's top were frame.
    const int on_page = reached != 0 ? std::max(reached, origin_.top) - origin_.top : 0;
    int result = 0;
    if (on_page < page_length_) {
        const int rows = reached != 0 ? page_length_ - on_page : (page_ended != 0 ? page_length_ : 0);
        const int first = reached != 0 ? GapStart() : origin_.top;
        const int rest = SampledBlankRows(first, first + rows, GapBandHeight(true));
        if (init_.empty_band_mode != 0) {
            pending_continue_ += rest;
            if (reached != 0) pending_ended_ += rest;
        } else {
            result = EmptyBandOut(rest);
        }
    }
    page_row_ = 0;
    bands_height_ = 0;
    return result;
}

int CIntentX::SkipPageRest()
{
    // On a page that has printed nothing the rows below its last band count towards the skip, as
    // the lines of the same bands sent white do: a band left out ends the page where it ends sent
    // white (with the skip ended at the page's shortest length and its last lines handed on).
    if (upper_skip_done_ != 0 || init_.empty_band_mode != 0 || init_.builder != nullptr) return 0;
    return EmptyPageEndOut(1);
}

int CIntentX::EmptyPageEndFlush(int page_ended)
{
    const int count = page_ended != 0 ? pending_ended_ : pending_continue_;
    pending_ended_ = pending_continue_ = 0;
    return count != 0 ? EmptyBandOut(count) : 0;
}

void CIntentX::GetFlipHBand(tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect, tagRECT *clip)
{
    if (band == nullptr || rect == nullptr || clip == nullptr) return;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    auto mirror = [&](tagBANDBMP *b, int pixel) {
        if (b == nullptr || b->Bits == nullptr || pixel <= 0 || width <= 0) return;
        if (static_cast<int64_t>(rect->left + width) * pixel > b->WidthBytes || rect->left < 0) return;
        for (int y = 0; y < height; ++y) {
            uint8_t *row = b->Bits + static_cast<ptrdiff_t>(y) * b->WidthBytes;
            for (int k = 0; k < width / 2; ++k) {
                uint8_t *a = row + static_cast<ptrdiff_t>(rect->left + k) * pixel;
                uint8_t *z = row + static_cast<ptrdiff_t>(rect->right - 1 - k) * pixel;
                std::swap_ranges(a, a + pixel, z);
            }
        }
    };
    mirror(band, bpp_);
    mirror(attribute, attr_bpp_);
    const int left = clip->left;
    clip->left = width - clip->right;
    clip->right = width - left;
}

bool CIntentX::IsBlankRow(const uint8_t *p, int count) const
{
    // A row with nothing to print in the input format: white in the RGB-like formats (every colour
    // sample at its maximum; the fourth byte of RGBX and BGRX, the first of XRGB, is an attribute,
    // not colour), no ink in the others (every sample 0). 16-bit samples are white with both bytes
    // 0xFF.
    const size_t bytes = static_cast<size_t>(std::max(0, count)) * static_cast<size_t>(bpp_);
    switch (init_.input_format) {
    case 0:
    case 1:
    case 2: return std::all_of(p, p + bytes, [](uint8_t b) { return b == 0xFF; });
    case 3:
    case 7:
    case 8: {
        const size_t sample = static_cast<size_t>(bpp_) / 4;
        const size_t first = init_.input_format == 3 ? sample : 0;
        for (size_t at = 0; at < bytes; at += static_cast<size_t>(bpp_))
            if (!std::all_of(p + at + first, p + at + first + 3 * sample, [](uint8_t b) { return b == 0xFF; }))
                return false;
        return true;
    }
    default: return std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; });
    }
}

bool CIntentX::PrintsNothing(const uint8_t *row, int first, int end) const
{
    // Ink on a pixel the dot scale passes over never prints: a skip ended on it would feed white
    // lines above the page's first dots.
    const Columns columns = LibraryColumns(first, end);
    const int s = std::max(1, init_.sub_step);
    if (s == 1 || image_.pixel_step != samples_ * s)
        return IsBlankRow(row + static_cast<ptrdiff_t>(columns.first) * bpp_, columns.count);
    for (int x = columns.first; x < columns.first + columns.count; ++x)
        if (!IsBlankRow(row + static_cast<ptrdiff_t>(x) * s * bpp_, 1)) return false;
    return true;
}

int CIntentX::GapRowsBefore(int top) const
{
    // Blank page rows between the rows the bands reached and `top`: rows above the origin's top
    // are frame, whether a band held them or none did.
    return top - GapStart();
}

int CIntentX::GapStart() const
{
    return page_row_ == 0 ? origin_.top : std::max(page_row_, origin_.top);
}

bool CIntentX::BandReachesPageEnd() const
{
    return page_length_ >= 0 && int64_t{band_top_} + band_rows_ - origin_.top >= page_length_;
}

bool CIntentX::KeepsBandsHeight() const
{
    // Bands of one height H start at the multiples of H from the first band's top, and only the
    // last of them may be shorter: a band that starts elsewhere, or a shorter one above the page's
    // end, tells bands of two heights (the gap before it was then no whole number of bands).
    if (bands_height_ <= 0 || band_top_ % bands_height_ != 0) return false;
    return band_rows_ == bands_height_ || (band_rows_ < bands_height_ && BandReachesPageEnd());
}

int CIntentX::GapBandHeight(bool rest) const
{
    if (bands_height_ < 0) return 0;
    if (rest) return bands_height_;
    // Before the first band sent, the band in hand tells the height unless it reaches the page's
    // end (cut there, it may be a shorter last band, and bands of its height could take more rows
    // than the bands left out would have sent white) or starts at no multiple of its height.
    if (bands_height_ == 0)
        return band_rows_ > 0 && !BandReachesPageEnd() && band_top_ % band_rows_ == 0 ? band_rows_ : 0;
    return KeepsBandsHeight() ? bands_height_ : 0;
}

int CIntentX::SampledGapBefore() const
{
    return SampledBlankRows(GapStart(), band_top_, GapBandHeight(false));
}

int CIntentX::SampledBlankRows(int first, int end, int band_rows) const
{
    const int s = std::max(1, init_.sub_step);
    if (end <= first) return 0;
    const auto sampled = [s](int64_t h) { return static_cast<int>((h + s - 1) / s); };
    if (s == 1 || band_rows <= 0) return sampled(int64_t{end} - first);
    // Bands of band_rows rows from the band rectangle's row 0: each one's rows in [first, end),
    // walked every s-th row from its first.
    const int64_t h = band_rows;
    const int64_t head_end = std::min<int64_t>((int64_t{first} + h - 1) / h * h, end);
    const int64_t whole = (end - head_end) / h;
    return sampled(head_end - first) + static_cast<int>(whole) * sampled(h) + sampled(end - head_end - whole * h);
}

int CIntentX::LinesBeforeBand() const
{
    // The lines handed on so far, and the blank lines CheckEmptyBand puts before this band.
    int lines = raster_counter_;
    if (init_.builder == nullptr && page_row_ != band_top_) lines += std::max(0, SampledGapBefore()) * vmul_;
    return lines;
}

int CIntentX::SkipUpperMT()
{
    // Every input format is scanned: a skip left running past the first row with dots would drop
    // the page's lines as skipped on the per-ink path, whose workers do not end it.
    auto blank = [&](int r) { return PrintsNothing(BandRow(r), wa_first_dot_, wa_end_dot_); };
    // The rows in the order they are walked: bottom-up when flipped, every s-th one.
    const int s = std::max(1, init_.sub_step);
    const bool flip = init_.flip_v != 0;
    const auto row_of = [&](int i) { return flip ? height_ - 1 - i * s : i * s; };
    int walked = -1;
    for (int i = 0; i * s < height_; ++i) {
        const int r = row_of(i);
        if (IsContent(r) && !blank(r)) {
            walked = i;
            break;
        }
    }
    if (walked < 0) return 0;
    // Walked top-down one row at a time, the first walked row with dots is the band's first one.
    int first = walked;
    if (flip || s > 1) {
        first = first_row_;
        while (first < end_row_ && blank(first)) ++first;
    }
    int skip = init_.top_skip_mode != 0 ? (first - first_row_) * vmul_
                                        : (first + std::max(0, band_top_ - origin_.top)) * vmul_;
    // With blank lines dropped until something prints, the lines before the first walked row with
    // dots are those the skip has passed over so far and those of the content rows walked before it
    // in this band: with rows sampled, fewer than the band rows above it; walked bottom-up, the
    // rows below it.
    if (init_.top_skip_mode != 0 && (s > 1 || flip)) {
        int content = 0;
        for (int i = 0; i < walked; ++i) content += IsContent(row_of(i)) ? 1 : 0;
        skip = raster_counter_ + content * vmul_;
    } else if (init_.top_skip_mode != 0 && !flip) {
        // Counted from this band's first content row, the skip would hand on as printed lines the
        // white bands' lines it has already passed over.
        skip += raster_counter_;
    }
    // The skip counted in band rows passes the first line that prints when the rows are walked
    // bottom-up or sampled: it ends no later than the line the first walked row with dots goes to.
    if (init_.top_skip_mode == 0 && (flip || s > 1)) skip = std::min(skip, LinesBeforeBand() + walked * vmul_);
    // Made even, as the steps of two lines start at even lines where every band before has an even
    // height. They start at the band's first line: a skip made even after a band of an odd height
    // or a gap would end on a step's second line (the step, dropped as it starts inside the skip,
    // takes the line with it) or inside the gap, whose lines the per-ink path places otherwise
    // than one thread. So the skip ends at the first line of its step in this band. (With SP the
    // blank lines of the gap before this band are not handed on once the skip ends.)
    const int phase = init_.top_skip_mode != 0 ? raster_counter_ : LinesBeforeBand();
    if (skip >= phase)
        skip -= (skip - phase) % 2;
    else if (skip % 2 != 0)
        --skip;
    // The lines handed on so far were passed over already: the skip cannot end above them (the
    // per-ink path would place them again).
    skip = std::max(skip, raster_counter_);
    upper_skip_counter_ = skip;
    return CalcSkipVPosMT(slots_[0]);
}
