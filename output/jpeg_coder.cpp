/*
 * Turns 8x8 sample blocks into quantised DCT coefficients and Huffman-codes them into stream_, and
 * writes the JPEG segments that describe them. Quantisation tables are stored by SetJpegQuality,
 * then ConvTable folds the DCT scale factors into the divisors and reciprocals that the AAN-based
 * DctAndQtiz functions take. Header segments and entropy codes come from the same Huffman
 * specifications, so a decoder rebuilds exactly the codes used here. The dc12_ and ac12_ flags
 * choose tables and scaling in several places, so they have to be settled before the header and
 * ConvTable and stay unchanged until the scan ends.
 */
#include "output/jpeg_coder.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Example tables of T.81 Annex K (K.3 to K.6).
constexpr uint8_t kLumaDcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kChromaDcBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kLumaAcBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kLumaAcVals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kChromaAcBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kChromaAcVals[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// The 12-bit tables extend the example tables: DC categories up to 15, and AC sizes up to 15 whose
// symbols beyond the short codes all get 16-bit codes in ascending order.
constexpr uint8_t kLumaDc12Bits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0};
// Each count list must add up to the number of values given to its specification. Here 3 + 13
// gives the 16 DC categories; the AC lists below give 28 + 214 and 32 + 210, both 242 symbols.
constexpr uint8_t kChromaDc12Bits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
constexpr uint8_t kLumaAc12Bits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 0, 0, 0, 0, 0, 214};
constexpr uint8_t kChromaAc12Bits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 0, 0, 0, 0, 0, 210};

SHuffmanSpec MakeSpec(const uint8_t (&bits)[16], const uint8_t *vals, int nvals)
{
    SHuffmanSpec s{};
    for (int i = 0; i < 16; ++i) s.bits[i] = bits[i];
    for (int i = 0; i < nvals; ++i) s.vals[i] = vals[i];
    s.count = nvals;
    return s;
}

SHuffmanSpec MakeDcSpec(const uint8_t (&bits)[16], int categories)
{
    uint8_t vals[16];
    for (int i = 0; i < categories; ++i) vals[i] = static_cast<uint8_t>(i);
    return MakeSpec(bits, vals, categories);
}

// Keeps the first `keep` symbols of the base table in order, so they retain their short codes,
// then appends the rest of the 12-bit alphabet in ascending order. `keep` must equal the sum of
// the counts for lengths below 16 (28 luma, 32 chroma), or symbols shift to codes of another
// length.
SHuffmanSpec MakeAc12Spec(const uint8_t (&bits)[16], const uint8_t *baseVals, int keep)
{
    bool used[256] = {};
    uint8_t vals[256];
    int n = 0;
    for (int i = 0; i < keep; ++i) {
        vals[n++] = baseVals[i];
        used[baseVals[i]] = true;
    }
    for (int sym = 0; sym < 256; ++sym) {
        // The alphabet is end of block (0x00), the run of 16 zeros (0xF0) and the 16 runs times 15
        // sizes, 242 symbols in all. The other symbols with size 0 have no meaning in a sequential
        // scan.
        const bool inSet = sym == 0x00 || sym == 0xF0 || (sym & 0x0F) != 0;
        if (inSet && !used[sym]) vals[n++] = static_cast<uint8_t>(sym);
    }
    return MakeSpec(bits, vals, n);
}

// The position in the array is the contract: JpegHuffmanSpec casts a JpegHuffTable value straight
// to an index, and Codes picks entries 0, 1, 4, 5 for the 8-bit set and 2, 3, 6, 7 for the 12-bit
// set. Reordering the list means changing both.
struct HuffSpecs {
    SHuffmanSpec table[8];
    HuffSpecs()
        : table{MakeDcSpec(kLumaDcBits, 12),
                MakeDcSpec(kChromaDcBits, 12),
                MakeDcSpec(kLumaDc12Bits, 16),
                MakeDcSpec(kChromaDc12Bits, 16),
                MakeSpec(kLumaAcBits, kLumaAcVals, 162),
                MakeSpec(kChromaAcBits, kChromaAcVals, 162),
                MakeAc12Spec(kLumaAc12Bits, kLumaAcVals, 28),
                MakeAc12Spec(kChromaAc12Bits, kChromaAcVals, 32)}
    {}
};

const HuffSpecs &Specs()
{
    // Built on first use, so a coder constructed during static initialisation still finds finished
    // tables.
    static const HuffSpecs specs;
    return specs;
}

// Code words by symbol, derived canonically from a table's bit counts and values; length 0 means no code.
struct HuffCodes {
    uint16_t code[256] = {};
    uint8_t len[256] = {};
    explicit HuffCodes(const SHuffmanSpec &s)
    {
        // Codes count upwards within a length and gain a zero bit when the length grows. With the
        // luma DC table, category 0 gets 00, categories 1 to 5 get 010 to 110, and category 6 gets
        // 1110.
        unsigned c = 0;
        int k = 0;
        for (int l = 1; l <= 16; ++l) {
            for (int i = 0; i < s.bits[l - 1]; ++i, ++k) {
                code[s.vals[k]] = static_cast<uint16_t>(c++);
                len[s.vals[k]] = static_cast<uint8_t>(l);
            }
            c <<= 1;
        }
    }
};

// Gives the JPEG size category of a magnitude: 0 for 0, 3 for 5, 9 for 256.
int BitLength(unsigned v)
{
    int n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

constexpr int kWordRange = 256; // precomputed AC words cover -256..255

// Code tables of one set (8-bit or 12-bit) and its AC words for every run and value: the common
// case of the AC coder is one table read and one write of at most 25 bits.
struct CodeSet {
    HuffCodes dc[2];
    HuffCodes ac[2];
    int dcCategories;
    int acSizes;
    // Indexed by run * 512 + value + 256. The low 5 bits of a word hold the bit count, and the
    // bits above hold the Huffman code followed by the value bits. The longest entry, 16 + 9 = 25
    // bits, needs 30 bits with its count and so fits 32.
    std::array<uint32_t, 16 * 2 * kWordRange> words[2];

    CodeSet(const SHuffmanSpec &ldc, const SHuffmanSpec &cdc, const SHuffmanSpec &lac, const SHuffmanSpec &cac,
            int sizes)
        : dc{HuffCodes(ldc), HuffCodes(cdc)},
          ac{HuffCodes(lac), HuffCodes(cac)},
          dcCategories(ldc.count),
          acSizes(sizes)
    {
        for (int cls = 0; cls < 2; ++cls) {
            for (int r = 0; r < 16; ++r) {
                for (int v = -kWordRange; v < kWordRange; ++v) {
                    uint32_t w = 0;
                    if (v != 0) {
                        const int size = BitLength(static_cast<unsigned>(std::abs(v)));
                        const int sym = (r << 4) | size;
                        // Negative values are sent as value - 1 cut to `size` bits, which makes
                        // their top bit 0. For run 0 and -3 in the 8-bit luma table, the size is
                        // 2, the extra bits are 00 and the code is 01, so the word is (0100 << 5)
                        // | 4 = 132.
                        const unsigned extra = static_cast<unsigned>(v < 0 ? v - 1 : v) & ((1u << size) - 1);
                        const int total = ac[cls].len[sym] + size;
                        w = (((static_cast<uint32_t>(ac[cls].code[sym]) << size) | extra) << 5) |
                            static_cast<uint32_t>(total);
                    }
                    words[cls][static_cast<size_t>(r * 2 * kWordRange + v + kWordRange)] = w;
                }
            }
        }
    }
};

const CodeSet &Codes(int twelveBit)
{
    // Both sets are built on the first call, whichever one is asked for. The last argument is the
    // largest AC size that the set can code.
    const HuffSpecs &s = Specs();
    static const CodeSet eight(s.table[0], s.table[1], s.table[4], s.table[5], 10);
    static const CodeSet twelve(s.table[2], s.table[3], s.table[6], s.table[7], 15);
    return twelveBit ? twelve : eight;
}

// Walks the 15 diagonals, upwards on even ones and downwards on odd ones, skipping positions
// outside the block. The result maps a zigzag position to a row-major index and begins 0, 1, 8,
// 16, 9, 2.
constexpr std::array<uint8_t, 64> MakeNaturalOrder()
{
    std::array<uint8_t, 64> order{};
    int k = 0;
    for (int d = 0; d < 15; ++d) {
        for (int i = 0; i <= d; ++i) {
            const int row = (d % 2 == 0) ? d - i : i;
            const int col = d - row;
            if (row < 8 && col < 8) order[static_cast<size_t>(k++)] = static_cast<uint8_t>(row * 8 + col);
        }
    }
    return order;
}
constexpr std::array<uint8_t, 64> kNatural = MakeNaturalOrder();

// The AAN scale factors by row or column.
constexpr double kAanScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                 1.0, 0.785694958, 0.541196100, 0.275899379};

// One AAN pass over 8 values spaced `step` apart: 1 for a row, 8 for a column. All inputs are read
// before the first output is stored, which lets it work in place. The outputs are left
// unnormalised, and saving those multiplications depends on ConvTable putting the scale factors
// into the quantiser.
inline void Aan1D(float *d, int step)
{
    float *p0 = d, *p1 = d + step, *p2 = d + 2 * step, *p3 = d + 3 * step;
    float *p4 = d + 4 * step, *p5 = d + 5 * step, *p6 = d + 6 * step, *p7 = d + 7 * step;
    const float tmp0 = *p0 + *p7, tmp7 = *p0 - *p7;
    const float tmp1 = *p1 + *p6, tmp6 = *p1 - *p6;
    const float tmp2 = *p2 + *p5, tmp5 = *p2 - *p5;
    const float tmp3 = *p3 + *p4, tmp4 = *p3 - *p4;

    float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    float tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    *p0 = tmp10 + tmp11;
    *p4 = tmp10 - tmp11;
    const float z1 = (tmp12 + tmp13) * 0.707106781f;
    *p2 = tmp13 + z1;
    *p6 = tmp13 - z1;

    tmp10 = tmp4 + tmp5;
    tmp11 = tmp5 + tmp6;
    tmp12 = tmp6 + tmp7;
    const float z5 = (tmp10 - tmp12) * 0.382683433f;
    const float z2 = 0.541196100f * tmp10 + z5;
    const float z4 = 1.306562965f * tmp12 + z5;
    const float z3 = tmp11 * 0.707106781f;
    const float z11 = tmp7 + z3, z13 = tmp7 - z3;
    *p5 = z13 + z2;
    *p3 = z13 - z2;
    *p1 = z11 + z4;
    *p7 = z11 - z4;
}

// The same flowgraph in fixed point: multipliers with 10 fraction bits, each product rounded.
inline int Fix10(int x, int m)
{
    // The product is formed in 64 bits so that large intermediates cannot overflow, and 512 is
    // half of the 1024 unit. For x = 100 and m = 724 this gives 72912 >> 10 = 71, against an exact
    // 70.7.
    return static_cast<int>((int64_t{x} * m + 512) >> 10);
}

inline void AanInt1D(int *d, int step)
{
    int *p0 = d, *p1 = d + step, *p2 = d + 2 * step, *p3 = d + 3 * step;
    int *p4 = d + 4 * step, *p5 = d + 5 * step, *p6 = d + 6 * step, *p7 = d + 7 * step;
    const int tmp0 = *p0 + *p7, tmp7 = *p0 - *p7;
    const int tmp1 = *p1 + *p6, tmp6 = *p1 - *p6;
    const int tmp2 = *p2 + *p5, tmp5 = *p2 - *p5;
    const int tmp3 = *p3 + *p4, tmp4 = *p3 - *p4;

    int tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    int tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    *p0 = tmp10 + tmp11;
    *p4 = tmp10 - tmp11;
    // The constants are the floating-point multipliers times 1024: 724 for 0.7071, 392 for 0.3827,
    // 554 for 0.5412 and 1338 for 1.3066.
    const int z1 = Fix10(tmp12 + tmp13, 724);
    *p2 = tmp13 + z1;
    *p6 = tmp13 - z1;

    tmp10 = tmp4 + tmp5;
    tmp11 = tmp5 + tmp6;
    tmp12 = tmp6 + tmp7;
    const int z5 = Fix10(tmp10 - tmp12, 392);
    const int z2 = Fix10(tmp10, 554) + z5;
    const int z4 = Fix10(tmp12, 1338) + z5;
    const int z3 = Fix10(tmp11, 724);
    const int z11 = tmp7 + z3, z13 = tmp7 - z3;
    *p5 = z13 + z2;
    *p3 = z13 - z2;
    *p1 = z11 + z4;
    *p7 = z11 - z4;
}

// Outputs of the integer flowgraph, DC times 16 when it keeps its extra bits.
void AanInt2D(int (&work)[64], const short *block, JPEG_DC_ACCURACY accuracy)
{
    // Widened to int because sums over a row and then a column outgrow a short.
    for (int i = 0; i < 64; ++i) work[i] = block[i];
    for (int r = 0; r < 8; ++r) AanInt1D(work + 8 * r, 1);
    for (int c = 0; c < 8; ++c) AanInt1D(work + c, 8);
    if (accuracy == JPEG_DC_ACCURACY_12BIT) work[0] *= 16;
}

// A 1-D DCT whose every output is 2 * sqrt(2) times the orthonormal coefficient: outputs 0 and 4
// need no multiplier, the others rotate by sqrt(2) cos(k pi / 16) (12 fraction bits) after the odd
// inputs were turned by cos(pi / 4).
inline int64_t Fix12(int64_t x, int m)
{
    return (x * m + 2048) >> 12;
}

inline void Esd1D(int64_t *d, int step)
{
    // Copied first because the outputs overwrite the inputs in place.
    int64_t x[8];
    for (int i = 0; i < 8; ++i) x[i] = d[i * step];
    const int64_t a0 = x[0] + x[7], a1 = x[1] + x[6], a2 = x[2] + x[5], a3 = x[3] + x[4];
    const int64_t b0 = x[0] - x[7], b1 = x[1] - x[6], b2 = x[2] - x[5], b3 = x[3] - x[4];
    const int64_t e0 = a0 + a3, e1 = a1 + a2, e2 = a1 - a2, e3 = a0 - a3;
    d[0] = e0 + e1;
    d[4 * step] = e0 - e1;
    d[2 * step] = Fix12(e3, 5352) + Fix12(e2, 2217);
    d[6 * step] = Fix12(e3, 2217) - Fix12(e2, 5352);
    const int64_t u1 = Fix12(b1 - b2, 2896), u2 = Fix12(b1 + b2, 2896);
    const int64_t p = b0 + u2, q = b3 + u1, pm = b0 - u2, qm = b3 - u1;
    d[1 * step] = Fix12(p, 5681) + Fix12(q, 1130);
    d[7 * step] = Fix12(p, 1130) - Fix12(q, 5681);
    d[3 * step] = Fix12(pm, 4816) - Fix12(qm, 3218);
    d[5 * step] = Fix12(pm, 3218) + Fix12(qm, 4816);
}

constexpr int kMaxDivisor = 32767;

} // namespace

// Both example tables are in row-major order, which is how quant_ is indexed; WriteQuantTables
// does the zigzag reordering.
const short kJpegExampleLuma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const short kJpegExampleChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                      24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Quantises with the triples built by ConvTable: plus half the divisor, minus half, and the
// divisor. Since integer division truncates towards zero, adding the half with the sign of the
// value rounds to nearest. With a divisor of 40, 59 gives 1, 60 gives 2 and -60 gives -2.
void DctAndQtiz_Chen(int *out, const short *block, const short *divisors, JPEG_DC_ACCURACY accuracy)
{
    int work[64];
    AanInt2D(work, block, accuracy);
    for (int i = 0; i < 64; ++i) {
        const short *t = divisors + 3 * i;
        out[i] = (work[i] + (work[i] >= 0 ? t[0] : t[1])) / t[2];
    }
}

// Takes the same triples but uses just the divisor, so results are truncated towards zero: 60 / 40
// gives 1 where DctAndQtiz_Chen gives 2.
void DctAndQtiz_Chen_Quick(int *out, const short *block, const short *divisors, JPEG_DC_ACCURACY accuracy)
{
    int work[64];
    AanInt2D(work, block, accuracy);
    for (int i = 0; i < 64; ++i) out[i] = work[i] / divisors[3 * i + 2];
}

// Replaces the samples in `block` by quantised coefficients. `table` holds plain quantiser steps
// in row-major order, not ConvTable's triples, because this transform has a uniform scale that a
// shift removes.
void DctAndQtiz_ESD2(short *block, const short *table, JPEG_DC_ACCURACY accuracy)
{
    // The samples enter with 12 fraction bits; the two passes multiply by 8, so every output
    // carries 15 fraction bits (the DC keeps 4 of them with the extra accuracy).
    int64_t work[64];
    for (int i = 0; i < 64; ++i) work[i] = int64_t{block[i]} * 4096;
    for (int c = 0; c < 8; ++c) Esd1D(work + c, 8);
    for (int r = 0; r < 8; ++r) Esd1D(work + 8 * r, 1);
    for (int i = 0; i < 64; ++i) {
        // A flat block of 100 leaves 64 * 100 * 4096 = 26214400 in the DC. Shifted by 15 it is the
        // true coefficient, 800; shifted by 11 it is 12800, the same value with 4 more bits.
        const int shift = i == 0 && accuracy == JPEG_DC_ACCURACY_12BIT ? 11 : 15;
        // A zero table entry counts as 1, which avoids a division by zero.
        const int64_t q = std::max<int64_t>(table[i], 1);
        block[i] = static_cast<short>((work[i] >> shift) / q);
    }
}

const uint8_t *JpegNaturalOrder()
{
    return kNatural.data();
}

const SHuffmanSpec &JpegHuffmanSpec(JpegHuffTable table)
{
    return Specs().table[static_cast<int>(table)];
}

// Destroys `block`, which holds the unquantised transform afterwards. `half` is half a quantiser
// step in the transform's own scale, so adding it with the sign of the value before the truncating
// cast rounds to nearest. A zero coefficient takes the minus branch and comes to -0.5, which still
// truncates to 0.
void DctAndQtiz_Chen_Float(int *out, float *block, const float *reciprocal, const float *half)
{
    for (int r = 0; r < 8; ++r) Aan1D(block + 8 * r, 1);
    for (int c = 0; c < 8; ++c) Aan1D(block + c, 8);
    for (int i = 0; i < 64; ++i) {
        const float v = block[i] > 0 ? block[i] + half[i] : block[i] - half[i];
        out[i] = static_cast<int>(v * reciprocal[i]);
    }
}

CJpegCoder::CJpegCoder()
{
    Codes(0); // builds the shared code tables before the first block
    SetJpegQuality(kJpegExampleLuma, kJpegExampleChroma);
}

// Stores the steps only. The reciprocals and divisors keep their old values until ConvTable runs
// again.
void CJpegCoder::SetJpegQuality(const short *luma, const short *chroma)
{
    for (int i = 0; i < 64; ++i) {
        quant_[0][i] = luma[i];
        quant_[1][i] = chroma[i];
    }
}

// Derives the factors for the floating-point and the integer quantisers from quant_. It has to run
// after any change of quant_, dc12_ or ac12_ and before blocks are quantised with those factors.
void CJpegCoder::ConvTable()
{
    dcQuant_[0] = quant_[0][0];
    dcQuant_[1] = quant_[1][0];
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 64; ++i) {
            // The leading 8 is the gain of the two AAN passes. For a DC step of 16, f is 128; a
            // flat block of 100 transforms to 6400 and quantises to 50. With dc12_ set, the factor
            // is 16 / 128 and the result 800, which is the 4 extra bits.
            const double f = quant_[t][i] * kAanScale[i / 8] * kAanScale[i % 8] * 8.0;
            const bool fine = (i == 0 && dc12_ == 1) || (i > 0 && ac12_ == 1);
            recip_[t][i] = static_cast<float>((fine ? 16.0 : 1.0) / f);
            half_[t][i] = 0.5f / recip_[t][i];
        }
    }
    // The integer flowgraph's outputs carry 8 and the scale factors of their row and column, as
    // the floating-point one does: the divisor folds them in, with 11 fraction bits of rounding.
    // A divisor of 0 (a zero entry) would divide by zero; it becomes 1.
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 64; ++i) {
            const auto a = static_cast<int64_t>(16384.0 * kAanScale[i / 8] * kAanScale[i % 8] + 0.5);
            // `a` has 14 fraction bits and the shift drops 11, so the remaining factor of 8
            // matches the transform's gain: a step of 16 at DC gives 128. The upper clamp keeps
            // the divisor within a short. The extra DC bits are not folded in here, because
            // AanInt2D multiplies the DC by 16 instead.
            const int64_t d = std::clamp<int64_t>((quant_[t][i] * a + 1024) >> 11, 1, kMaxDivisor);
            divisors_[t][3 * i] = static_cast<short>(d / 2);
            divisors_[t][3 * i + 1] = static_cast<short>(-(d / 2));
            divisors_[t][3 * i + 2] = static_cast<short>(d);
        }
    }
}

// JPEG stores 16-bit fields with the high byte first.
void CJpegCoder::WriteBigWord(unsigned v)
{
    stream_.SetByte(static_cast<unsigned char>(v >> 8));
    stream_.SetByte(static_cast<unsigned char>(v));
}

// Writes one DQT segment per table, with length 0x43 = 2 + 1 + 64 and 8-bit entries in zigzag
// order. The multiplier changes what is announced for the AC entries, while the DC entry is
// written as stored and quant_, from which the coder's own factors come, stays untouched.
void CJpegCoder::WriteQuantTables(int tables, unsigned multiplier)
{
    for (int t = 0; t < tables; ++t) {
        stream_.CopyByte("\xFF\xDB\x00\x43", 4);
        stream_.SetByte(static_cast<unsigned char>(t));
        stream_.SetByte(static_cast<unsigned char>(quant_[t][0]));
        for (int k = 1; k < 64; ++k) {
            const unsigned low = static_cast<unsigned>(quant_[t][kNatural[static_cast<size_t>(k)]]) & 0xFF;
            stream_.SetByte(static_cast<unsigned char>(low * multiplier));
        }
    }
}

// The tables chosen here must be those that Codes(dc12_) and Codes(ac12_) use for the scan,
// otherwise the decoder reads other symbols. The high digit of an id is the class (0 DC, 1 AC) and
// the low digit the table number, so a monochrome image skips the odd ids, which are chroma.
void CJpegCoder::WriteHuffmanTables(int components)
{
    const bool dc12 = dc12_ == 1, ac12 = ac12_ == 1;
    const struct {
        JpegHuffTable table;
        uint8_t id;
    } dht[4] = {{dc12 ? JpegHuffTable::LumaDc12 : JpegHuffTable::LumaDc, 0x00},
                {dc12 ? JpegHuffTable::ChromaDc12 : JpegHuffTable::ChromaDc, 0x01},
                {ac12 ? JpegHuffTable::LumaAc12 : JpegHuffTable::LumaAc, 0x10},
                {ac12 ? JpegHuffTable::ChromaAc12 : JpegHuffTable::ChromaAc, 0x11}};
    for (const auto &d : dht) {
        if (components == 1 && (d.id & 1) != 0) continue;
        const SHuffmanSpec &huff = JpegHuffmanSpec(d.table);
        stream_.CopyByte("\xFF\xC4", 2);
        // The length covers itself (2), the id (1), the 16 counts and the values: 31 for an 8-bit
        // DC table, 261 for a 12-bit AC table.
        WriteBigWord(static_cast<unsigned>(19 + huff.count));
        stream_.SetByte(d.id);
        stream_.CopyByte(huff.bits, 16);
        stream_.CopyByte(huff.vals, huff.count);
    }
}

// Component ids count from 0 and must match those in the frame header. The first component uses DC
// and AC tables 0, the others tables 1. The closing bytes select coefficients 0 to 63 with no
// successive approximation, as a sequential scan requires.
void CJpegCoder::WriteScanHeader(int components)
{
    stream_.CopyByte("\xFF\xDA\x00", 3);
    stream_.SetByte(static_cast<unsigned char>(2 * components + 6));
    stream_.SetByte(static_cast<unsigned char>(components));
    for (int c = 0; c < components; ++c) {
        stream_.SetByte(static_cast<unsigned char>(c));
        stream_.SetByte(c == 0 ? 0x00 : 0x11);
    }
    stream_.CopyByte("\x00\x3F\x00", 3);
}

namespace {
constexpr char kJfifComment[] = "this is test data";
// The header comes to 645 bytes with the 8-bit tables and 813 with both 12-bit ones; longer
// comments or more segments have to stay within this limit.
constexpr int kJfifHeaderCapacity = 1024;
constexpr int kJfifEndCapacity = 4096;
// The end of the scan: a padded byte, its stuffed 00 and EOI.
constexpr int kScanEndBytes = 4;
} // namespace

void CJpegCoder::WriteHeader()
{
    static constexpr unsigned char kApp0[] = {0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                                              0x01, 0x02, 0x01, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00};
    stream_.CopyByte("\xFF\xD8", 2);
    stream_.CopyByte(kApp0, sizeof kApp0);
    stream_.CopyByte("\xFF\xFE", 2);
    // sizeof counts the terminating zero, which is written as part of the comment: 18 bytes plus
    // the 2 of the length field.
    WriteBigWord(sizeof kJfifComment + 2);
    stream_.CopyByte(kJfifComment, sizeof kJfifComment);
    WriteQuantTables(2, 1);
    WriteHuffmanTables(3);
    stream_.CopyByte("\xFF\xC0\x00\x11", 4);
    stream_.SetByte(static_cast<unsigned char>(precision_));
    WriteBigWord(static_cast<unsigned>(height_));
    WriteBigWord(static_cast<unsigned>(width_));
    // Three components as id, sampling and quantiser table. Luma is sampled 2x2 (0x22) against 1x1
    // for chroma, which makes an MCU 16x16 pixels; the rounding to 16 in Open depends on that.
    static constexpr unsigned char kComponents[] = {3, 0, 0x22, 0, 1, 0x11, 1, 2, 0x11, 1};
    stream_.CopyByte(kComponents, sizeof kComponents);
    WriteScanHeader(3);
}

// `buffer` must have room for kJfifHeaderCapacity bytes, and *length receives the number written.
// The size limit of 65535 is what the 16-bit fields of the frame header can hold. Partial MCUs
// count as whole ones: a width of 100 gives (100 + 15) / 16 = 7 per row.
int CJpegCoder::Open(unsigned char *buffer, int *length, int width, int height)
{
    if (buffer == nullptr || length == nullptr || width < 1 || width > 65535 || height < 1 || height > 65535)
        throw ERR_INVALID_ARGUMENT;
    width_ = width;
    height_ = height;
    components_ = 3;
    precision_ = 8;
    mcusPerRow_ = (width + 15) / 16;
    mcuRows_ = (height + 15) / 16;
    stream_.InitStream(buffer, kJfifHeaderCapacity);
    WriteHeader();
    *length = stream_.Count();
    ConvTable();
    return 1;
}

int CJpegCoder::Close(unsigned char *buffer, int *length)
{
    if (buffer == nullptr || length == nullptr) throw ERR_INVALID_ARGUMENT;
    // Bytes that do not fit would stay queued and never reach the caller.
    if (stream_.SpillCount() > kJfifEndCapacity - kScanEndBytes) throw ERR_INVALID_ARGUMENT;
    stream_.InitStream(buffer, kJfifEndCapacity);
    stream_.SetDataAll();
    *length = stream_.Count();
    return 0;
}

// Codes the difference from the previous DC of the same component. `component` picks the predictor
// and `cls` the code tables (0 luma, 1 chroma), so Cb and Cr can share tables while keeping
// separate predictors. Blocks must therefore be coded in scan order.
void CJpegCoder::CodeDc(int dc, int component, int cls)
{
    const CodeSet &set = Codes(dc12_);
    int diff = dc - lastDc_[component];
    lastDc_[component] = dc;
    const int cat = BitLength(static_cast<unsigned>(std::abs(diff)));
    // The 8-bit set has categories 0 to 11, so differences reach 2047 either way; the 12-bit set
    // goes up to category 15, or 32767.
    if (cat >= set.dcCategories) throw COMP_ERR_NO_CODE;
    const HuffCodes &h = set.dc[cls];
    stream_.SetData(h.code[cat], h.len[cat]);
    // For -5 the category is 3, and -6 has the low bits 010. The higher bits are not masked off
    // here, so the coder relies on SetData using just the low `cat` bits.
    if (diff < 0) --diff;
    stream_.SetData(static_cast<uint32_t>(diff), cat);
}

// Codes the block in coef_, which is in row-major order, with the tables of cls_: the DC
// difference first, then the AC values in zigzag order as pairs of zero run and value.
void CJpegCoder::FirstCodeHuffman(int component)
{
    CodeDc(coef_[0], component, cls_);
    const CodeSet &set = Codes(ac12_);
    const HuffCodes &ac = set.ac[cls_];
    const uint32_t *words = set.words[cls_].data();
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int v = coef_[kNatural[static_cast<size_t>(k)]];
        if (v == 0) {
            ++run;
            continue;
        }
        // Long runs are split only once a nonzero value follows: after 35 zeros, two 0xF0 codes
        // are written and a run of 3 remains. Doing it earlier would spend codes on trailing zeros
        // that the end-of-block code covers. It also keeps the run below 16, as the index into
        // words needs.
        for (; run >= 16; run -= 16) stream_.SetData(ac.code[0xF0], ac.len[0xF0]);
        if (v >= -kWordRange && v < kWordRange) {
            const uint32_t w = words[run * 2 * kWordRange + v + kWordRange];
            stream_.SetData(w >> 5, static_cast<int>(w & 31));
        } else {
            const int size = BitLength(static_cast<unsigned>(std::abs(v)));
            const int sym = (run << 4) | size;
            // The size is tested first because a size of 16 or more would spill into the run bits
            // and could index past the 256 entries. In the 8-bit set, a value of 1024 has size 11
            // and is refused.
            if (size > set.acSizes || ac.len[sym] == 0) throw COMP_ERR_NO_CODE;
            stream_.SetData(ac.code[sym], ac.len[sym]);
            // Written apart from the code because the two together can reach 16 + 15 = 31 bits,
            // more than the 25 of a precomputed word.
            stream_.SetData(static_cast<uint32_t>(v < 0 ? v - 1 : v), size);
        }
        run = 0;
    }
    // A block whose coefficient 63 is nonzero ends with run 0 and gets no end-of-block code, since
    // the decoder already has all 64 values.
    if (run > 0) stream_.SetData(ac.code[0], ac.len[0]);
}

// Shortcut for a block of one colour: its AC coefficients are all zero, so the DC and an
// end-of-block code describe it without a transform. `dc` must already be quantised on the scale
// that coef_[0] has, including the extra bits when dc12_ is set, because both share the predictor.
void CJpegCoder::CodeHuffmanUniColor(int dc, int component, int cls)
{
    CodeDc(dc, component, cls);
    const HuffCodes &ac = Codes(ac12_).ac[cls];
    stream_.SetData(ac.code[0], ac.len[0]);
}
