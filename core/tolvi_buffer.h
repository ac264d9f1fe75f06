// The job's resolution buffer: converts positions and lengths between the source resolution and the
// printer resolution, and holds the raster lines of the raster back end.
#ifndef QRELL_CORE_TOLVI_BUFFER_H
#define QRELL_CORE_TOLVI_BUFFER_H

#include <cstdint>

#include "qrell_records.h"

class CTolviBuffer {
public:
    // Throws "Illegal Parameter Exception" for no planes, a zero width, a resolution that is not
    // positive or a line that does not fit in 32 bits; "Memory Allocation Exception" when the
    // buffer cannot be allocated.
    CTolviBuffer(int planes, int bits_per_pixel, unsigned margin, unsigned width, tagPOINT source_resolution,
                 tagPOINT printer_resolution, unsigned lines, int with_buffer);
    virtual ~CTolviBuffer();
    CTolviBuffer(const CTolviBuffer &) = delete;
    CTolviBuffer &operator=(const CTolviBuffer &) = delete;

    void SetHExpansion(int source, int printer);
    void SetHConversion(int source, int printer);
    void SetVRatio(int source, int printer);

    unsigned GetHConversionValue(unsigned x, int round_up) const;
    unsigned GetVRatioValue(unsigned y) const;
    unsigned GetVConversionValue(unsigned y) const;

    void ClearBuffer();

    // Codes of the horizontal conversion for the two fractional ratios: numerator in the high byte,
    // denominator in the low byte.
    static constexpr int kCodeEightThirds = 0x803;
    static constexpr int kCodeFourThirds = 0x403;

    tagPOINT SourceResolution() const { return source_; }
    tagPOINT PrinterResolution() const { return printer_; }
    int Planes() const { return planes_; }
    int BitsPerPixel() const { return bits_per_pixel_; }
    unsigned Margin() const { return margin_; }
    unsigned Width() const { return width_; }
    unsigned Lines() const { return lines_; }
    uint32_t HExpansion() const { return h_expansion_; }
    int HConversionCode() const { return h_code_; }
    int VConversionCode() const { return v_code_; }
    int HFactor() const { return h_factor_; }
    int VDivisor() const { return v_divisor_; }
    int VMultiplier() const { return v_multiplier_; }
    unsigned MarginDots() const { return margin_dots_; }
    unsigned WidthDots() const { return width_dots_; }
    unsigned BitOffset() const { return bit_offset_; }
    unsigned WidthWithOffset() const { return width_with_offset_; }
    unsigned BitsBeforeMargin() const { return bits_before_margin_; }
    unsigned PaddingBits() const { return padding_bits_; }
    unsigned BitsPerPlaneLine() const { return bits_per_plane_line_; }
    unsigned BytesPerPlaneLine() const { return bytes_per_plane_line_; }
    unsigned BytesPerRasterLine() const { return bytes_per_raster_line_; }
    unsigned BufferSize() const { return buffer_size_; }
    uint8_t *Buffer() { return buffer_; }

private:
    uint64_t HConversion64(unsigned x, int round_up) const;

    tagPOINT source_;
    tagPOINT printer_;
    int planes_;
    int bits_per_pixel_;
    unsigned margin_;
    unsigned width_;
    unsigned lines_;
    uint32_t h_expansion_ = 0;
    int h_code_ = 0;
    int v_code_ = 0;
    int h_factor_ = 1;
    int v_divisor_ = 1;
    int v_multiplier_ = 1;
    unsigned margin_dots_ = 0;
    unsigned width_dots_ = 0;
    unsigned bit_offset_ = 0;
    unsigned width_with_offset_ = 0;
    unsigned bits_before_margin_ = 0;
    unsigned padding_bits_ = 0;
    unsigned bits_per_plane_line_ = 0;
    unsigned bytes_per_plane_line_ = 0;
    unsigned bytes_per_raster_line_ = 0;
    unsigned buffer_size_ = 0;
    uint8_t *buffer_ = nullptr;
};

#endif
