#include "colour/lut3d_kernels.h"

#include "colour/lut_kernel.h"

template <int N>
int32_t ZRKLut3DNormal(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable,
                       ZRKIntermediateData *inkBuffer, uint32_t seed, int32_t pixelStep, int32_t elementSize,
                       int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **attrLines, int32_t attrStep,
                       int32_t startX, int32_t endX) {
    return lutk::NormalWalk<lutk::Lut3D, N>::Run(lutPair, userTable, inkBuffer, seed, pixelStep, elementSize,
                                                 scaleMode, planeHolder, attrLines, attrStep, startX, endX);
}

template int32_t ZRKLut3DNormal<1>(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                                   int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                                   int32_t);
template int32_t ZRKLut3DNormal<4>(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                                   int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                                   int32_t);
template int32_t ZRKLut3DNormal<5>(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                                   int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                                   int32_t);
template int32_t ZRKLut3DNormal<6>(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                                   int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                                   int32_t);
template int32_t ZRKLut3DNormal<7>(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                                   int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                                   int32_t);
template int32_t ZRKLut3DNormal<8>(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                                   int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                                   int32_t);
template int32_t ZRKLut3DNormal<9>(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                                   int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                                   int32_t);
template int32_t ZRKLut3DNormal<10>(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                                   int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                                   int32_t);
template int32_t ZRKLut3DNormal<12>(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                                   int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                                   int32_t);
