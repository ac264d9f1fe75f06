/*
 * Hands out private, unpacked copies of host resources and keeps them in a linked list. A request
 * searches the list by id; on a miss it asks the host, runs the bytes through ZRKDeComp, copies
 * them if they came back unchanged, releases the host's block and puts a new node at the head.
 * Returned pointers belong to the cache and are valid until ZRKDeleteResMgr.
 */
#include "htlib/zrk_res_mgr.h"

#include <cstring>

#include "core/byte_order.h"
#include "htlib/zrk_decompress.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr uint8_t kSignature[7] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C};
// The byte after the seven signature bytes tells the containers apart: this one is only unpacked,
// the next also has its LUT table reordered from ink planes to nodes.
constexpr uint8_t kPacked = 0xB9;
constexpr uint8_t kPackedPlanarLut = 0xBA;
constexpr uint64_t kTail = 24; // zero bytes after every cached resource

bool IsTag(const uint8_t *p, const char *tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

// Locates the node table of a LUT resource whose table was stored ink-planar.
int32_t FindPlanarTable(const uint8_t *d, uint64_t n, uint64_t *table, uint64_t *size, uint32_t *inks)
{
    if (n < 2 || d[0] != 'Q' || d[1] != 'R') return kZRKDeCompBadPlanarLut;
    uint64_t grids[4] = {1, 1, 1, 1};
    int dims = 3;
    uint64_t start = 0;
    // Byte 14 selects the layout. This one has fixed offsets and three axes, and the table follows
    // 76 header bytes plus one byte per grid point of each axis: with 17 points per axis it starts
    // at 76 + 51 = 127.
    if (n > 16 && (d[14] == '2' || d[14] == ' ')) {
        if (n < 76 || d[15] < '1' || d[15] > '3') return kZRKDeCompBadPlanarLut;
        for (int a = 0; a < 3; ++a) grids[a] = d[72 + a];
        *inks = d[75];
        start = 76 + grids[0] + grids[1] + grids[2];
    } else {
        if (n < 17 || d[15] != '5' || d[16] != '5') return kZRKDeCompBadPlanarLut;
        uint64_t block = 0;
        bool found = false;
        // Looks for the first "clut" entry in steps of four bytes; the word after the tag is the
        // block's offset from the start of the resource, where the tag must appear again.
        for (uint64_t off = 16; off < n && !found; off += 4) {
            if (off + 8 > n || !IsTag(d + off, "clut")) continue;
            block = qr::LoadLE32(d + off + 4);
            found = true;
        }
        // Eleven bytes cover the tag, the axis and ink counts and up to four grid counts at 7 to
        // 10, so the reads below stay within the resource.
        if (!found || block + 11 > n || !IsTag(d + block, "clut")) return kZRKDeCompBadPlanarLut;
        dims = d[block + 4];
        if (dims != 3 && dims != 4) return kZRKDeCompBadPlanarLut;
        *inks = d[block + 5];
        uint64_t sum = 0;
        for (int a = 0; a < dims; ++a) {
            grids[a] = d[block + 7 + a];
            sum += grids[a];
        }
        // Four axes of 9 points and 4 inks put the table at block + 7 + 4 + 4 + 36 = block + 51.
        start = block + 7 + dims + *inks + sum;
    }
    const uint64_t t = grids[0] * grids[1] * grids[2] * grids[3] * *inks;
    // The product of five byte-sized factors cannot wrap 64 bits. Testing start > n first keeps n
    // - start from wrapping, and the test for zero inks has to precede the modulo.
    if (t > n || *inks == 0 || start > n || t > n - start || t % *inks != 0) return kZRKDeCompBadPlanarLut;
    *table = start;
    *size = t;
    return 0;
}

} // namespace

int32_t ZRKDeComp(ZRKDecompState *state, const uint8_t *resource, uint32_t size, const uint8_t **out,
                  uint32_t *out_size, ZRKMemMgr *mgr)
{
    if (state == nullptr || resource == nullptr || out == nullptr || mgr == nullptr) return kZRKDeCompBadStream;
    // Whatever lacks the signature or a known kind byte counts as plain, as does a resource under
    // 8 bytes. The unchanged pointer tells the caller that no block was allocated.
    if (size < 8 || std::memcmp(resource, kSignature, 7) != 0 ||
        (resource[7] != kPacked && resource[7] != kPackedPlanarLut)) {
        *out = resource;
        if (out_size != nullptr) *out_size = size;
        return 0;
    }
    if (size < 16) return kZRKDeCompBadStream;
    const uint64_t coded = qr::LoadLE32(resource + 8);
    const uint64_t decoded = qr::LoadLE32(resource + 12);
    // The coded stream must lie within the resource. Its length does not bound the decoded length:
    // code bits left out at the end read as zeros.
    if (coded < 4 || coded > uint64_t{size} - 12 || decoded == 0) return kZRKDeCompBadStream;
    // With a 32-bit size_t, a decoded length close to 4 GiB plus the tail would wrap to a tiny
    // allocation.
    if (decoded + kTail > SIZE_MAX) return kZRKDeCompNoMemory;
    auto *buffer = static_cast<uint8_t *>(ZRKAllocMem(mgr, static_cast<size_t>(decoded + kTail)));
    if (buffer == nullptr) return kZRKDeCompNoMemory;
    const uint32_t written =
        ZRKDecompress(resource + 12, static_cast<uint32_t>(coded), buffer, static_cast<uint32_t>(decoded), state);
    if (written != decoded) {
        ZRKFreeMem(mgr, buffer);
        return kZRKDeCompBadStream;
    }
    if (resource[7] == kPackedPlanarLut) {
        uint64_t table = 0, t = 0;
        uint32_t inks = 0;
        int32_t rc = FindPlanarTable(buffer, decoded, &table, &t, &inks);
        if (rc != 0) {
            ZRKFreeMem(mgr, buffer);
            return rc;
        }
        // The reordering needs a second buffer: written in place, it would overwrite plane bytes
        // not yet read.
        auto *temp = static_cast<uint8_t *>(ZRKAllocMem(mgr, static_cast<size_t>(t)));
        if (temp == nullptr) {
            ZRKFreeMem(mgr, buffer);
            return kZRKDeCompNoMemory;
        }
        const uint64_t nodes = t / inks;
        const uint8_t *planes = buffer + table;
        // Byte k of a node comes from plane k: with 2 inks and 3 nodes, a0 a1 a2 b0 b1 b2 becomes
        // a0 b0 a1 b1 a2 b2.
        for (uint64_t node = 0; node < nodes; ++node)
            for (uint32_t k = 0; k < inks; ++k) temp[node * inks + k] = planes[k * nodes + node];
        std::memcpy(buffer + table, temp, static_cast<size_t>(t));
        rc = ZRKFreeMem(mgr, temp);
        if (rc != 0) {
            ZRKFreeMem(mgr, buffer);
            return rc;
        }
    }
    *out = buffer;
    if (out_size != nullptr) *out_size = static_cast<uint32_t>(decoded);
    return 0;
}

ZRKResMgr *ZRKCreateResMgr(ZRKGetResourceFunc get_resource, ZRKFreeResourceFunc free_resource, void *context,
                           ZRKMemcpyFunc memcpy_fn, ZRKMemMgr *mgr)
{
    if (get_resource == nullptr || free_resource == nullptr || memcpy_fn == nullptr || mgr == nullptr) return nullptr;
    auto *cache = ZRKAllocArray<ZRKResMgr>(mgr);
    if (cache == nullptr) return nullptr;
    if (ZRKDeCompNew(&cache->decomp, mgr) != 0) return nullptr;
    cache->get_resource = get_resource;
    cache->free_resource = free_resource;
    cache->context = context;
    cache->memcpy_fn = memcpy_fn;
    cache->mgr = mgr;
    return cache;
}

const uint8_t *ZRKGetResource(ZRKResMgr *cache, int32_t id, int32_t kind, uint32_t *size)
{
    int32_t failure = 0;
    return ZRKGetResourceEx(cache, id, kind, size, &failure);
}

const uint8_t *ZRKGetResourceEx(ZRKResMgr *cache, int32_t id, int32_t kind, uint32_t *size, int32_t *failure)
{
    *failure = kZRKResUnusable;
    if (cache == nullptr) return nullptr;
    for (ZRKResNode *node = cache->first; node != nullptr; node = node->next) {
        // The id alone decides a hit; asking for a cached id with another kind returns the bytes
        // already stored.
        if (node->id == id && node->data != nullptr) {
            if (size != nullptr) *size = node->size;
            *failure = 0;
            return node->data;
        }
    }
    uint32_t host_size = 0;
    void *host = cache->get_resource(cache->context, &host_size, id, kind);
    // An absent resource leaves no node, so the next request for it asks the host again.
    if (host == nullptr) {
        *failure = kZRKResAbsent;
        return nullptr;
    }
    const auto *bytes = static_cast<const uint8_t *>(host);
    const uint8_t *data = nullptr;
    uint32_t data_size = 0;
    if (ZRKDeComp(cache->decomp, bytes, host_size, &data, &data_size, cache->mgr) != 0) {
        cache->free_resource(cache->context, host);
        return nullptr;
    }
    uint8_t *own = const_cast<uint8_t *>(data);
    // Equal pointers mean a plain resource that still lies in the host's block, so it must be
    // copied before that block is released. An unpacked one is already the cache's own.
    if (data == bytes) {
        own = static_cast<uint8_t *>(ZRKAllocMem(cache->mgr, size_t{host_size} + kTail));
        if (own == nullptr) {
            cache->free_resource(cache->context, host);
            return nullptr;
        }
        cache->memcpy_fn(own, bytes, host_size);
    }
    cache->free_resource(cache->context, host);
    auto *node = ZRKAllocArray<ZRKResNode>(cache->mgr);
    if (node == nullptr) return nullptr;
    node->next = cache->first;
    node->id = id;
    node->data = own;
    node->size = data_size;
    cache->first = node;
    if (size != nullptr) *size = data_size;
    *failure = 0;
    return own;
}

int32_t ZRKDeleteResMgr(ZRKResMgr *cache)
{
    if (cache == nullptr) return kZRKResMgrNull;
    ZRKMemMgr *mgr = cache->mgr;
    // Deletion carries on after an error and reports the first one. Each next pointer is read
    // before its node is freed, and the cache goes last because it holds the list head.
    int32_t first_error = ZRKDeCompDelete(cache->decomp, mgr);
    ZRKResNode *node = cache->first;
    while (node != nullptr) {
        ZRKResNode *next = node->next;
        int32_t rc = ZRKFreeMem(mgr, node->data);
        if (first_error == 0) first_error = rc;
        rc = ZRKFreeMem(mgr, node);
        if (first_error == 0) first_error = rc;
        node = next;
    }
    const int32_t rc = ZRKFreeMem(mgr, cache);
    return first_error != 0 ? first_error : rc;
}
