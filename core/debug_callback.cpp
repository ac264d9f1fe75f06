// Debug callback: the job's own while one of its steps runs on the sending thread, otherwise the
// stored process-wide one.
#include "core/debug_callback.h"

#include <atomic>

#include "core/engine_callback.h"

namespace {

std::atomic<DEBUG_FUNCTION> g_debug_function{nullptr};
thread_local DebugJobContext t_context{false, nullptr};

} // namespace

DEBUG_FUNCTION _DEBUG_SET_FUNCTION(DEBUG_FUNCTION function)
{
    g_debug_function.store(function);
    return function;
}

int32_t _DEBUG_EXPORT(int32_t code, int32_t size, void *data)
{
    const DEBUG_FUNCTION function = t_context.inside_job ? t_context.function : g_debug_function.load();
    if (function == nullptr) return 0;
    const qr::EngineCallbackScope inside;
    return function(code, size, data);
}

DebugJobScope::DebugJobScope(DEBUG_FUNCTION function) : previous_(t_context)
{
    t_context = {true, function};
}

DebugJobScope::~DebugJobScope()
{
    t_context = previous_;
}

DebugJobContext DebugCurrentContext()
{
    return t_context;
}

void DebugAdoptContext(const DebugJobContext &context)
{
    t_context = context;
}
