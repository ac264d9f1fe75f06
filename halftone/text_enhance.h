// Text enhancement for the halved (2:1) path: wherever an input pixel pair is exactly black next
// to exactly white, the output pixel of the pair is cleared in every halftone colour and gets a
// medium dot of the black ink.
#ifndef QRELL_HALFTONE_TEXT_ENHANCE_H
#define QRELL_HALFTONE_TEXT_ENHANCE_H

#include <cstdint>

#include "zrk.h"

struct ZRKClrMgr;
struct ZRKHtController;

constexpr int32_t kZRKTextEnhanceEdge = 3;

int IsTextEdge07Condition(const ZRK_HALFTONE_INFO *ht, const ZRKClrMgr *clr);
int32_t ZRKTextEnhance(const ZRKHtController *hc, const uint8_t *const *planes, uint8_t *const *outPlanes,
                       int32_t width, int32_t startX, int32_t lineCount);
int32_t ZRKTextEnhanceColor(int32_t mode, const ZRKHtController *hc, const uint8_t *const *planes,
                            uint8_t *const *outPlanes, int32_t width, int32_t startX, int32_t lineCount,
                            int32_t htColours, int32_t blackIndex);

#endif
