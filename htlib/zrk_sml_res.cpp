/*
 * Turns an SML resource into one flat parser object with a record per ink, for 1 to 12 inks.
 * Creation checks the header, gathers the table chain, then goes from each ink entry to its ink
 * record, on to a dot record, and from there to a weight and a gamma record. Small values are
 * copied, while the rates stay in the resource, which therefore has to outlive the parser. The
 * resource is range-checked during creation, so the getters just find the ink by its code and test
 * their own arguments.
 */
#include "htlib/zrk_sml_res.h"

#include "core/resource_cursor.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr uint8_t kSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};

// One table of the chain: count entries of entry_size bytes each, lying in the resource. Null
// entries mean that the id did not occur.
struct Table {
    const uint8_t *entries = nullptr;
    uint32_t count = 0;
    uint32_t entry_size = 0;
};

// A cursor at the record an entry of table 1, 2 or 3 points to; failed when the entry is missing
// (no table, index out of range, offset 0) or the record does not hold `need` bytes.
qr::ResourceCursor Follow(const qr::ResourceCursor &resource, const Table &t, uint32_t index, uint64_t need)
{
    // Stays 0 when the table or the index is missing, so those cases and a stored offset of 0
    // share one test below.
    uint64_t off = 0;
    // An entry begins with a 32-bit offset from the start of the resource; with 6-byte entries,
    // index 2 is read from bytes 12 to 15.
    if (t.entries != nullptr && index < t.count && t.entry_size >= 4)
        off = qr::LoadLE32(t.entries + uint64_t{index} * t.entry_size);
    qr::ResourceCursor record = resource.at(off);
    if (off == 0 || !record.has(need)) record.fail();
    return record;
}

} // namespace

ZRKSmlResParser *ZRKCreateSmlResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr)
{
    if (res == nullptr || strncmp_fn == nullptr) return nullptr;
    // The header fields read below end with the 16-bit level count at offset 16, hence 18 bytes.
    // The signature is at 4, the version at 8 and the chain offset at 12.
    if (size < 18 ||
        strncmp_fn(reinterpret_cast<const char *>(res + 4), reinterpret_cast<const char *>(kSignature), 4) != 0) {
        ZRKFail(kZRKSmlBadSignature);
        return nullptr;
    }
    auto *p = ZRKAllocArray<ZRKSmlResParser>(mgr);
    if (p == nullptr) return nullptr;
    if (qr::LoadLE32(res + 8) != 5) {
        ZRKFail(kZRKSmlBadVersion);
        return nullptr;
    }
    const uint64_t grad = qr::LoadLE16(res + 16);

    // The table chain; a later table with the same id replaces an earlier one.
    const qr::ResourceCursor resource(res, size);
    Table tables[6];
    qr::ResourceCursor chain = resource.at(qr::LoadLE32(res + 12));
    const uint32_t table_count = chain.u8();
    if (chain.failed() || table_count == 0) return nullptr;
    for (uint32_t t = 0; t < table_count; ++t) {
        // The declarators are evaluated from left to right, so their order here is the byte order
        // in the resource. An id above 5 would index past tables.
        const uint32_t id = chain.u8(), count = chain.u8(), entry_size = chain.u8();
        if (chain.failed() || id > 5) return nullptr;
        const uint8_t *entries = chain.view(uint64_t{count} * entry_size);
        if (entries == nullptr) return nullptr;
        tables[id] = Table{entries, count, entry_size};
    }
    const Table &inks = tables[0];
    if (inks.entries == nullptr || inks.count < 1 || inks.count > 12 || inks.entry_size < 5) return nullptr;

    for (uint32_t i = 0; i < inks.count; ++i) {
        // Byte 0 of an ink entry is its code and bytes 1 to 4 are the offset of its record, which
        // is why entries need at least 5 bytes.
        const uint8_t *entry = inks.entries + uint64_t{i} * inks.entry_size;
        p->codes[i] = entry[0];
        const uint64_t ink_off = qr::LoadLE32(entry + 1);
        const uint8_t *ink = resource.at(ink_off).view(2);
        if (ink_off == 0 || ink == nullptr) return nullptr;
        if (ink[1] != 255) {
            ZRKFail(kZRKSmlBadInkRecord);
            return nullptr;
        }
        // The dot record gives the weight index, dot count and gamma index in bytes 2, 3 and 4.
        // Viewing its 6 bytes leaves the cursor on the rates that follow.
        qr::ResourceCursor dot_record = Follow(resource, tables[3], ink[0], 6);
        const uint8_t *dot = dot_record.view(6);
        if (dot == nullptr) {
            ZRKFail(kZRKSmlNoDotInfo);
            return nullptr;
        }
        qr::ResourceCursor weight_record = Follow(resource, tables[1], dot[2], 4);
        const uint8_t *weight = weight_record.view(4);
        if (weight == nullptr) {
            ZRKFail(kZRKSmlNoWeight);
            return nullptr;
        }
        const uint32_t dots = dot[3];
        if (weight[3] != dots || dots > kZRKSmlMaxDots) {
            ZRKFail(kZRKSmlBadDotNum);
            return nullptr;
        }
        const uint8_t *gamma = Follow(resource, tables[2], dot[4], 5).view(5);
        if (gamma == nullptr) {
            ZRKFail(kZRKSmlNoDblGamma);
            return nullptr;
        }
        // Weight records and the rate table must lie within the resource, and every rate within
        // full scale, so that the tables built from them need no checks.
        const uint32_t bpe = weight[0];
        if (!weight_record.has(6 * uint64_t{dots})) return nullptr;
        // With 3 dots, 256 levels and 2 bytes per entry the rates take 1536 bytes. An entry needs
        // 2 bytes because each rate is read as 16 bits; without dots or levels nothing is read and
        // the test is skipped.
        if (dots > 0 && grad > 0 && (bpe < 2 || !dot_record.has(uint64_t{dots} * grad * bpe))) return nullptr;
        const uint8_t *rates = dot_record.here();
        for (uint64_t k = 0; k < uint64_t{dots} * grad; ++k)
            if (qr::LoadLE16(rates + k * bpe) > kZRKSmlFullScale) return nullptr;

        ZRKSmlInkRecord &r = p->inks[i];
        r.rate_table = rates;
        r.max_value = qr::LoadLE16(weight + 1);
        r.bytes_per_entry = static_cast<int32_t>(bpe);
        r.grad_num = static_cast<int32_t>(grad);
        r.dot_num = static_cast<int32_t>(dots);
        // Each dot has 6 bytes, of which the first two hold the signed weight. The division
        // truncates toward zero: 125 becomes 12 and -125 becomes -12.
        for (uint32_t d = 0; d < dots; ++d) r.weight[d] = qr::LoadSignedLE16(weight + 4 + 6 * d) / 10;
        r.dbl_gamma0 = qr::LoadLE16(gamma + 1);
        r.dbl_gamma255 = qr::LoadLE16(gamma + 3);
    }
    // Stored codes are single bytes, 0 to 255, so -1 cannot be mistaken for one.
    for (uint32_t i = inks.count; i < 12; ++i) p->codes[i] = -1;
    p->ink_count = static_cast<int32_t>(inks.count);
    return p;
}

int32_t ZRKDeleteSmlResParser(ZRKSmlResParser *p, ZRKMemMgr *mgr)
{
    if (p == nullptr) return kZRKSmlNullParser;
    return ZRKFreeMem(mgr, p);
}

namespace {
const ZRKSmlInkRecord *FindInk(const ZRKSmlResParser *p, int32_t code)
{
    if (p == nullptr) return nullptr;
    // If two entries carry the same code, the first one is found.
    for (int32_t i = 0; i < p->ink_count && i < 12; ++i)
        if (p->codes[i] == code) return &p->inks[i];
    return nullptr;
}
} // namespace

int32_t ZRKGetSmlGradNum(const ZRKSmlResParser *p, int32_t code)
{
    const ZRKSmlInkRecord *r = FindInk(p, code);
    return r ? r->grad_num : 0;
}
int32_t ZRKGetSmlMaxValue(const ZRKSmlResParser *p, int32_t code)
{
    const ZRKSmlInkRecord *r = FindInk(p, code);
    return r ? r->max_value : 0;
}
int32_t ZRKGetSmlDotNum(const ZRKSmlResParser *p, int32_t code)
{
    const ZRKSmlInkRecord *r = FindInk(p, code);
    return r ? r->dot_num : 0;
}
int32_t ZRKGetSmlDotWeight(const ZRKSmlResParser *p, int32_t code, int32_t dot)
{
    const ZRKSmlInkRecord *r = FindInk(p, code);
    if (r == nullptr || dot < 0 || dot >= kZRKSmlMaxDots) return 0;
    return r->weight[dot];
}
int32_t ZRKGetSmlGenerateRate(const ZRKSmlResParser *p, int32_t code, int32_t dot, int32_t level)
{
    const ZRKSmlInkRecord *r = FindInk(p, code);
    // Failure is -1 because 0 is a possible rate.
    if (r == nullptr || r->rate_table == nullptr || dot < 0 || dot >= r->dot_num || level < 0 || level >= r->grad_num)
        return -1;
    // Rates lie dot by dot: with 256 levels and 2 bytes per entry, dot 1 at level 10 is entry 266,
    // at byte 532.
    const uint64_t entry = uint64_t(level) + uint64_t(dot) * uint64_t(r->grad_num);
    return qr::LoadLE16(r->rate_table + entry * uint64_t(r->bytes_per_entry));
}
int32_t ZRKGetSmlDoubleGamma0(const ZRKSmlResParser *p, int32_t code)
{
    const ZRKSmlInkRecord *r = FindInk(p, code);
    return r ? r->dbl_gamma0 : -1;
}
int32_t ZRKGetSmlDoubleGamma255(const ZRKSmlResParser *p, int32_t code)
{
    const ZRKSmlInkRecord *r = FindInk(p, code);
    return r ? r->dbl_gamma255 : -1;
}
