/*
 * Checks packed dither resources and gives typed access to their values. There are parsers for a
 * switch that maps area and ink to a resource number, for a threshold matrix in plain or
 * block-code form, and for a table of placement offsets. The create functions validate sizes and
 * ranges once and then keep pointers into the caller's bytes without copying them, so those bytes
 * must stay in place and unchanged while a parser is in use. The getters lean on that validation,
 * check only their own arguments and answer -1 on failure.
 */
#include "htlib/zrk_dth_res.h"

#include "core/resource_cursor.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr uint8_t kSwitchSig[4] = {0xFC, 0xF9, 0x2E, 0xB8};
constexpr uint8_t kPlainSig[4] = {0xCF, 0xF9, 0x2E, 0x47};
constexpr uint8_t kUbecSig[4] = {0xE7, 0xCB, 0x0D, 0x1E};
constexpr uint8_t kOffsetSig[4] = {0xE7, 0xCB, 0x0D, 0xFF};
// Both matrix forms must declare exactly this maximum, or they are refused.
constexpr int32_t kMaxThreshold = 4080;
constexpr int32_t kMinWidth = 4; // the binarisers read four thresholds at a time

// The signature sits at byte 4, after a word that is not examined here. Eight bytes are required
// so that all four can be read. No signature contains a zero byte, so a comparison with strncmp
// semantics does not stop early.
bool HasSig(const uint8_t *res, size_t size, const uint8_t *sig, ZRKStrncmpFunc strncmp_fn)
{
    return size >= 8 &&
           strncmp_fn(reinterpret_cast<const char *>(res + 4), reinterpret_cast<const char *>(sig), 4) == 0;
}

// Validates the plain form and fills the parser only after the last check has passed; until then
// the result is just an error code.
int32_t ParsePlain(const uint8_t *res, uint64_t size, ZRKDthResParser *p)
{
    if (size < 28) return kZRKDthBadSignature;
    if (res[8] != 3 || res[9] != 3) return kZRKDthBadForm;
    if (qr::LoadLE32(res + 16) != kMaxThreshold) return kZRKDthBadMax;
    const int64_t w = qr::LoadLE16(res + 12), h = qr::LoadLE16(res + 14);
    if (w == 0 || h == 0 || w < kMinWidth) return kZRKDthBadSize;
    const uint32_t direction = res[26];
    const int64_t shift = qr::LoadLE16(res + 24);
    // The direction byte decides which dimension bounds the shift: 0 shifts vertically by at most
    // the height, 1 horizontally by at most the width. A shift equal to the full dimension is
    // accepted.
    if (direction > 1 || shift > (direction == 0 ? h : w)) return kZRKDthBadDirection;
    int32_t bits = 0;
    if (res[22] == 2 && res[23] == 0)
        bits = 16;
    else if (res[22] == 1 && res[23] == 4)
        bits = 12;
    else
        return kZRKDthBadLayout;
    if (res[27] != 0) return kZRKDthBadByte27;
    const uint64_t values = uint64_t(w) * uint64_t(h);
    // The 12-bit size follows from how ZRKGetDthThresh reads: the last value starts at byte 3 *
    // (values - 1) / 2 and is loaded as two bytes. Four values need 4 + 2 = 6 bytes, five need 6 +
    // 2 = 8.
    const uint64_t bytes = bits == 16 ? 2 * values : (3 * (values - 1)) / 2 + 2;
    const uint64_t off = qr::LoadLE16(res + 10);
    if (!qr::RangeFits(off, bytes, size)) return kZRKDthBadSignature;
    // A 16-bit value carries a 12-bit threshold: the stored threshold adds 8192 in 16 bits, so a
    // larger value would wrap and print at every rate.
    if (bits == 16)
        for (uint64_t a = 0; a < values; ++a)
            if (qr::LoadLE16(res + off + 2 * a) > 0xFFF) return kZRKDthBadLayout;
    p->data = res + off;
    p->max_threshold = kMaxThreshold;
    p->width = static_cast<int32_t>(w);
    p->height = static_cast<int32_t>(h);
    p->shift_v = direction == 0 ? static_cast<int32_t>(shift) : 0;
    p->shift_h = direction == 1 ? static_cast<int32_t>(shift) : 0;
    p->type = 0;
    p->bits = bits;
    p->byte27 = 0;
    return 0;
}

// The block-code tables count a block's dots from its first threshold on and pack each entry's
// order into log2(entries) bits, and the threshold lookup indexes the block by that order: every
// block's thresholds must ascend and its orders must name one of its entries.
bool BlocksAreOrdered(const uint8_t *data, uint64_t blocks, uint32_t entries)
{
    for (uint64_t b = 0; b < blocks; ++b) {
        // Starts again at 0 for each block, so thresholds may fall from one block to the next.
        // Within a block equal neighbours pass.
        uint32_t previous = 0;
        for (uint32_t e = 0; e < entries; ++e) {
            const uint32_t v = qr::LoadLE16(data + 2 * (b * entries + e));
            const uint32_t threshold = v & 0xFFF;
            // The word 0x3050 means order 3 and threshold 0x050. In a block of 8 entries 0x9050 is
            // refused, as order 9 names no entry.
            if ((v >> 12) >= entries || threshold < previous) return false;
            previous = threshold;
        }
    }
    return true;
}

// Validates the block-code form. The order of the checks matters: the block shape is settled
// before it is used as a divisor, and the data range before the thresholds are read.
int32_t ParseUbec(const uint8_t *res, uint64_t size, ZRKDthResParser *p)
{
    if (size < 72) return kZRKDthBadSignature;
    if (qr::LoadLE32(res + 8) != 2) return kZRKDthBadForm;
    const uint64_t data_off = qr::LoadLE32(res + 12);
    // The offset is stated twice, once directly and once as a distance from the end of the 72-byte
    // header. The sum is taken in 64 bits, so a huge distance cannot wrap round to a matching
    // value.
    if (data_off != uint64_t{qr::LoadLE32(res + 68)} + 72) return kZRKDthUbecBadOffset;
    if (qr::LoadLE32(res + 40) != kMaxThreshold) return kZRKDthUbecBadMax;
    const int64_t w = qr::LoadSignedLE32(res + 32), h = qr::LoadSignedLE32(res + 36);
    if (w <= 0 || h <= 0 || w < kMinWidth) return kZRKDthUbecBadSize;
    const uint32_t entries = qr::LoadLE32(res + 16), bw = qr::LoadLE32(res + 20), bh = qr::LoadLE32(res + 24);
    const bool shape = (bw == 4 && bh == 2) || (bw == 2 && bh == 4) || (bw == 4 && bh == 4);
    if (!shape) return kZRKDthUbecBadBlockSize;
    if (entries != 8 && entries != 16) return kZRKDthUbecBadEntries;
    if (bw * bh != entries) return kZRKDthUbecBadBlockSize;
    if (w % bw != 0) return kZRKDthUbecWidthNotMultiple;
    if (h % bh != 0) return kZRKDthUbecHeightNotMultiple;
    // A 16 x 8 matrix of 4 x 2 blocks has 128 / 8 = 16 blocks. The division is exact because both
    // sizes are multiples of the block.
    const uint64_t blocks = uint64_t(w) * uint64_t(h) / (uint64_t{bw} * bh);
    if (qr::LoadLE32(res + 28) != blocks) return kZRKDthUbecBadBlockCount;
    const int64_t sh = qr::LoadSignedLE32(res + 52), sv = qr::LoadSignedLE32(res + 56);
    // At most one direction may be shifted. The shift must also be a multiple of the block size,
    // so that a displaced copy of the matrix still lines up with whole blocks.
    if (sh > 0 && sv > 0) return kZRKDthUbecTwoShifts;
    if (sh < 0 || sh > w || sh % bw != 0) return kZRKDthUbecBadShiftH;
    if (sv < 0 || sv > h || sv % bh != 0) return kZRKDthUbecBadShiftV;
    if (qr::LoadLE32(res + 60) != 0) return kZRKDthUbecBadWord60;
    // Has to come before BlocksAreOrdered, which reads the whole range without checking it.
    if (!qr::RangeFits(data_off, blocks * entries * 2, size)) return kZRKDthUbecBadOffset;
    if (!BlocksAreOrdered(res + data_off, blocks, entries)) return kZRKDthUbecBadOffset;
    p->data = res + data_off;
    p->max_threshold = kMaxThreshold;
    p->width = static_cast<int32_t>(w);
    p->height = static_cast<int32_t>(h);
    p->shift_h = static_cast<int32_t>(sh);
    p->shift_v = static_cast<int32_t>(sv);
    p->type = 1;
    p->block_entries = static_cast<int32_t>(entries);
    p->block_w = static_cast<int32_t>(bw);
    p->block_h = static_cast<int32_t>(bh);
    p->block_count = static_cast<int32_t>(blocks);
    p->word60 = 0;
    return 0;
}

// Finds the 16-bit word of one entry, or null for a plain matrix or an index out of range. With 8
// entries per block, block 2 entry 3 lies at byte 2 * (2 * 8 + 3) = 38.
const uint8_t *UbecEntry(const ZRKDthResParser *p, int32_t block, int32_t entry)
{
    if (p == nullptr || p->type != 1 || block < 0 || block >= p->block_count || entry < 0 || entry >= p->block_entries)
        return nullptr;
    return p->data + 2 * (int64_t{block} * p->block_entries + entry);
}

} // namespace

ZRKDthSwcResParser *ZRKCreateDthSwcResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr)
{
    if (res == nullptr || strncmp_fn == nullptr) return nullptr;
    if (size < 16 || !HasSig(res, size, kSwitchSig, strncmp_fn)) {
        ZRKFail(kZRKDthSwcBadSignature);
        return nullptr;
    }
    auto *p = ZRKAllocArray<ZRKDthSwcResParser>(mgr);
    if (p == nullptr) return nullptr;
    const uint32_t type = res[8], inks = res[9];
    uint32_t areas = res[10];
    if (inks > kZRKDthMaxInks) {
        ZRKFail(kZRKDthSwcTooManyInks);
        return nullptr;
    }
    if (type != 1 && type != 2) {
        ZRKFail(kZRKDthSwcBadType);
        return nullptr;
    }
    if (type == 2 && areas > kZRKDthMaxAreas) {
        ZRKFail(kZRKDthSwcTooManyAreas);
        return nullptr;
    }
    // Type 1 has a single ink list, so the area byte of the resource is ignored.
    if (type == 1) areas = 1;
    // One ink list at 16, or (type 2) a list offset per area there.
    const qr::ResourceCursor resource(res, size);
    qr::ResourceCursor offsets = resource.at(16);
    for (uint32_t a = 0; a < areas; ++a) {
        const uint64_t list = type == 2 ? offsets.u32() : 16;
        // Each ink takes two bytes. The view covers the whole list, so ZRKGetDthResNo can later
        // read any ink below ink_count without a further size check.
        const uint8_t *ink_list = resource.at(list).view(2 * uint64_t{inks});
        if (offsets.failed() || ink_list == nullptr) {
            ZRKFail(kZRKDthSwcBadSignature);
            return nullptr;
        }
        p->ink_list[a] = ink_list;
    }
    p->ink_count = static_cast<int32_t>(inks);
    p->area_count = static_cast<int32_t>(areas);
    return p;
}

int32_t ZRKDeleteDthSwcResParser(ZRKDthSwcResParser *p, ZRKMemMgr *mgr)
{
    if (p == nullptr) return kZRKDthSwcNullParser;
    return ZRKFreeMem(mgr, p);
}

// Resource numbers are 16-bit, so -1 cannot be mistaken for one. A type 1 switch has only area 0;
// asking it for area 1 is an error and does not fall back to the single list.
int32_t ZRKGetDthResNo(const ZRKDthSwcResParser *p, int32_t area, int32_t ink)
{
    if (p == nullptr) return -1;
    if (area < 0 || area >= p->area_count) {
        ZRKFail(kZRKDthSwcBadArea);
        return -1;
    }
    if (ink < 0 || ink >= p->ink_count) {
        ZRKFail(kZRKDthSwcBadInk);
        return -1;
    }
    return qr::LoadLE16(p->ink_list[area] + 2 * ink);
}

int32_t ZRKGetDthSwcResAreaNum(const ZRKDthSwcResParser *p)
{
    return p ? p->area_count : -1;
}

ZRKDthResParser *ZRKCreateDthResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr)
{
    if (res == nullptr || strncmp_fn == nullptr) return nullptr;
    auto *p = ZRKAllocArray<ZRKDthResParser>(mgr);
    if (p == nullptr) return nullptr;
    // Stays in force when neither signature matches, so an unknown form is reported as a bad
    // signature.
    int32_t rc = kZRKDthBadSignature;
    if (HasSig(res, size, kPlainSig, strncmp_fn))
        rc = ParsePlain(res, size, p);
    else if (HasSig(res, size, kUbecSig, strncmp_fn))
        rc = ParseUbec(res, size, p);
    if (rc != 0) {
        ZRKFail(rc);
        return nullptr;
    }
    return p;
}

// Frees the parser alone; the resource bytes it points into are not touched.
int32_t ZRKDeleteDthResParser(ZRKDthResParser *p, ZRKMemMgr *mgr)
{
    if (p == nullptr) return kZRKDthNullParser;
    return ZRKFreeMem(mgr, p);
}

int32_t ZRKGetDthThresh(const ZRKDthResParser *p, int32_t x, int32_t y)
{
    if (p == nullptr || p->type != 0 || x < 0 || y < 0 || x >= p->width || y >= p->height) return -1;
    const uint64_t a = uint64_t(x) + uint64_t(y) * uint64_t(p->width);
    // No mask is needed, because ParsePlain refused 16-bit values above 0xFFF.
    if (p->bits == 16) return qr::LoadLE16(p->data + 2 * a);
    // Two 12-bit values share three bytes. From 0x21 0x43 0x65, value 0 loads 0x4321 at byte 0 and
    // keeps 0x321; value 1 loads 0x6543 at byte 1 and shifts it down to 0x654.
    const uint32_t v = qr::LoadLE16(p->data + 3 * a / 2);
    return static_cast<int32_t>(((a & 1) ? v >> 4 : v) & 0xFFF);
}

int32_t ZRKGetDthSizeH(const ZRKDthResParser *p)
{
    return p ? p->width : -1;
}
int32_t ZRKGetDthSizeV(const ZRKDthResParser *p)
{
    return p ? p->height : -1;
}
int32_t ZRKGetDthShiftH(const ZRKDthResParser *p)
{
    return p ? p->shift_h : -1;
}
int32_t ZRKGetDthShiftV(const ZRKDthResParser *p)
{
    return p ? p->shift_v : -1;
}
int32_t ZRKGetDthResType(const ZRKDthResParser *p)
{
    return p ? p->type : -1;
}

// The threshold is the low 12 bits of the entry and the order the upper 4, so the two getters read
// the same word.
int32_t ZRKGetDthUBECThresh(const ZRKDthResParser *p, int32_t block, int32_t entry)
{
    const uint8_t *e = UbecEntry(p, block, entry);
    return e ? (qr::LoadLE16(e) & 0xFFF) : -1;
}
int32_t ZRKGetDthUBECOrder(const ZRKDthResParser *p, int32_t block, int32_t entry)
{
    const uint8_t *e = UbecEntry(p, block, entry);
    return e ? (qr::LoadLE16(e) >> 12) : -1;
}

// The type test comes before the expression is evaluated, so a plain matrix gives -1 and the
// divisions below see only block sizes that ParseUbec has accepted.
#define ZRK_UBEC_GETTER(name, expr)                                                                                    \
    int32_t name(const ZRKDthResParser *p)                                                                             \
    {                                                                                                                  \
        return (p && p->type == 1) ? (expr) : -1;                                                                      \
    }
ZRK_UBEC_GETTER(ZRKGetDthUBECBlockNum, p->block_count)
ZRK_UBEC_GETTER(ZRKGetDthUBECBlockNumH, p->width / p->block_w)
ZRK_UBEC_GETTER(ZRKGetDthUBECBlockNumV, p->height / p->block_h)
ZRK_UBEC_GETTER(ZRKGetDthUBECBlockSize, p->block_entries)
ZRK_UBEC_GETTER(ZRKGetDthUBECBlockSizeH, p->block_w)
ZRK_UBEC_GETTER(ZRKGetDthUBECBlockSizeV, p->block_h)
#undef ZRK_UBEC_GETTER

ZRKDthOffResParser *ZRKCreateDthOffResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr)
{
    if (res == nullptr || strncmp_fn == nullptr) return nullptr;
    if (size < 20 || !HasSig(res, size, kOffsetSig, strncmp_fn)) {
        ZRKFail(kZRKDthOffBadSignature);
        return nullptr;
    }
    auto *p = ZRKAllocArray<ZRKDthOffResParser>(mgr);
    if (p == nullptr) return nullptr;
    if (qr::LoadLE32(res + 8) != 1) {
        ZRKFail(kZRKDthOffBadVersion);
        return nullptr;
    }
    const uint64_t table = qr::LoadLE32(res + 12), count = qr::LoadLE32(res + 16);
    // An entry is 6 bytes. The product is formed in 64 bits, so a large count cannot wrap and slip
    // past the range check.
    if (count > INT32_MAX || !qr::RangeFits(table, 6 * count, size)) {
        ZRKFail(kZRKDthOffBadSignature);
        return nullptr;
    }
    p->version = 1;
    p->entry_count = static_cast<int32_t>(count);
    // The areas all point to the same table, so the offsets depend on the position and not on the
    // area.
    for (auto &e : p->entries) e = res + table;
    return p;
}

int32_t ZRKDeleteDthOffResParser(ZRKDthOffResParser *p, ZRKMemMgr *mgr)
{
    if (p == nullptr) return kZRKDthOffNullParser;
    return ZRKFreeMem(mgr, p);
}

namespace {
// An entry holds two groups of three bytes, numerator, denominator and constant; first selects the
// horizontal group at 0 or the vertical one at 3.
int32_t Offset(const ZRKDthOffResParser *p, int32_t area, int32_t position, int32_t size, int first)
{
    if (p == nullptr || area < 0 || area >= kZRKDthMaxAreas) return -1;
    if (position < 0 || position >= p->entry_count) {
        ZRKFail(kZRKDthOffBadPosition);
        return -1;
    }
    const uint8_t *e = p->entries[area] + 6 * int64_t{position} + first;
    // Checked per lookup and not at creation, so a table with a zero denominator is accepted and
    // fails only where that entry is used.
    if (e[1] == 0) {
        ZRKFail(kZRKDthOffZeroDenominator);
        return -1;
    }
    // Multiplying before dividing keeps the precision: size 128 with the bytes 2, 3, 5 gives 256 /
    // 3 = 85, plus 5 is 90, while dividing first would give 89. The 64-bit product cannot
    // overflow.
    return static_cast<int32_t>(e[2] + int64_t{size} * e[0] / e[1]);
}
} // namespace

int32_t ZRKGetDthOffsetH(const ZRKDthOffResParser *p, int32_t area, int32_t position, int32_t size)
{
    return Offset(p, area, position, size, 0);
}
int32_t ZRKGetDthOffsetV(const ZRKDthOffResParser *p, int32_t area, int32_t position, int32_t size)
{
    return Offset(p, area, position, size, 3);
}
