// The engine's internal service table and the bounded reader every resource
// parser of the engine uses.  The engine reaches memory, output and resources
// only through these services.
#ifndef QRELL_PASSENGINE_IRAC_SERVICES_H
#define QRELL_PASSENGINE_IRAC_SERVICES_H

#include <cstddef>
#include <cstdint>

#include "irac.h"

namespace irac {

// The 17 services in the order every engine module keeps them.
struct IracServices {
    QRF_AllocFn alloc;
    QRF_FreeFn free;
    QRF_CopyFn copy;
    QRF_FillFn fill;
    QRF_SearchFn memsearch;
    QRF_SearchFn memrsearch;
    QRF_ReallocFn realloc;
    QRF_MoveFn move;
    QRF_GetResourceFn get_resource;
    QRF_FreeResourceFn free_resource;
    void* model_resource_context;
    void* stream_resource_context;
    QRF_SendDataFn send_data;
    void* send_context;
    void* complement_output;  // loss-nozzle services: never switched on
    void* loss_nozzle_query;
    QRF_DebugLogFn debug_log;
};

// Repacks the host's record; the two loss-nozzle services stay null.
IracServices make_services(const QRF_COMMON& common);

// Zero-filled allocation of count elements of size bytes.  Null for a count of
// 0, for a size that the 32-bit allocator cannot take, or on failure.
void* alloc_zeroed(const IracServices& s, uint64_t count, uint64_t size);

template <class T>
T* alloc_array(const IracServices& s, uint64_t count)
{
    return static_cast<T*>(alloc_zeroed(s, count, sizeof(T)));
}

// Releases a block (null does nothing) and clears the caller's pointer.
template <class T>
void release(const IracServices& s, T*& p)
{
    if (p) s.free(const_cast<void*>(static_cast<const void*>(p)));
    p = nullptr;
}

// Little-endian reader over one resource block.  Every read is checked
// against the block's size; a read past the end returns 0 and marks the
// reader failed, so a parser checks failed() once per section.
class ResourceCursor {
public:
    ResourceCursor(const uint8_t* data, uint64_t size, uint64_t pos = 0)
        : data_(data), size_(size), pos_(pos), failed_(pos > size) {}

    uint8_t u8();
    int8_t s8() { return static_cast<int8_t>(u8()); }
    uint16_t u16();
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }

    // Copies n bytes to dst (which holds n bytes), or fails without copying.
    bool bytes(void* dst, uint64_t n);
    bool i16s(int16_t* dst, uint64_t n);
    bool u16s(uint16_t* dst, uint64_t n);
    bool i32s(int32_t* dst, uint64_t n);
    bool u32s(uint32_t* dst, uint64_t n);
    bool skip(uint64_t n);
    bool seek(uint64_t pos);
    // True when n more bytes can be read.
    bool has(uint64_t n) const { return !failed_ && size_ - pos_ >= n; }
    void fail() { failed_ = true; }

    bool failed() const { return failed_; }
    uint64_t pos() const { return pos_; }
    uint64_t size() const { return size_; }
    const uint8_t* here() const { return data_ + pos_; }

private:
    bool take(uint64_t n);
    const uint8_t* data_;
    uint64_t size_;
    uint64_t pos_;
    bool failed_;
};

}  // namespace irac

#endif
