// The LUT resource over any bytes: every table it accepts is read at its corners and centre, with
// every list and parameter getter. Input: the resource.
#include <cstdint>
#include <cstring>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_lut_res.h"

namespace {

// Parses the input as a LUT resource and, if a parser comes back, reads the colour part first and
// then the mono, gray, MPHX and gamma parts. The loops over ink codes and grid positions run from
// -1 up to the size itself, so the getters also get an index just outside each end. Table reads go
// through for_samples, which keeps their number small however large a grid the resource states.
constexpr int32_t kMaxInks = 64; // the output arrays below; larger ink counts are not read

// Grid positions worth reading: both ends and the middle.
template <typename F>
void for_samples(int32_t grid, F f)
{
    if (grid <= 0) return;
    // A grid of 9 gives 0, 4 and 8, while a grid of 1 gives 0 three times. Without the check
    // above, a grid of 0 would give -1 as its last position.
    const int32_t s[3] = {0, grid / 2, grid - 1};
    for (int32_t v : s) f(v);
}

void read_colour(const ZRKLutResParser *p)
{
    const int32_t unit = ZRKGetLutColorUnitSize(p);
    const int32_t grid = ZRKGetLutColorGridNum(p);
    for (int32_t i = -1; i <= unit; ++i) ZRKGetLutColorInkCode(p, i);
    for (int32_t i = -1; i <= grid; ++i) ZRKGetLutColorGridPos(p, i);
    // The table getters write into out without being told its size, so a larger ink count must end
    // the function before the first of them is called.
    if (ZRKGetLutColorInkNum(p) > kMaxInks) return;
    uint8_t out[kMaxInks];
    // Three samples an axis make 27 points, hence 81 three-axis reads over the three modes and 81
    // four-axis reads.
    for_samples(grid, [&](int32_t a) {
        for_samples(grid, [&](int32_t b) {
            for_samples(grid, [&](int32_t c) {
                for (int32_t mode = 0; mode < 3; ++mode) ZRKGetLutColor3dLut(p, a, b, c, mode, 1, out);
                for_samples(grid, [&](int32_t d) { ZRKGetLutColor4dLut(p, a, b, c, d, 0, 0, out); });
            });
        });
    });
    // The first coordinate is one past the last grid position, so this asks for a point outside
    // the table.
    ZRKGetLutColor3dLut(p, grid, 0, 0, 0, 0, out);
}

void read_others(const ZRKLutResParser *p)
{
    const int32_t mono_grid = ZRKGetLutMonoGridNum(p);
    for (int32_t i = -1; i <= mono_grid; ++i) ZRKGetLutMonoGridPos(p, i);
    ZRKGetLutMonoInkCode(p, 0);
    uint8_t out8[kMaxInks];
    for_samples(mono_grid, [&](int32_t i) { ZRKGetLutMonoLut(p, i, out8); });

    ZRKGetLut16GrayGamma(p);
    ZRKGetLut16GrayMaxValue(p);
    const int32_t gray_grid = ZRKGetLut16GrayGridNum(p);
    for (int32_t i = -1; i <= ZRKGetLut16GrayUnitSize(p); ++i) ZRKGetLut16GrayInkCode(p, i);
    for (int32_t i = -1; i <= gray_grid; ++i) ZRKGetLut16GrayGridPos(p, i);
    int32_t out32[kMaxInks];
    if (ZRKGetLut16GrayInkNum(p) <= kMaxInks)
        for_samples(gray_grid, [&](int32_t i) { ZRKGetLut16GrayLut(p, i, 0, 0, out32); });

    ZRKGetLutMPHXGamma(p);
    ZRKGetLutMPHXMaxValue(p);
    ZRKGetLutMPHXTotalInkDuty(p);
    ZRKGetLutMPHXCtcnNum(p);
    ZRKGetLutMPHXCtcnIncAndDecRate(p);
    const int32_t mphx_grid = ZRKGetLutMPHXGridNum(p);
    for (int32_t i = -1; i <= ZRKGetLutMPHXUnitSize(p); ++i) ZRKGetLutMPHXInkCode(p, i);
    for (int32_t i = -1; i <= mphx_grid; ++i) ZRKGetLutMPHXGridPos(p, i);
    if (ZRKGetLutMPHXInkNum(p) <= kMaxInks) for_samples(mphx_grid, [&](int32_t i) { ZRKGetLutMPHXLut(p, i, out32); });
    // The callee sees only pointers, so the three rows of six on each side must cover what it
    // writes.
    int32_t a0[6], a1[6], a2[6], b0[6], b1[6], b2[6];
    int32_t *a[3] = {a0, a1, a2}, *b[3] = {b0, b1, b2};
    ZRKGetLutMPHXColorControlParam(p, a, b);

    ZRKGetLutColorDblGamma0(p);
    ZRKGetLutColorDblGamma255(p);
    ZRKGetLutMonoDblGamma0(p);
    ZRKGetLutMonoDblGamma255(p);
    ZRKGetLutGamma(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact res(data, size);
    qrfuzz::ZrkHeap heap;
    ZRKLutResParser *p =
        ZRKCreateLutResParser(res.data(), res.size(), &std::strncmp, &std::atoi, &std::memcmp, heap.mgr);
    if (p == nullptr) return 0;
    read_colour(p);
    read_others(p);
    ZRKDeleteLutResParser(p, heap.mgr);
    return 0;
}
