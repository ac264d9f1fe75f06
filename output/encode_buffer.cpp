/*
 * Turns bands of page pixels into image objects of the printer's command stream and passes them to
 * the spooler. A band enters through bWriteENCODEBuff, which shifts its positions by base_vpos_
 * and then either sends it directly or cuts it on strip boundaries, so that rows short of a full
 * strip wait in pending_src_ and pending_target_ for the next band. Finished rectangles go to
 * bConvertAndSend, which writes the object head, the coded data in chunks and a closing chunk. A
 * sender must be initialised before its first band, since the pixel size rules the bounds checks,
 * and flushed after its last.
 */
#include "output/encode_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/engine_services.h"
#include "core/tolvi_spooler.h"
#include "output/prcl3v1.h"
#include "output/rhv2_codec.h"

namespace {

// The JPEG parameters both JPEG senders share; the colour order follows the pixel format.
bool SetJpegParameters(int pixelFormat, bool twelveBit, SDataPattern *p)
{
    // Formats other than 0, 7 and 8 are refused before the parameter block is touched, so a
    // four-channel format 4 page cannot go through the JPEG senders.
    if (pixelFormat != 0 && pixelFormat != 7 && pixelFormat != 8) return false;
    *p = SDataPattern{};
    // Format 8 holds blue first (Repack swaps its outer bytes for the same reason), so it needs
    // the other colour order.
    p->colour_order = pixelFormat == 8 ? 1 : 0;
    p->pixel_layout = 2;
    p->sampling = 0;
    p->quality = 1;
    p->conversion_mode = 2;
    p->tone_curve = 1;
    p->dc12 = twelveBit ? 1 : 0;
    p->float_conversion = 1;
    p->ac12 = 0;
    // Twelve-bit samples span 4096 levels against 256, a ratio of 16, and the quantiser multiplier
    // follows the same ratio.
    p->quant_multiplier = twelveBit ? 16 : 1;
    return true;
}

// Reports a failed allocation as null. The senders catch just const char pointers, so a bad_alloc
// let through here would leave them as an exception instead of a false result. The caller owns the
// array and releases it with delete[].
uint8_t *NewBytes(size_t n)
{
    try {
        return new uint8_t[n];
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Keeps the low 32 bits of a sum made in 64 bits, so positions wrap around instead of overflowing
// a signed int, which would be undefined: 2147483647 + 1 becomes -2147483648.
int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CEncodeBuffer

CEncodeBuffer::CEncodeBuffer(CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned int pageUnit)
    : spooler_(spooler),
      builder_(builder),
      page_unit_(pageUnit)
{}

// Rows still waiting in the strip are dropped here, not sent, so bFlushENCODEBuff has to run
// before the sender is destroyed.
CEncodeBuffer::~CEncodeBuffer()
{
    delete[] out_;
    FreeStrip();
}

// Clears the capacity with the pointer, so that EnsureStrip allocates again. The count of gathered
// rows and the stride are left as they are; EnsureStrip relies on that while it swaps strips.
void CEncodeBuffer::FreeStrip()
{
    delete[] pending_src_.data;
    pending_src_.data = nullptr;
    strip_capacity_ = 0;
}

// Moves the origin that NoteNextRaster adds to both vertical positions of a band. Bands already
// gathered keep the positions they were given.
void CEncodeBuffer::vBaseVPositionIncriment()
{
    base_vpos_ = Wrap(int64_t{base_vpos_} + page_unit_);
}

void CEncodeBuffer::vBaseVPositionDecriment()
{
    base_vpos_ = Wrap(int64_t{base_vpos_} - page_unit_);
}

// The four-byte pixel size holds for each format accepted here, format 0 included. On a refusal
// the resolution, format and colour are already replaced, but the pixel size is still the former
// one.
bool CEncodeBuffer::InitJpeg(unsigned int resolution, int pixelFormat, int colour, bool twelveBit)
{
    resolution_ = resolution;
    pixel_format_ = pixelFormat;
    colour_ = static_cast<uint32_t>(colour);
    if (!SetJpegParameters(pixelFormat, twelveBit, &jpeg_param_)) return false;
    bytes_per_pixel_ = 4;
    return true;
}

// Asks for the twelve-bit parameters, which CEncodeJpegPlusBuffer takes over unchanged;
// CEncodeJpegBuffer asks for the eight-bit ones.
bool CEncodeBuffer::bInitEncodeBuffa(unsigned int resolution, int pixelFormat, int colour, const tagPOINT &)
{
    return InitJpeg(resolution, pixelFormat, colour, true);
}

// Both products are formed as ptrdiff_t, so on a 64-bit build a far row does not overflow int.
// Pixel 10 of row 2, with 4 bytes per pixel and 400 bytes per row, lies 40 + 800 = 840 bytes in.
void *CEncodeBuffer::pvPixelToAddress(void *base, int x, int y, short bytesPerPixel, int rowLength)
{
    return static_cast<uint8_t *>(base) + static_cast<ptrdiff_t>(x) * bytesPerPixel +
           static_cast<ptrdiff_t>(y) * rowLength;
}

uint8_t CEncodeBuffer::PaperByte() const
{
    // Four-channel CMYK samples count ink: paper is 0 there, 255 in every other layout.
    return pixel_format_ == 4 && colour_ != 0 ? 0x00 : 0xFF;
}

// Checks that the rectangle lies inside its buffer, measured with row_length_ and
// bytes_per_pixel_, so both must be set for this band first. With 4-byte pixels and 400-byte rows,
// end_column may reach 100, and an end_row of 16 needs 6400 buffer bytes. Empty rectangles pass.
bool CEncodeBuffer::RectangleFits(const PRCL3_tagBitmapParam &src) const
{
    if (src.data == nullptr || bytes_per_pixel_ <= 0 || row_length_ <= 0) return false;
    if (src.first_column < 0 || src.first_column > src.end_column || src.first_row < 0 || src.first_row > src.end_row)
        return false;
    // A band of one-byte pixels handed to a sender of four-byte pixels ends up here too: its
    // columns reach past its rows.
    if (int64_t{src.end_column} * bytes_per_pixel_ > row_length_) return false;
    // Whole rows are required up to end_row, which is what lets StoreRow copy a full stride rather
    // than just the used columns.
    return int64_t{src.end_row} * row_length_ <= int64_t{src.buffer_bytes};
}

// Makes room for one strip at the given row length and leaves strip_stride_ equal to it. Rows
// already gathered survive a change of stride; on failure the old strip stays in place.
bool CEncodeBuffer::EnsureStrip(int rowLength)
{
    const int64_t need = int64_t{rowLength} * kStripRows;
    if (need > INT32_MAX) return false;
    // Enough capacity is not sufficient while rows are waiting: they lie at the old stride and
    // would be read skewed at the new one. An empty strip can simply take the new stride.
    const bool restride = pending_lines_ > 0 && strip_stride_ != rowLength;
    if (strip_capacity_ >= need && !restride) {
        strip_stride_ = rowLength;
        return true;
    }
    const size_t size = std::max<size_t>(static_cast<size_t>(need), strip_capacity_);
    uint8_t *strip = NewBytes(size);
    if (strip == nullptr) return false;
    // When the rows get longer, the bytes beyond the old stride hold no pixels, and this fill
    // makes them print as paper.
    std::memset(strip, PaperByte(), size);
    // Rows already gathered stay: they move to the new stride (the new row length is what the
    // strip is sent with).
    const size_t keep = static_cast<size_t>(std::min(strip_stride_, rowLength));
    // Rows gathered bottom-up fill the end of the strip: three of them are rows 5 to 7 of the
    // eight.
    const int first = pending_bottom_up_ ? kStripRows - pending_lines_ : 0;
    for (int r = first; r < first + pending_lines_; ++r)
        std::memcpy(strip + static_cast<size_t>(r) * static_cast<size_t>(rowLength),
                    pending_src_.data + static_cast<size_t>(r) * static_cast<size_t>(strip_stride_), keep);
    // The old strip may go only after its rows are copied, and the new pointer and capacity are
    // set afterwards because FreeStrip clears both.
    FreeStrip();
    pending_src_.data = strip;
    strip_capacity_ = static_cast<uint32_t>(size);
    strip_stride_ = rowLength;
    if (pending_lines_ > 0) {
        pending_src_.buffer_bytes = static_cast<int32_t>(need);
        const int32_t columns = bytes_per_pixel_ > 0 ? rowLength / bytes_per_pixel_ : 0;
        // A shorter row cannot hold the old columns, and RectangleFits would then refuse the strip
        // when it is sent. Going from 400 to 320 bytes with 4-byte pixels cuts end_column from 100
        // to 80.
        pending_src_.end_column = std::min(pending_src_.end_column, columns);
        pending_src_.first_column = std::min(pending_src_.first_column, pending_src_.end_column);
    }
    return true;
}

// Both records are changed on the way: positions move by the base, and gathered rows are taken out
// of the rectangle, so a caller must not pass the same records twice. Without gather the band
// bypasses the strip, and rows waiting there remain waiting.
bool CEncodeBuffer::bWriteENCODEBuff(PRCL3_tagBitmapParam *src, int rowLength, PRCL3_tagTargetPositionForBitmap *target,
                                     bool gather)
{
    if (src == nullptr || target == nullptr) return false;
    // A band with no rows to send and no printing area (its clip lies wholly outside the page's
    // rows) only moves the next raster on: the strip gathered so far stays as it is, and waits
    // for the rows it may still be completed with.
    if (gather && src->first_row >= src->end_row && target->height <= 0) {
        NoteNextRaster(target);
        return true;
    }
    if (rowLength <= 0) return false;
    // RectangleFits and the senders read the row length from this member, so it is set before the
    // check.
    row_length_ = rowLength;
    if (out_ == nullptr) {
        out_ = NewBytes(kOutputBufferSize);
        if (out_ == nullptr) return false;
        out_size_ = kOutputBufferSize;
        out_length_ = 0;
    }
    if (!EnsureStrip(rowLength)) return false;
    if (!RectangleFits(*src)) return false;

    // Comes after the checks, so that a refused band does not move next_raster_, and before the
    // gathering, which compares the band with strip positions that already include the base. It
    // must run once per band, or the base is added twice.
    NoteNextRaster(target);

    if (!gather) return bConvertAndSend(src, target);
    return bottom_up_ ? GatherUp(src, rowLength, target) : GatherDown(src, rowLength, target);
}

void CEncodeBuffer::NoteNextRaster(PRCL3_tagTargetPositionForBitmap *target)
{
    target->vertical_position = Wrap(int64_t{target->vertical_position} + base_vpos_);
    target->data_vertical_position = Wrap(int64_t{target->data_vertical_position} + base_vpos_);
    const int32_t next = Wrap(int64_t{target->data_vertical_position} + target->row_count);
    // Bands that arrive bottom-up reach their lowest line with the page's first band.
    if (!bottom_up_ || page_fresh_ || next > static_cast<int32_t>(next_raster_))
        next_raster_ = static_cast<uint32_t>(next);
    page_fresh_ = false;
}

// Sends a strip that is not full, reduced to the rows it really holds.
bool CEncodeBuffer::SendPendingAlone()
{
    const int n = pending_lines_;
    // Cleared before the send, so a failed strip is not sent a second time by a later band or
    // flush.
    pending_lines_ = 0;
    if (pending_bottom_up_) {
        // The rows fill the strip's last n rows.
        pending_src_.first_row = kStripRows - n;
        pending_src_.end_row = kStripRows;
        pending_target_.data_vertical_position = Wrap(int64_t{pending_target_.data_vertical_position} + kStripRows - n);
        pending_target_.vertical_position = pending_target_.data_vertical_position;
    } else {
        pending_src_.end_row = n;
    }
    pending_target_.height = n;
    pending_target_.row_count = n;
    return bConvertAndSend(&pending_src_, &pending_target_);
}

// Widens the strip to cover both bands. Columns that belong to just one of them are harmless,
// because StoreRow has made each row white outside its own band's columns.
void CEncodeBuffer::MergeColumns(const PRCL3_tagBitmapParam &src, const PRCL3_tagTargetPositionForBitmap &target)
{
    pending_src_.first_column = std::min(pending_src_.first_column, src.first_column);
    pending_src_.end_column = std::max(pending_src_.end_column, src.end_column);
    // The right edge is taken before the left one moves, as the width counts from the old left
    // edge. An area at 100 of width 50 joined with one at 80 of width 40 runs from 80 to 150, a
    // width of 70.
    const int64_t right = std::max(int64_t{pending_target_.horizontal_position} + pending_target_.width,
                                   int64_t{target.horizontal_position} + target.width);
    pending_target_.horizontal_position = std::min(pending_target_.horizontal_position, target.horizontal_position);
    pending_target_.width = static_cast<uint32_t>(right - pending_target_.horizontal_position);
}

// A strip is printed over its whole printing area, so a row gathered into it shows every column
// it holds: what the band's own printing area (its clip) leaves out is made white, the colour of
// paper no object covers.
void CEncodeBuffer::StoreRow(int stripRow, const PRCL3_tagBitmapParam &src, int srcRow,
                             const PRCL3_tagTargetPositionForBitmap &target, int64_t line, size_t stride)
{
    // stride has to equal the row length of both the band and the strip, which EnsureStrip has
    // arranged before any row is gathered.
    uint8_t *dst = pending_src_.data + static_cast<size_t>(stripRow) * stride;
    const bool printed = line >= target.vertical_position && line < int64_t{target.vertical_position} + target.height;
    if (!printed) {
        std::memset(dst, PaperByte(), stride);
        return;
    }
    std::memcpy(dst, src.data + static_cast<size_t>(srcRow) * stride, stride);
    const size_t bpp = static_cast<size_t>(std::max<int16_t>(bytes_per_pixel_, 1));
    const size_t first = std::min(stride, static_cast<size_t>(std::max(src.first_column, 0)) * bpp);
    // The end is kept between first and stride, so neither fill length can wrap below zero. With
    // columns 10 to 50 of 4-byte pixels in a 400-byte row, bytes 0 to 39 and 200 to 399 become
    // paper.
    const size_t end = std::min(stride, std::max(first, static_cast<size_t>(std::max(src.end_column, 0)) * bpp));
    std::memset(dst, PaperByte(), first);
    std::memset(dst + end, PaperByte(), stride - end);
}

bool CEncodeBuffer::GatherDown(PRCL3_tagBitmapParam *src, int rowLength, PRCL3_tagTargetPositionForBitmap *target)
{
    const size_t stride = static_cast<size_t>(rowLength);
    if (pending_lines_ > 0) {
        const int32_t top = pending_target_.data_vertical_position;
        int n = pending_lines_;
        const int64_t at = target->data_vertical_position;
        // The band cannot complete the strip (it starts past it, or above the rows gathered, or
        // the rows wait for a band above): the rows gathered so far go out alone.
        if (pending_bottom_up_ || at >= int64_t{top} + kStripRows || at < int64_t{top} + n) {
            if (!SendPendingAlone()) return false;
        } else {
            for (int64_t line = int64_t{top} + n; line < at && n < kStripRows; ++line)
                std::memset(pending_src_.data + static_cast<size_t>(n++) * stride, PaperByte(), stride);
            while (n < kStripRows && target->row_count > 0 && src->first_row < src->end_row) {
                StoreRow(n++, *src, src->first_row, *target, target->data_vertical_position, stride);
                // The line moved leaves the band's printing area.
                const int64_t next = int64_t{target->data_vertical_position} + 1;
                // A printing area that begins further down is not touched by this line, so it
                // shrinks only once the moved line has reached its top.
                if (target->vertical_position < next) {
                    const int64_t bottom = int64_t{target->vertical_position} + target->height;
                    target->height = static_cast<int32_t>(std::max<int64_t>(0, bottom - next));
                    target->vertical_position = Wrap(next);
                }
                ++src->first_row;
                ++target->data_vertical_position;
                --target->row_count;
            }
            MergeColumns(*src, *target);
            // The band is used up and the strip is still short, so it waits for another band or
            // for the flush.
            if (n < kStripRows) {
                pending_lines_ = static_cast<int16_t>(n);
                return true;
            }
            const bool sent = bConvertAndSend(&pending_src_, &pending_target_);
            // Cleared even when the send failed, since the strip's rows have had their one
            // attempt.
            pending_lines_ = 0;
            if (!sent) return false;
        }
    }

    const int32_t rows = target->row_count;
    // Rows are held back only when the row count matches the rows of data; otherwise the last data
    // row could not be tied to a line, and the band goes out whole. With fewer than 8 rows the
    // whole band is held and nothing remains to send.
    if (rows % kStripRows != 0 && int64_t{rows} == int64_t{src->end_row} - src->first_row) {
        const int32_t held = rows % kStripRows;
        const int32_t remaining = rows - held;
        const int64_t end = int64_t{target->data_vertical_position} + remaining;
        // Done before the band is shortened: the row index counts from the uncut end_row, and
        // StoreRow tests each line against the uncut printing area.
        for (int32_t r = 0; r < held; ++r) StoreRow(r, *src, src->end_row - held + r, *target, end + r, stride);
        src->end_row -= held;
        target->row_count -= held;
        // The rows held leave the band's printing area, which may hold fewer rows than were held.
        if (int64_t{target->vertical_position} + target->height > end)
            target->height = static_cast<int32_t>(std::max<int64_t>(0, end - target->vertical_position));
        uint8_t *strip = pending_src_.data;
        // The record is rebuilt around the same buffer, so the pointer is saved first. The strip
        // is declared with its full eight rows although it holds fewer; SendPendingAlone lowers
        // the numbers if it goes out early.
        pending_src_ = {strip,     Wrap(int64_t{kStripRows} * rowLength), src->first_column, 0, src->end_column,
                        kStripRows};
        const int32_t at = Wrap(int64_t{target->data_vertical_position} + remaining);
        pending_target_ = {target->horizontal_position, at, target->width, kStripRows, at, kStripRows};
        pending_lines_ = static_cast<int16_t>(held);
        pending_bottom_up_ = false;
    }
    if (target->height <= 0 || src->first_row >= src->end_row) return true;
    return bConvertAndSend(src, target);
}

// The mirror of GatherDown for bands that arrive bottom-up: the strip is filled from its bottom
// row upwards, a band completes it with its last rows, and a band's first rows (its row count
// past a multiple of 8) wait at the bottom of the next strip for the band above.
bool CEncodeBuffer::GatherUp(PRCL3_tagBitmapParam *src, int rowLength, PRCL3_tagTargetPositionForBitmap *target)
{
    const size_t stride = static_cast<size_t>(rowLength);
    int32_t rows = src->end_row - src->first_row;
    // Only a band whose data rows are its row count and hold its printing area can give rows away
    // from either end; any other goes out as it is.
    const int64_t data_end = int64_t{target->data_vertical_position} + rows;
    const bool whole = rows > 0 && rows == target->row_count && target->height >= 0 &&
                       target->vertical_position >= target->data_vertical_position &&
                       int64_t{target->vertical_position} + target->height <= data_end;
    if (pending_lines_ > 0) {
        const int64_t bottom = int64_t{pending_target_.data_vertical_position} + kStripRows;
        int n = pending_lines_;
        // The strip is sent alone if the band ends at or above the strip's top, where it cannot
        // reach it, or below the first gathered row, where the two would overlap.
        if (!whole || !pending_bottom_up_ || data_end <= bottom - kStripRows || data_end > bottom - n) {
            if (!SendPendingAlone()) return false;
        } else {
            // White rows between the band's last row and the rows gathered.
            for (int64_t line = bottom - n - 1; line >= data_end; --line)
                std::memset(pending_src_.data + static_cast<size_t>(kStripRows - 1 - n++) * stride, PaperByte(),
                            stride);
            // The band's last row goes in first, just above those gathered, and both row counts
            // fall together so that rows stays the index of the line being moved.
            while (n < kStripRows && rows > 0) {
                --src->end_row;
                --rows;
                StoreRow(kStripRows - 1 - n++, *src, src->end_row, *target,
                         int64_t{target->data_vertical_position} + rows, stride);
                --target->row_count;
                // The line moved leaves the band's printing area.
                const int64_t line = int64_t{target->data_vertical_position} + rows;
                if (int64_t{target->vertical_position} + target->height > line)
                    target->height = static_cast<int32_t>(std::max<int64_t>(0, line - target->vertical_position));
            }
            MergeColumns(*src, *target);
            if (n < kStripRows) {
                pending_lines_ = static_cast<int16_t>(n);
                return true;
            }
            pending_src_.first_row = 0;
            pending_src_.end_row = kStripRows;
            const bool sent = bConvertAndSend(&pending_src_, &pending_target_);
            pending_lines_ = 0;
            if (!sent) return false;
        }
    }

    if (whole && rows % kStripRows != 0) {
        const int32_t held = rows % kStripRows;
        // Stored before first_row and the printing area move, since both are used to find and clip
        // these rows.
        for (int32_t r = 0; r < held; ++r)
            StoreRow(kStripRows - held + r, *src, src->first_row + r, *target,
                     int64_t{target->data_vertical_position} + r, stride);
        src->first_row += held;
        target->row_count -= held;
        const int64_t below = int64_t{target->data_vertical_position} + held;
        target->data_vertical_position = Wrap(below);
        if (target->vertical_position < target->data_vertical_position) {
            // The printing area loses what lay above the new top and keeps its bottom edge:
            // position 12 with height 20 becomes position 16 with height 16.
            target->height =
                static_cast<int32_t>(std::max<int64_t>(0, int64_t{target->vertical_position} + target->height - below));
            target->vertical_position = target->data_vertical_position;
        }
        uint8_t *strip = pending_src_.data;
        pending_src_ = {strip,     Wrap(int64_t{kStripRows} * rowLength), src->first_column, 0, src->end_column,
                        kStripRows};
        const int32_t top = Wrap(below - kStripRows);
        pending_target_ = {target->horizontal_position, top, target->width, kStripRows, top, kStripRows};
        pending_lines_ = static_cast<int16_t>(held);
        pending_bottom_up_ = true;
    }
    if (target->height <= 0 || src->first_row >= src->end_row) return true;
    return bConvertAndSend(src, target);
}

// Has to follow the last gathered band, or its surplus rows never reach the spooler. With nothing
// waiting it succeeds, so repeated calls do no harm.
bool CEncodeBuffer::bFlushENCODEBuff()
{
    if (pending_lines_ <= 0) return true;
    return SendPendingAlone();
}

// Places a small paper-coloured object at the end of the page unit when the rasters stop short of
// a boundary, so the page reaches its full length. A raster already on the boundary needs none.
bool CEncodeBuffer::bOutBunnerObject()
{
    // Without a page unit there is no boundary to pad to.
    if (page_unit_ == 0) return false;
    const uint32_t rest = next_raster_ % page_unit_;
    if (rest == 0) return true;
    // With a page unit of 6600 and a next raster of 13000 the rest is 6400, so 8 lines go at 6592.
    // If just 3 lines remain, the object is 3 lines high and starts at 6597, and does not cover
    // printed rows.
    const int32_t lines = static_cast<int32_t>(std::min<uint32_t>(kStripRows, page_unit_ - rest));
    // The object is 8 pixels wide, or as wide as a narrower page: wider, it would lie outside it.
    const uint32_t area = builder_->ulGetmakePrintAreaWidth();
    const int32_t width = area > 0 && area < uint32_t{kStripRows} ? static_cast<int32_t>(area) : kStripRows;
    // A narrower last band still gets room for them.
    const int32_t rowLength = std::max<int32_t>(row_length_, kStripRows * std::max<int16_t>(bytes_per_pixel_, 1));
    const size_t size = static_cast<size_t>(rowLength) * kStripRows;
    uint8_t *white = NewBytes(size);
    if (white == nullptr) return false;
    std::memset(white, PaperByte(), size);
    PRCL3_tagBitmapParam src{white, Wrap(int64_t{rowLength} * kStripRows), 0, 0, width, lines};
    // Counted within one page unit; bWriteENCODEBuff adds the base that selects the page.
    const int32_t at = static_cast<int32_t>(page_unit_ - static_cast<uint32_t>(lines));
    PRCL3_tagTargetPositionForBitmap target{0, at, static_cast<uint32_t>(width), lines, at, 0};
    // Sent without gathering, as held rows would delay the object that has to close the page.
    const bool sent = bWriteENCODEBuff(&src, rowLength, &target, false);
    delete[] white;
    return sent;
}

void CEncodeBuffer::SendBytes(const void *data, unsigned length)
{
    // An empty block is skipped, which lets the RHV2 sender close an object with a null pointer
    // and length 0.
    if (length > 0) spooler_->SendData(static_cast<const char *>(data), length);
}

// Announces an object and lets its data follow. The printing area and the data have separate
// vertical positions, so a band clipped at its top can start printing below its first data row.
// The fields must be set before the command is fetched.
void CEncodeBuffer::SendObjectHead(const PRCL3_tagTargetPositionForBitmap &target)
{
    // Objects of a page that arrives bottom-up end lowest with the page's first one.
    const int32_t end = Wrap(int64_t{target.vertical_position} + target.height);
    if (!bottom_up_ || write_fresh_ || end > last_write_pos_) last_write_pos_ = end;
    write_fresh_ = false;
    builder_->vSetmkimObjectNumber(0);
    builder_->vSetmkimDenominator(static_cast<unsigned short>(resolution_));
    builder_->vSetmkimHorizontalPosition(target.horizontal_position);
    builder_->vSetmkimVerticalPosition(static_cast<unsigned>(target.vertical_position));
    builder_->vSetmkimVerticalJpegPosition(static_cast<unsigned>(target.data_vertical_position));
    builder_->vSetmkimPrintingAreaWidth(target.width);
    builder_->vSetmkimPrintingAreaHeight(static_cast<unsigned>(target.height));
    SendBytes(builder_->pvGet_MakeImageObject(), builder_->uiGetLength_MakeImageObject());
    SendBytes(builder_->pvGet_Proceed(), builder_->uiGetLength_Proceed());
}

// Status 0 marks data with more to come and 1 the last chunk of the object. The object number
// matches the one in the head, and the length must be exactly the number of bytes that follow the
// command.
void CEncodeBuffer::SendDataChunk(const uint8_t *data, unsigned length, unsigned short status)
{
    builder_->vSetdsndObjectNumber(0);
    builder_->vSetdsndStatus(status);
    builder_->vSetdsndDataLength(length);
    SendBytes(builder_->pvGet_SendData(), builder_->uiGetLength_SendData());
    SendBytes(data, length);
}

// Codes one rectangle as a single JPEG stream: what Open produces, then the pixels in steps of
// eight rows, then what Close leaves, sent with status 1. A thrown const char pointer ends it with
// false, at which point part of the object may already be with the spooler.
bool CEncodeBuffer::bConvertAndSend(PRCL3_tagBitmapParam *src, PRCL3_tagTargetPositionForBitmap *target)
{
    if (src == nullptr || target == nullptr || !RectangleFits(*src)) return false;
    if (out_ == nullptr) {
        out_ = NewBytes(kOutputBufferSize);
        if (out_ == nullptr) return false;
        out_size_ = kOutputBufferSize;
    }
    const int width = src->end_column - src->first_column;
    const int rows = src->end_row - src->first_row;
    const int size = static_cast<int>(out_size_);
    try {
        SendObjectHead(*target);
        CJpegAPI jpeg;
        jpeg.Open(out_, &out_length_, size, width, rows, &jpeg_param_, static_cast<unsigned>(row_length_), nullptr, 0);
        SendDataChunk(out_, static_cast<unsigned>(out_length_), 0);
        for (int y = src->first_row; y < src->end_row; y += kStripRows) {
            // Each result other than 3 leaves out_length_ bytes in out_, and they are sent before
            // the next call reuses the buffer. A 3 ends the step with nothing sent.
            jpeg.SetData(static_cast<const unsigned char *>(
                             pvPixelToAddress(src->data, src->first_column, y, bytes_per_pixel_, row_length_)),
                         size);
            while (jpeg.Compress(out_, &out_length_) != 3) SendDataChunk(out_, static_cast<unsigned>(out_length_), 0);
        }
        jpeg.Close(out_, &out_length_, size);
        SendDataChunk(out_, static_cast<unsigned>(out_length_), 1);
        spooler_->Flush();
    } catch (const char *) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG senders

CEncodeJpegPlusBuffer::CEncodeJpegPlusBuffer(CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned int pageUnit)
    : CEncodeBuffer(spooler, builder, pageUnit)
{}

bool CEncodeJpegPlusBuffer::bInitEncodeBuffa(unsigned int resolution, int pixelFormat, int colour,
                                             const tagPOINT &unused)
{
    return CEncodeBuffer::bInitEncodeBuffa(resolution, pixelFormat, colour, unused);
}

CEncodeJpegBuffer::CEncodeJpegBuffer(CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned int pageUnit)
    : CEncodeBuffer(spooler, builder, pageUnit)
{}

bool CEncodeJpegBuffer::bInitEncodeBuffa(unsigned int resolution, int pixelFormat, int colour, const tagPOINT &)
{
    return InitJpeg(resolution, pixelFormat, colour, false);
}

// ---------------------------------------------------------------------------------------------
// RHV2 sender

CEncodeRhv2Buffer::CEncodeRhv2Buffer(CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned int pageUnit)
    : CEncodeBuffer(spooler, builder, pageUnit)
{}

CEncodeRhv2Buffer::~CEncodeRhv2Buffer()
{
    // FreeRhv2 leaves repack_ alone because that buffer grows by its own size, so it is released
    // separately.
    FreeRhv2();
    Mem_Free(repack_);
}

void CEncodeRhv2Buffer::FreeRhv2()
{
    Mem_Free(object_);
    Mem_Free(work_);
    object_ = work_ = nullptr;
    object_size_ = work_size_ = 0;
}

// Chooses the codec type and pixel size from format and colour: format 4 in colour keeps four
// channels, 7 and 8 in colour are coded as three, and monochrome pages and format 0 become gray.
// An unknown format returns false, with the resolution, format and colour already replaced.
bool CEncodeRhv2Buffer::bInitEncodeBuffa(unsigned int resolution, int pixelFormat, int colour, const tagPOINT &)
{
    resolution_ = resolution;
    pixel_format_ = pixelFormat;
    colour_ = static_cast<uint32_t>(colour);
    const bool rgb = pixelFormat == 7 || pixelFormat == 8;
    if (pixelFormat == 4 && colour != 0) {
        bytes_per_pixel_ = 4;
        codec_type_ = RHV2_TYPE_FOUR;
    } else if (rgb && colour != 0) {
        bytes_per_pixel_ = 4;
        codec_type_ = RHV2_TYPE_THREE;
    } else if (pixelFormat == 0 || pixelFormat == 4 || rgb) {
        // A monochrome RGBX or BGRX page arrives as four-byte composite black: its pixels keep
        // their size and one channel of each is coded.
        bytes_per_pixel_ = rgb ? 4 : 1;
        codec_type_ = RHV2_TYPE_GRAY;
    } else {
        return false;
    }
    return true;
}

// Runs for each strip but allocates only when one needs more than is there, so equal strips share
// their buffers. The object and work buffers are renewed together, and a failure leaves both sizes
// at 0.
bool CEncodeRhv2Buffer::SizeBuffers(int width, int lines)
{
    const unsigned channels = Rhv2GetColorSize(codec_type_);
    const int type = static_cast<int>(codec_type_);
    // Sized by the pixels that are coded, not by what the row length could hold.
    const int object = Rhv2GetRhv2BufSize(0, type, static_cast<unsigned>(width), lines,
                                          static_cast<int>(static_cast<unsigned>(width) * channels));
    const int work = Rhv2GetWorkBufSize(type, static_cast<unsigned>(width), lines);
    if (object <= 0 || work <= 0) {
        FreeRhv2();
        return false;
    }
    if (static_cast<uint32_t>(object) > object_size_ || static_cast<uint32_t>(work) > work_size_) {
        FreeRhv2();
        object_ = static_cast<uint8_t *>(Mem_Alloc(object));
        work_ = static_cast<uint8_t *>(Mem_Alloc(work));
        if (object_ == nullptr || work_ == nullptr) {
            FreeRhv2();
            return false;
        }
        object_size_ = static_cast<uint32_t>(object);
        work_size_ = static_cast<uint32_t>(work);
    }
    // The same test decides in bConvertAndSend whether Repack runs. The two must stay alike, or
    // Repack would write to a buffer that was never sized.
    if (codec_type_ == RHV2_TYPE_THREE || bytes_per_pixel_ != static_cast<int16_t>(channels)) {
        // A strip 1000 pixels wide with three channels takes 3 * 1000 * 8 = 24000 bytes.
        const uint64_t repack = uint64_t{channels} * static_cast<uint64_t>(width) * kStripRows;
        if (repack > INT32_MAX) return false;
        if (repack > repack_size_) {
            Mem_Free(repack_);
            // Reset before the allocation, so that after a failure the old size is not taken for
            // usable room.
            repack_size_ = 0;
            repack_ = static_cast<uint8_t *>(Mem_Alloc(static_cast<int32_t>(repack)));
            if (repack_ == nullptr) return false;
            repack_size_ = static_cast<uint32_t>(repack);
        }
    }
    return true;
}

// Copies a strip into repack_ without gaps, dropping the bytes that are not coded: three of four
// per pixel are kept in colour and one in monochrome. The result has its own stride, width times
// channels, and SizeBuffers must have run for the same width.
void CEncodeRhv2Buffer::Repack(const uint8_t *first, int width, int lines, int rowLength)
{
    const size_t w = static_cast<size_t>(width);
    if (codec_type_ == RHV2_TYPE_THREE) {
        const bool bgr = pixel_format_ == 8;
        for (int y = 0; y < lines; ++y) {
            const uint8_t *s = first + static_cast<size_t>(y) * static_cast<size_t>(rowLength);
            uint8_t *d = repack_ + static_cast<size_t>(y) * w * 3;
            for (size_t x = 0; x < w; ++x, s += 4, d += 3) {
                // The codec input is always red, green, blue, so format 8 exchanges its first and
                // third bytes.
                d[0] = bgr ? s[2] : s[0];
                d[1] = s[1];
                d[2] = bgr ? s[0] : s[2];
            }
        }
    } else {
        // Composite black: the three colour bytes are equal; green sits in the middle of both layouts.
        for (int y = 0; y < lines; ++y) {
            const uint8_t *s = first + static_cast<size_t>(y) * static_cast<size_t>(rowLength);
            uint8_t *d = repack_ + static_cast<size_t>(y) * w;
            for (size_t x = 0; x < w; ++x, s += 4) d[x] = s[1];
        }
    }
}

bool CEncodeRhv2Buffer::bConvertAndSend(PRCL3_tagBitmapParam *src, PRCL3_tagTargetPositionForBitmap *target)
{
    if (src == nullptr || target == nullptr || !RectangleFits(*src)) return false;
    const int width = src->end_column - src->first_column;
    const unsigned channels = Rhv2GetColorSize(codec_type_);
    const bool repack = codec_type_ == RHV2_TYPE_THREE || bytes_per_pixel_ != static_cast<int16_t>(channels);
    try {
        SendObjectHead(*target);
        bool ok = true;
        // Each strip of up to eight rows is coded on its own and sent as one chunk; a 20-row
        // rectangle gives chunks of 8, 8 and 4 rows.
        for (int y = src->first_row; ok && y < src->end_row; y += kStripRows) {
            const int lines = std::min(kStripRows, src->end_row - y);
            if (!SizeBuffers(width, lines)) {
                ok = false;
                break;
            }
            auto *first = static_cast<const uint8_t *>(
                pvPixelToAddress(src->data, src->first_column, y, bytes_per_pixel_, row_length_));
            int stride = row_length_;
            if (repack) {
                Repack(first, width, lines, row_length_);
                first = repack_;
                // Repacked rows lie close together, so the source row length no longer applies.
                stride = static_cast<int>(static_cast<unsigned>(width) * channels);
            }
            int length = 0;
            if (Rhv2CompDecomp(0, codec_type_, static_cast<unsigned>(width), lines, stride, first, object_, work_,
                               &length) != 0) {
                ok = false;
                break;
            }
            SendDataChunk(object_, static_cast<unsigned>(length), 0);
        }
        // Sent after a coding failure too, so the object begun by the head is still closed in the
        // stream while the caller gets false.
        SendDataChunk(nullptr, 0, 1);
        spooler_->Flush();
        return ok;
    } catch (const char *) {
        return false;
    }
}
