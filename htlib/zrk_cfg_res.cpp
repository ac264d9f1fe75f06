/*
 * Checks a binary configuration resource once, when its parser is created; the name and record
 * lookups then run without bounds checks. The parser keeps pointers into the caller's resource,
 * not a copy, so the resource must outlive it unchanged. A search turns two names into ids, finds
 * the first record that fits them and the two keys, and returns a pointer to its value block. That
 * block and the value size from ZRKGetIdPosSize then go to ZRKGetCorrectOffset, which picks the
 * values of one ink and dot size.
 */
#include "htlib/zrk_cfg_res.h"

#include "core/resource_cursor.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr uint64_t kRecordSize = 8;

// Walks a name table: 0 when it lies within the resource and holds no two equal names, the
// duplicate code when it does, kZRKCfgBadSignature when it runs past the end.
int32_t CheckNames(qr::ResourceCursor table, int32_t duplicate_code, ZRKStrncmpFunc strncmp_fn)
{
    // The count is one byte, at most 255, so names[256] cannot overflow.
    const uint32_t count = table.u8();
    const uint8_t *names[256];
    for (uint32_t i = 0; i < count && !table.failed(); ++i) {
        names[i] = table.here();
        const uint64_t len = table.u8();
        table.skip(len + 1); // the name and its id
    }
    if (table.failed()) return kZRKCfgBadSignature;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = i + 1; j < count; ++j) {
            const uint8_t *a = names[i], *b = names[j];
            // Lengths are compared first, so "AB" and "ABC" are different names; two empty names
            // are equal without a call to strncmp_fn.
            if (a[0] == b[0] && (a[0] == 0 || strncmp_fn(reinterpret_cast<const char *>(a + 1),
                                                         reinterpret_cast<const char *>(b + 1), a[0]) == 0))
                return duplicate_code;
        }
    }
    return 0;
}

int32_t FindName(const uint8_t *table, const char *name, ZRKStrncmpFunc strncmp_fn)
{
    if (name == nullptr) return -1;
    const uint32_t count = table[0];
    const uint8_t *entry = table + 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t len = entry[0];
        if (strncmp_fn(reinterpret_cast<const char *>(entry + 1), name, len) == 0) return entry[1 + len];
        // Steps over the length byte, the name and the id: a name of 3 characters takes 5 bytes.
        entry += len + 2;
    }
    return -1;
}

} // namespace

ZRKCfgResParser *ZRKCreateCfgResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr)
{
    if (res == nullptr || strncmp_fn == nullptr) return nullptr;
    // The size test comes first because the header fields read below end at byte 28.
    if (size < 28 || strncmp_fn(reinterpret_cast<const char *>(res), "HL<c", 4) != 0) {
        ZRKFail(kZRKCfgBadSignature);
        return nullptr;
    }
    auto *p = ZRKAllocArray<ZRKCfgResParser>(mgr);
    if (p == nullptr) return nullptr;
    const uint32_t version = qr::LoadLE16(res + 8);
    if (version != 2 && version != 3) {
        ZRKFail(kZRKCfgBadVersion);
        return nullptr;
    }
    const int32_t value_size = version == 2 ? 1 : 2;
    const uint64_t n1 = qr::LoadLE32(res + 16), n2 = qr::LoadLE32(res + 20), rec = qr::LoadLE32(res + 24);
    const qr::ResourceCursor resource(res, size);
    int32_t rc = CheckNames(resource.at(n1), kZRKCfgDuplicateName1, strncmp_fn);
    if (rc == 0) rc = CheckNames(resource.at(n2), kZRKCfgDuplicateName2, strncmp_fn);
    if (rc == 0) {
        qr::ResourceCursor table = resource.at(rec);
        const uint32_t count = table.u8();
        const uint8_t *records = table.view(count * kRecordSize);
        if (records == nullptr) rc = kZRKCfgBadSignature;
        for (uint32_t i = 0; i < count && rc == 0; ++i) {
            const uint8_t *r = records + i * kRecordSize;
            for (uint32_t j = i + 1; j < count && rc == 0; ++j) {
                const uint8_t *s = records + j * kRecordSize;
                if (r[0] == s[0] && r[1] == s[1] && r[2] == s[2] && r[3] == s[3]) rc = kZRKCfgDuplicateRecord;
            }
            // A value block: entry count, values per entry, then the values.
            qr::ResourceCursor block = resource.at(qr::LoadLE32(r + 4));
            // The two reads happen in the order written, entries first. With 12 entries of 2
            // values at 2 bytes each, the block must still hold 48 bytes.
            const uint64_t entries = block.u8(), per_entry = block.u8();
            if (rc == 0 && !block.has(entries * per_entry * uint64_t(value_size))) rc = kZRKCfgBadSignature;
        }
    }
    if (rc != 0) {
        ZRKFail(rc);
        return nullptr;
    }
    p->resource = res;
    p->names1 = res + n1;
    p->names2 = res + n2;
    p->records = res + rec;
    p->value_size = value_size;
    return p;
}

int32_t ZRKDeleteCfgResParser(ZRKCfgResParser *p, ZRKMemMgr *mgr)
{
    if (p == nullptr) return kZRKCfgNullParser;
    return ZRKFreeMem(mgr, p);
}

const uint8_t *ZRKSearchCorrectMode(const ZRKCfgResParser *p, int32_t key1, int32_t key2, const char *name1,
                                    const char *name2, ZRKStrncmpFunc strncmp_fn)
{
    if (p == nullptr || strncmp_fn == nullptr) return nullptr;
    const int32_t id1 = FindName(p->names1, name1, strncmp_fn);
    const int32_t id2 = FindName(p->names2, name2, strncmp_fn);
    const uint32_t count = p->records[0];
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *r = p->records + 1 + i * kRecordSize;
        if (r[0] != key1 || r[1] != key2) continue;
        // 255 in a record accepts any name, even one that FindName did not find; its -1 equals no
        // id byte. The first fit wins, so a specific record must stand before a general one to be
        // chosen.
        if ((r[2] == 255 || r[2] == id1) && (r[3] == 255 || r[3] == id2)) return p->resource + qr::LoadLE32(r + 4);
    }
    return nullptr;
}

int32_t ZRKGetIdPosSize(const ZRKCfgResParser *p)
{
    // Bytes per correction value: 1 for version 2 and 2 for version 3. The -1 for a null parser is
    // turned away by ZRKGetCorrectOffset.
    return p ? p->value_size : -1;
}

ZRKCorrectOffset ZRKGetCorrectOffset(const uint8_t *block, int32_t ink_code, int32_t dot, int32_t value_size,
                                     const ZRKClrMgr *clr)
{
    ZRKCorrectOffset out{};
    if (block == nullptr || (value_size != 1 && value_size != 2)) return out;
    const uint32_t entries = block[0], per_entry = block[1];
    if (per_entry < 1 || per_entry > 4) {
        ZRKFail(kZRKCfgBadValueCount);
        return out;
    }
    const int32_t position = ZRKGetOutputDthOffOrder(clr, ZRKGetOutputColorOrder(clr, ink_code));
    if (position < 0) return out;
    int64_t first = 0;
    for (int32_t q = 0; q < position; ++q) {
        const int32_t dots = ZRKGetOutputDotNum(clr, ZRKGetOutputColorOrderByDthOff(clr, q));
        if (dots == 0) return out;
        // Entries lie ink after ink, one per dot size. If the inks before this one have 3 and 2
        // dot sizes, dot 1 is entry 6.
        first += dots;
    }
    if (dot < 0 || dot >= ZRKGetOutputDotNum(clr, ZRKGetOutputColorOrder(clr, ink_code))) return out;
    const int64_t entry = first + dot;
    if (entry >= entries) {
        ZRKFail(kZRKCfgBadEntry);
        return out;
    }
    const uint8_t *values = block + 2 + entry * per_entry * value_size;
    for (uint32_t v = 0; v < per_entry; ++v) {
        const int32_t value = value_size == 1 ? values[v] : qr::LoadLE16(values + 2 * v);
        // A value with all bits set is an empty slot and is left out, so later values move up: the
        // bytes 5, 255, 9 give a count of 2 with 5 and 9.
        if (value == (value_size == 1 ? 0xFF : 0xFFFF)) continue;
        out.values[out.count++] = value;
    }
    return out;
}
