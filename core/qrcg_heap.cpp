// Heap hooks of the front end: the host's allocator pair, stored once and used for every block the
// front end, the option handler and the line pipeline allocate.
#include <cstring>

#include "qrcg.h"

namespace {

qrcgAllocFn g_allocate = nullptr;
qrcgFreeFn g_release = nullptr;

} // namespace

extern "C" void qrcg_heap_set_extern_functions(qrcgAllocFn allocate, qrcgFreeFn release)
{
    g_allocate = allocate;
    g_release = release;
}

extern "C" void *qrcg_malloc(size_t size)
{
    if (g_allocate == nullptr) return nullptr;
    void *block = g_allocate(size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}

extern "C" void qrcg_free(void *block)
{
    if (block != nullptr && g_release != nullptr) g_release(block);
}
