/*
 * Stamps out one spy function for each table, column and ink count by template, so a slot's
 * identity is fixed at compile time and needs no argument. When the dispatch calls a slot, the spy
 * copies its arguments into a SpyCall and appends it to the one list behind SpyCalls(). That list
 * outlives a test, so calls pile up until it is cleared.
 */
#include "support/colour_spy_kernels.h"

#include "colour/intermediate_data.h"

namespace qrtest {

std::vector<SpyCall> &SpyCalls()
{
    static std::vector<SpyCall> calls;
    return calls;
}

namespace {

template <int T, int C, int N>
int32_t Spy(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable, ZRKIntermediateData *inkBuffer,
            uint32_t seed, int32_t pixelStep, int32_t elementSize, int32_t scaleMode, const uint8_t ***planeHolder,
            const uint8_t **attrLines, int32_t attrStep, int32_t startX, int32_t endX)
{
    SpyCall c{};
    c.table = T;
    c.column = C;
    c.inks = N;
    c.lutPair = lutPair;
    c.userTable = userTable;
    c.inkBuffer = inkBuffer;
    // Copied now because the caller may change the buffer after the call; -1 records that there
    // was no buffer.
    c.vExpansion = inkBuffer ? inkBuffer->vExpansion : -1;
    c.seed = seed;
    c.pixelStep = pixelStep;
    c.elementSize = elementSize;
    c.scaleMode = scaleMode;
    // The 3D spies read six plane pointers and the 4D ones eight; for 3D the last two entries stay
    // null from the zeroed record.
    const int planes = (T == kSpy3D || T == kSpy3DPd || T == kSpy3DWp || T == kSpy3DUser || T == kSpy3DUserPd) ? 6 : 8;
    for (int i = 0; i < planes; ++i) c.planes[i] = (*planeHolder)[i];
    for (int l = 0; l < 2; ++l) {
        c.attr[l] = attrLines[l];
        // 0xEE stands for a missing attribute line; attr[l] is null then, which tells it from a
        // real 0xEE byte.
        c.attrValue[l] = attrLines[l] ? *attrLines[l] : 0xEE;
    }
    c.attrStep = attrStep;
    c.startX = startX;
    c.endX = endX;
    SpyCalls().push_back(c);
    return 0;
}

template <int T, int N>
constexpr ColorCvtFuncEntry Row()
{
    // The slots are positional and follow SpyColumn: expand, normal, reduce.
    return {N, &Spy<T, kSpyExpand, N>, &Spy<T, kSpyNormal, N>, &Spy<T, kSpyReduce, N>};
}
constexpr ColorCvtFuncEntry kEnd{-1, nullptr, nullptr, nullptr};
constexpr ColorCvtFuncEntry NullRow(int n)
{
    return {n, nullptr, nullptr, nullptr};
}

template <int T>
const ColorCvtFuncEntry k3D[] = {Row<T, 1>(), Row<T, 4>(), Row<T, 5>(),  Row<T, 6>(),  Row<T, 7>(),
                                 Row<T, 8>(), Row<T, 9>(), Row<T, 10>(), Row<T, 12>(), kEnd};
// The 1-ink row is present but has null slots, so a lookup finds the row and no kernel in it.
template <int T>
const ColorCvtFuncEntry k3DNo1[] = {NullRow(1),  Row<T, 4>(), Row<T, 5>(),  Row<T, 6>(),  Row<T, 7>(),
                                    Row<T, 8>(), Row<T, 9>(), Row<T, 10>(), Row<T, 12>(), kEnd};
template <int T>
const ColorCvtFuncEntry k4D[] = {Row<T, 4>(), Row<T, 5>(),  Row<T, 6>(),  Row<T, 7>(), Row<T, 8>(),
                                 Row<T, 9>(), Row<T, 10>(), Row<T, 12>(), kEnd};

// The order has to match the SpyTable enum. All tables have the same element type, so a swapped
// pair would still compile and only show as wrong table numbers in the recorded calls.
const ZRKColorCvtFuncTables kSpyTables = {
    k3D<kSpy3D>,       k3DNo1<kSpy3DPd>,  k3D<kSpy3DWp>,       k4D<kSpy4D>,          k4D<kSpy4DPd>,
    k4D<kSpy4DUw>,     k4D<kSpy4DUwPd>,   k3D<kSpy3DUser>,     k3DNo1<kSpy3DUserPd>, k4D<kSpy4DUser>,
    k4D<kSpy4DUserPd>, k4D<kSpy4DUserUw>, k4D<kSpy4DUserUwPd>,
};

} // namespace

const ZRKColorCvtFuncTables &SpyTables()
{
    return kSpyTables;
}

} // namespace qrtest
