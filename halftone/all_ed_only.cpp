/*
 * Maps a level number and a layout to the AllEDOnly kernel for that pair, with one table for 1-bit
 * and one for 2-bit output. The header declares both arrays without a length, so the closing row
 * with a null kernel marks the end.
 */
#include "halftone/all_ed_only.h"

// Same records in the same order as the HybridED tables.
const ZRKHybridEDFuncRecord HybridEDAllEDOnlyFuncTableOut1bit[] = {
    {0, kZRKHybridED1x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x1},
    {0, kZRKHybridED2x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut1Bit_2x1},
    {0, kZRKHybridED4x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut1Bit_4x1},
    {0, kZRKHybridED1x2, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x2},
    {0, kZRKHybridEDLayoutNone, nullptr},
};

// The first field matches the Out2Bit template argument: 1 with kZRKHybridED2x1 gives the 2x1 _ML
// kernel, built on Out2Bit with argument 1. The closing row also carries 2, so only its layout or
// null kernel tells it apart.
const ZRKHybridEDFuncRecord HybridEDAllEDOnlyFuncTableOut2bit[] = {
    {0, kZRKHybridED1x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_SML},
    {0, kZRKHybridED2x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_SML},
    {0, kZRKHybridED4x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_4x1_SML},
    {0, kZRKHybridED1x2, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_SML},
    {1, kZRKHybridED1x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_ML},
    {1, kZRKHybridED2x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_ML},
    {1, kZRKHybridED4x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_4x1_ML},
    {1, kZRKHybridED1x2, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_ML},
    {2, kZRKHybridED1x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_L},
    {2, kZRKHybridED2x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_L},
    {2, kZRKHybridED4x1, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_4x1_L},
    {2, kZRKHybridED1x2, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_L},
    {2, kZRKHybridEDLayoutNone, nullptr},
};
