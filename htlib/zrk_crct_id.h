// Correction-ID list blob of the option info: the ids that the configuration resource's
// positions refer to.
#ifndef QRELL_HTLIB_ZRK_CRCT_ID_H
#define QRELL_HTLIB_ZRK_CRCT_ID_H

#include <cstddef>
#include <cstdint>

struct ZRKCrctIdParser {
    int32_t count;
    const uint8_t *ids;
};

enum : int32_t { kZRKCrctIdBadLength = 5351 };

// Size of a list as its header states it (what the instance copies); 0 for a null or unknown list.
size_t ZRKGetCrctIdBlobSize(const uint8_t *blob);
// {0, null} when invalid or shorter than it says.
ZRKCrctIdParser ZRKCreateCrctIdParser(const uint8_t *blob, size_t size);
int32_t ZRKIsCrctIdAllZero(const ZRKCrctIdParser *parser);
int32_t ZRKGetCrctId(const ZRKCrctIdParser *parser, int32_t position);

#endif
