// CJpegCoder: the block coder of the band JPEG encoder. It holds the quantisation tables with their
// floating-point working forms, the DC predictors and the output stream, and turns one level-shifted
// 8 x 8 block into Huffman-coded bits (sequential DCT, Huffman coding, no restart markers).
//
// Two 12-bit modes keep 4 more bits of the DC and/or the AC coefficients than an 8-bit stream would
// and declare 12-bit samples; the DQT then carries the AC divisors times 16 so that a 12-bit decoder
// reconstructs 16 times the 8-bit samples.
#ifndef QRELL_OUTPUT_JPEG_CODER_H
#define QRELL_OUTPUT_JPEG_CODER_H

#include "output/output_stream.h"

#include <cstdint>

// Thrown by the entropy coder for a value that has no code in the current tables.
enum COMP_ERR { COMP_ERR_NO_CODE = 2 };

// One Huffman table as a DHT segment carries it: counts of codes of length 1..16, then the symbols.
struct SHuffmanSpec {
    uint8_t bits[16];
    uint8_t vals[256];
    int count;
};

enum class JpegHuffTable { LumaDc, ChromaDc, LumaDc12, ChromaDc12, LumaAc, ChromaAc, LumaAc12, ChromaAc12 };
const SHuffmanSpec &JpegHuffmanSpec(JpegHuffTable table);

// Zigzag position -> natural (row-major) index.
const uint8_t *JpegNaturalOrder();

// Forward floating-point DCT (Arai, Agui, Nakajima) of a level-shifted block, in place, then
// quantisation into `out` (natural order), rounding half away from zero.
void DctAndQtiz_Chen_Float(int *out, float *block, const float *reciprocal, const float *half);

class CJpegCoder {
public:
    CJpegCoder();
    virtual ~CJpegCoder() = default;
    CJpegCoder(const CJpegCoder &) = delete;
    CJpegCoder &operator=(const CJpegCoder &) = delete;

    // Two 64-entry tables in natural order: luma, chroma.
    void SetJpegQuality(const short *luma, const short *chroma);
    // Builds the reciprocal and half-divisor tables from the plain tables and the 12-bit flags.
    void ConvTable();
    void SetPrecisionFlags(int dc12, int ac12)
    {
        dc12_ = dc12;
        ac12_ = ac12;
    }

    // Transforms, quantises and codes one level-shifted block of class 0 (luma) or 1 (chroma) as
    // component 0, 1 or 2. The block is overwritten.
    void CodeBlock(float *block, int cls, int component)
    {
        cls_ = cls;
        DctAndQtiz_Chen_Float(coef_, block, recip_[cls], half_[cls]);
        FirstCodeHuffman(component);
    }
    // Entropy-codes the coefficient block (natural order) with the current class.
    void FirstCodeHuffman(int component);
    // Codes a block that has only a DC value.
    void CodeHuffmanUniColor(int dc, int component, int cls);

    int *Coefficients() { return coef_; }
    void SetClass(int cls) { cls_ = cls; }
    COutputStream &Stream() { return stream_; }
    float DcReciprocal(int cls) const { return recip_[cls][0]; }
    short DcQuantiser(int cls) const { return dcQuant_[cls]; }

protected:
    void CodeDc(int dc, int component, int cls);

    int cls_ = 0;
    short quant_[2][64] = {};
    float recip_[2][64] = {};
    float half_[2][64] = {};
    short dcQuant_[2] = {};
    int coef_[64] = {};
    int lastDc_[3] = {};
    int dc12_ = 0;
    int ac12_ = 0;
    COutputStream stream_;
};

#endif // QRELL_OUTPUT_JPEG_CODER_H
