/*
 * Widens rows of packed three-byte pixels to four bytes each. GetSrcFormat decides whether a
 * CRGBtoRGBX converts at all; Convert then either passes the caller's band through or fills a
 * buffer the object owns, which CreateBuf sizes and End releases. That buffer is reused, so a
 * converted band holds only until the next Convert, CreateBuf or End. Each row takes the vector or
 * the scalar routine according to the processor found at run time.
 */
#include "core/rgb_to_rgbx.h"

#include <climits>
#include <cstddef>

#include "core/cpu_vector.h"
#include "core/engine_services.h"

namespace {

#if QR_X86_VECTOR
// Sixteen pixels a step: three 16-byte loads hold 48 source bytes, each shuffle takes four pixels
// (12 bytes) and puts a zero behind every third. The loads never reach past the sixteenth pixel, so
// the row is read no further than its last byte; the scalar form takes the rest.
QR_TARGET_SSSE3 void RgbToRgbxSsse3(const uint8_t *src, uint8_t *dst, int32_t pixels)
{
    // A shuffle index with its top bit set, as in -128, writes a zero byte; that makes the fourth
    // byte of each pixel.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    int32_t x = 0;
    for (; x + 16 <= pixels; x += 16, src += 48, dst += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
        // Source bytes 0-11, 12-23, 24-35 and 36-47 at the bottom of a register each.
        const __m128i p0 = a;
        // Pixels straddle the loads: this joins bytes 12-15 of a to bytes 0-7 of b, giving source
        // bytes 12-23.
        const __m128i p1 = _mm_alignr_epi8(b, a, 12);
        const __m128i p2 = _mm_alignr_epi8(c, b, 8);
        const __m128i p3 = _mm_srli_si128(c, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_shuffle_epi8(p0, spread));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), _mm_shuffle_epi8(p1, spread));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 32), _mm_shuffle_epi8(p2, spread));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 48), _mm_shuffle_epi8(p3, spread));
    }
    // Both pointers have already moved on: of 35 pixels, two steps take 32 and 3 are left here.
    qr::RgbToRgbxRowScalar(src, dst, pixels - x);
}
#endif

} // namespace

namespace qr {

void RgbToRgbxRowScalar(const uint8_t *src, uint8_t *dst, int32_t pixels)
{
    for (int32_t x = 0; x < pixels; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 0;
    }
}

void RgbToRgbxRow(const uint8_t *src, uint8_t *dst, int32_t pixels)
{
#if QR_X86_VECTOR
    if (CpuVectorLevel() >= VectorLevel::Ssse3) {
        RgbToRgbxSsse3(src, dst, pixels);
        return;
    }
#endif
    RgbToRgbxRowScalar(src, dst, pixels);
}

} // namespace qr

CRGBtoRGBX::~CRGBtoRGBX()
{
    End();
}

int32_t CRGBtoRGBX::GetSrcFormat(int32_t format)
{
    active_ = format == kFormatRGB;
    return active_ ? kFormatRGBX : format;
}

int CRGBtoRGBX::CreateBuf(int32_t rows, int32_t pixels)
{
    // Computed in 64 bits, so a huge pixel count cannot overflow before the limit check below.
    const int64_t bytes_per_row = 4 * static_cast<int64_t>(pixels);
    if (buffer_ != nullptr && rows == rows_ && bytes_per_row == bytes_per_row_) return 1;
    Mem_Free(buffer_);
    buffer_ = nullptr;
    rows_ = 0;
    bytes_per_row_ = 0;
    // Dividing keeps the test itself from overflowing, and rows is known to be positive by then.
    // With 1000 rows the limit is 2147483 bytes a row: 536870 pixels (2147480) pass, 536871 are
    // refused.
    if (rows <= 0 || pixels <= 0 || bytes_per_row > INT32_MAX / rows) return 0;
    buffer_ = static_cast<uint8_t *>(Mem_Alloc(static_cast<int32_t>(bytes_per_row * rows)));
    if (buffer_ == nullptr) return 0;
    rows_ = rows;
    bytes_per_row_ = static_cast<int32_t>(bytes_per_row);
    return 1;
}

int CRGBtoRGBX::Convert(int32_t rows, int32_t pixels, const tagBANDBMP *in, tagBANDBMP *out)
{
    // The passed-through band still points at the caller's pixels, so it lives only as long as
    // they do.
    if (!active_) {
        *out = *in;
        return 1;
    }
    if (CreateBuf(rows, pixels) == 0) return 0;
    for (int32_t r = 0; r < rows; ++r)
        qr::RgbToRgbxRow(in->Bits + static_cast<std::ptrdiff_t>(r) * in->WidthBytes,
                         buffer_ + static_cast<std::ptrdiff_t>(r) * bytes_per_row_, pixels);
    // Source rows step by their own WidthBytes, which may include padding; output rows are packed.
    out->WidthBytes = bytes_per_row_;
    out->Bits = buffer_;
    return 1;
}

int CRGBtoRGBX::End()
{
    Mem_Free(buffer_);
    buffer_ = nullptr;
    rows_ = 0;
    bytes_per_row_ = 0;
    active_ = false;
    return 1;
}
