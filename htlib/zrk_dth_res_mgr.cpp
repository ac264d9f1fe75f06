/*
 * Builds and queries the table that leads from a print area and an output ink to a parsed
 * threshold matrix. Creation turns the switch resource into matrix numbers, parses each distinct
 * number once, lets equal numbers share that parser, and adds the offset parser last. The queries
 * go through Slot, which translates the output index into the dither-off position that indexes the
 * table, and they answer -1 when no matrix is found. Block-code and plain matrices can be read
 * through the same calls, with thresholds ordered by rank inside a block.
 */
#include "htlib/zrk_dth_res_mgr.h"

#include <algorithm>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_res_mgr.h"

namespace {

// Size of the stack array that holds one block of a plain matrix while it is sorted.
constexpr int32_t kMaxPlainBlock = 256;

// The matrix columns are dither-off positions, so an output index has to be translated first. Null
// covers a null manager, an area or position out of range, and a slot that creation left empty, so
// callers need one test only.
const ZRKDthResParser *Slot(const ZRKDthResMgr *m, int32_t area, int32_t out_index)
{
    if (m == nullptr || area < 0 || area >= kZRKDthMaxAreas) return nullptr;
    const int32_t pos = ZRKGetOutputDthOffOrder(m->clr, out_index);
    if (pos < 0 || pos >= kZRKDthMaxInks) return nullptr;
    return m->matrix[area][pos];
}

} // namespace

ZRKDthResMgr *ZRKCreateDthResMgr(int32_t switch_id, int32_t offset_id, const ZRKClrMgr *clr, ZRKStrncmpFunc strncmp_fn,
                                 ZRKResMgr *cache, ZRKMemMgr *mgr)
{
    auto *m = ZRKAllocArray<ZRKDthResMgr>(mgr);
    if (m == nullptr || strncmp_fn == nullptr) return nullptr;
    const int32_t inks = ZRKGetOutputColorNum(clr);
    // The ink count bounds the loops over numbers and matrix below, which have kZRKDthMaxInks
    // columns.
    if (inks < 1 || inks > kZRKDthMaxInks) return nullptr;
    uint32_t size = 0;
    const uint8_t *res = ZRKGetResource(cache, switch_id, kZRKResDitherSwitch, &size);
    if (res == nullptr) return nullptr;

    // -1 marks a slot without a matrix; the parsing loop skips it, which leaves areas and inks
    // beyond the real counts empty.
    int32_t numbers[kZRKDthMaxAreas][kZRKDthMaxInks];
    for (auto &row : numbers)
        for (int32_t &n : row) n = -1;
    // The parser's null result doubles as the test for which kind of resource switch_id names.
    if (ZRKDthSwcResParser *swc = ZRKCreateDthSwcResParser(res, size, strncmp_fn, mgr)) {
        const int32_t areas = ZRKGetDthSwcResAreaNum(swc);
        if (areas < 1 || areas > kZRKDthMaxAreas) return nullptr;
        for (int32_t a = 0; a < areas; ++a) {
            for (int32_t k = 0; k < inks; ++k) {
                numbers[a][k] = ZRKGetDthResNo(swc, a, k);
                // A missing number for a used area and ink fails the whole creation instead of
                // leaving a gap in the table.
                if (numbers[a][k] < 0) return nullptr;
            }
        }
        m->area_count = areas;
        ZRKDeleteDthSwcResParser(swc, mgr);
    } else {
        // Not a switch table: the resource is itself the matrix of every ink in one print area.
        m->area_count = 1;
        // Because all inks get the same number, the sharing step below parses the matrix once:
        // with 4 inks, positions 1 to 3 reuse the parser of position 0.
        for (int32_t k = 0; k < inks; ++k) numbers[0][k] = switch_id;
    }
    // The switch parser's refusal of a plain matrix is no error.
    ZRKSetErrorInfo(0);

    for (int32_t a = 0; a < kZRKDthMaxAreas; ++a) {
        for (int32_t k = 0; k < kZRKDthMaxInks; ++k) {
            const int32_t number = numbers[a][k];
            if (number < 0) continue;
            uint32_t matrix_size = 0;
            const uint8_t *matrix = ZRKGetResource(cache, number, kZRKResDitherMatrix, &matrix_size);
            if (matrix == nullptr) return nullptr;
            ZRKDthResParser *shared = nullptr;
            // Looks through the slots already filled: whole rows of earlier areas, but in the
            // current area only the inks before k. With numbers 7, 9, 7 in area 0, ink 2 finds the
            // parser of ink 0. An earlier slot with a number cannot be null, since a failed parse
            // has already returned.
            for (int32_t pa = 0; pa <= a && shared == nullptr; ++pa)
                for (int32_t pk = 0; pk < (pa == a ? k : kZRKDthMaxInks) && shared == nullptr; ++pk)
                    if (numbers[pa][pk] == number) shared = m->matrix[pa][pk];
            m->matrix[a][k] = shared != nullptr ? shared : ZRKCreateDthResParser(matrix, matrix_size, strncmp_fn, mgr);
            if (m->matrix[a][k] == nullptr) return nullptr;
        }
    }

    uint32_t offset_size = 0;
    const uint8_t *offsets = ZRKGetResource(cache, offset_id, kZRKResDitherOffset, &offset_size);
    if (offsets == nullptr) return nullptr;
    m->offsets = ZRKCreateDthOffResParser(offsets, offset_size, strncmp_fn, mgr);
    if (m->offsets == nullptr) return nullptr;
    // The colour manager is borrowed: deletion does not free it, and every Slot call that passes
    // its checks reads it, so it must outlive this object.
    m->clr = clr;
    return m;
}

// Goes on after a failed deletion so that the remaining parts are still released, and reports the
// first non-zero result.
int32_t ZRKDeleteDthResMgr(ZRKDthResMgr *m, ZRKMemMgr *mgr)
{
    if (m == nullptr) return kZRKDthResMgrNull;
    int32_t first_error = 0;
    for (int32_t a = 0; a < kZRKDthMaxAreas; ++a) {
        for (int32_t k = 0; k < kZRKDthMaxInks; ++k) {
            ZRKDthResParser *p = m->matrix[a][k];
            if (p == nullptr) continue;
            // Clear every slot that shares this parser so that it is deleted once.
            for (int32_t b = a; b < kZRKDthMaxAreas; ++b)
                for (int32_t j = 0; j < kZRKDthMaxInks; ++j)
                    if (m->matrix[b][j] == p) m->matrix[b][j] = nullptr;
            // p was saved before its slots were cleared, so the later turns of the loops cannot
            // meet it again.
            const int32_t rc = ZRKDeleteDthResParser(p, mgr);
            if (first_error == 0) first_error = rc;
        }
    }
    if (m->offsets != nullptr) {
        const int32_t rc = ZRKDeleteDthOffResParser(m->offsets, mgr);
        if (first_error == 0) first_error = rc;
    }
    const int32_t rc = ZRKFreeMem(mgr, m);
    return first_error != 0 ? first_error : rc;
}

int32_t ZRKGetDthResAreaNum(const ZRKDthResMgr *m)
{
    return m ? m->area_count : -1;
}

// Each expansion is a query that finds the matrix through Slot and hands it to the inner getter,
// with -1 for no matrix.
#define ZRK_DTH_MGR_GETTER(name, inner)                                                                                \
    int32_t name(const ZRKDthResMgr *m, int32_t area, int32_t out_index)                                               \
    {                                                                                                                  \
        const ZRKDthResParser *p = Slot(m, area, out_index);                                                           \
        return p ? inner(p) : -1;                                                                                      \
    }
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrSizeH, ZRKGetDthSizeH)
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrSizeV, ZRKGetDthSizeV)
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrShiftH, ZRKGetDthShiftH)
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrShiftV, ZRKGetDthShiftV)
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrUBECBlockNum, ZRKGetDthUBECBlockNum)
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrUBECBlockNumH, ZRKGetDthUBECBlockNumH)
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrUBECBlockNumV, ZRKGetDthUBECBlockNumV)
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrUBECBlockSize, ZRKGetDthUBECBlockSize)
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrUBECBlockSizeH, ZRKGetDthUBECBlockSizeH)
ZRK_DTH_MGR_GETTER(ZRKGetDthResMgrUBECBlockSizeV, ZRKGetDthUBECBlockSizeV)
#undef ZRK_DTH_MGR_GETTER

int32_t ZRKGetDthResMgrOffsetH(const ZRKDthResMgr *m, int32_t area, int32_t out_index)
{
    const ZRKDthResParser *p = Slot(m, area, out_index);
    if (p == nullptr) return -1;
    // The offset table uses the same dither-off position as the matrix table; Slot has already
    // checked that it and the area are in range.
    return ZRKGetDthOffsetH(m->offsets, area, ZRKGetOutputDthOffOrder(m->clr, out_index), p->width);
}

int32_t ZRKGetDthResMgrOffsetV(const ZRKDthResMgr *m, int32_t area, int32_t out_index)
{
    const ZRKDthResParser *p = Slot(m, area, out_index);
    if (p == nullptr) return -1;
    return ZRKGetDthOffsetV(m->offsets, area, ZRKGetOutputDthOffOrder(m->clr, out_index), p->height);
}

// For block code, the block number g and the place inside the block give a rank, and the rank
// gives the threshold. With width 64, blocks of 4 x 4, x = 21 and y = 6, there are 16 blocks in a
// row, g = 16 * 1 + 5 = 21 and the place is 1 + 4 * 2 = 9.
int32_t ZRKGetDthResMgrThresh(const ZRKDthResMgr *m, int32_t area, int32_t out_index, int32_t x, int32_t y)
{
    const ZRKDthResParser *p = Slot(m, area, out_index);
    if (p == nullptr) return -1;
    if (p->type == 0) return ZRKGetDthThresh(p, x, y);
    if (x < 0 || y < 0) return -1;
    const int32_t nbh = p->width / p->block_w;
    const int32_t g = nbh * (y / p->block_h) + (x / p->block_w) % nbh;
    const int32_t o = ZRKGetDthUBECOrder(p, g, (x % p->block_w) + p->block_w * (y % p->block_h));
    if (o < 0) return -1;
    return ZRKGetDthUBECThresh(p, g, o);
}

int32_t ZRKGetDthResMgrUBECThresh(const ZRKDthResMgr *m, int32_t area, int32_t out_index, int32_t b, int32_t q,
                                  int32_t bw, int32_t bh, int32_t *order)
{
    const ZRKDthResParser *p = Slot(m, area, out_index);
    if (p == nullptr || order == nullptr || bw <= 0 || bh <= 0 || b < 0 || q < 0) return -1;
    if (p->type == 1) {
        // A block-code matrix cannot be cut anew, so the requested block shape must be its own.
        if (bw != p->block_w || bh != p->block_h) return -1;
        const int32_t t = ZRKGetDthUBECThresh(p, b, q);
        if (t < 0) return -1;
        *order = ZRKGetDthUBECOrder(p, b, q);
        return t;
    }
    // These tests keep per_row at 1 or more, the block inside the values array and q inside the
    // block. The 64-bit product stops a large bw * bh from wrapping past the limit.
    if (p->width < bw || p->height < bh || int64_t{bw} * bh > kMaxPlainBlock || q >= bw * bh) return -1;
    const int32_t per_row = p->width / bw;
    // Blocks are numbered row by row. With width 64 and bw 16, per_row is 4 and block 6 starts at
    // column 32 of the second block row. A large b could overflow 32 bits in y0 before the height
    // test, hence the wider type.
    const int64_t x0 = int64_t{bw} * (b % per_row), y0 = int64_t{bh} * (b / per_row);
    if (y0 + bh > p->height) return -1;
    int32_t values[kMaxPlainBlock];
    const int32_t n = bw * bh;
    for (int32_t i = 0; i < n; ++i)
        values[i] = ZRKGetDthThresh(p, static_cast<int32_t>(x0 + i % bw), static_cast<int32_t>(y0 + i / bw));
    // Saved now because sorting destroys the link between place and value.
    const int32_t at_q = values[q];
    std::sort(values, values + n);
    *order = static_cast<int32_t>(std::lower_bound(values, values + n, at_q) - values);
    // The returned threshold is the one of rank q, while *order is the rank of the value at place
    // q, as in block code. For values 30, 10, 20, 10 and q = 0 the sorted block is 10, 10, 20, 30,
    // so the result is 10 and the order 3. Equal values share the lowest rank.
    return values[q];
}

// Comparing addresses is enough because creation keeps one parser for each matrix number. An index
// without a position gives -1, but a bad area or an empty slot gives 0, even if both sides are
// empty.
int32_t ZRKIsSameDth(const ZRKDthResMgr *m, int32_t area_a, int32_t index_i, int32_t area_b, int32_t index_j)
{
    if (m == nullptr || ZRKGetOutputDthOffOrder(m->clr, index_i) < 0 || ZRKGetOutputDthOffOrder(m->clr, index_j) < 0)
        return -1;
    const ZRKDthResParser *a = Slot(m, area_a, index_i);
    const ZRKDthResParser *b = Slot(m, area_b, index_j);
    return (a != nullptr && a == b) ? 1 : 0;
}
