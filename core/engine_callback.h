// The engine's calls into its caller's code: the job's spool function and the debug callback. Such
// a call runs in the middle of an entry point, on a job that is half-way through a step; an entry
// point reached from inside it would work on that job (or free it) under the outer call's feet, so
// every entry point refuses a call made on a thread that is inside one.
#ifndef QRELL_CORE_ENGINE_CALLBACK_H
#define QRELL_CORE_ENGINE_CALLBACK_H

namespace qr {

// Callbacks of the engine in progress on this thread.
inline thread_local int engine_callback_depth = 0;

// Held around every call of a caller's function.
class EngineCallbackScope {
public:
    EngineCallbackScope() { ++engine_callback_depth; }
    ~EngineCallbackScope() { --engine_callback_depth; }
    EngineCallbackScope(const EngineCallbackScope &) = delete;
    EngineCallbackScope &operator=(const EngineCallbackScope &) = delete;
};

inline bool InsideEngineCallback()
{
    return engine_callback_depth > 0;
}

} // namespace qr

#endif
