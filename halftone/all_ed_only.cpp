#include "halftone/all_ed_only.h"

// Same records in the same order as the HybridED tables.
const ZRKHybridEDFuncRecord HybridEDAllEDOnlyFuncTableOut1bit[] = {
    ZRK_HYBRID_ED_TABLE_1BIT(ZRKBinarizeHybridEDAllEDOnly)};
const ZRKHybridEDFuncRecord HybridEDAllEDOnlyFuncTableOut2bit[] = {
    ZRK_HYBRID_ED_TABLE_2BIT(ZRKBinarizeHybridEDAllEDOnly)};
