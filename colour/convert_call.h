// The checks and per-call copies every converter makes before it runs a kernel: the call's range
// within the converter's maximum width, the line count, the plane and attribute pointers, and
// whether the two lines are the same memory.
#ifndef QRELL_COLOUR_CONVERT_CALL_H
#define QRELL_COLOUR_CONVERT_CALL_H

#include <cstdint>

constexpr int kConvertCallMaxPlanes = 12;

struct ZRKConvertCall {
    const uint8_t *planes[2 * kConvertCallMaxPlanes]; // line 0's planes, then line 1's
    const uint8_t *attr[2];
    int32_t endX;   // startX + width
    bool identical; // every line-1 pointer equals line 0's (attribute lines included when present)
};

struct ZRKConvertCallShape {
    int32_t channels;    // planes per line
    bool planesRequired; // a null plane pointer refuses the call (else it means "not given")
    int32_t attrStep;    // 0: no attribute plane
    int32_t maxWidth;
    const uint8_t *noAttr; // what both attribute entries hold without an attribute plane
};

// 0 and the filled call when usable; 1 when the call must be refused.
int32_t ZRKPrepareConvertCall(ZRKConvertCall *call, const ZRKConvertCallShape &shape, const uint8_t *const *planes,
                              const uint8_t *const *attrLines, int32_t width, int32_t startX, int32_t lineCount);

#endif
