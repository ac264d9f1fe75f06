// Which vector form of the hot kernels this process runs: chosen once from what the processor has,
// or forced to the scalar form (environment QR_SCALAR=1, or a test hook) so both forms stay tested.
// Kernels built for a newer instruction set carry a target attribute and are only called when the
// level says the processor has it; everything else is built for the baseline, so the library runs
// on any x86 processor (and i386) and on other architectures with the scalar form alone.
#ifndef QRELL_CORE_CPU_VECTOR_H
#define QRELL_CORE_CPU_VECTOR_H

#include <cstdint>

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

// The level kernels use: the processor's, unless forced lower.
VectorLevel CpuVectorLevel();
// What the processor has, whatever is forced.
VectorLevel CpuVectorLevelDetected();
// Forces a level for tests (never above the detected one); Detected again with no argument.
void SetCpuVectorLevelForTests(VectorLevel level);
void ResetCpuVectorLevelForTests();

} // namespace qr

#endif
