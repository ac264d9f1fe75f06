/*
 * Reads a tagged id list with a one-byte or two-byte length and hands out ids by position; the
 * parser points into the caller's blob, which must stay alive.
 */
#include "htlib/zrk_crct_id.h"

#include "core/byte_order.h"
#include "htlib/zrk_error.h"

size_t ZRKGetCrctIdBlobSize(const uint8_t *blob)
{
    if (blob == nullptr) return 0;
    if (blob[0] == ' ') return size_t{blob[1]} + 2;
    if (blob[0] == '0') return size_t{qr::LoadLE16(blob + 1)} + 3;
    return 0;
}

ZRKCrctIdParser ZRKCreateCrctIdParser(const uint8_t *blob, size_t size)
{
    if (blob == nullptr || size < 1) return {0, nullptr};
    uint32_t length = 0;
    size_t first = 0;
    if (blob[0] == ' ') {
        if (size < 3) return {0, nullptr};
        length = blob[1];
        first = 3;
    } else if (blob[0] == '0') {
        if (size < 4) return {0, nullptr};
        length = qr::LoadLE16(blob + 1);
        first = 4;
    } else {
        return {0, nullptr};
    }
    if (length <= 1) {
        ZRKFail(kZRKCrctIdBadLength);
        return {0, nullptr};
    }
    // length also counts one byte before the ids, so the ' ' tag with length 5 means 4 ids at
    // bytes 3 to 6, 7 bytes in all.
    if (first + length - 1 > size) return {0, nullptr};
    return {static_cast<int32_t>(length - 1), blob + first};
}

int32_t ZRKIsCrctIdAllZero(const ZRKCrctIdParser *parser)
{
    if (parser == nullptr) return -1;
    // An empty parser, as a failed create returns, counts as all zero.
    for (int32_t i = 0; i < parser->count; ++i)
        if (parser->ids[i] != 0) return 0;
    return 1;
}

int32_t ZRKGetCrctId(const ZRKCrctIdParser *parser, int32_t position)
{
    if (parser == nullptr || parser->ids == nullptr || position < 0 || position >= parser->count) return -1;
    return parser->ids[position];
}
