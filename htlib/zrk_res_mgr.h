// Resource cache of one job start: asks the host once per id, unpacks packed resources, and keeps
// a private copy of every resource (followed by 24 zero bytes) in the instance's memory.
#ifndef QRELL_HTLIB_ZRK_RES_MGR_H
#define QRELL_HTLIB_ZRK_RES_MGR_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_host_funcs.h"

struct ZRKMemMgr;
struct ZRKDecompState;

using ZRKGetResourceFunc = void *(*)(void *context, uint32_t *size, int32_t id, int32_t kind);
using ZRKFreeResourceFunc = void (*)(void *context, void *bytes);

// Resource kinds asked of the host.
enum : int32_t {
    kZRKResIndex = 0,
    kZRKResLut = 1,
    kZRKResSml = 2,
    kZRKResRate = 3,
    kZRKResConfig = 4,
    kZRKResDitherSwitch = 5,
    kZRKResDitherMatrix = 6,
    kZRKResDitherOffset = 7,
};

struct ZRKResNode {
    ZRKResNode *next;
    int32_t id;
    uint8_t *data;
    uint32_t size;
};

struct ZRKResMgr {
    ZRKResNode *first;
    ZRKDecompState *decomp;
    ZRKGetResourceFunc get_resource;
    ZRKFreeResourceFunc free_resource;
    void *context;
    ZRKMemcpyFunc memcpy_fn;
    ZRKMemMgr *mgr;
};

enum : int32_t {
    kZRKResMgrNull = 3203,
    kZRKDeCompBadStream = -200,
    kZRKDeCompBadPlanarLut = -300,
};

ZRKResMgr *ZRKCreateResMgr(ZRKGetResourceFunc get_resource, ZRKFreeResourceFunc free_resource, void *context,
                           ZRKMemcpyFunc memcpy_fn, ZRKMemMgr *mgr);
// Why ZRKGetResourceEx gave no resource.
enum : int32_t {
    kZRKResAbsent = 1,   // the host has none
    kZRKResUnusable = 2, // the host's bytes could not be unpacked or kept
};

// The resource's bytes (null on any failure); its size goes to *size when size is not null.
const uint8_t *ZRKGetResource(ZRKResMgr *cache, int32_t id, int32_t kind, uint32_t *size);
// The same, telling an absent resource from an unusable one in *failure.
const uint8_t *ZRKGetResourceEx(ZRKResMgr *cache, int32_t id, int32_t kind, uint32_t *size, int32_t *failure);
int32_t ZRKDeleteResMgr(ZRKResMgr *cache);

// Unpacks a container into a new block of the manager (size + 24 zero bytes), or hands a plain
// resource back unchanged (*out == resource).
int32_t ZRKDeComp(ZRKDecompState *state, const uint8_t *resource, uint32_t size, const uint8_t **out,
                  uint32_t *out_size, ZRKMemMgr *mgr);

#endif
