// Debug callback: process-wide, read by whichever thread sends a record.
#include "core/debug_callback.h"

#include <atomic>

#include "core/engine_callback.h"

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
    if (function == nullptr) return 0;
    const qr::EngineCallbackScope inside;
    return function(code, size, data);
}
