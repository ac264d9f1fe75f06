/*
 * Hashes an index into a 32-bit value; the state only receives the intermediate words, so draws
 * may come in any order.
 */
#include "htlib/zrk_rand_num.h"

#include "htlib/zrk_mem_mgr.h"

ZRKRandNum *ZRKCreateRandNum(ZRKMemMgr *mgr)
{
    return ZRKAllocArray<ZRKRandNum>(mgr);
}

uint32_t ZRKGetRandNum(ZRKRandNum *state, uint32_t n)
{
    if (state == nullptr) return 0;
    // Index 9 gives q3 = 3 and q9 = 1, hence a = 10, b = 13 and c = 5; the products wrap at 32
    // bits.
    const uint32_t q3 = n / 3;
    const uint32_t q9 = n / 9;
    const uint32_t a = n + 1;
    const uint32_t b = n + 1 + q3;
    const uint32_t c = q3 + q9 + 1;
    const uint32_t w2 = a * 0x3A439ADFu;
    const uint32_t w0 = b * 0xC02BB292u;
    const uint32_t w1 = b * 0x18372D95u;
    const uint32_t t = c * 0xEC20BAB2u;
    const uint32_t r = ((t << 1) | (w0 >> 31)) ^ ((w1 << 1) | (w2 >> 31));
    state->w0 = w0;
    state->w1 = w1;
    state->w2 = w2;
    state->r = r;
    return r;
}

int32_t ZRKDeleteRandNum(ZRKRandNum *state, ZRKMemMgr *mgr)
{
    if (state == nullptr) return kZRKRandNumNull;
    return ZRKFreeMem(mgr, state);
}
