/*
 * Reduces a pair of resolutions to integer ratios and derives from them the dot, bit and byte
 * sizes of a raster line, and on request allocates the raster itself. The constructor sets the
 * ratios first, because the margin and width conversions read them. Its size products are formed
 * in 64 bits, and one that does not fit in 32 is refused by a throw. Afterwards the same ratios
 * serve callers through the conversion getters.
 */
#include "core/tolvi_buffer.h"

#include <cstring>
#include <new>
#include <numeric>

#include "core/engine_errors.h"

namespace {

// Resolutions divide one another below; a non-positive one would divide by zero or overflow.
void CheckResolutions(int source, int printer)
{
    if (source <= 0 || printer <= 0) throw ENGINE_ILLEGAL_PARAMETER;
}

unsigned CheckedU32(uint64_t v)
{
    if (v > UINT32_MAX) throw ENGINE_ILLEGAL_PARAMETER;
    return static_cast<unsigned>(v);
}

} // namespace

CTolviBuffer::CTolviBuffer(int planes, int bits_per_pixel, unsigned margin, unsigned width, tagPOINT source_resolution,
                           tagPOINT printer_resolution, unsigned lines, int with_buffer)
    : source_(source_resolution),
      printer_(printer_resolution),
      planes_(planes),
      bits_per_pixel_(bits_per_pixel),
      margin_(margin),
      width_(width),
      lines_(lines)
{
    if (planes <= 0 || width == 0) throw ENGINE_ILLEGAL_PARAMETER;
    // A negative pixel depth would turn every size below into a huge one.
    if (bits_per_pixel < 0) throw ENGINE_ILLEGAL_PARAMETER;
    CheckResolutions(source_.x, printer_.x);
    CheckResolutions(source_.y, printer_.y);

    SetHExpansion(source_.x, printer_.x);
    SetHConversion(source_.x, printer_.x);
    SetVRatio(source_.y, printer_.y);

    // Margin and width round differently: at a reduction by 2, a margin of 21 becomes 10 dots and
    // a width of 21 becomes 11.
    margin_dots_ = CheckedU32(HConversion64(margin, 0));
    width_dots_ = CheckedU32(HConversion64(width, 1));
    // The line begins at a byte boundary, so the dots before the margin within that byte count as
    // part of it. Margin 21 dots, width 100, 2 bits per pixel: offset 5, 105 dots, 210 bits, 27
    // bytes, 6 padding bits.
    bit_offset_ = margin_dots_ & 7;
    width_with_offset_ = CheckedU32(uint64_t{width_dots_} + bit_offset_);
    const uint64_t bpp = static_cast<uint64_t>(bits_per_pixel);
    // Needs no check of its own: the width below includes the offset, so its product is at least
    // as large and throws if this one would not fit.
    bits_before_margin_ = static_cast<unsigned>(bpp * bit_offset_);
    bits_per_plane_line_ = CheckedU32(bpp * width_with_offset_);
    bytes_per_plane_line_ = static_cast<unsigned>((uint64_t{bits_per_plane_line_} + 7) / 8);
    padding_bits_ = bytes_per_plane_line_ * 8 - bits_per_plane_line_;

    if (with_buffer) {
        bytes_per_raster_line_ = CheckedU32(uint64_t{bytes_per_plane_line_} * static_cast<uint64_t>(planes));
        buffer_size_ = CheckedU32(uint64_t{bytes_per_raster_line_} * lines);
        if (buffer_size_ != 0) {
            // The trailing parentheses zero the raster.
            buffer_ = new (std::nothrow) uint8_t[buffer_size_]();
            if (buffer_ == nullptr) throw ENGINE_MEMORY_ALLOCATION;
        }
    }
}

CTolviBuffer::~CTolviBuffer()
{
    delete[] buffer_;
}

void CTolviBuffer::SetHExpansion(int source, int printer)
{
    CheckResolutions(source, printer);
    if (printer % source == 0) {
        h_expansion_ = static_cast<uint32_t>(printer / source);
        return;
    }
    const int g = std::gcd(source, printer);
    // Reduced ratio, printer part in the low half and source part in the high half: 360 to 540
    // gives 0x20003.
    h_expansion_ = (static_cast<uint32_t>(printer / g) & 0xFFFF) | (static_cast<uint32_t>(source / g) << 16);
}

void CTolviBuffer::SetHConversion(int source, int printer)
{
    CheckResolutions(source, printer);
    if (printer == 720 && source == 270) {
        h_code_ = kCodeEightThirds;
        return;
    }
    if (printer == 720 && source == 540) {
        h_code_ = kCodeFourThirds;
        return;
    }
    if (source <= printer) {
        // Codes of 256 and above name the fractional ratios; a whole factor that large would be
        // read as one of them (and could divide by zero), so it is refused.
        if (printer / source > 256) throw ENGINE_ILLEGAL_PARAMETER;
        h_factor_ = printer / source;
        // Enlargements give codes from 0 up, reductions negative ones: 360 to 720 is 1, 720 to 360
        // is -1.
        h_code_ = h_factor_ - 1;
    } else {
        h_factor_ = source / printer;
        h_code_ = 1 - h_factor_;
    }
}

void CTolviBuffer::SetVRatio(int source, int printer)
{
    CheckResolutions(source, printer);
    if (printer < source) {
        v_multiplier_ = 1;
        v_divisor_ = source / printer;
        v_code_ = 1 - v_divisor_;
    } else {
        // Code 0 makes GetVConversionValue return its line unchanged; the enlargement is left to
        // GetVRatioValue.
        v_code_ = 0;
        v_divisor_ = v_multiplier_ = printer / source;
    }
}

uint64_t CTolviBuffer::HConversion64(unsigned x, int round_up) const
{
    if (h_code_ >= 256) {
        // 0x803 unpacks to 8 over 3, so 10 becomes 26.
        const uint64_t num = static_cast<unsigned>(h_code_) >> 8;
        const uint64_t den = static_cast<unsigned>(h_code_) & 0xFF;
        return uint64_t{x} * num / den;
    }
    const uint64_t factor = static_cast<unsigned>(h_factor_);
    if (h_code_ < 0) return round_up == 1 ? (uint64_t{x} + 1) / factor : x / factor;
    return x * factor;
}

unsigned CTolviBuffer::GetHConversionValue(unsigned x, int round_up) const
{
    return static_cast<unsigned>(HConversion64(x, round_up));
}

unsigned CTolviBuffer::GetVRatioValue(unsigned y) const
{
    return y * static_cast<unsigned>(v_multiplier_);
}

unsigned CTolviBuffer::GetVConversionValue(unsigned y) const
{
    if (v_code_ < 0) return (y + 1) / static_cast<unsigned>(v_divisor_);
    return y;
}

void CTolviBuffer::ClearBuffer()
{
    if (buffer_ != nullptr) std::memset(buffer_, 0, buffer_size_);
}
