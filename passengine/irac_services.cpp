#include "passengine/irac_services.h"

#include <cstring>

namespace irac {

IracServices make_services(const QRF_COMMON& c)
{
    IracServices s{};
    s.alloc = c.alloc;
    s.free = c.free;
    s.copy = c.copy;
    s.fill = c.fill;
    s.memsearch = c.memsearch;
    s.memrsearch = c.memrsearch;
    s.realloc = c.realloc;
    s.move = c.move;
    s.get_resource = c.get_resource;
    s.free_resource = c.free_resource;
    s.model_resource_context = c.model_resource_context;
    s.stream_resource_context = c.stream_resource_context;
    s.send_data = c.send_data;
    s.send_context = c.send_context;
    s.complement_output = nullptr;
    s.loss_nozzle_query = nullptr;
    s.debug_log = c.debug_log;
    return s;
}

void* alloc_zeroed(const IracServices& s, uint64_t count, uint64_t size)
{
    if (count == 0 || size == 0) return nullptr;
    if (count > static_cast<uint64_t>(INT32_MAX) / size) return nullptr;
    const uint64_t bytes = count * size;
    void* p = s.alloc(static_cast<int32_t>(bytes));
    // Blocks start zeroed whatever the host's allocator does.
    if (p) s.fill(p, 0, static_cast<uint32_t>(bytes));
    return p;
}

bool ResourceCursor::take(uint64_t n)
{
    if (!has(n)) {
        failed_ = true;
        return false;
    }
    return true;
}

uint8_t ResourceCursor::u8()
{
    if (!take(1)) return 0;
    return data_[pos_++];
}

uint16_t ResourceCursor::u16()
{
    if (!take(2)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ResourceCursor::u32()
{
    if (!take(4)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ResourceCursor::bytes(void* dst, uint64_t n)
{
    if (!take(n)) return false;
    if (n) std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
    return true;
}

bool ResourceCursor::i16s(int16_t* dst, uint64_t n)
{
    if (n > UINT64_MAX / 2 || !take(n * 2)) return (failed_ = true, false);
    for (uint64_t i = 0; i < n; ++i) dst[i] = i16();
    return true;
}

bool ResourceCursor::u16s(uint16_t* dst, uint64_t n)
{
    if (n > UINT64_MAX / 2 || !take(n * 2)) return (failed_ = true, false);
    for (uint64_t i = 0; i < n; ++i) dst[i] = u16();
    return true;
}

bool ResourceCursor::i32s(int32_t* dst, uint64_t n)
{
    if (n > UINT64_MAX / 4 || !take(n * 4)) return (failed_ = true, false);
    for (uint64_t i = 0; i < n; ++i) dst[i] = i32();
    return true;
}

bool ResourceCursor::u32s(uint32_t* dst, uint64_t n)
{
    if (n > UINT64_MAX / 4 || !take(n * 4)) return (failed_ = true, false);
    for (uint64_t i = 0; i < n; ++i) dst[i] = u32();
    return true;
}

bool ResourceCursor::skip(uint64_t n)
{
    if (!take(n)) return false;
    pos_ += n;
    return true;
}

bool ResourceCursor::seek(uint64_t pos)
{
    if (failed_ || pos > size_) return (failed_ = true, false);
    pos_ = pos;
    return true;
}

}  // namespace irac
