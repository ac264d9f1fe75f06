// CEncodeBuffer and its senders: turn the band rows of the page-language band path into image
// objects on the wire. Rows are gathered into strips of 8 lines; each object is a make-image
// command, a proceed command and its data in send-data chunks, all built by the page-language
// command builder and sent through the job's spooler. The sender also keeps the vertical
// bookkeeping that joins the pages of a roll-paper job into one long page.
//
// A spooler failure thrown while an object is sent makes the send return false. The JPEG coder's
// own exceptions (ERR, COMP_ERR) pass through. A rectangle that does not lie inside its row buffer
// is refused (false) before anything of it is sent.
#ifndef QRELL_OUTPUT_ENCODE_BUFFER_H
#define QRELL_OUTPUT_ENCODE_BUFFER_H

#include <cstdint>

#include "core/encode_buffer_link.h"
#include "output/jpeg_api.h"
#include "qrell_records.h"

class CPRCL3V1;
class CTolviSpooler;

class CEncodeBuffer {
public:
    static constexpr unsigned kOutputBufferSize = 32768;
    static constexpr int kStripRows = 8;

    CEncodeBuffer(const CEncodeBuffer &) = delete;
    CEncodeBuffer &operator=(const CEncodeBuffer &) = delete;

    virtual ~CEncodeBuffer(); // slots 0, 1
    virtual unsigned int ulGetNextRaster() { return next_raster_; }
    virtual bool bOutBunnerObject();
    virtual void vBaseVPositionIncriment();
    virtual void vBaseVPositionDecriment();
    virtual unsigned int ulGetBaseVPosition() { return static_cast<unsigned>(base_vpos_); }
    virtual void vResetBaseVPosition() { base_vpos_ = 0; }
    virtual unsigned int ulGetLastWritePos() { return static_cast<unsigned>(last_write_pos_); }
    virtual bool bInitEncodeBuffa(unsigned int resolution, int pixelFormat, int colour, const tagPOINT &unused);
    virtual bool bWriteENCODEBuff(PRCL3_tagBitmapParam *src, int rowLength, PRCL3_tagTargetPositionForBitmap *target,
                                  bool gather);
    virtual bool bFlushENCODEBuff();
    virtual void ResetPageHeight(unsigned int pageUnit) { page_unit_ = pageUnit; }
    virtual bool bCanInput8bitGray() { return false; }
    virtual void *pvPixelToAddress(void *base, int x, int y, short bytesPerPixel, int rowLength);
    virtual bool bConvertAndSend(PRCL3_tagBitmapParam *src, PRCL3_tagTargetPositionForBitmap *target);

    // Forgets the rows held back for the next strip without sending them: an aborted page's rows
    // must not reach the paper as the top of a later object.
    void DropPending() { pending_lines_ = 0; }
    // Called at every page start: whether the page's bands arrive from its bottom up (a page
    // mirrored top to bottom). Strips are then gathered upwards: a band's top rows wait for the
    // band above it. Next raster and last write position stay the page's lowest line.
    void StartPageRows(bool bottom_up)
    {
        bottom_up_ = bottom_up;
        page_fresh_ = write_fresh_ = true;
    }

    // Read-only views for the job object's diagnostics and the tests.
    int PendingLines() const { return pending_lines_; }
    short BytesPerPixel() const { return bytes_per_pixel_; }
    int PixelFormat() const { return pixel_format_; }
    const SDataPattern &JpegParameters() const { return jpeg_param_; }

protected:
    CEncodeBuffer(CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned int pageUnit);

    // The JPEG senders' set-up: twelve-bit DC with multiplier 16, or plain eight-bit.
    bool InitJpeg(unsigned int resolution, int pixelFormat, int colour, bool twelveBit);
    // True when every byte of the rectangle lies inside the row buffer it names.
    bool RectangleFits(const PRCL3_tagBitmapParam &src) const;
    // Sets the make-image fields from the target and sends the make-image and proceed commands;
    // keeps the last write position.
    void SendObjectHead(const PRCL3_tagTargetPositionForBitmap &target);
    // One send-data command of `length` bytes and status, followed by the bytes.
    void SendDataChunk(const uint8_t *data, unsigned length, unsigned short status);
    void SendBytes(const void *data, unsigned length);

    PRCL3_tagBitmapParam pending_src_{};
    PRCL3_tagTargetPositionForBitmap pending_target_{};
    int16_t pending_lines_ = 0;
    SDataPattern jpeg_param_{};
    int16_t bytes_per_pixel_ = 0;
    int32_t row_length_ = 0;
    uint32_t resolution_ = 0;
    CTolviSpooler *spooler_;
    CPRCL3V1 *builder_;
    uint8_t *out_ = nullptr;
    uint32_t out_size_ = 0;
    int32_t out_length_ = 0;
    int32_t base_vpos_ = 0;
    uint32_t page_unit_;
    int32_t pixel_format_ = 0;
    uint32_t colour_ = 0;
    int32_t last_write_pos_ = 0;
    uint32_t next_raster_ = 0;

private:
    // Makes the strip buffer hold 8 rows of `rowLength`, keeping the rows already pending.
    bool EnsureStrip(int rowLength);
    // Places the target at the base position and moves the next raster past its rows.
    void NoteNextRaster(PRCL3_tagTargetPositionForBitmap *target);
    // Sends the pending rows as an object of their own; the pending count becomes 0.
    bool SendPendingAlone();
    // Gathering of bands that arrive top-down and bottom-up.
    bool GatherDown(PRCL3_tagBitmapParam *src, int rowLength, PRCL3_tagTargetPositionForBitmap *target);
    bool GatherUp(PRCL3_tagBitmapParam *src, int rowLength, PRCL3_tagTargetPositionForBitmap *target);
    // Widens the pending strip's columns and printing area by the band's.
    void MergeColumns(const PRCL3_tagBitmapParam &src, const PRCL3_tagTargetPositionForBitmap &target);
    // Copies band row `srcRow` (page line `line`) into strip row `stripRow`, white where the band's
    // printing area leaves it out.
    void StoreRow(int stripRow, const PRCL3_tagBitmapParam &src, int srcRow,
                  const PRCL3_tagTargetPositionForBitmap &target, int64_t line, size_t stride);
    void FreeStrip();
    // The byte of a sample of blank paper in the page's pixel layout.
    uint8_t PaperByte() const;

    int32_t strip_stride_ = 0;    // row length the pending rows are stored with
    uint32_t strip_capacity_ = 0; // bytes of the strip buffer
    bool bottom_up_ = false;      // the page's bands arrive bottom-up
    // The pending rows fill the strip from its bottom (bottom-up) or from its top.
    bool pending_bottom_up_ = false;
    bool page_fresh_ = false, write_fresh_ = false; // nothing handed in, nothing sent this page
};

// JPEG with twelve-bit parameters (compression word -1 or 0).
class CEncodeJpegPlusBuffer : public CEncodeBuffer {
public:
    CEncodeJpegPlusBuffer(CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned int pageUnit);
    ~CEncodeJpegPlusBuffer() override = default;
    bool bInitEncodeBuffa(unsigned int resolution, int pixelFormat, int colour, const tagPOINT &unused) override;
};

// JPEG with eight-bit baseline parameters (compression word 2).
class CEncodeJpegBuffer : public CEncodeBuffer {
public:
    CEncodeJpegBuffer(CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned int pageUnit);
    ~CEncodeJpegBuffer() override = default;
    bool bInitEncodeBuffa(unsigned int resolution, int pixelFormat, int colour, const tagPOINT &unused) override;
};

// RHV2 lossless line coding (compression word 1): one independent block per 8 rows.
class CEncodeRhv2Buffer : public CEncodeBuffer {
public:
    CEncodeRhv2Buffer(CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned int pageUnit);
    ~CEncodeRhv2Buffer() override;
    bool bInitEncodeBuffa(unsigned int resolution, int pixelFormat, int colour, const tagPOINT &unused) override;
    bool bCanInput8bitGray() override { return true; }
    bool bConvertAndSend(PRCL3_tagBitmapParam *src, PRCL3_tagTargetPositionForBitmap *target) override;

    unsigned CodecType() const { return codec_type_; }
    unsigned ObjectBufferSize() const { return object_size_; }

private:
    // Frees the object and work buffers and sets their sizes to 0.
    void FreeRhv2();
    // Grows the codec buffers (and the repacking buffer) for a strip; false when they cannot be had.
    bool SizeBuffers(int width, int lines);
    // The strip's pixels in the layout the codec type codes, into the repacking buffer; the band
    // itself is left as it is (its pixels are still needed for the dot counts).
    void Repack(const uint8_t *first, int width, int lines, int rowLength);

    uint32_t codec_type_ = 0;
    uint32_t object_size_ = 0;
    uint8_t *object_ = nullptr;
    uint32_t work_size_ = 0;
    uint8_t *work_ = nullptr;
    uint8_t *repack_ = nullptr;
    uint32_t repack_size_ = 0;
};

#endif
