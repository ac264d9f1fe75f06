// CRGBtoRGBX: widens the job's 3-byte RGB bands to 4-byte RGBX before the band driver sees them.
// The job arms it by the source format; the buffer lives for the job and is remade only when
// the band size changes.
#ifndef QRELL_CORE_RGB_TO_RGBX_H
#define QRELL_CORE_RGB_TO_RGBX_H

#include <cstdint>

#include "qrell_records.h"

class CRGBtoRGBX {
public:
    static constexpr int32_t kFormatRGB = 1;
    static constexpr int32_t kFormatRGBX = 7;

    CRGBtoRGBX() = default;
    ~CRGBtoRGBX();
    CRGBtoRGBX(const CRGBtoRGBX &) = delete;
    CRGBtoRGBX &operator=(const CRGBtoRGBX &) = delete;

    // Format 1 arms the expander and gives 7; any other format disarms it and is returned.
    int32_t GetSrcFormat(int32_t format);
    // Disarmed: out = in. Armed: every row's pixels as R G B 0 in the buffer, out = {4 x pixels,
    // buffer}. 1, or 0 when the buffer cannot be made.
    int Convert(int32_t rows, int32_t pixels, const tagBANDBMP *in, tagBANDBMP *out);
    // A zero-filled buffer of rows x pixels x 4 bytes, kept when the size is unchanged; 1, or 0.
    int CreateBuf(int32_t rows, int32_t pixels);
    // Frees the buffer and disarms; 1.
    int End();

    bool IsActive() const { return active_; }
    const uint8_t *Buffer() const { return buffer_; }

private:
    uint8_t *buffer_ = nullptr;
    int32_t rows_ = 0;
    int32_t bytes_per_row_ = 0;
    bool active_ = false;
};

namespace qr {

// One row: `pixels` pixels of R G B at src become R G B 0 at dst (4 x pixels bytes). Reads exactly
// 3 x pixels bytes and writes exactly 4 x pixels; the rows must not overlap. The form the
// processor runs (sixteen pixels a step with SSSE3 where it has them) and the scalar form.
void RgbToRgbxRow(const uint8_t *src, uint8_t *dst, int32_t pixels);
void RgbToRgbxRowScalar(const uint8_t *src, uint8_t *dst, int32_t pixels);

} // namespace qr

#endif
