// Byte-order readers of resource data. They read exactly their bytes and check nothing: callers
// have bounded the offset against the resource size first.
#ifndef QRELL_HTLIB_ZRK_BYTES_H
#define QRELL_HTLIB_ZRK_BYTES_H

#include <cstdint>

inline uint16_t LeToUint16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t LeToInt16(const uint8_t *p) { return static_cast<int16_t>(LeToUint16(p)); }
inline uint16_t BeToUint16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline int16_t BeToInt16(const uint8_t *p) { return static_cast<int16_t>(BeToUint16(p)); }
inline uint32_t LeToUint32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t LeToInt32(const uint8_t *p) { return static_cast<int32_t>(LeToUint32(p)); }
inline uint32_t BeToUint32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline int32_t BeToInt32(const uint8_t *p) { return static_cast<int32_t>(BeToUint32(p)); }

#endif
