// Which vector form of the hot kernels this process runs: chosen once from what the processor has,
// or forced to the scalar form (environment QR_SCALAR=1, or a test hook) so both forms stay tested.
// Kernels built for a newer instruction set carry a target attribute and are only called when the
// level says the processor has it; everything else is built for the baseline, so the library runs
// on any x86 processor (and i386) and on other architectures with the scalar form alone.
// Header only, like the resource readers, so that every library folder may use it.
#ifndef QRELL_CORE_CPU_VECTOR_H
#define QRELL_CORE_CPU_VECTOR_H

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QR_X86_VECTOR 1
#include <immintrin.h>
#define QR_TARGET_SSSE3 __attribute__((target("ssse3")))
#define QR_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define QR_X86_VECTOR 0
#endif

namespace qr {

enum class VectorLevel : int32_t { Scalar = 0, Ssse3 = 1, Avx2 = 2 };

// What the processor has, whatever is forced.
inline VectorLevel CpuVectorLevelDetected()
{
    static const VectorLevel detected = [] {
#if QR_X86_VECTOR
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
        if (__builtin_cpu_supports("ssse3")) return VectorLevel::Ssse3;
#endif
        return VectorLevel::Scalar;
    }();
    return detected;
}

namespace cpu_vector_detail {
// The level when nothing is forced: the processor's, or scalar when the environment asks for it.
inline VectorLevel Initial()
{
    const char *scalar = std::getenv("QR_SCALAR");
    if (scalar && scalar[0] != '\0' && scalar[0] != '0') return VectorLevel::Scalar;
    return CpuVectorLevelDetected();
}
inline std::atomic<int32_t> &Current()
{
    static std::atomic<int32_t> level{static_cast<int32_t>(Initial())};
    return level;
}
} // namespace cpu_vector_detail

// The level kernels use: the processor's, unless forced lower.
inline VectorLevel CpuVectorLevel()
{
    return static_cast<VectorLevel>(cpu_vector_detail::Current().load(std::memory_order_relaxed));
}

// Forces a level for tests (never above the detected one); ResetCpuVectorLevelForTests undoes it.
inline void SetCpuVectorLevelForTests(VectorLevel level)
{
    if (static_cast<int32_t>(level) > static_cast<int32_t>(CpuVectorLevelDetected())) level = CpuVectorLevelDetected();
    cpu_vector_detail::Current().store(static_cast<int32_t>(level), std::memory_order_relaxed);
}
inline void ResetCpuVectorLevelForTests()
{
    cpu_vector_detail::Current().store(static_cast<int32_t>(cpu_vector_detail::Initial()), std::memory_order_relaxed);
}

} // namespace qr

#endif
