#include "htlib/zrk_lut_res.h"

#include <initializer_list>

#include "htlib/zrk_bytes.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr int32_t kMaxUnits = 12;  // the callers' output arrays hold 12 inks
constexpr int32_t kMaxValues[4] = {4080, 4095, 255, 65280};

enum Tag { kClut, kMlut, kEgry, kCdbg, kMdbg, kGama, kEncd, kInkd, kMphx, kCtcn, kTagCount };
constexpr char kTags[kTagCount][5] = {"clut", "mlut", "egry", "cdbg", "mdbg", "gama", "encd", "inkd", "mphx", "ctcn"};

// A block runs from its offset to the end of the resource; every read is checked against that.
struct Block {
    const uint8_t *p = nullptr;
    uint64_t avail = 0;
    bool has(uint64_t n) const { return n <= avail; }
};

bool GridPosValid(const uint8_t *pos, int32_t g) {
    if (g < 1 || pos[0] != 0 || pos[g - 1] != 255) return false;
    for (int32_t i = 1; i < g; ++i)
        if (pos[i] < pos[i - 1]) return false;
    return true;
}

int32_t Fail(int32_t code) {
    if (code != 0) ZRKSetErrorInfo(code);
    return code;
}

// Slot of the tone and rate records by entry type; types 1 and 4 are tested against range 0,
// 2 and 5 against range 1, 3 against range 2.
constexpr int kTypeSlot[6] = {-1, 3, 4, 0, 1, 2};
constexpr int kTypeRange[6] = {-1, 0, 1, 2, 0, 1};

bool ParseCtcn(const Block &b, ZRKLutResParser *p) {
    if (!b.has(8)) return false;
    const uint32_t c = b.p[4];
    if (b.p[6] != 4) return false;
    const int32_t rate_mode = b.p[7];
    if (!b.has(20 + 21 * uint64_t{c})) return false;
    int32_t range[3][2];
    for (int r = 0; r < 3; ++r) {
        const uint8_t *q = b.p + 8 + c + 4 * r;
        const int32_t max = LeToInt16(q), min = LeToInt16(q + 2);
        if (max != 75 || min != -75) return false;
        range[r][0] = min;
        range[r][1] = max;
    }
    p->ctcn_rate_mode = rate_mode;
    p->ctcn_values = 4;
    for (int r = 0; r < 3; ++r) {
        p->range[r][0] = range[r][0];
        p->range[r][1] = range[r][1];
    }
    for (uint32_t j = 0; j < c; ++j) {
        const uint32_t type = b.p[8 + j];
        if (type == 6 || (type >= 17 && type <= 19) || type >= 22) return false;
        if (type < 1 || type > 5) continue;  // 0, 7 to 16, 20 and 21 are skipped
        const uint8_t *tone = b.p + 20 + c + 8 * j;
        const uint8_t *rate = b.p + 20 + 9 * c + 12 * j;
        const int slot = kTypeSlot[type];
        const int32_t *rg = range[kTypeRange[type]];
        for (int v = 0; v < 4; ++v) {
            const int32_t t = LeToInt16(tone + 2 * v);
            if (t < rg[0] || t > rg[1]) return false;
            p->tone[slot][v] = t;
        }
        for (int v = 0; v < 6; ++v) p->rate[slot][v] = LeToInt16(rate + 2 * v);
        if ((rate_mode == 1 || rate_mode == 2) && p->rate[slot][2] != 0) return false;
    }
    return true;
}

int32_t ParseClut(const Block &b, ZRKLutResParser *p, ZRKMemcmpFunc memcmp_fn) {
    if (!b.has(7)) return kZRKLutBadResource;
    const int32_t d = b.p[4];
    if (d != 3 && d != 4) return kZRKLutBadDimension;
    const int32_t u = b.p[5];
    if (!b.has(7 + uint64_t(d))) return kZRKLutBadResource;
    const int32_t g = b.p[7];
    for (int32_t a = 1; a < d; ++a)
        if (b.p[7 + a] != g) return kZRKLutUnequalGrid;
    if (u > kMaxUnits) return kZRKLutBadResource;
    const uint64_t inks = 7 + uint64_t(d);
    const uint64_t lists = inks + uint64_t(u);
    if (!b.has(lists + uint64_t(d) * uint64_t(g))) return kZRKLutBadResource;
    for (int32_t a = 1; a < d; ++a)
        if (memcmp_fn(b.p + lists, b.p + lists + uint64_t(a) * g, size_t(g)) != 0) return kZRKLutUnequalGridPos;
    if (!GridPosValid(b.p + lists, g)) return kZRKLutBadColorGridPos;
    uint64_t nodes = uint64_t(u);
    for (int32_t a = 0; a < d; ++a) nodes *= uint64_t(g);
    const uint64_t table = lists + uint64_t(d) * uint64_t(g);
    if (!b.has(table + nodes)) return kZRKLutBadResource;
    p->clut_dim = d;
    p->clut_unit = u;
    p->clut_type = b.p[6];
    p->clut_grid = g;
    p->clut_inks = b.p + inks;
    p->clut_grid_pos = b.p + lists;
    p->clut_nodes = b.p + table;
    return 0;
}

int32_t ParseMlut(const Block &b, ZRKLutResParser *p) {
    if (!b.has(8)) return kZRKLutBadResource;
    const int32_t u = b.p[5], g = b.p[7];
    if (u > kMaxUnits || !b.has(8 + uint64_t(g) + uint64_t(g) * u)) return kZRKLutBadResource;
    if (!GridPosValid(b.p + 8, g)) return kZRKLutBadMonoGridPos;
    p->mlut_dim = b.p[4];
    p->mlut_unit = u;
    p->mlut_type = b.p[6];
    p->mlut_grid = g;
    p->mlut_grid_pos = b.p + 8;
    p->mlut_nodes = b.p + 8 + g;
    return 0;
}

int32_t ParseEgry(const Block &b, ZRKLutResParser *p) {
    if (!b.has(14)) return kZRKLutBadResource;
    const int32_t u = b.p[5], g = b.p[7];
    const int32_t max_index = b.p[11];
    if (max_index > 3) return kZRKLutBadMaxValue;
    const uint64_t lists = 14 + uint64_t(u);
    if (u > kMaxUnits || !b.has(lists + g + 2 * uint64_t(g) * u)) return kZRKLutBadResource;
    if (!GridPosValid(b.p + lists, g)) return kZRKLutBadGrayGridPos;
    p->egry_dim = b.p[4];
    p->egry_unit = u;
    p->egry_type = b.p[6];
    p->egry_grid = g;
    p->egry_gamma = LeToInt16(b.p + 8);
    p->egry_max = kMaxValues[max_index];
    p->egry_inks = b.p + 14;
    p->egry_grid_pos = b.p + lists;
    p->egry_nodes = b.p + lists + g;
    return 0;
}

// The monochrome-photo part: ink duty list, LUT and tone-control block. No codes but 4459.
int32_t ParseMphx(const Block blocks[], ZRKLutResParser *p) {
    const Block &ink = blocks[kInkd];
    p->total_ink_duty = -1;
    if (ink.p != nullptr) {
        if (!ink.has(6)) return kZRKLutBadResource;
        const uint32_t m = ink.p[5];
        if (m == 0 || !ink.has(6 + 3 * uint64_t{m})) return -1;
        bool found = false;
        for (uint32_t j = 0; j < m && !found; ++j) {
            if (ink.p[6 + j] == 20) {
                p->total_ink_duty = LeToInt16(ink.p + 6 + m + 2 * j);
                found = true;
            }
        }
        if (!found) return -1;
    }
    const Block &b = blocks[kMphx];
    if (!b.has(15)) return kZRKLutBadResource;
    if (b.p[4] != 1) return kZRKLutBadMaxValue;
    const int32_t u = b.p[5];
    const int32_t g = LeToInt16(b.p + 7);
    const int32_t gamma = LeToInt16(b.p + 9);
    const int32_t max_index = b.p[12];
    if (u > kMaxUnits || gamma < 1 || max_index > 3 || g < 1) return -1;
    const uint64_t lists = 15 + uint64_t(u);
    if (!b.has(lists + g + 2 * uint64_t(g) * u)) return kZRKLutBadResource;
    p->mphx_dim = 1;
    p->mphx_unit = u;
    p->mphx_type = 0;
    p->mphx_grid = g;
    p->mphx_gamma = gamma;
    p->mphx_max = kMaxValues[max_index];
    p->mphx_inks = b.p + 15;
    p->mphx_grid_pos = b.p + lists;
    p->mphx_nodes = b.p + lists + g;
    if (blocks[kCtcn].p != nullptr && !ParseCtcn(blocks[kCtcn], p)) return -1;
    return 0;
}

}  // namespace

ZRKLutResParser *ZRKCreateLutResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn,
                                       ZRKAtoiFunc atoi_fn, ZRKMemcmpFunc memcmp_fn, ZRKMemMgr *mgr) {
    if (res == nullptr || strncmp_fn == nullptr || atoi_fn == nullptr || memcmp_fn == nullptr) return nullptr;
    if (size < 2 || strncmp_fn(reinterpret_cast<const char *>(res), "QR", 2) != 0 || size < 24) {
        Fail(kZRKLutBadResource);
        return nullptr;
    }
    const uint64_t tag_count = LeToUint32(res + 20);
    if (24 + 8 * tag_count > size) {
        Fail(kZRKLutBadResource);
        return nullptr;
    }
    Block blocks[kTagCount];
    for (uint64_t e = 0; e < tag_count; ++e) {
        const uint8_t *entry = res + 24 + 8 * e;
        const uint64_t offset = LeToUint32(entry + 4);
        for (int t = 0; t < kTagCount; ++t) {
            if (strncmp_fn(reinterpret_cast<const char *>(entry), kTags[t], 4) != 0) continue;
            // Only a block that itself begins with its tag is used.
            if (offset + 4 <= size && strncmp_fn(reinterpret_cast<const char *>(res + offset), kTags[t], 4) == 0)
                blocks[t] = Block{res + offset, size - offset};
        }
    }

    auto *p = ZRKAllocArray<ZRKLutResParser>(mgr);
    if (p == nullptr) return nullptr;
    char version[5] = {static_cast<char>(res[16]), static_cast<char>(res[17]), static_cast<char>(res[18]),
                       static_cast<char>(res[19]), 0};
    if (atoi_fn(version) != 5100) {
        Fail(kZRKLutBadVersion);
        return nullptr;
    }
    p->clut_dim = p->clut_unit = p->clut_type = p->clut_grid = -1;
    p->mlut_dim = p->mlut_unit = p->mlut_type = p->mlut_grid = -1;
    p->egry_dim = p->egry_unit = p->egry_type = p->egry_grid = p->egry_gamma = p->egry_max = -1;
    p->c_dbl_gamma0 = p->c_dbl_gamma255 = p->m_dbl_gamma0 = p->m_dbl_gamma255 = p->gamma = -1;

    int32_t rc = 0;
    if (blocks[kClut].p != nullptr && (rc = ParseClut(blocks[kClut], p, memcmp_fn)) != 0) {
        Fail(rc);
        return nullptr;
    }
    if (blocks[kMlut].p != nullptr && (rc = ParseMlut(blocks[kMlut], p)) != 0) {
        Fail(rc);
        return nullptr;
    }
    if (blocks[kEgry].p != nullptr && (rc = ParseEgry(blocks[kEgry], p)) != 0) {
        Fail(rc);
        return nullptr;
    }
    for (int t : {kCdbg, kMdbg}) {
        const Block &b = blocks[t];
        if (b.p == nullptr) continue;
        if (!b.has(8)) {
            Fail(kZRKLutBadResource);
            return nullptr;
        }
        int32_t *dst = t == kCdbg ? &p->c_dbl_gamma0 : &p->m_dbl_gamma0;
        dst[0] = LeToInt16(b.p + 4);
        dst[1] = LeToInt16(b.p + 6);
    }
    if (blocks[kGama].p != nullptr) {
        if (!blocks[kGama].has(6)) {
            Fail(kZRKLutBadResource);
            return nullptr;
        }
        p->gamma = LeToInt16(blocks[kGama].p + 4);
    }
    if (blocks[kMphx].p != nullptr && (rc = ParseMphx(blocks, p)) != 0) {
        if (rc > 0) Fail(rc);
        return nullptr;
    }
    if (p->egry_gamma != -1 && p->gamma != -1 && p->egry_gamma != p->gamma) {
        Fail(kZRKLutGammaMismatch);
        return nullptr;
    }
    return p;
}

int32_t ZRKDeleteLutResParser(ZRKLutResParser *p, ZRKMemMgr *mgr) {
    if (p == nullptr) return kZRKLutNullParser;
    return ZRKFreeMem(mgr, p);
}

namespace {

int32_t InkNum(const uint8_t *inks, int32_t unit) {
    if (inks == nullptr) return -1;
    int32_t n = 0;
    while (n < unit && inks[n] != 0xFF) ++n;
    return n;
}

int32_t ListEntry(const uint8_t *list, int32_t count, int32_t i) {
    if (list == nullptr || i < 0 || i >= count) return -1;
    return list[i];
}

// Writes the n values of one node in the three modes: all, all but k (as 0), only k.
template <typename Read, typename Out>
int32_t WriteNode(int32_t n, int32_t mode, int32_t k, Out *out, Read read) {
    if (mode < 0 || mode > 2) return -1;
    for (int32_t j = 0; j < n; ++j) {
        if (mode == 0) out[j] = static_cast<Out>(read(j));
        else if (mode == 1) out[j] = j == k ? 0 : static_cast<Out>(read(j));
        else out[j] = j == k ? static_cast<Out>(read(j)) : 0;
    }
    return 0;
}

int32_t ColorNode(const ZRKLutResParser *p, int32_t dim, const int32_t *idx, int32_t mode, int32_t k, uint8_t *out) {
    if (p == nullptr || out == nullptr || p->clut_dim != dim || p->clut_nodes == nullptr) return -1;
    const int32_t g = p->clut_grid;
    uint64_t node = 0;
    for (int32_t a = 0; a < dim; ++a) {
        if (idx[a] < 0 || idx[a] >= g) return -1;
        node = node * uint64_t(g) + uint64_t(idx[a]);
    }
    const uint8_t *src = p->clut_nodes + node * uint64_t(p->clut_unit);
    return WriteNode(ZRKGetLutColorInkNum(p), mode, k, out, [src](int32_t j) { return src[j]; });
}

}  // namespace

#define ZRK_LUT_WORD_GETTER(name, field) \
    int32_t name(const ZRKLutResParser *p) { return p ? p->field : -1; }

ZRK_LUT_WORD_GETTER(ZRKGetLutColorDimension, clut_dim)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorUnitSize, clut_unit)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorOutputType, clut_type)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorGridNum, clut_grid)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoDimension, mlut_dim)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoUnitSize, mlut_unit)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoOutputType, mlut_type)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoGridNum, mlut_grid)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayDimension, egry_dim)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayUnitSize, egry_unit)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayOutputType, egry_type)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayGridNum, egry_grid)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayGamma, egry_gamma)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayMaxValue, egry_max)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorDblGamma0, c_dbl_gamma0)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorDblGamma255, c_dbl_gamma255)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoDblGamma0, m_dbl_gamma0)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoDblGamma255, m_dbl_gamma255)
ZRK_LUT_WORD_GETTER(ZRKGetLutGamma, gamma)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXDimension, mphx_dim)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXUnitSize, mphx_unit)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXOutputType, mphx_type)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXGridNum, mphx_grid)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXGamma, mphx_gamma)
#undef ZRK_LUT_WORD_GETTER

int32_t ZRKGetLutMPHXMaxValue(const ZRKLutResParser *p) { return p && p->mphx_max > 0 ? p->mphx_max : -1; }
int32_t ZRKGetLutMPHXTotalInkDuty(const ZRKLutResParser *p) {
    return p && p->total_ink_duty > 0 ? p->total_ink_duty : -1;
}
int32_t ZRKGetLutMPHXCtcnNum(const ZRKLutResParser *p) { return p && p->ctcn_values > 0 ? p->ctcn_values : -1; }
int32_t ZRKGetLutMPHXCtcnIncAndDecRate(const ZRKLutResParser *p) {
    return p && p->ctcn_rate_mode >= 0 ? p->ctcn_rate_mode : -1;
}

int32_t ZRKGetLutColorInkCode(const ZRKLutResParser *p, int32_t i) {
    return p ? ListEntry(p->clut_inks, p->clut_unit, i) : -1;
}
int32_t ZRKGetLutColorInkNum(const ZRKLutResParser *p) { return p ? InkNum(p->clut_inks, p->clut_unit) : -1; }
int32_t ZRKGetLutColorGridPos(const ZRKLutResParser *p, int32_t i) {
    return p ? ListEntry(p->clut_grid_pos, p->clut_grid, i) : -1;
}

int32_t ZRKGetLutColor3dLut(const ZRKLutResParser *p, int32_t i0, int32_t i1, int32_t i2, int32_t mode, int32_t k,
                            uint8_t *out) {
    const int32_t idx[3] = {i0, i1, i2};
    return ColorNode(p, 3, idx, mode, k, out);
}

int32_t ZRKGetLutColor4dLut(const ZRKLutResParser *p, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t mode,
                            int32_t k, uint8_t *out) {
    const int32_t idx[4] = {i0, i1, i2, i3};
    return ColorNode(p, 4, idx, mode, k, out);
}

int32_t ZRKGetLutMonoInkCode(const ZRKLutResParser *p, int32_t i) {
    if (p == nullptr || i < 0 || i >= p->mlut_unit) return -1;
    return 0;
}
int32_t ZRKGetLutMonoInkNum(const ZRKLutResParser *p) { return p && p->mlut_unit > 0 ? 1 : -1; }
int32_t ZRKGetLutMonoGridPos(const ZRKLutResParser *p, int32_t i) {
    return p ? ListEntry(p->mlut_grid_pos, p->mlut_grid, i) : -1;
}
int32_t ZRKGetLutMonoLut(const ZRKLutResParser *p, int32_t i, uint8_t *out) {
    if (p == nullptr || out == nullptr || p->mlut_nodes == nullptr || i < 0 || i >= p->mlut_grid) return -1;
    const uint8_t *src = p->mlut_nodes + int64_t{i} * p->mlut_unit;
    for (int32_t j = 0; j < p->mlut_unit; ++j) out[j] = src[j];
    return 0;
}

int32_t ZRKGetLut16GrayInkCode(const ZRKLutResParser *p, int32_t i) {
    return p ? ListEntry(p->egry_inks, p->egry_unit, i) : -1;
}
int32_t ZRKGetLut16GrayInkNum(const ZRKLutResParser *p) { return p ? InkNum(p->egry_inks, p->egry_unit) : -1; }
int32_t ZRKGetLut16GrayGridPos(const ZRKLutResParser *p, int32_t i) {
    return p ? ListEntry(p->egry_grid_pos, p->egry_grid, i) : -1;
}
int32_t ZRKGetLut16GrayLut(const ZRKLutResParser *p, int32_t i, int32_t mode, int32_t k, int32_t *out) {
    if (p == nullptr || out == nullptr || p->egry_nodes == nullptr || i < 0 || i >= p->egry_grid) return -1;
    const uint8_t *src = p->egry_nodes + 2 * int64_t{i} * p->egry_unit;
    return WriteNode(ZRKGetLut16GrayInkNum(p), mode, k, out, [src](int32_t j) { return LeToInt16(src + 2 * j); });
}

int32_t ZRKGetLutMPHXInkCode(const ZRKLutResParser *p, int32_t i) {
    return p ? ListEntry(p->mphx_inks, p->mphx_unit, i) : -1;
}
int32_t ZRKGetLutMPHXInkNum(const ZRKLutResParser *p) { return p ? InkNum(p->mphx_inks, p->mphx_unit) : -1; }
int32_t ZRKGetLutMPHXGridPos(const ZRKLutResParser *p, int32_t i) {
    return p ? ListEntry(p->mphx_grid_pos, p->mphx_grid, i) : -1;
}
int32_t ZRKGetLutMPHXLut(const ZRKLutResParser *p, int32_t i, int32_t *out) {
    if (p == nullptr || out == nullptr || p->mphx_dim != 1 || p->mphx_nodes == nullptr || i < 0 ||
        i >= p->mphx_grid)
        return -1;
    const uint8_t *src = p->mphx_nodes + 2 * int64_t{i} * p->mphx_unit;
    for (int32_t j = 0; j < p->mphx_unit; ++j) out[j] = LeToUint16(src + 2 * j);
    return 0;
}

int32_t ZRKGetLutMPHXColorControlParam(const ZRKLutResParser *p, int32_t *a[3], int32_t *b[3]) {
    if (p == nullptr || p->mphx_inks == nullptr || a == nullptr || b == nullptr) return -1;
    for (int i = 0; i < 3; ++i)
        if (a[i] == nullptr || b[i] == nullptr) return -1;
    bool has4 = false, has5 = false;
    const int32_t n = ZRKGetLutMPHXInkNum(p);
    for (int32_t j = 0; j < n; ++j) {
        has4 = has4 || p->mphx_inks[j] == 4;
        has5 = has5 || p->mphx_inks[j] == 5;
    }
    if (has4 != has5) return -1;
    // Slots of the tone and rate records: 0 type 3, 1 type 4, 2 type 5, 3 type 1, 4 type 2.
    const int slots[3] = {has4 ? 1 : 3, has4 ? 2 : 4, 0};
    for (int i = 0; i < 3; ++i) {
        const int32_t *t = p->tone[slots[i]];
        const int32_t *r = p->rate[slots[i]];
        const int32_t *rg = p->range[i];
        const int32_t ta[6] = {t[2], t[0], t[3], t[1], rg[0], rg[1]};
        const int32_t rb[6] = {r[4], r[2], r[5], r[3], r[1], r[0]};
        for (int v = 0; v < 6; ++v) {
            a[i][v] = ta[v];
            b[i][v] = rb[v];
        }
    }
    return 0;
}
