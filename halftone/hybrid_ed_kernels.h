// The sixteen kernels of the filter set HybridED (halftone type 6) and its two kernel tables.
// Each kernel is the one template of hybrid_ed_kernel.h with an output policy and the weight set of
// its layout; the two-bit kernels spread error exactly as the one-bit kernel of their layout.
#ifndef QRELL_HALFTONE_HYBRID_ED_KERNELS_H
#define QRELL_HALFTONE_HYBRID_ED_KERNELS_H

#include "halftone/hybrid_ed_kernel.h"

namespace zrk_hybrid_ed {

// Ones repeated: the long flat runs of the light-zone rows.
#define ZRK_ONES5 1, 1, 1, 1, 1
#define ZRK_ONES10 ZRK_ONES5, ZRK_ONES5
#define ZRK_ONES15 ZRK_ONES10, ZRK_ONES5

// Rows in Zone order: solid, minority 128, minority 320, minority 576, majority 576, mid-tone.
// The 1x1 layout gives the majority case the mid-tone weights.
inline constexpr WeightSet kHybridED1x1 = {{
    MakeRow({8, 3}, -2, {4, 6, 8}),
    MakeRow({2, 2, 2, 2, 2, 2, 2, 2, 1, 1}, -10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}),
    MakeRow({4, 3, 3, 2, 2, 1, 1}, -7, {1, 1, 1, 2, 2, 2, 2, 4, 1}),
    MakeRow({4, 4, 2, 2, 1, 1}, -6, {1, 1, 1, 1, 2, 4, 4, 4}),
    MakeRow({8, 4, 3, 3}, -3, {1, 2, 3, 6, 2}),
    MakeRow({8, 4, 3, 3}, -3, {1, 2, 3, 6, 2}),
}};

inline constexpr WeightSet kHybridED2x1 = {{
    MakeRow({4, 3, 2, 2}, -4, {2, 2, 3, 4, 4, 3}),
    MakeRow({ZRK_ONES15}, -15, {ZRK_ONES15, 1}),
    MakeRow({2, 2, ZRK_ONES10}, -12, {ZRK_ONES10, 2, 2, 2, 2}),
    MakeRow({2, 2, 2, 2, ZRK_ONES5, 1}, -10, {ZRK_ONES5, 1, 2, 2, 2, 2, 2, 2}),
    MakeRow({4, 4, 4, 2}, -4, {2, 2, 4, 4, 4, 2}),
    MakeRow({4, 3, 3, 3}, -4, {3, 3, 3, 3, 4, 3}),
}};

inline constexpr WeightSet kHybridED4x1 = {{
    MakeRow({8, 4, 4, 4}, -2, {1, 2, 4, 2}),
    MakeRow({ZRK_ONES15}, -15, {ZRK_ONES15, 1}),
    MakeRow({3, 2, ZRK_ONES10}, -11, {ZRK_ONES10, 2, 3, 2}),
    MakeRow({4, 2, ZRK_ONES5, 1, 1, 1}, -10, {ZRK_ONES5, 1, 1, 1, 1, 2, 4, 3}),
    MakeRow({8, 4, 4, 4}, -2, {2, 2, 6, 2}),
    MakeRow({6, 4, 4, 2}, -4, {1, 1, 1, 4, 7, 2}),
}};

inline constexpr WeightSet kHybridED1x2 = {{
    MakeRow({5, 4}, -2, {4, 4, 8, 4}),
    MakeRow({3, 3, 2, 1, 1, 1, 1, 1}, -8, {1, 1, 1, 1, 1, 2, 2, 3, 3, 3}),
    MakeRow({8, 4, 2, 1, 1}, -4, {1, 1, 2, 2, 8, 2}),
    MakeRow({8, 2, 1, 1}, -3, {2, 2, 4, 8, 4}),
    MakeRow({8, 4, 1}, -2, {1, 8, 8, 2}),
    MakeRow({8, 4, 1}, -3, {1, 2, 4, 8, 4}),
}};

#undef ZRK_ONES5
#undef ZRK_ONES10
#undef ZRK_ONES15

} // namespace zrk_hybrid_ed

// X(layout name, weight set) for the four layouts, in kernel-table order.
#define ZRK_HYBRID_ED_LAYOUTS(X)                                                                                       \
    X(1x1, zrk_hybrid_ed::kHybridED1x1)                                                                                \
    X(2x1, zrk_hybrid_ed::kHybridED2x1)                                                                                \
    X(4x1, zrk_hybrid_ed::kHybridED4x1)                                                                                \
    X(1x2, zrk_hybrid_ed::kHybridED1x2)

// ZRKBinarizeHybridEDIn8BitOut1Bit_1x1 ... ZRKBinarizeHybridEDIn8BitOut2Bit_1x2_L
#define ZRK_HYBRID_ED_NAME(layout, set)                                                                                \
    constexpr ZRKHybridEDKernel ZRKBinarizeHybridEDIn8BitOut1Bit_##layout =                                            \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out1Bit, set>;                                                           \
    constexpr ZRKHybridEDKernel ZRKBinarizeHybridEDIn8BitOut2Bit_##layout##_SML =                                      \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out2Bit<0>, set>;                                                        \
    constexpr ZRKHybridEDKernel ZRKBinarizeHybridEDIn8BitOut2Bit_##layout##_ML =                                       \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out2Bit<1>, set>;                                                        \
    constexpr ZRKHybridEDKernel ZRKBinarizeHybridEDIn8BitOut2Bit_##layout##_L =                                        \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out2Bit<2>, set>;
ZRK_HYBRID_ED_LAYOUTS(ZRK_HYBRID_ED_NAME)
#undef ZRK_HYBRID_ED_NAME

extern const ZRKHybridEDFuncRecord HybridEDFuncTableOut1bit[];
extern const ZRKHybridEDFuncRecord HybridEDFuncTableOut2bit[];

#endif
