/*
 * Ties each pair of smallest dot and layout to its kernel instantiation; the record with layout
 * code 0 ends a table, so it has to stay last.
 */
#include "halftone/hybrid_ed_kernels.h"

// The smallest-dot word of the one-bit table is 0 throughout and is not compared.
const ZRKHybridEDFuncRecord HybridEDFuncTableOut1bit[] = {
    {0, kZRKHybridED1x1, ZRKBinarizeHybridEDIn8BitOut1Bit_1x1},
    {0, kZRKHybridED2x1, ZRKBinarizeHybridEDIn8BitOut1Bit_2x1},
    {0, kZRKHybridED4x1, ZRKBinarizeHybridEDIn8BitOut1Bit_4x1},
    {0, kZRKHybridED1x2, ZRKBinarizeHybridEDIn8BitOut1Bit_1x2},
    {0, kZRKHybridEDLayoutNone, nullptr},
};

// The dot and layout form the key together: layout 2 occurs three times, and with smallest dot 1
// it names the 2x1_ML kernel, whose tested code is 2. The end record also carries dot 2, so only
// its layout code sets it apart.
const ZRKHybridEDFuncRecord HybridEDFuncTableOut2bit[] = {
    {0, kZRKHybridED1x1, ZRKBinarizeHybridEDIn8BitOut2Bit_1x1_SML},
    {0, kZRKHybridED2x1, ZRKBinarizeHybridEDIn8BitOut2Bit_2x1_SML},
    {0, kZRKHybridED4x1, ZRKBinarizeHybridEDIn8BitOut2Bit_4x1_SML},
    {0, kZRKHybridED1x2, ZRKBinarizeHybridEDIn8BitOut2Bit_1x2_SML},
    {1, kZRKHybridED1x1, ZRKBinarizeHybridEDIn8BitOut2Bit_1x1_ML},
    {1, kZRKHybridED2x1, ZRKBinarizeHybridEDIn8BitOut2Bit_2x1_ML},
    {1, kZRKHybridED4x1, ZRKBinarizeHybridEDIn8BitOut2Bit_4x1_ML},
    {1, kZRKHybridED1x2, ZRKBinarizeHybridEDIn8BitOut2Bit_1x2_ML},
    {2, kZRKHybridED1x1, ZRKBinarizeHybridEDIn8BitOut2Bit_1x1_L},
    {2, kZRKHybridED2x1, ZRKBinarizeHybridEDIn8BitOut2Bit_2x1_L},
    {2, kZRKHybridED4x1, ZRKBinarizeHybridEDIn8BitOut2Bit_4x1_L},
    {2, kZRKHybridED1x2, ZRKBinarizeHybridEDIn8BitOut2Bit_1x2_L},
    {2, kZRKHybridEDLayoutNone, nullptr},
};
