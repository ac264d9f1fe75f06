// Reading one input sample: a byte for 8-bit input, the high byte of a 16-bit value (machine byte
// order) for 16-bit input. Input planes carry no alignment promise, hence the byte copy.
#ifndef QRELL_COLOUR_INPUT_SAMPLE_H
#define QRELL_COLOUR_INPUT_SAMPLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The 8-bit level of pixel x of a plane whose pixels lie pixelStep samples apart.
inline uint32_t ZRKInputLevel(const uint8_t *plane, int32_t x, int32_t pixelStep, int32_t elementSize)
{
    const ptrdiff_t sample = static_cast<ptrdiff_t>(x) * pixelStep;
    if (elementSize == 1) return plane[sample];
    uint16_t v;
    std::memcpy(&v, plane + sample * 2, sizeof v);
    return v >> 8;
}

#endif
