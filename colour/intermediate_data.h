// Ink-quantity buffer: the hand-over between colour conversion and binarisation. Two lines per ink
// (8-bit codes, or 16-bit values on the direct path), two optional attribute lines, the written
// range and the switches that say how readers address the lines.
#ifndef QRELL_COLOUR_INTERMEDIATE_DATA_H
#define QRELL_COLOUR_INTERMEDIATE_DATA_H

#include <cstdint>

struct ZRKMemMgr;

constexpr int32_t kIntermMaxInks = 12;

struct ZRKIntermediateData {
    int32_t inkCount;        // 1..12
    int32_t lineWidth;       // elements per line: the smallest multiple of 8 above the requested width
    int32_t elementSize;     // 1 or 2 bytes
    uint8_t *data;           // ink 0 line 0, ink 0 line 1, ink 1 line 0, ...; attribute lines last
    uint8_t *intent;         // attribute line 0 (line 1 follows lineWidth bytes later), or null
    int32_t reductionMethod; // 0 plain average, 1 through the double-gamma tables
    int32_t writtenStart;    // output range [start, end) of the last conversion
    int32_t writtenEnd;
    int32_t vExpansion;                // 1: every request for line 1 answers line 0
    int32_t valid[2 * kIntermMaxInks]; // ink-major: ink i line l at 2i + l
    int32_t directInkOff[kIntermMaxInks];
    int32_t clearPos; // LUT plane the under-white kernels clear, or -1
};

#if defined(__i386__)
static_assert(sizeof(ZRKIntermediateData) == 46 * 4);
#endif

ZRKIntermediateData *ZRKCreateIntermediateData(int32_t inkCount, int32_t width, int32_t elementSize, int32_t intentFlag,
                                               const int32_t *directInkOff, int32_t clearPos, ZRKMemMgr *mem);
int32_t ZRKSetWritingArea(ZRKIntermediateData *buf, int32_t start, int32_t end);
int32_t ZRKSetVExpansion(ZRKIntermediateData *buf, int32_t flag);
// planes: line 0's inkCount pointers, then line 1's.
int32_t ZRKSetValidInput(ZRKIntermediateData *buf, const void *const *planes, int32_t lineCount);
int32_t ZRKSetReductionMethod(ZRKIntermediateData *buf, int32_t method);

uint8_t *ZRKGetInkQuantityBuf(const ZRKIntermediateData *buf, int32_t ink, int32_t line);
uint16_t *ZRKGetInkQuantityBuf16(const ZRKIntermediateData *buf, int32_t ink, int32_t line);
uint8_t *ZRKGetIntentBuf(const ZRKIntermediateData *buf, int32_t line);
int32_t ZRKGetWrittenArea(const ZRKIntermediateData *buf, int32_t *start, int32_t *count);
int32_t ZRKGet1Color1LinePixelSize(const ZRKIntermediateData *buf);
int32_t ZRKGetInkNum(const ZRKIntermediateData *buf);
// Whether ZRKGetInkQuantityBuf will answer both lines of every ink below `inks` once the
// vertical-expansion flag is `vExpansion`; lets a converter refuse a call before it changes the buffer.
bool ZRKHasInkLines(const ZRKIntermediateData *buf, int32_t inks, int32_t vExpansion);
int32_t ZRKGetInkElementSize(const ZRKIntermediateData *buf);
int32_t ZRKGetInkDirectInkOffFlag(const ZRKIntermediateData *buf, int32_t ink);
int32_t ZRKGetIntermClearPos(const ZRKIntermediateData *buf);
int32_t ZRKGetReductionMethod(const ZRKIntermediateData *buf);

#endif
