/*
 * Turns a colour-set id, an output-bit code and a black ink code into a manager that tells how
 * many inks there are, which code sits at a position and where a code sits. Creation picks rows
 * from constant tables and copies or points at them; the getters afterwards only read. Base
 * output, LUT, real output and halftone lists are indexed separately, so a position from one must
 * be converted through the ink code before it is used in another. Getters accept a null manager
 * and answer 0 for a number and -1 otherwise.
 */
#include "htlib/zrk_clr_mgr.h"

#include "htlib/zrk_mem_mgr.h"

namespace {

// {colour-set id, ink count, ink codes[12]}, ended by id -1.
struct InkRow {
    int32_t id;
    // count and codes must stay next to each other in this order: lookups return the address of
    // count, and readers take code i at index 1 + i.
    int32_t count;
    int32_t codes[kZRKMaxInks];
};

// {colour-set id, output-bit code, ink count, dot-size counts[12]}, ended by id -1.
struct DotRow {
    int32_t id;
    int32_t out_bit;
    int32_t count;
    int32_t dots[kZRKMaxInks];
};

constexpr InkRow BaseOutputTable[] = {
    {0, 1, {0}},
    {1, 4, {1, 2, 3, 0}},
    {2, 3, {1, 2, 3}},
    {3, 6, {1, 2, 3, 0, 4, 5}},
    {4, 7, {1, 2, 3, 0, 4, 5, 6}},
    {5, 4, {1, 2, 3, 0}},
    {6, 7, {1, 2, 3, 0, 4, 5, 7}},
    {7, 7, {1, 2, 3, 0, 8, 9, 10}},
    {8, 6, {1, 2, 3, 0, 8, 9}},
    {9, 8, {1, 2, 3, 0, 4, 5, 7, 11}},
    {10, 8, {1, 2, 3, 12, 8, 9, 10, 13}},
    {11, 4, {1, 2, 3, 0}},
    {12, 7, {1, 2, 3, 0, 8, 14, 10}},
    {13, 6, {1, 2, 3, 0, 8, 14}},
    {14, 8, {1, 2, 3, 12, 8, 14, 10, 13}},
    {15, 8, {1, 2, 3, 0, 4, 5, 14, 15}},
    {16, 10, {1, 2, 3, 0, 4, 5, 7, 11, 14, 15}},
    {17, 7, {1, 2, 3, 0, 15, 14, 10}},
    {18, 5, {1, 2, 3, 12, 13}},
    {19, 8, {1, 2, 3, 12, 15, 14, 10, 13}},
    {20, 9, {1, 2, 3, 0, 4, 5, 14, 15, 16}},
    {24, 5, {1, 2, 3, 0, 17}},
    {25, 7, {1, 2, 3, 0, 4, 5, 17}},
    {26, 5, {1, 2, 3, 0, 18}},
    {27, 8, {1, 2, 3, 0, 8, 14, 9, 10}},
    {28, 7, {1, 2, 3, 12, 4, 5, 13}},
    {29, 8, {1, 2, 3, 0, 4, 5, 14, 7}},
    {30, 9, {1, 2, 3, 0, 4, 5, 14, 7, 19}},
    {31, 10, {1, 2, 3, 0, 4, 5, 14, 7, 16, 19}},
    {33, 8, {1, 2, 3, 0, 15, 14, 10, 16}},
    {34, 5, {1, 2, 3, 0, 16}},
    {35, 6, {1, 2, 3, 0, 16, 10}},
    {36, 7, {1, 2, 3, 0, 16, 20, 10}},
    {37, 8, {1, 2, 3, 12, 4, 5, 7, 13}},
    {38, 12, {1, 2, 3, 12, 4, 5, 7, 11, 14, 15, 9, 13}},
    {39, 8, {1, 2, 3, 0, 4, 5, 7, 16}},
    {40, 9, {1, 2, 3, 12, 4, 5, 7, 11, 13}},
    {41, 10, {1, 2, 3, 12, 4, 5, 14, 15, 9, 13}},
    {42, 10, {1, 2, 3, 12, 4, 5, 7, 21, 11, 13}},
    {43, 6, {1, 2, 3, 0, 8, 7}},
    {44, 6, {1, 2, 3, 0, 8, 7}},
    {45, 8, {1, 2, 3, 0, 8, 14, 9, 7}},
    {46, 6, {1, 2, 3, 0, 14, 15}},
    {47, 7, {1, 2, 3, 0, 8, 15, 16}},
    {48, 10, {1, 2, 3, 0, 4, 5, 7, 14, 8, 16}},
    {49, 7, {1, 2, 3, 0, 4, 5, 22}},
    {-1, 0, {}},
};

// Holds the same ids as BaseOutputTable, but the order and even the count can differ: id 25 has 7
// output inks and 5 LUT planes.
constexpr InkRow LutTable[] = {
    {0, 1, {0}},
    {1, 4, {1, 2, 3, 0}},
    {2, 3, {1, 2, 3}},
    {3, 6, {1, 4, 2, 5, 3, 0}},
    {4, 7, {1, 4, 2, 5, 3, 0, 6}},
    {5, 4, {1, 2, 3, 0}},
    {6, 7, {1, 4, 2, 5, 3, 0, 7}},
    {7, 7, {1, 8, 2, 9, 3, 0, 10}},
    {8, 6, {1, 8, 2, 9, 3, 0}},
    {9, 8, {1, 4, 2, 5, 3, 0, 7, 11}},
    {10, 8, {1, 8, 2, 9, 3, 12, 10, 13}},
    {11, 4, {1, 2, 3, 0}},
    {12, 7, {1, 8, 2, 14, 3, 0, 10}},
    {13, 6, {1, 8, 2, 14, 3, 0}},
    {14, 8, {1, 8, 2, 14, 3, 12, 10, 13}},
    {15, 8, {1, 4, 2, 5, 3, 0, 14, 15}},
    {16, 10, {1, 4, 2, 5, 3, 0, 7, 11, 14, 15}},
    {17, 7, {1, 15, 2, 14, 3, 0, 10}},
    {18, 5, {1, 2, 3, 12, 13}},
    {19, 8, {1, 15, 2, 14, 3, 12, 10, 13}},
    {20, 9, {1, 4, 2, 5, 3, 0, 14, 15, 16}},
    {24, 5, {1, 2, 3, 0, 17}},
    {25, 5, {1, 2, 3, 0, 17}},
    {26, 4, {1, 2, 3, 0}},
    {27, 8, {1, 8, 2, 14, 3, 0, 9, 10}},
    {28, 5, {1, 2, 3, 12, 13}},
    {29, 8, {1, 4, 2, 5, 3, 0, 14, 7}},
    {30, 9, {1, 4, 2, 5, 3, 0, 14, 7, 19}},
    {31, 10, {1, 4, 2, 5, 3, 0, 14, 7, 16, 19}},
    {33, 8, {1, 15, 2, 14, 3, 0, 10, 16}},
    {34, 5, {1, 2, 3, 0, 16}},
    {35, 6, {1, 2, 3, 0, 16, 10}},
    {36, 7, {1, 2, 3, 0, 16, 20, 10}},
    {37, 8, {1, 4, 2, 5, 3, 12, 7, 13}},
    {38, 12, {1, 4, 2, 5, 3, 12, 7, 11, 14, 15, 9, 13}},
    {39, 8, {1, 4, 2, 5, 3, 0, 7, 16}},
    {40, 9, {1, 4, 2, 5, 3, 12, 7, 11, 13}},
    {41, 10, {1, 4, 2, 5, 3, 12, 14, 15, 9, 13}},
    {42, 10, {1, 4, 2, 5, 3, 12, 7, 21, 11, 13}},
    {43, 6, {1, 8, 2, 7, 3, 0}},
    {44, 6, {1, 8, 2, 7, 3, 0}},
    {45, 8, {1, 8, 2, 14, 3, 0, 9, 7}},
    {46, 6, {1, 14, 2, 15, 3, 0}},
    {47, 7, {1, 8, 2, 15, 3, 0, 16}},
    {48, 10, {1, 4, 2, 5, 3, 0, 7, 14, 8, 16}},
    {49, 7, {1, 4, 2, 5, 3, 0, 22}},
    {-1, 0, {}},
};

constexpr InkRow SpecialOutputTable[] = {
    {11, 6, {1, 2, 3, 0, 4, 5}},
    {44, 8, {1, 2, 3, 0, 4, 5, 8, 7}},
    {-1, 0, {}},
};

// 257 and 258 stand where SpecialOutputTable has 4 and 5; their low bytes, 1 and 2, give the base
// ink.
constexpr InkRow SpecialHalftoneTable[] = {
    {11, 6, {1, 2, 3, 0, 257, 258}},
    {44, 8, {1, 2, 3, 0, 257, 258, 8, 7}},
    {-1, 0, {}},
};

// The counts match BaseOutputTable (4 and 6), not the longer special rows (6 and 8), because
// creation compares them with the base count.
constexpr DotRow SpecialDotSizeTable[] = {
    {11, 0x22, 4, {5, 5, 3, 3}},
    {44, 0x22, 6, {5, 5, 3, 3, 3, 3}},
    {-1, 0, 0, {}},
};

// The monochrome row (id 0) is the first row and is found only for id 0; other ids are searched
// from the second row on.
const int32_t *FindMainRow(const InkRow *table, int32_t id)
{
    // Taken without comparing ids, so the id 0 row must stay first.
    if (id == 0) return &table[0].count;
    for (const InkRow *row = table + 1; row->id != -1; ++row)
        if (row->id == id) return &row->count;
    return nullptr;
}

const int32_t *FindSpecialRow(const InkRow *table, int32_t id)
{
    for (const InkRow *row = table; row->id != -1; ++row)
        if (row->id == id) return &row->count;
    return nullptr;
}

int32_t FindCode(const int32_t *codes, int32_t count, int32_t code)
{
    for (int32_t i = 0; i < count; ++i)
        if (codes[i] == code) return i;
    return -1;
}

} // namespace

const int32_t *ZRKGetBaseOutputTable(int32_t id)
{
    return FindMainRow(BaseOutputTable, id);
}
const int32_t *ZRKGetLutTable(int32_t id)
{
    return FindMainRow(LutTable, id);
}
const int32_t *ZRKGetSpecialOutputTable(int32_t id)
{
    return FindSpecialRow(SpecialOutputTable, id);
}
const int32_t *ZRKGetSpecialHalftoneTable(int32_t id)
{
    return FindSpecialRow(SpecialHalftoneTable, id);
}

const int32_t *ZRKGetSpecialDotTable(int32_t id, int32_t out_bit)
{
    for (const DotRow *row = SpecialDotSizeTable; row->id != -1; ++row)
        if (row->id == id && row->out_bit == out_bit) return &row->count;
    return nullptr;
}

ZRKClrMgr *ZRKCreateClrMgr(int32_t id, int32_t out_bit, int32_t black, ZRKMemMgr *mgr)
{
    auto *m = ZRKAllocArray<ZRKClrMgr>(mgr);
    if (m == nullptr) return nullptr;
    const int32_t *base = ZRKGetBaseOutputTable(id);
    if (base == nullptr) return nullptr;
    m->base_row = base;
    const int32_t n = base[0];

    // A nonzero high nibble selects a special dot row by exact match, so only 0x22 with id 11 or
    // 44 succeeds.
    if ((out_bit & 0xF0) != 0) {
        const int32_t *dots = ZRKGetSpecialDotTable(id, out_bit);
        if (dots == nullptr || dots[0] != n) return nullptr;
        for (int32_t i = 0; i < n; ++i) m->dot_num[i] = dots[1 + i];
    } else {
        // The low nibble is used as a width in bits, and the result is the largest value of that
        // width: 1 gives 1, 2 gives 3, 4 gives 15.
        const int32_t levels = (1 << (out_bit & 0xF)) - 1;
        for (int32_t i = 0; i < n; ++i) m->dot_num[i] = levels;
    }

    // ZRKGetOutputDthOffOrder checks its index only against kZRKMaxInks, so unused slots need a
    // defined -1.
    for (int32_t i = 0; i < kZRKMaxInks; ++i) m->dth_off_order[i] = -1;
    // Six inks give 1, 2, 3, 0, 4, 5; three or fewer keep their own positions.
    if (n > 3) {
        static constexpr int32_t kFirst[4] = {1, 2, 3, 0};
        for (int32_t i = 0; i < n; ++i) m->dth_off_order[i] = i < 4 ? kFirst[i] : i;
    } else {
        for (int32_t i = 0; i < n; ++i) m->dth_off_order[i] = i;
    }

    const int32_t *real = ZRKGetSpecialOutputTable(id);
    if (real != nullptr) {
        // Ids 11 and 44 have special rows and are refused when the high nibble is zero.
        if ((out_bit & 0xF0) == 0) return nullptr;
    } else {
        real = base;
    }
    m->real_num = real[0];
    // Code 0 is replaced by black: id 1 with black 12 gives 1, 2, 3, 12. Slots past the count hold
    // -1.
    for (int32_t i = 0; i < kZRKMaxInks; ++i)
        m->real_codes[i] = i < real[0] ? (real[1 + i] == 0 ? black : real[1 + i]) : -1;

    m->lut_row = ZRKGetLutTable(id);
    // An id added to BaseOutputTable alone makes creation fail here.
    if (m->lut_row == nullptr) return nullptr;

    const int32_t *ht = ZRKGetSpecialHalftoneTable(id);
    if (ht == nullptr) ht = base;
    m->ht_num = ht[0];
    // Code 0 stays 0 in this list, unlike in real_codes.
    for (int32_t i = 0; i < kZRKMaxInks; ++i) m->ht_codes[i] = i < ht[0] ? ht[1 + i] : -1;
    return m;
}

int32_t ZRKDeleteClrMgr(ZRKClrMgr *clr, ZRKMemMgr *mgr)
{
    if (clr == nullptr) return kZRKClrMgrNull;
    // Only the manager itself is released; its row pointers lead to constant tables.
    return ZRKFreeMem(mgr, clr);
}

int32_t ZRKGetOutputColorNum(const ZRKClrMgr *m)
{
    return m ? m->base_row[0] : 0;
}

int32_t ZRKGetOutputColorCode(const ZRKClrMgr *m, int32_t i)
{
    if (m == nullptr || i < 0 || i >= m->base_row[0]) return -1;
    return m->base_row[1 + i];
}

int32_t ZRKGetOutputColorOrder(const ZRKClrMgr *m, int32_t code)
{
    if (m == nullptr) return -1;
    // The mask lets an upper halftone code find its base ink, 257 becoming 1; -1 becomes 255,
    // which no row contains.
    return FindCode(m->base_row + 1, m->base_row[0], code & 0xFF);
}

int32_t ZRKGetOutputDotNum(const ZRKClrMgr *m, int32_t i)
{
    if (m == nullptr || i < 0 || i >= m->base_row[0]) return 0;
    return m->dot_num[i];
}

int32_t ZRKGetOutputDthOffOrder(const ZRKClrMgr *m, int32_t i)
{
    if (m == nullptr || i < 0 || i >= kZRKMaxInks) return -1;
    return m->dth_off_order[i];
}

int32_t ZRKGetOutputColorOrderByDthOff(const ZRKClrMgr *m, int32_t v)
{
    if (m == nullptr) return -1;
    // Inverse of ZRKGetOutputDthOffOrder: with four inks the order is 1, 2, 3, 0, so v = 0 gives
    // position 3.
    return FindCode(m->dth_off_order, m->base_row[0], v);
}

int32_t ZRKGetLutColorNum(const ZRKClrMgr *m)
{
    return m ? m->lut_row[0] : 0;
}

int32_t ZRKGetLutColorCode(const ZRKClrMgr *m, int32_t i)
{
    if (m == nullptr || i < 0 || i >= m->lut_row[0]) return -1;
    return m->lut_row[1 + i];
}

int32_t ZRKGetLutColorOrder(const ZRKClrMgr *m, int32_t code)
{
    if (m == nullptr) return -1;
    return FindCode(m->lut_row + 1, m->lut_row[0], code & 0xFF);
}

int32_t ZRKGetRealOutputColorNum(const ZRKClrMgr *m)
{
    return m ? m->real_num : 0;
}

int32_t ZRKGetRealOutputColorCode(const ZRKClrMgr *m, int32_t i)
{
    if (m == nullptr || i < 0 || i >= m->real_num) return -1;
    return m->real_codes[i];
}

int32_t ZRKGetRealOutputColorOrder(const ZRKClrMgr *m, int32_t code)
{
    if (m == nullptr) return -1;
    // Searches after the black replacement: with id 1 and black 12, code 12 is at position 3 and
    // code 0 is not found.
    return FindCode(m->real_codes, m->real_num, code & 0xFF);
}

int32_t ZRKGetHalftoneColorNum(const ZRKClrMgr *m)
{
    return m ? m->ht_num : 0;
}

int32_t ZRKGetHalftoneColorCode(const ZRKClrMgr *m, int32_t i)
{
    if (m == nullptr || i < 0 || i >= m->ht_num) return -1;
    return m->ht_codes[i];
}

int32_t ZRKIsV6UpperColor(const ZRKClrMgr *m, int32_t code)
{
    // The code is compared whole here, so 257 and 1 are distinct. The answer is 1 for an upper
    // colour, 0 for another listed code and -1 for an unlisted one, so it must not be tested as a
    // plain truth value.
    if (m == nullptr || FindCode(m->ht_codes, m->ht_num, code) < 0) return -1;
    return (code >> 8) & 1;
}

int32_t ZRKGetOutputColorOrderByHalftoneIndex(const ZRKClrMgr *m, int32_t i)
{
    const int32_t code = ZRKGetHalftoneColorCode(m, i);
    // Tested before the mask, which would turn -1 into 255. For id 11, index 4 holds 257, masked
    // to 1, which is output position 0.
    if (code < 0) return -1;
    return ZRKGetOutputColorOrder(m, code & 0xFF);
}

int32_t ZRKGetHalftoneColorOrder(const ZRKClrMgr *m, int32_t code)
{
    if (m == nullptr) return -1;
    // No mask, so with id 11 code 257 gives 4 and code 1 gives 0.
    return FindCode(m->ht_codes, m->ht_num, code);
}
