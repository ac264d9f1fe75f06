// Position-hashed random numbers: the value depends on the index alone, so every page of a job
// (and every job) dithers identically.
#ifndef QRELL_HTLIB_ZRK_RAND_NUM_H
#define QRELL_HTLIB_ZRK_RAND_NUM_H

#include <cstdint>

struct ZRKMemMgr;

// Intermediate values of the latest draw; never read back.
struct ZRKRandNum {
    uint32_t w0;
    uint32_t w1;
    uint32_t w2;
    uint32_t r;
};

enum : int32_t { kZRKRandNumNull = 8101 };

ZRKRandNum *ZRKCreateRandNum(ZRKMemMgr *mgr);
uint32_t ZRKGetRandNum(ZRKRandNum *state, uint32_t n);
int32_t ZRKDeleteRandNum(ZRKRandNum *state, ZRKMemMgr *mgr);

#endif
