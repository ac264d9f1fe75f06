// The bounded reader of resource data, shared by every subsystem that parses resources.
#ifndef QRELL_CORE_RESOURCE_CURSOR_H
#define QRELL_CORE_RESOURCE_CURSOR_H

#include <cstdint>
#include <cstring>

#include "core/byte_order.h"

namespace qr {

// True when the n bytes at offset lie within a block of size bytes; no value can make it wrap.
inline bool RangeFits(uint64_t offset, uint64_t n, uint64_t size)
{
    return offset <= size && size - offset >= n;
}

// Little-endian reader over one resource block. Every read is checked against the block's size; a
// read past the end returns 0 (or copies nothing) and marks the cursor failed, and a failed cursor
// stays failed, so a parser checks failed() once per section instead of before every field.
class ResourceCursor {
public:
    ResourceCursor(const uint8_t *data, uint64_t size, uint64_t pos = 0)
        : data_(data),
          size_(size),
          pos_(pos),
          failed_(pos > size)
    {}

    // A fresh cursor over the same block, at pos.
    ResourceCursor at(uint64_t pos) const { return ResourceCursor(data_, size_, pos); }

    uint8_t u8() { return take(1) ? data_[pos_++] : 0; }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    uint16_t u16() { return take(2) ? LoadLE16(advance(2)) : 0; }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() { return take(4) ? LoadLE32(advance(4)) : 0; }
    int32_t i32() { return static_cast<int32_t>(u32()); }

    // The next n bytes in place, stepping past them; null when they are not all there.
    const uint8_t *view(uint64_t n) { return take(n) ? advance(n) : nullptr; }
    // Copies n bytes to dst (which holds n bytes), or fails without copying.
    bool bytes(void *dst, uint64_t n)
    {
        const uint8_t *src = view(n);
        if (src != nullptr && n != 0) std::memcpy(dst, src, n);
        return src != nullptr;
    }
    // n words to dst, or fails without writing any.
    bool i16s(int16_t *dst, uint64_t n) { return words(dst, n); }
    bool u16s(uint16_t *dst, uint64_t n) { return words(dst, n); }
    bool i32s(int32_t *dst, uint64_t n) { return words(dst, n); }
    bool u32s(uint32_t *dst, uint64_t n) { return words(dst, n); }
    bool skip(uint64_t n) { return view(n) != nullptr; }
    bool seek(uint64_t pos)
    {
        if (failed_ || pos > size_) return fail();
        pos_ = pos;
        return true;
    }
    // True when n more bytes can be read.
    bool has(uint64_t n) const { return !failed_ && size_ - pos_ >= n; }
    bool fail()
    {
        failed_ = true;
        return false;
    }

    bool failed() const { return failed_; }
    uint64_t pos() const { return pos_; }
    uint64_t size() const { return size_; }
    const uint8_t *here() const { return data_ + pos_; }

private:
    bool take(uint64_t n) { return has(n) || fail(); }
    const uint8_t *advance(uint64_t n)
    {
        const uint8_t *p = data_ + pos_;
        pos_ += n;
        return p;
    }
    template <class T>
    bool words(T *dst, uint64_t n)
    {
        if (n > UINT64_MAX / sizeof(T) || !take(n * sizeof(T))) return fail();
        for (uint64_t i = 0; i < n; ++i) {
            if constexpr (sizeof(T) == 2)
                dst[i] = static_cast<T>(LoadLE16(advance(2)));
            else
                dst[i] = static_cast<T>(LoadLE32(advance(4)));
        }
        return true;
    }

    const uint8_t *data_;
    uint64_t size_;
    uint64_t pos_;
    bool failed_;
};

} // namespace qr

#endif
