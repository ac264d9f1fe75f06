// Debug callback: process-wide, read by whichever thread sends a record.
#include "core/debug_callback.h"

#include <atomic>

namespace {

std::atomic<DEBUG_FUNCTION> g_debug_function{nullptr};

} // namespace

DEBUG_FUNCTION _DEBUG_SET_FUNCTION(DEBUG_FUNCTION function)
{
    g_debug_function.store(function);
    return function;
}

int32_t _DEBUG_EXPORT(int32_t code, int32_t size, void *data)
{
    const DEBUG_FUNCTION function = g_debug_function.load();
    return function != nullptr ? function(code, size, data) : 0;
}
