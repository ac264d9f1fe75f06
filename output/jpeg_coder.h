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

// 1 keeps 4 more bits of the DC coefficient (the 12-bit DC mode).
enum JPEG_DC_ACCURACY { JPEG_DC_ACCURACY_8BIT = 0, JPEG_DC_ACCURACY_12BIT = 1 };

// Integer forms of the same DCT for level-shifted 8-bit samples (-128..128): the flowgraph in
// fixed point with 10 fraction bits, then division by the divisor triples (half, -half, divisor)
// that ConvTable builds, which already carry the flowgraph's scale factors. Chen rounds half away
// from zero, Chen_Quick truncates. The block is left unchanged.
using JpegIntegerDct = void (*)(int *out, const short *block, const short *divisors, JPEG_DC_ACCURACY accuracy);
void DctAndQtiz_Chen(int *out, const short *block, const short *divisors, JPEG_DC_ACCURACY accuracy);
void DctAndQtiz_Chen_Quick(int *out, const short *block, const short *divisors, JPEG_DC_ACCURACY accuracy);
// A third integer DCT (columns, then rows) with unscaled outputs, quantised by truncation with the
// plain 64-entry table; the quantised coefficients replace the block, in natural order.
void DctAndQtiz_ESD2(short *block, const short *table, JPEG_DC_ACCURACY accuracy);

// The example quantisation tables of T.81 Annex K (luminance, chrominance), natural order: the
// coder's tables until a caller sets others.
extern const short kJpegExampleLuma[64];
extern const short kJpegExampleChroma[64];

class CJpegCoder {
public:
    CJpegCoder();
    virtual ~CJpegCoder() = default;
    CJpegCoder(const CJpegCoder &) = delete;
    CJpegCoder &operator=(const CJpegCoder &) = delete;

    // Two 64-entry tables in natural order: luma, chroma.
    void SetJpegQuality(const short *luma, const short *chroma);
    // Builds the reciprocal and half-divisor tables from the plain tables and the 12-bit flags, and
    // the divisor triples of the integer DCTs. The plain tables are kept (the headers write them).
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
    // The same through the integer DCT operation, for a block of 16-bit samples; the DC keeps its
    // 4 extra bits when the 12-bit DC flag is 1.
    void CodeBlock16(const short *block, int cls, int component)
    {
        cls_ = cls;
        dct_(coef_, block, divisors_[cls], dc12_ == 1 ? JPEG_DC_ACCURACY_12BIT : JPEG_DC_ACCURACY_8BIT);
        FirstCodeHuffman(component);
    }
    // Entropy-codes the coefficient block (natural order) with the current class.
    void FirstCodeHuffman(int component);
    // Codes a block that has only a DC value.
    void CodeHuffmanUniColor(int dc, int component, int cls);

    // Plain JFIF stream of this coder's tables: Open writes the header into `buffer` (which must
    // hold 1,024 bytes) for a 3-component 8-bit image of 2 x 2 luma sampling, and returns 1; the
    // caller codes the scan (MCUs of 16 x 16 pixels: four luma blocks, then Cb and Cr) through
    // Stream(); Close writes the end of the scan and EOI into `buffer` (4,096 bytes).
    int Open(unsigned char *buffer, int *length, int width, int height);
    int Close(unsigned char *buffer, int *length);

    int *Coefficients() { return coef_; }
    const short *QuantTable(int cls) const { return quant_[cls]; }
    const short *DivisorTriples(int cls) const { return divisors_[cls]; }
    JpegIntegerDct IntegerDct() const { return dct_; }
    int McuRows() const { return mcuRows_; }
    int McusPerRow() const { return mcusPerRow_; }
    void SetClass(int cls) { cls_ = cls; }
    COutputStream &Stream() { return stream_; }
    float DcReciprocal(int cls) const { return recip_[cls][0]; }
    short DcQuantiser(int cls) const { return dcQuant_[cls]; }

protected:
    void CodeDc(int dc, int component, int cls);
    void WriteHeader();
    void WriteBigWord(unsigned v);
    void WriteQuantTables(int tables, unsigned multiplier);
    void WriteHuffmanTables(int components);
    void WriteScanHeader(int components);

    JpegIntegerDct dct_ = DctAndQtiz_Chen;
    int cls_ = 0;
    short quant_[2][64] = {};
    short divisors_[2][64 * 3] = {};
    float recip_[2][64] = {};
    float half_[2][64] = {};
    short dcQuant_[2] = {};
    int coef_[64] = {};
    int lastDc_[3] = {};
    int width_ = 0;
    int height_ = 0;
    int components_ = 0;
    int precision_ = 8;
    int dc12_ = 0;
    int ac12_ = 0;
    COutputStream stream_;
    int mcuRows_ = 0;
    int mcusPerRow_ = 0;
};

#endif // QRELL_OUTPUT_JPEG_CODER_H
