/*
 * Keeps one process-wide vector level, set on first use from the environment or the processor;
 * tests may lower it and later restore it.
 */
#include "core/cpu_vector.h"

#include <atomic>
#include <cstdlib>

namespace qr {
namespace {

VectorLevel Detect()
{
#if QR_X86_VECTOR
    __builtin_cpu_init();
    // Tested from the highest down, since a processor with AVX2 also has SSSE3.
    if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
    if (__builtin_cpu_supports("ssse3")) return VectorLevel::Ssse3;
#endif
    return VectorLevel::Scalar;
}

// The level when nothing is forced: the processor's, or scalar when the environment asks for it.
VectorLevel Initial()
{
    const char *scalar = std::getenv("QR_SCALAR");
    // Unset, empty or starting with 0 means not forced, so 01 still detects.
    if (scalar && scalar[0] != '\0' && scalar[0] != '0') return VectorLevel::Scalar;
    return Detect();
}

std::atomic<int32_t> &Current()
{
    static std::atomic<int32_t> level{static_cast<int32_t>(Initial())};
    return level;
}

} // namespace

VectorLevel CpuVectorLevel()
{
    return static_cast<VectorLevel>(Current().load(std::memory_order_relaxed));
}

VectorLevel CpuVectorLevelDetected()
{
    static const VectorLevel detected = Detect();
    return detected;
}

void SetCpuVectorLevelForTests(VectorLevel level)
{
    const VectorLevel top = CpuVectorLevelDetected();
    // Avx2 (2) requested on an Ssse3 (1) processor becomes 1, or kernels would run unsupported
    // instructions.
    if (static_cast<int32_t>(level) > static_cast<int32_t>(top)) level = top;
    Current().store(static_cast<int32_t>(level), std::memory_order_relaxed);
}

void ResetCpuVectorLevelForTests()
{
    Current().store(static_cast<int32_t>(Initial()), std::memory_order_relaxed);
}

} // namespace qr
