/*
 * Reads gain lines out of a binary resource: creation checks the header and that the entry table
 * fits, then a lookup walks the table by ink code to an eight-byte record and interpolates or
 * copies its two points. The parser keeps a pointer to the bytes, not a copy, so the resource has
 * to outlive its use.
 */
#include "htlib/zrk_rate_res.h"

#include "core/byte_order.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr uint8_t kSignature[8] = {0xA9, 0x81, 0x55, 0x27, 0x40, 0xAA, 0x35, 0x4A};
constexpr uint64_t kEntries = 32;

// The two-point record of (ink, column): null when the ink has no entry, the offset is 0 or the
// record does not lie within the resource.
const uint8_t *FindRecord(const ZRKRateResParser *p, int32_t code, int32_t column)
{
    // An entry is an ink code and one 16-bit offset per column: with three columns it takes 8
    // bytes, and entry 2 starts at 32 + 16 = 48.
    const uint64_t entry_size = 2 + 2 * uint64_t(p->column_count);
    for (int32_t e = 0; e < p->entry_count; ++e) {
        const uint8_t *entry = p->resource + kEntries + uint64_t(e) * entry_size;
        if (qr::LoadSignedLE16(entry) != code) continue;
        const int32_t off = qr::LoadSignedLE16(entry + 2 + 2 * column);
        // Offsets count from the start of the resource. They are checked at each lookup because
        // creation verifies the table's extent but not the records.
        if (off <= 0 || uint64_t(off) + 8 > p->size) return nullptr;
        return p->resource + off;
    }
    return nullptr;
}

} // namespace

ZRKRateResParser *ZRKCreateRateResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr)
{
    if (res == nullptr || strncmp_fn == nullptr) return nullptr;
    if (size < kEntries || size > UINT32_MAX ||
        strncmp_fn(reinterpret_cast<const char *>(res), reinterpret_cast<const char *>(kSignature), 8) != 0) {
        ZRKFail(kZRKRateBadSignature);
        return nullptr;
    }
    const uint64_t e = res[18], d = res[19];
    // This bound lets FindRecord read each entry without a further size test.
    if (kEntries + e * (2 + 2 * d) > size) {
        ZRKFail(kZRKRateBadSignature);
        return nullptr;
    }
    auto *p = ZRKAllocArray<ZRKRateResParser>(mgr);
    if (p == nullptr) return nullptr;
    if (qr::LoadLE16(res + 8) != 1) {
        ZRKFail(kZRKRateBadVersion);
        return nullptr;
    }
    if (res[20] != 1) {
        ZRKFail(kZRKRateBadFormat);
        return nullptr;
    }
    p->resource = res;
    p->value16 = qr::LoadSignedLE16(res + 16);
    p->format = res[20];
    p->entry_count = static_cast<int32_t>(e);
    p->column_count = static_cast<int32_t>(d);
    p->size = static_cast<uint32_t>(size);
    return p;
}

int32_t ZRKDeleteRateResParser(ZRKRateResParser *p, ZRKMemMgr *mgr)
{
    if (p == nullptr) return kZRKRateNullParser;
    return ZRKFreeMem(mgr, p);
}

int32_t ZRKGetCorrectValue(const ZRKRateResParser *p, int32_t code, int32_t column, int32_t c)
{
    if (p == nullptr) return -1;
    if (column < 0 || column >= p->column_count) {
        ZRKFail(kZRKRateBadColumn);
        return -1;
    }
    const uint8_t *r = FindRecord(p, code, column);
    if (r == nullptr || c < 0 || c > 255) return -1;
    const int64_t x0 = qr::LoadSignedLE16(r), y0 = qr::LoadSignedLE16(r + 2), x1 = qr::LoadSignedLE16(r + 4),
                  y1 = qr::LoadSignedLE16(r + 6);
    // Equal x values would make the division below divide by zero.
    if (x0 == x1) {
        ZRKFail(kZRKRateFlatLine);
        return -1;
    }
    // Signed 32-bit arithmetic as the format defines it: products and the shift wrap at 32 bits.
    const auto num = static_cast<int32_t>(static_cast<uint32_t>((c - x0) * y1 + y0 * (x1 - c)) << 8);
    // Points (0, 128) and (255, 128) at level 100 give (12800 + 19840) << 8 = 8355840, divided by
    // 255 is 32768, plus 0x8000 is 65536, a gain of 1.0. The 64-bit division keeps INT32_MIN / -1
    // from overflowing.
    const int64_t q = int64_t{num} / (x1 - x0);
    return static_cast<int32_t>(static_cast<uint32_t>(q) + 0x8000u);
}

int32_t ZRKGetRateData2Point(const ZRKRateResParser *p, int32_t out[4], int32_t code, int32_t column)
{
    if (p == nullptr || out == nullptr || column < 0 || column >= p->column_count) return 1;
    const uint8_t *r = FindRecord(p, code, column);
    if (r == nullptr) return 1;
    for (int i = 0; i < 4; ++i) out[i] = qr::LoadSignedLE16(r + 2 * i);
    return 0;
}
