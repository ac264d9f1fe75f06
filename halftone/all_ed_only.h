// The filter set AllEDOnly (halftone type 5): the HybridED kernels with another error distribution
// in the 1x1 layout only. Its 2x1, 4x1 and 1x2 kernels are the HybridED instances themselves.
#ifndef QRELL_HALFTONE_ALL_ED_ONLY_H
#define QRELL_HALFTONE_ALL_ED_ONLY_H

#include "halftone/hybrid_ed_kernels.h"

namespace zrk_hybrid_ed {

// Rows in Zone order. The majority 576 zone has a row of its own here; solid equals the HybridED
// 1x1 row and mid-tone the HybridED 1x2 row.
inline constexpr WeightSet kAllEDOnly1x1 = {{
    MakeRow({8, 3}, -2, {4, 6, 8}),
    MakeRow({3, 2, 2, 1, 1, 1, 1, 1, 1}, -9, {1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 2}),
    MakeRow({6, 2, 2, 2, 1, 1}, -6, {1, 1, 1, 2, 2, 3, 6, 2}),
    MakeRow({6, 5, 2, 1}, -4, {1, 1, 2, 4, 6, 4}),
    MakeRow({8, 4, 4, 1}, -2, {3, 4, 8}),
    MakeRow({8, 4, 1}, -3, {1, 2, 4, 8, 4}),
}};

} // namespace zrk_hybrid_ed

#define ZRK_ALL_ED_ONLY_LAYOUTS(X)                                                                                     \
    X(1x1, zrk_hybrid_ed::kAllEDOnly1x1)                                                                               \
    X(2x1, zrk_hybrid_ed::kHybridED2x1)                                                                                \
    X(4x1, zrk_hybrid_ed::kHybridED4x1)                                                                                \
    X(1x2, zrk_hybrid_ed::kHybridED1x2)

// ZRKBinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x1 ... ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_L
#define ZRK_ALL_ED_ONLY_NAME(layout, set)                                                                              \
    constexpr ZRKHybridEDKernel ZRKBinarizeHybridEDAllEDOnlyIn8BitOut1Bit_##layout =                                   \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out1Bit, set>;                                                           \
    constexpr ZRKHybridEDKernel ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_##layout##_SML =                             \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out2Bit<0>, set>;                                                        \
    constexpr ZRKHybridEDKernel ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_##layout##_ML =                              \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out2Bit<1>, set>;                                                        \
    constexpr ZRKHybridEDKernel ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_##layout##_L =                               \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out2Bit<2>, set>;
ZRK_ALL_ED_ONLY_LAYOUTS(ZRK_ALL_ED_ONLY_NAME)
#undef ZRK_ALL_ED_ONLY_NAME

extern const ZRKHybridEDFuncRecord HybridEDAllEDOnlyFuncTableOut1bit[];
extern const ZRKHybridEDFuncRecord HybridEDAllEDOnlyFuncTableOut2bit[];

#endif
