#include "output/jpeg_coder.h"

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
        const bool inSet = sym == 0x00 || sym == 0xF0 || (sym & 0x0F) != 0;
        if (inSet && !used[sym]) vals[n++] = static_cast<uint8_t>(sym);
    }
    return MakeSpec(bits, vals, n);
}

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
    static const HuffSpecs specs;
    return specs;
}

// Code words by symbol, derived canonically from a table's bit counts and values; length 0 means no code.
struct HuffCodes {
    uint16_t code[256] = {};
    uint8_t len[256] = {};
    explicit HuffCodes(const SHuffmanSpec &s)
    {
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
    const HuffSpecs &s = Specs();
    static const CodeSet eight(s.table[0], s.table[1], s.table[4], s.table[5], 10);
    static const CodeSet twelve(s.table[2], s.table[3], s.table[6], s.table[7], 15);
    return twelveBit ? twelve : eight;
}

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

} // namespace

const uint8_t *JpegNaturalOrder()
{
    return kNatural.data();
}

const SHuffmanSpec &JpegHuffmanSpec(JpegHuffTable table)
{
    return Specs().table[static_cast<int>(table)];
}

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
}

void CJpegCoder::SetJpegQuality(const short *luma, const short *chroma)
{
    for (int i = 0; i < 64; ++i) {
        quant_[0][i] = luma[i];
        quant_[1][i] = chroma[i];
    }
}

void CJpegCoder::ConvTable()
{
    dcQuant_[0] = quant_[0][0];
    dcQuant_[1] = quant_[1][0];
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 64; ++i) {
            const double f = quant_[t][i] * kAanScale[i / 8] * kAanScale[i % 8] * 8.0;
            const bool fine = (i == 0 && dc12_ == 1) || (i > 0 && ac12_ == 1);
            recip_[t][i] = static_cast<float>((fine ? 16.0 : 1.0) / f);
            half_[t][i] = 0.5f / recip_[t][i];
        }
    }
}

void CJpegCoder::CodeDc(int dc, int component, int cls)
{
    const CodeSet &set = Codes(dc12_);
    int diff = dc - lastDc_[component];
    lastDc_[component] = dc;
    const int cat = BitLength(static_cast<unsigned>(std::abs(diff)));
    if (cat >= set.dcCategories) throw COMP_ERR_NO_CODE;
    const HuffCodes &h = set.dc[cls];
    stream_.SetData(h.code[cat], h.len[cat]);
    if (diff < 0) --diff;
    stream_.SetData(static_cast<uint32_t>(diff), cat);
}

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
        for (; run >= 16; run -= 16) stream_.SetData(ac.code[0xF0], ac.len[0xF0]);
        if (v >= -kWordRange && v < kWordRange) {
            const uint32_t w = words[run * 2 * kWordRange + v + kWordRange];
            stream_.SetData(w >> 5, static_cast<int>(w & 31));
        } else {
            const int size = BitLength(static_cast<unsigned>(std::abs(v)));
            const int sym = (run << 4) | size;
            if (size > set.acSizes || ac.len[sym] == 0) throw COMP_ERR_NO_CODE;
            stream_.SetData(ac.code[sym], ac.len[sym]);
            stream_.SetData(static_cast<uint32_t>(v < 0 ? v - 1 : v), size);
        }
        run = 0;
    }
    if (run > 0) stream_.SetData(ac.code[0], ac.len[0]);
}

void CJpegCoder::CodeHuffmanUniColor(int dc, int component, int cls)
{
    CodeDc(dc, component, cls);
    const HuffCodes &ac = Codes(ac12_).ac[cls];
    stream_.SetData(ac.code[0], ac.len[0]);
}
