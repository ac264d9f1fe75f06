#include "htlib/zrk_lut_cache.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

// One kept rebuild: the key (every input the rebuild reads) followed by its node table and gray
// entries, in one block of the cache's own memory.
struct Entry {
    uint8_t *block = nullptr;
    uint64_t hash = 0;
    uint64_t used = 0; // last use, for eviction
    size_t key_size = 0, table_bytes = 0, gray_bytes = 0;
    size_t Bytes() const { return key_size + table_bytes + gray_bytes; }
};

uint64_t Fnv1a(const uint8_t *key, size_t size)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ key[i]) * 1099511628211ull;
    return h;
}

struct Cache {
    std::mutex mutex;
    Entry entries[kZRKLutCacheEntries];
    uint64_t clock = 0;
    uint32_t hits = 0, misses = 0;
    ZRKLutCacheHashFunc hash = nullptr;

    void Drop(Entry &e)
    {
        std::free(e.block);
        e = Entry{};
    }
    void Clear()
    {
        for (Entry &e : entries) Drop(e);
    }
    size_t Bytes() const
    {
        size_t total = 0;
        for (const Entry &e : entries) total += e.block != nullptr ? e.Bytes() : 0;
        return total;
    }
    ~Cache() { Clear(); }
};

// Constant-initialised, so it exists before any job and goes when the library is unloaded.
Cache cache;

// The rebuild's inputs, serialised; the sizes are known from the validated counts.
struct Key {
    uint8_t *bytes = nullptr;
    size_t size = 0;
};

class Writer {
public:
    explicit Writer(uint8_t *out) : out_(out) {}
    void Bytes(const void *p, size_t n)
    {
        if (out_ != nullptr) std::memcpy(out_ + size_, p, n);
        size_ += n;
    }
    void Word(int32_t v) { Bytes(&v, sizeof v); }
    size_t size() const { return size_; }

private:
    uint8_t *out_;
    size_t size_ = 0;
};

size_t Power(int32_t base, int32_t exp)
{
    size_t r = 1;
    for (int32_t i = 0; i < exp; ++i) r *= static_cast<size_t>(base);
    return r;
}

// Writes the key (or only measures it with a null writer target). The gray LUT enters only when the
// rebuild reads it.
void WriteKey(Writer &w, const ZRKLutSrcInfo &src, const ZRKLutGrayInfo *gray, const uint32_t *dec, const uint32_t *enc,
              const int32_t *srcCoord, int32_t count)
{
    for (int32_t v : {count, src.grid, src.inks, src.dim, src.gamma, src.ink10_flag, src.ink10_plane, src.duty_factor})
        w.Word(v);
    w.Bytes(src.grid_pos, sizeof src.grid_pos);
    w.Bytes(dec, 256 * sizeof(uint32_t));
    w.Bytes(enc, 257 * sizeof(uint32_t));
    w.Bytes(srcCoord, 256 * sizeof(int32_t));
    w.Bytes(src.nodes, Power(src.grid, src.dim) * static_cast<size_t>(src.inks));
    w.Word(gray != nullptr ? 1 : 0);
    if (gray == nullptr) return;
    for (int32_t v : {gray->grid, gray->inks, gray->gamma, gray->ink10_flag, gray->ink10_plane}) w.Word(v);
    w.Bytes(gray->grid_pos, sizeof gray->grid_pos);
    w.Bytes(gray->values, static_cast<size_t>(gray->grid) * static_cast<size_t>(gray->inks) * sizeof(int32_t));
}

} // namespace

uint32_t *ZRKRebuildLutCached(const ZRKLutSrcInfo *src, const ZRKLutGrayInfo *gray, const uint32_t *dec,
                              const uint32_t *enc, const int32_t *srcCoord, int32_t count, ZRKMemMgr *mem,
                              uint8_t *grayOut)
{
    // Inputs whose size the key could not be measured from go straight to the rebuild, which
    // refuses what it cannot use. The rebuild grids have at most 64 points per axis, which keeps
    // every size below in 32 bits.
    const bool sized = src != nullptr && dec != nullptr && enc != nullptr && srcCoord != nullptr &&
                       src->nodes != nullptr && src->inks >= 1 && src->inks <= 12 && src->grid >= 2 &&
                       src->grid <= kZRKLutMaxSrcGrid && (src->dim == 3 || src->dim == 4) && count >= 2 && count <= 64;
    if (!sized) return ZRKRebuildLut(src, gray, dec, enc, srcCoord, count, mem, grayOut);
    const bool withGray = src->dim == 3 && gray != nullptr && grayOut != nullptr;
    if (withGray &&
        (gray->values == nullptr || gray->inks != src->inks || gray->grid < 2 || gray->grid > kZRKLutMaxGrayGrid))
        return ZRKRebuildLut(src, gray, dec, enc, srcCoord, count, mem, grayOut);
    const ZRKLutGrayInfo *keyGray = withGray ? gray : nullptr;

    const size_t unitBytes = static_cast<size_t>(ZRKGetLutUnitSizeU32(src->inks)) * 4;
    const size_t tableBytes = Power(count, src->dim) * unitBytes;
    const size_t grayBytes = withGray ? static_cast<size_t>(count) * unitBytes : 0;
    Writer measure(nullptr);
    WriteKey(measure, *src, keyGray, dec, enc, srcCoord, count);
    const size_t keySize = measure.size();
    const size_t total = keySize + tableBytes + grayBytes;
    if (total > kZRKLutCacheBytes) return ZRKRebuildLut(src, gray, dec, enc, srcCoord, count, mem, grayOut);

    // The block that a miss keeps; without memory for it the table is rebuilt and not kept.
    auto *block = static_cast<uint8_t *>(std::malloc(total));
    if (block == nullptr) return ZRKRebuildLut(src, gray, dec, enc, srcCoord, count, mem, grayOut);
    Writer key(block);
    WriteKey(key, *src, keyGray, dec, enc, srcCoord, count);

    ZRKLutCacheHashFunc hashOf = &Fnv1a;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.hash != nullptr) hashOf = cache.hash;
    }
    const uint64_t hash = hashOf(block, keySize);
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (Entry &e : cache.entries) {
            if (e.block == nullptr || e.hash != hash || e.key_size != keySize || e.table_bytes != tableBytes ||
                e.gray_bytes != grayBytes || std::memcmp(e.block, block, keySize) != 0)
                continue;
            std::free(block);
            // The table is the instance's block, as the rebuild's would be: the job frees it.
            auto *table = ZRKAllocArray<uint32_t>(mem, tableBytes / 4);
            if (table == nullptr) return nullptr;
            std::memcpy(table, e.block + keySize, tableBytes);
            if (grayBytes != 0) std::memcpy(grayOut, e.block + keySize + tableBytes, grayBytes);
            e.used = ++cache.clock;
            ++cache.hits;
            return table;
        }
        ++cache.misses;
    }

    uint32_t *table = ZRKRebuildLut(src, gray, dec, enc, srcCoord, count, mem, grayOut);
    if (table == nullptr) {
        std::free(block);
        return nullptr;
    }
    std::memcpy(block + keySize, table, tableBytes);
    if (grayBytes != 0) std::memcpy(block + keySize + tableBytes, grayOut, grayBytes);

    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const Entry &e : cache.entries)
        if (e.block != nullptr && e.hash == hash && e.key_size == keySize &&
            std::memcmp(e.block, block, keySize) == 0) {
            // Another job kept the same table meanwhile.
            std::free(block);
            return table;
        }
    // Room by evicting the least recently used tables.
    for (;;) {
        Entry *empty = nullptr, *oldest = nullptr;
        for (Entry &e : cache.entries) {
            if (e.block == nullptr)
                empty = &e;
            else if (oldest == nullptr || e.used < oldest->used)
                oldest = &e;
        }
        if (empty != nullptr && cache.Bytes() + total <= kZRKLutCacheBytes) {
            *empty = Entry{block, hash, ++cache.clock, keySize, tableBytes, grayBytes};
            return table;
        }
        if (oldest == nullptr) break; // cannot happen: total fits an empty cache
        cache.Drop(*oldest);
    }
    std::free(block);
    return table;
}

void ZRKClearLutCache()
{
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.Clear();
}

ZRKLutCacheStats ZRKGetLutCacheStats()
{
    std::lock_guard<std::mutex> lock(cache.mutex);
    uint32_t n = 0;
    for (const Entry &e : cache.entries) n += e.block != nullptr ? 1 : 0;
    return {cache.hits, cache.misses, n, cache.Bytes()};
}

void ZRKSetLutCacheHashForTests(ZRKLutCacheHashFunc hash)
{
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.hash = hash;
}
