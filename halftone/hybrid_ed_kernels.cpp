#include "halftone/hybrid_ed_kernels.h"

// The smallest-dot word of the one-bit table is 0 throughout and is not compared.
const ZRKHybridEDFuncRecord HybridEDFuncTableOut1bit[] = {ZRK_HYBRID_ED_TABLE_1BIT(ZRKBinarizeHybridED)};
const ZRKHybridEDFuncRecord HybridEDFuncTableOut2bit[] = {ZRK_HYBRID_ED_TABLE_2BIT(ZRKBinarizeHybridED)};
