/*
 * Reads a blob with a 4-byte header, the ink count in byte 0 and the entry count in bytes 2 and 3,
 * followed by the ink values; the parser points into the blob, which must outlive it.
 */
#include "htlib/zrk_user_lut.h"

#include "core/byte_order.h"
#include "htlib/zrk_error.h"

size_t ZRKGetUserLutBlobSize(const uint8_t *blob)
{
    if (blob == nullptr) return 0;
    return size_t{blob[0]} * qr::LoadLE16(blob + 2) + 4;
}

ZRKUserLutParser ZRKCreateUserLutParser(const uint8_t *blob, size_t size)
{
    if (blob == nullptr || size < 4) return {0, 0, nullptr};
    const int32_t inks = blob[0];
    const int32_t entries = qr::LoadLE16(blob + 2);
    if (inks < 1 || inks > 12) return {0, 0, nullptr};
    if (entries < 1 || entries > 256) {
        ZRKFail(kZRKUserLutBadEntryCount);
        return {0, 0, nullptr};
    }
    if (4 + uint64_t(inks) * uint64_t(entries) > size) return {0, 0, nullptr};
    return {inks, entries, blob + 4};
}

int32_t ZRKGetUserLutData(const ZRKUserLutParser *parser, int32_t entry, int32_t *out)
{
    if (parser == nullptr || out == nullptr || parser->data == nullptr || entry < 0 || entry >= parser->entry_count)
        return 0;
    // Entry 2 of a 4-ink table starts at byte 8; out needs room for ink_count values.
    const uint8_t *src = parser->data + int64_t{entry} * parser->ink_count;
    for (int32_t j = 0; j < parser->ink_count; ++j) out[j] = src[j];
    return parser->ink_count;
}
