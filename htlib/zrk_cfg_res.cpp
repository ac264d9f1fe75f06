#include "htlib/zrk_cfg_res.h"

#include "htlib/zrk_bytes.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr uint64_t kRecordSize = 8;

// Walks a name table: 0 when it lies within the resource and holds no two equal names, the
// duplicate code when it does, kZRKCfgBadSignature when it runs past the end.
int32_t CheckNames(const uint8_t *res, uint64_t size, uint64_t off, int32_t duplicate_code,
                   ZRKStrncmpFunc strncmp_fn) {
    if (off >= size) return kZRKCfgBadSignature;
    const uint32_t count = res[off];
    uint64_t pos = off + 1;
    uint64_t starts[256];
    for (uint32_t i = 0; i < count; ++i) {
        if (pos >= size) return kZRKCfgBadSignature;
        const uint64_t len = res[pos];
        if (size - pos < len + 2) return kZRKCfgBadSignature;
        starts[i] = pos;
        pos += len + 2;
    }
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = i + 1; j < count; ++j) {
            const uint8_t *a = res + starts[i], *b = res + starts[j];
            if (a[0] == b[0] &&
                (a[0] == 0 || strncmp_fn(reinterpret_cast<const char *>(a + 1), reinterpret_cast<const char *>(b + 1), a[0]) == 0))
                return duplicate_code;
        }
    }
    return 0;
}

int32_t FindName(const uint8_t *table, const char *name, ZRKStrncmpFunc strncmp_fn) {
    if (name == nullptr) return -1;
    const uint32_t count = table[0];
    const uint8_t *entry = table + 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t len = entry[0];
        if (strncmp_fn(reinterpret_cast<const char *>(entry + 1), name, len) == 0) return entry[1 + len];
        entry += len + 2;
    }
    return -1;
}

}  // namespace

ZRKCfgResParser *ZRKCreateCfgResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr) {
    if (res == nullptr || strncmp_fn == nullptr) return nullptr;
    if (size < 28 || strncmp_fn(reinterpret_cast<const char *>(res), "HL<c", 4) != 0) {
        ZRKSetErrorInfo(kZRKCfgBadSignature);
        return nullptr;
    }
    auto *p = ZRKAllocArray<ZRKCfgResParser>(mgr);
    if (p == nullptr) return nullptr;
    const uint32_t version = LeToUint16(res + 8);
    if (version != 2 && version != 3) {
        ZRKSetErrorInfo(kZRKCfgBadVersion);
        return nullptr;
    }
    const int32_t value_size = version == 2 ? 1 : 2;
    const uint64_t n1 = LeToUint32(res + 16), n2 = LeToUint32(res + 20), rec = LeToUint32(res + 24);
    int32_t rc = CheckNames(res, size, n1, kZRKCfgDuplicateName1, strncmp_fn);
    if (rc == 0) rc = CheckNames(res, size, n2, kZRKCfgDuplicateName2, strncmp_fn);
    if (rc == 0 && rec >= size) rc = kZRKCfgBadSignature;
    if (rc == 0) {
        const uint32_t count = res[rec];
        if (size - rec - 1 < count * kRecordSize) rc = kZRKCfgBadSignature;
        for (uint32_t i = 0; i < count && rc == 0; ++i) {
            const uint8_t *r = res + rec + 1 + i * kRecordSize;
            for (uint32_t j = i + 1; j < count && rc == 0; ++j) {
                const uint8_t *s = res + rec + 1 + j * kRecordSize;
                if (r[0] == s[0] && r[1] == s[1] && r[2] == s[2] && r[3] == s[3]) rc = kZRKCfgDuplicateRecord;
            }
            const uint64_t block = LeToUint32(r + 4);
            if (rc == 0 && (block > size - 2 ||
                            size - block - 2 < uint64_t{res[block]} * res[block + 1] * uint64_t(value_size)))
                rc = kZRKCfgBadSignature;
        }
    }
    if (rc != 0) {
        ZRKSetErrorInfo(rc);
        return nullptr;
    }
    p->resource = res;
    p->names1 = res + n1;
    p->names2 = res + n2;
    p->records = res + rec;
    p->value_size = value_size;
    return p;
}

int32_t ZRKDeleteCfgResParser(ZRKCfgResParser *p, ZRKMemMgr *mgr) {
    if (p == nullptr) return kZRKCfgNullParser;
    return ZRKFreeMem(mgr, p);
}

const uint8_t *ZRKSearchCorrectMode(const ZRKCfgResParser *p, int32_t key1, int32_t key2, const char *name1,
                                    const char *name2, ZRKStrncmpFunc strncmp_fn) {
    if (p == nullptr || strncmp_fn == nullptr) return nullptr;
    const int32_t id1 = FindName(p->names1, name1, strncmp_fn);
    const int32_t id2 = FindName(p->names2, name2, strncmp_fn);
    const uint32_t count = p->records[0];
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *r = p->records + 1 + i * kRecordSize;
        if (r[0] != key1 || r[1] != key2) continue;
        if ((r[2] == 255 || r[2] == id1) && (r[3] == 255 || r[3] == id2)) return p->resource + LeToUint32(r + 4);
    }
    return nullptr;
}

int32_t ZRKGetIdPosSize(const ZRKCfgResParser *p) { return p ? p->value_size : -1; }

ZRKCorrectOffset ZRKGetCorrectOffset(const uint8_t *block, int32_t ink_code, int32_t dot, int32_t value_size,
                                     const ZRKClrMgr *clr) {
    ZRKCorrectOffset out{};
    if (block == nullptr || (value_size != 1 && value_size != 2)) return out;
    const uint32_t entries = block[0], per_entry = block[1];
    if (per_entry < 1 || per_entry > 4) {
        ZRKSetErrorInfo(kZRKCfgBadValueCount);
        return out;
    }
    const int32_t position = ZRKGetOutputDthOffOrder(clr, ZRKGetOutputColorOrder(clr, ink_code));
    if (position < 0) return out;
    int64_t first = 0;
    for (int32_t q = 0; q < position; ++q) {
        const int32_t dots = ZRKGetOutputDotNum(clr, ZRKGetOutputColorOrderByDthOff(clr, q));
        if (dots == 0) return out;
        first += dots;
    }
    if (dot < 0 || dot >= ZRKGetOutputDotNum(clr, ZRKGetOutputColorOrder(clr, ink_code))) return out;
    const int64_t entry = first + dot;
    if (entry >= entries) {
        ZRKSetErrorInfo(kZRKCfgBadEntry);
        return out;
    }
    const uint8_t *values = block + 2 + entry * per_entry * value_size;
    for (uint32_t v = 0; v < per_entry; ++v) {
        const int32_t value = value_size == 1 ? values[v] : LeToUint16(values + 2 * v);
        if (value == (value_size == 1 ? 0xFF : 0xFFFF)) continue;
        out.values[out.count++] = value;
    }
    return out;
}
