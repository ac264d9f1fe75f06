/*
 * Allocates and manages a buffer with two lines of quantities per ink and, on request, two intent
 * lines behind them. Writers ask for line pointers and record the column range they fill; readers
 * fetch that range and the same lines. The valid flags and the vertical expansion flag decide
 * which line a request gets, so both must be set before pointers are taken.
 */
#include "colour/intermediate_data.h"

#include <cstddef>

#include "htlib/zrk_mem_mgr.h"

ZRKIntermediateData *ZRKCreateIntermediateData(int32_t inkCount, int32_t width, int32_t elementSize, int32_t intentFlag,
                                               const int32_t *directInkOff, int32_t clearPos, ZRKMemMgr *mem)
{
    if (width <= 0 || inkCount <= 0 || inkCount > kIntermMaxInks || elementSize <= 0) return nullptr;
    if (intentFlag != 0 && intentFlag != 1) return nullptr;
    if (!directInkOff) return nullptr;
    auto *buf = ZRKAllocArray<ZRKIntermediateData>(mem);
    if (!buf) return nullptr;
    // In 64 bits: a width near INT32_MAX must not wrap to a small line.
    const int64_t lineWidth = (static_cast<int64_t>(width) + 8) & ~int64_t{7};
    // Rounding leaves at least one spare column: width 7 gives 8 and width 8 gives 16. A width of
    // INT32_MAX rounds to 2^31, which no longer fits the int32_t field and is refused here.
    if (lineWidth > INT32_MAX) return nullptr;
    if (elementSize != 1 && elementSize != 2) return nullptr;

    const uint64_t lineBytes = static_cast<uint64_t>(lineWidth) * static_cast<uint64_t>(elementSize);
    // Two lines for each ink, plus two for intent. Width 100 gives lines of 104 columns, so four
    // 8-bit inks with intent need 104 * 5 * 2 = 1040 bytes, and intent starts at 2 * 4 * 104 =
    // 832.
    const uint64_t total = lineBytes * static_cast<uint64_t>(inkCount + intentFlag) * 2;
    // Matters where size_t is 32 bits wide: the cast below would otherwise cut the size short.
    if (total > SIZE_MAX) return nullptr;
    auto *data = static_cast<uint8_t *>(ZRKAllocMem(mem, static_cast<size_t>(total)));
    if (!data) return nullptr;
    buf->data = data;
    buf->intent = intentFlag ? data + 2 * static_cast<size_t>(inkCount) * lineBytes : nullptr;
    buf->inkCount = inkCount;
    buf->lineWidth = static_cast<int32_t>(lineWidth);
    buf->elementSize = elementSize;
    buf->writtenStart = 0;
    buf->writtenEnd = 0;
    buf->vExpansion = 0;
    // Runs over the whole arrays so that entries past inkCount hold 0. Used inks start valid on
    // both lines, so the buffer can be written without a call to ZRKSetValidInput.
    for (int32_t i = 0; i < kIntermMaxInks; ++i) {
        const bool used = i < inkCount;
        buf->directInkOff[i] = used ? directInkOff[i] : 0;
        buf->valid[2 * i] = used;
        buf->valid[2 * i + 1] = used;
    }
    buf->clearPos = clearPos;
    return buf;
}

// The range is half-open, in buffer columns after scaling, and may be empty. A refused range
// leaves the earlier one in place.
int32_t ZRKSetWritingArea(ZRKIntermediateData *buf, int32_t start, int32_t end)
{
    if (!buf || end < start || start < 0 || end > buf->lineWidth) return 1;
    buf->writtenStart = start;
    buf->writtenEnd = end;
    return 0;
}

int32_t ZRKSetVExpansion(ZRKIntermediateData *buf, int32_t flag)
{
    if (!buf || (flag != 0 && flag != 1)) return 1;
    buf->vExpansion = flag;
    return 0;
}

int32_t ZRKSetValidInput(ZRKIntermediateData *buf, const void *const *planes, int32_t lineCount)
{
    if (!buf || !planes || (lineCount != 1 && lineCount != 2)) return 1;
    for (int32_t l = 0; l < lineCount; ++l)
        for (int32_t i = 0; i < buf->inkCount; ++i) buf->valid[2 * i + l] = planes[l * buf->inkCount + i] != nullptr;
    if (lineCount == 1)
        for (int32_t i = 0; i < buf->inkCount; ++i) buf->valid[2 * i + 1] = 0;
    return 0;
}

int32_t ZRKSetReductionMethod(ZRKIntermediateData *buf, int32_t method)
{
    if (!buf || (method != 0 && method != 1)) return 1;
    buf->reductionMethod = method;
    return 0;
}

namespace {

uint8_t *InkLine(const ZRKIntermediateData *buf, int32_t ink, int32_t line, int32_t elementSize)
{
    // Matching the element size keeps the 8-bit getter from handing out 16-bit storage, and the
    // reverse.
    if (!buf || ink < 0 || ink >= buf->inkCount || (line != 0 && line != 1) || buf->elementSize != elementSize)
        return nullptr;
    const int32_t index = 2 * ink + (buf->vExpansion == 1 ? 0 : line);
    if (buf->valid[index] != 1) return nullptr;
    return buf->data +
           static_cast<size_t>(index) * static_cast<size_t>(buf->lineWidth) * static_cast<size_t>(elementSize);
}

} // namespace

uint8_t *ZRKGetInkQuantityBuf(const ZRKIntermediateData *buf, int32_t ink, int32_t line)
{
    return InkLine(buf, ink, line, 1);
}

uint16_t *ZRKGetInkQuantityBuf16(const ZRKIntermediateData *buf, int32_t ink, int32_t line)
{
    return reinterpret_cast<uint16_t *>(InkLine(buf, ink, line, 2));
}

uint8_t *ZRKGetIntentBuf(const ZRKIntermediateData *buf, int32_t line)
{
    if (!buf || (line != 0 && line != 1) || !buf->intent) return nullptr;
    if (buf->vExpansion == 1) return buf->intent;
    // Intent holds one byte per column whatever the ink element size, so the step is lineWidth
    // bytes.
    return buf->intent + static_cast<size_t>(line) * static_cast<size_t>(buf->lineWidth);
}

int32_t ZRKGetWrittenArea(const ZRKIntermediateData *buf, int32_t *start, int32_t *count)
{
    if (!buf || !start || !count) return 1;
    *start = buf->writtenStart;
    *count = buf->writtenEnd - buf->writtenStart;
    return 0;
}

int32_t ZRKGet1Color1LinePixelSize(const ZRKIntermediateData *buf)
{
    return buf ? buf->lineWidth : 0;
}
bool ZRKHasInkLines(const ZRKIntermediateData *buf, int32_t inks, int32_t vExpansion)
{
    if (!buf || buf->elementSize != 1 || inks < 1 || inks > buf->inkCount) return false;
    for (int32_t k = 0; k < inks; ++k)
        if (buf->valid[2 * k] != 1 || (vExpansion != 1 && buf->valid[2 * k + 1] != 1)) return false;
    return true;
}

int32_t ZRKGetInkNum(const ZRKIntermediateData *buf)
{
    return buf ? buf->inkCount : 0;
}
int32_t ZRKGetInkElementSize(const ZRKIntermediateData *buf)
{
    // A missing buffer gives -1 here, while the neighbouring getters give 0.
    return buf ? buf->elementSize : -1;
}

int32_t ZRKGetInkDirectInkOffFlag(const ZRKIntermediateData *buf, int32_t ink)
{
    if (!buf || ink < 0 || ink >= buf->inkCount) return 0;
    return buf->directInkOff[ink];
}

int32_t ZRKGetIntermClearPos(const ZRKIntermediateData *buf)
{
    return buf ? buf->clearPos : 0;
}
int32_t ZRKGetReductionMethod(const ZRKIntermediateData *buf)
{
    return buf ? buf->reductionMethod : 0;
}
