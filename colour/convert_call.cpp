/*
 * Validates a conversion call and builds the pointer set its kernel reads. The result is written
 * only after every check has passed, so a refused call leaves it untouched.
 */
#include "colour/convert_call.h"

int32_t ZRKPrepareConvertCall(ZRKConvertCall *call, const ZRKConvertCallShape &shape, const uint8_t *const *planes,
                              const uint8_t *const *attrLines, int32_t width, int32_t startX, int32_t lineCount)
{
    if (width < 0 || startX < 0) return 1;
    const int64_t end = static_cast<int64_t>(startX) + width; // no wrap near INT32_MAX
    if (end > shape.maxWidth) return 1;
    if (lineCount != 1 && lineCount != 2) return 1;
    if (!planes || shape.channels <= 0 || shape.channels > kConvertCallMaxPlanes) return 1;
    const int32_t n = shape.channels;
    if (shape.planesRequired)
        for (int32_t i = 0; i < n * lineCount; ++i)
            if (!planes[i]) return 1;
    const bool hasAttr = shape.attrStep != 0;
    if (hasAttr) {
        if (!attrLines) return 1;
        for (int32_t l = 0; l < lineCount; ++l)
            if (!attrLines[l]) return 1;
    }

    *call = ZRKConvertCall{};
    for (int32_t l = 0; l < 2; ++l)
        for (int32_t i = 0; i < n; ++i) call->planes[l * n + i] = planes[(l < lineCount ? l : 0) * n + i];
    if (hasAttr) {
        call->attr[0] = attrLines[0];
        call->attr[1] = lineCount == 2 ? attrLines[1] : attrLines[0];
    } else {
        call->attr[0] = call->attr[1] = shape.noAttr;
    }
    // Pointers are compared, not pixels, so equal content in separate memory counts as different,
    // while a single-line call is always identical.
    bool identical = true;
    for (int32_t i = 0; i < n; ++i) identical = identical && call->planes[n + i] == call->planes[i];
    if (hasAttr) identical = identical && call->attr[0] == call->attr[1];
    call->identical = identical;
    call->endX = static_cast<int32_t>(end);
    return 0;
}
