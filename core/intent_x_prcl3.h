// The band driver of the page-language back end. The printer converts colour and halftones itself,
// so every band is turned to the page's orientation and pixel layout and handed to the image
// encoder as image objects; the band is then halftoned as on the raster back end only for its dot
// counts. Blank gaps are sent as white objects only in empty-band mode; otherwise the encoder's
// positions leave them out.
#ifndef QRELL_CORE_INTENT_X_PRCL3_H
#define QRELL_CORE_INTENT_X_PRCL3_H

#include <cstddef>
#include <cstdint>

#include "core/encode_buffer_link.h"
#include "core/intent_x.h"

class CIntentX_PRCL3 : public CIntentX {
public:
    // Throws the text "HT Exception" when the builder has no halftone code for the page and -204
    // when the encoder refuses the pixel format (before the quality command is sent); the base's
    // integer codes and the spooler's text pass through.
    CIntentX_PRCL3(tagHTINITSTRUCT *init, int rotation, uint16_t overprints);
    ~CIntentX_PRCL3() override;

    int ResetPage(tagHTINITSTRUCT *init) override;
    int BandOut(const tagRECT *clip, tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect,
                tagOSDEP3 *extra) override;
    int EmptyPageEndOut(int page_ended) override;
    int EmptyPageEndFlush(int page_ended) override;
    // Flips are done inside BandOut.
    void GetFlipHBand(tagBANDBMP *, tagBANDBMP *, const tagRECT *, tagRECT *) override {}
    int StartPage() override;

    // Where the band's rows land on the page (page lines; the origin's left is the band frame).
    struct RectPos {
        int first_dot = 0, end_dot = 0, first_row = 0, end_row = 0, height = 0, data_row = 0;
    };
    virtual void SetRectPos(const tagRECT *clip, const tagRECT *rect, const tagRECT &origin, RectPos *pos,
                            tagBANDBMP *band);
    virtual int CheckEmptyBand(const tagRECT *rect);

    // 0 or -203 when the encoder refuses the band.
    int PortraitBandOut(tagBANDBMP *band, const tagRECT *rect, const tagRECT *clip, tagOSDEP3 *extra);
    // A quarter turn into the rotation buffer; false only when the buffer cannot be had.
    bool GetPortraitBand(const tagBANDBMP *band, const tagRECT *rect, const tagRECT *clip, tagBANDBMP *out,
                         tagRECT *out_rect, tagRECT *out_clip);
    void GetFlipHVBand(int horizontal, int vertical, tagBANDBMP *band, tagRECT *rect, tagRECT *clip);

    void ConvertRGBXtoCompositBK(tagBANDBMP *band, const tagRECT *rect);
    void ConvertBGRXtoCompositBK(tagBANDBMP *band, const tagRECT *rect);
    void Convert8BITGRAYtoCompositBK(tagBANDBMP *band, const tagRECT *rect);
    void ConvertRGBXto8BITGRAY(tagBANDBMP *band, const tagRECT *rect);
    // C M Y K -> one grey level a pixel, 255 - K, into the composite buffer.
    void ConvertCMYKtoGreyLevel(tagBANDBMP *band, const tagRECT *rect);

    using CIntentX::EmptyBandOut;
    using CIntentX::ExecEmptyBandOut;
    // White objects of 8 lines (the rest last; on a mirrored page from the bottom up, the rest
    // first) over `lines` page lines from line `position` (below any band frame); 0 or -203.
    int ExecEmptyBandOut(int position, int lines);
    int EmptyBandOut(int position, int lines);

    // Read by tests.
    int UpperSkip() const { return upper_skip_row_; }
    int DataRow() const { return data_row_; }
    int PixelBytes() const { return pixel_bytes_; }
    bool CanInput8bitGray() const { return can_grey_; }

private:
    // `counted` is the record the base is made from (the dot count's pixel format), `init` the
    // page's own.
    CIntentX_PRCL3(tagHTINITSTRUCT counted, const tagHTINITSTRUCT &init, int rotation, uint16_t overprints);
    bool Flipped() const { return init_.flip_v == 1; }
    // Where `lines` page rows from upright page row `row` are placed: mirrored, or relative to the
    // top skip.
    int PlacedRow(int row, int lines) const;
    // White objects for page rows no band sent (empty-band mode), at their placed rows.
    int BlankRowsOut(int row, int lines);
    // Buffers that grow to the largest band and are reused; false when they cannot grow.
    static bool Grow(uint8_t **buffer, size_t *size, size_t need);
    int ComposeBand(tagBANDBMP *band, const tagRECT *rect);
    // The band's 8-bit pixels as the RGBX the dot count reads (grey or CMYK on an RGB colour
    // path), into the composite buffer; false when the buffer cannot be had.
    bool CountedBand(const tagBANDBMP &band, const tagRECT &rect, tagBANDBMP *counted);

    int format_;  // the page's input pixel format (the dot count may read another, CountedBand)
    int sixteen_; // its samples are 16-bit
    int grey_plane_mode_;
    uint8_t *rotation_ = nullptr;
    size_t rotation_size_ = 0;
    int rotation_flag_;
    uint16_t overprints_;
    int data_row_ = 0;
    int upper_skip_row_ = -1;
    int end_position_ = 0;
    int top_skip_mode_;
    uint8_t *composite_ = nullptr;
    size_t composite_size_ = 0;
    uint32_t random_ = 0;
    bool can_grey_ = false;

    uint8_t *blank_ = nullptr; // white rows of the blank objects
    size_t blank_size_ = 0;
    int pixel_bytes_ = 4; // bytes of one 8-bit input pixel
    int out_bytes_ = 4;   // bytes of one pixel the encoder receives
    int frame_ = 0;       // the last band's frame (ImageFrameSize)
};

#endif
