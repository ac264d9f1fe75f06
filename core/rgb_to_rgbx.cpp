#include "core/rgb_to_rgbx.h"

#include <climits>
#include <cstddef>

#include "core/engine_services.h"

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
    const int64_t bytes_per_row = 4 * static_cast<int64_t>(pixels);
    if (buffer_ != nullptr && rows == rows_ && bytes_per_row == bytes_per_row_) return 1;
    Mem_Free(buffer_);
    buffer_ = nullptr;
    rows_ = 0;
    bytes_per_row_ = 0;
    if (rows <= 0 || pixels <= 0 || bytes_per_row > INT32_MAX / rows) return 0;
    buffer_ = static_cast<uint8_t *>(Mem_Alloc(static_cast<int32_t>(bytes_per_row * rows)));
    if (buffer_ == nullptr) return 0;
    rows_ = rows;
    bytes_per_row_ = static_cast<int32_t>(bytes_per_row);
    return 1;
}

int CRGBtoRGBX::Convert(int32_t rows, int32_t pixels, const tagBANDBMP *in, tagBANDBMP *out)
{
    if (!active_) {
        *out = *in;
        return 1;
    }
    if (CreateBuf(rows, pixels) == 0) return 0;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t *src = in->Bits + static_cast<std::ptrdiff_t>(r) * in->WidthBytes;
        uint8_t *dst = buffer_ + static_cast<std::ptrdiff_t>(r) * bytes_per_row_;
        for (int32_t x = 0; x < pixels; ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 0;
        }
    }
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
