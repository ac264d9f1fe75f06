/*
 * Checks a calibration blob once, then finds an ink's 512-byte table in it and scales single
 * entries; the parser and the tables it yields point into the caller's blob, which must outlive
 * them.
 */
#include "htlib/zrk_clb_tbl.h"

#include "core/byte_order.h"
#include "htlib/zrk_error.h"

namespace {
constexpr uint64_t kTableBytes = 512;
ZRKClbTblParser Refuse(int32_t code)
{
    ZRKFail(code);
    return {nullptr, 0, 0};
}
} // namespace

ZRKClbTblParser ZRKCreateClbTblParser(const uint8_t *blob, size_t size)
{
    if (blob == nullptr) return {nullptr, 0, 0};
    if (size < 32) return Refuse(kZRKClbBadVersion);
    if (qr::LoadLE16(blob + 8) != 400) return Refuse(kZRKClbBadVersion);
    if (qr::LoadLE32(blob + 16) != 256) return Refuse(kZRKClbBadValueCount);
    if (qr::LoadLE32(blob + 20) != 12) return Refuse(kZRKClbBadWord20);
    const uint32_t t = qr::LoadLE32(blob + 24);
    if (t < 1 || t > 12) return Refuse(kZRKClbBadTableCount);
    const uint64_t stated = qr::LoadLE32(blob);
    // The directory starts at byte 32 with 8 bytes per entry, so twelve entries end at byte 128.
    // With t = 4 the stated size must be at least 2048 + 128 = 2176.
    if (stated <= t * kTableBytes + 127 || stated > size) return Refuse(kZRKClbTooSmall);
    return {blob, static_cast<int32_t>(t), static_cast<uint32_t>(stated)};
}

const uint8_t *ZRKSearchCalibTable(const ZRKClbTblParser *parser, int32_t ink_code)
{
    if (parser == nullptr || parser->blob == nullptr) return nullptr;
    for (int32_t i = 0; i < parser->table_count; ++i) {
        const uint8_t *entry = parser->blob + 32 + 8 * i;
        if (qr::LoadSignedLE32(entry + 4) != ink_code) continue;
        const uint64_t off = qr::LoadLE32(entry);
        if (off + kTableBytes > parser->size) return nullptr;
        return parser->blob + off;
    }
    return nullptr;
}

int32_t ZRKGetCalibData(const uint8_t *table, int32_t level)
{
    // Valid results are multiples of 16, so -1 cannot be mistaken for a correction.
    if (table == nullptr || level < 0 || level > 255) return -1;
    return qr::LoadSignedLE16(table + 2 * level) * 16;
}
