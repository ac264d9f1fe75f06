#include "core/bmp_format.h"

#include <cstddef>
#include <cstring>
#include <typeinfo>

namespace {

constexpr uint32_t kRandomMultiplier = 48828125;

// Grey of pixels of Step bytes with red, green and blue at R, G, B, written over the row's start,
// then the pad byte. X >= 0 names the byte that goes to attr.
template <int R, int G, int B, int Step, int X>
void ToGrey(uint8_t *row, int32_t count, uint8_t *attr)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *p = row + static_cast<std::ptrdiff_t>(i) * Step;
        const uint8_t grey = Grey(p[R], p[G], p[B]);
        if constexpr (X >= 0) {
            if (attr != nullptr) attr[i] = p[X];
        }
        row[i] = grey;
    }
    row[count > 0 ? count : 0] = 255;
}

// Four-byte pixels with red, green and blue at R, G, B and the extra byte at 3 become X R G B.
template <int R, int G, int B>
void ToXRGB(uint8_t *row, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        uint8_t *p = row + static_cast<std::ptrdiff_t>(i) * 4;
        const uint8_t px[4] = {p[3], p[R], p[G], p[B]};
        std::memcpy(p, px, 4);
    }
}

} // namespace

void Nch16to8(const uint16_t *src, uint8_t *dst, int32_t pixels, int32_t rows, int32_t samples, uint32_t *state)
{
    if (pixels <= 0 || rows <= 0 || samples <= 0) return;
    // Samples are read through bytes: the row may be odd-aligned, and dst may be the same memory.
    const auto *in = reinterpret_cast<const uint8_t *>(src);
    uint32_t s = *state;
    size_t k = 0;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t x = 0; x < pixels; ++x) {
            const uint32_t r = s >> 24;
            for (int32_t c = 0; c < samples; ++c, ++k) {
                uint16_t v;
                std::memcpy(&v, in + 2 * k, 2);
                dst[k] = static_cast<uint8_t>((v - (v >> 8) + r) >> 8);
            }
            s = s * kRandomMultiplier + 1;
        }
    }
    *state = s;
}

void CBMPFormat::Convert(uint8_t *row, int32_t count, uint8_t *)
{
    if (sixteen_bit_ != 0)
        Nch16to8(reinterpret_cast<const uint16_t *>(row), row, count, 1, samples_per_pixel_, &random_);
}

bool CBMPFormat::KeepsRows() const
{
    // Every converter of its own rewrites the pixels, whatever its samples.
    return sixteen_bit_ == 0 && typeid(*this) == typeid(CBMPFormat);
}

void CBGRtoRGB::Convert(uint8_t *row, int32_t count, uint8_t *attr)
{
    CBMPFormat::Convert(row, count, attr);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t *p = row + static_cast<std::ptrdiff_t>(i) * 3;
        const uint8_t b = p[0];
        p[0] = p[2];
        p[2] = b;
    }
}

void CBGRto8BITGRAY::Convert(uint8_t *row, int32_t count, uint8_t *attr)
{
    CBMPFormat::Convert(row, count, attr);
    ToGrey<2, 1, 0, 3, -1>(row, count, attr);
}

void CRGBXto8BITGRAY::Convert(uint8_t *row, int32_t count, uint8_t *attr)
{
    CBMPFormat::Convert(row, count, attr);
    ToGrey<0, 1, 2, 4, 3>(row, count, attr);
}

void CBGRXto8BITGRAY::Convert(uint8_t *row, int32_t count, uint8_t *attr)
{
    CBMPFormat::Convert(row, count, attr);
    ToGrey<2, 1, 0, 4, 3>(row, count, attr);
}

void CRGBXtoXRGB::Convert(uint8_t *row, int32_t count, uint8_t *attr)
{
    CBMPFormat::Convert(row, count, attr);
    ToXRGB<0, 1, 2>(row, count);
}

void CBGRXtoXRGB::Convert(uint8_t *row, int32_t count, uint8_t *attr)
{
    CBMPFormat::Convert(row, count, attr);
    ToXRGB<2, 1, 0>(row, count);
}

void CCMYKto8BITGRAY::Convert(uint8_t *row, int32_t count, uint8_t *attr)
{
    CBMPFormat::Convert(row, count, attr);
    const uint8_t flip = grey_levels_ ? 255 : 0;
    for (int32_t i = 0; i < count; ++i)
        row[i] = static_cast<uint8_t>(row[static_cast<std::ptrdiff_t>(i) * 4 + 3] ^ flip);
    row[count > 0 ? count : 0] = flip;
}

namespace {

// Input pixel formats of the band pipeline that the converters know.
constexpr int32_t kInBGR = 2;
constexpr int32_t kInXRGB = 3;
constexpr int32_t kInCMYK = 4;
constexpr int32_t kInRGBX = 7;
constexpr int32_t kInBGRX = 8;

} // namespace

int32_t LayoutSamples(int32_t layout)
{
    switch (layout) {
    case 0: return 1;
    case 1:
    case 2: return 3;
    case 3:
    case 4:
    case 7: return 4;
    case 10: return 10;
    case 101:
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
    case 109:
    case 110:
    case 112: return layout - 100;
    default: return 0;
    }
}

int32_t InputFormatSamples(int32_t input_format)
{
    // BGRX is an input format only; every other format holds the pixels of the layout of its number.
    return input_format == kInBGRX ? 4 : LayoutSamples(input_format);
}

int32_t ConvertedSamples(const CBMPFormat &converter, int32_t input_format)
{
    const int32_t band = InputFormatSamples(input_format);
    if (band == 0) return 0;
    // The base converter leaves 8-bit rows as they are; its 16-bit reduction and every converter
    // of its own walk the row in pixels of their own size, and leave pixels of theirs.
    if (converter.KeepsRows()) return band;
    return converter.SamplesPerPixel() > band ? 0 : converter.ConvertedSamplesPerPixel();
}

bool ConvertsToLayout(int32_t input_format, int32_t layout, int32_t grey_plane_mode)
{
    // The grey layout has a CMYK converter; the CMYK layout takes CMYK as it is or, in grey-plane
    // mode, through the same converter; the XRGB layout takes XRGB as it is.
    if (input_format == kInCMYK) return layout == 0 || layout == 4;
    if (input_format == kInXRGB) return layout == 3 && grey_plane_mode == 0;
    return true;
}

CBMPFormat *CreateCBMPFormat(int32_t input_format, int32_t layout, int32_t grey_plane_mode, int32_t sixteen_bit)
{
    const bool grey = grey_plane_mode != 0;
    switch (layout) {
    case 0:
        if (input_format == kInRGBX) return new CRGBXto8BITGRAY(sixteen_bit);
        if (input_format == kInBGRX) return new CBGRXto8BITGRAY(sixteen_bit);
        if (input_format == kInCMYK) return new CCMYKto8BITGRAY(sixteen_bit, true);
        if (input_format == kInBGR) return new CBGRto8BITGRAY(sixteen_bit);
        break;
    case 1:
        if (input_format == kInBGR) return new CBGRtoRGB(sixteen_bit);
        break;
    case 2:
        if (grey && input_format == kInBGR) return new CBGRto8BITGRAY(sixteen_bit);
        break;
    case 3:
        if (input_format == kInRGBX) return new CRGBXtoXRGB(sixteen_bit);
        if (input_format == kInBGRX) return new CBGRXtoXRGB(sixteen_bit);
        break;
    case 4:
        if (grey && input_format == kInCMYK) return new CCMYKto8BITGRAY(sixteen_bit);
        break;
    case 7:
        if (grey && input_format == kInRGBX) return new CRGBXto8BITGRAY(sixteen_bit);
        if (grey && input_format == kInBGRX) return new CBGRXto8BITGRAY(sixteen_bit);
        break;
    default: break;
    }
    const int32_t samples = LayoutSamples(layout);
    return samples != 0 ? new CBMPFormat(samples, sixteen_bit) : nullptr;
}
