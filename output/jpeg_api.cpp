/*
 * Encodes pixel rows as a JPEG stream, one row of MCUs at a time, into buffers the caller
 * supplies. Open checks the parameters, picks tables and converter and writes the header; then
 * SetData hands over the rows of one MCU row and Compress is called until it returns 1; Close ends
 * the stream. Each MCU is either coded from its DC values alone, when all its pixels are equal, or
 * converted, transformed and Huffman coded. The stream object carries surplus bytes from one
 * buffer to the next, while resume_, consumed_ and rowsCoded_ record how far the rows have got.
 */
#include "output/jpeg_api.h"

#include "core/byte_order.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Quantisation tables, natural order: quality 0, 1 and the 12-bit AC pair.
constexpr short kQ0Luma[64] = {2,  2,  2,  2,  3, 4, 5, 6, 2,  2,  2,  2,  3, 4, 5, 6,  2,  2,  2,  2, 4, 5,
                               7,  9,  2,  2,  2, 4, 5, 7, 9,  12, 3,  3,  4, 5, 8, 10, 12, 12, 4,  4, 5, 7,
                               10, 12, 12, 12, 5, 5, 7, 9, 12, 12, 12, 12, 6, 6, 9, 12, 12, 12, 12, 12};
constexpr short kQ0Chroma[64] = {3,  3,  5,  9,  13, 15, 15, 15, 3,  4,  6,  10, 14, 12, 12, 12, 5,  6,  9,  14, 12, 12,
                                 12, 12, 9,  10, 14, 12, 12, 12, 12, 12, 13, 14, 12, 12, 12, 12, 12, 12, 15, 12, 12, 12,
                                 12, 12, 12, 12, 15, 12, 12, 12, 12, 12, 12, 12, 15, 12, 12, 12, 12, 12, 12, 12};
constexpr short kQ1Luma[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                               1, 2, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 2, 2, 3, 1, 1, 1, 1,
                               2, 2, 3, 3, 1, 1, 1, 2, 2, 3, 3, 3, 1, 1, 2, 2, 3, 3, 3, 3};
constexpr short kQ1Chroma[64] = {1, 1, 1, 1, 2, 3, 3, 3, 1, 1, 1, 2, 3, 3, 3, 3, 1, 1, 1, 3, 3, 3,
                                 3, 3, 1, 2, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
constexpr short kAc12Luma[64] = {1, 1, 1, 1, 1, 2, 3, 3, 1, 1, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 2, 3,
                                 4, 3, 1, 1, 1, 1, 3, 5, 5, 3, 1, 1, 2, 3, 4, 6, 6, 4, 1, 2, 3, 4,
                                 5, 6, 7, 5, 3, 4, 4, 5, 6, 7, 7, 6, 4, 5, 5, 6, 7, 6, 6, 6};
constexpr short kAc12Chroma[64] = {1, 1, 1, 2, 6, 6, 6, 6, 1, 1, 1, 4, 6, 6, 6, 6, 1, 1, 3, 6, 6, 6,
                                   6, 6, 2, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                                   6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};

// Identifies the encoder's private segments.
constexpr char kMarker[15] = "QRELL K7TZ512 ";

constexpr int kMinOpenBuffer = 3072;
constexpr int kMinSetDataBuffer = 2048;
constexpr int kMinCloseBuffer = 4096;
// Smaller images are widened with white until the frame holds at least this many 8x8 blocks.
constexpr int kPaddingBlockGoal = 1440;
// The end of the scan needs at most a padded byte, its stuffed 00, EOI and 15 bytes of 00.
constexpr int kStreamEndBytes = 4 + 15;

// Colour-conversion tables of the floating-point converters, built once per process.
struct ConversionTables {
    // One product per channel and sample value, so a component costs three lookups and two
    // additions. The chroma sums are already centred on 0; only Y still needs 128 taken off by the
    // user of the table.
    float yr[256], yg[256], yb[256], cbr[256], cbg[256], cbb[256], crr[256], crg[256], crb[256];
    ConversionTables()
    {
        for (int i = 0; i < 256; ++i) {
            yr[i] = static_cast<float>(0.299 * i);
            yg[i] = static_cast<float>(0.587 * i);
            yb[i] = static_cast<float>(0.114 * i);
            cbr[i] = static_cast<float>(-0.1687 * i);
            cbg[i] = static_cast<float>(-0.3313 * i);
            cbb[i] = static_cast<float>(0.5 * i);
            crr[i] = static_cast<float>(0.5 * i);
            crg[i] = static_cast<float>(-0.4187 * i);
            crb[i] = static_cast<float>(-0.0813 * i);
        }
    }
};

const ConversionTables &Tables()
{
    static const ConversionTables tables; // thread-safe once-only initialisation
    return tables;
}

// The forward colour matrix: level-shifted, rounded components of R, G, B.
inline int MatrixY(int r, int g, int b)
{
    // Fixed point with 10 fraction bits: the weights add up to 1024, and 130560 is 127.5 * 1024,
    // the level shift of 128 less a half for rounding. White gives 130560 >> 10 = 127 and black
    // -130560 >> 10 = -128, which relies on the shift rounding down for negative values.
    return (306 * r + 601 * g + 117 * b - 130560) >> 10;
}
inline int MatrixCb(int r, int g, int b)
{
    // The weights add up to 0, so greys give exactly 0; the added 512 is the rounding half. Pure
    // blue gives 131072 >> 10 = 128.
    return (-173 * r - 339 * g + 512 * b + 512) >> 10;
}
inline int MatrixCr(int r, int g, int b)
{
    return (512 * r - 429 * g - 83 * b + 512) >> 10;
}

// Level-shifted components for the 16-bit blocks and the white padding MCUs: single-precision
// products rounded to the nearest integer (half up), or the forward colour matrix.
inline void RoundedComponents(int r, int g, int b, bool useFloat, int (&c)[3])
{
    if (useFloat) {
        // The -127.5 is the level shift of 128 with the rounding half folded in. Using floor
        // instead of a plain cast keeps negative values rounding the same way as positive ones.
        c[0] = static_cast<int>(std::floor(0.299f * r + 0.587f * g + 0.114f * b - 127.5f));
        c[1] = static_cast<int>(std::floor(-0.1687f * r - 0.3313f * g + 0.5f * b + 0.5f));
        c[2] = static_cast<int>(std::floor(0.5f * r - 0.4187f * g - 0.0813f * b + 0.5f));
    } else {
        c[0] = MatrixY(r, g, b);
        c[1] = MatrixCb(r, g, b);
        c[2] = MatrixCr(r, g, b);
    }
}

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3; a plain cast would cut towards
// zero.
inline int RoundAway(float v)
{
    return static_cast<int>(v > 0 ? v + 0.5f : v - 0.5f);
}

// Expects a >= 0 and b > 0: 81 pixels in blocks of 8 give 88 / 8 = 11.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

} // namespace

// Little-endian, for the numbers inside the private segment. The marker lengths and frame sizes of
// JPEG itself are big-endian and go through WriteBigWord.
void CJpegAPI::WriteWord(uint16_t v)
{
    uint8_t b[2];
    qr::StoreLE16(b, v);
    stream_.CopyByte(b, 2);
}

void CJpegAPI::WriteDoubleWord(uint32_t v)
{
    uint8_t b[4];
    qr::StoreLE32(b, v);
    stream_.CopyByte(b, 4);
}

// Curves 2 and 3 flatten the contrast around 128 but set the two end values separately, outside
// the formula. With curve 2, 200 becomes 128 + 72 / 2 = 164, while 0 becomes 32 and 255 becomes
// 223. With curve 3, 200 becomes 128 + 216 / 4 = 182 and the ends stay 0 and 255. Other curve
// numbers leave the values unchanged.
void CJpegAPI::BuildToneTable()
{
    for (int k = 0; k < 256; ++k) {
        int v = k;
        if (param_.tone_curve == 2) v = k == 0 ? 32 : k == 255 ? 223 : 128 + (k - 128) / 2;
        if (param_.tone_curve == 3) v = k == 0 ? 0 : k == 255 ? 255 : 128 + (3 * k - 384) / 4;
        tone_[k] = static_cast<uint8_t>(v);
    }
}

// The decoder-side conversion, written as magnitudes with the offsets that fold in the centring of
// Cb and Cr and the rounding.
void CJpegAPI::InsertYuvToRGB()
{
    struct Row {
        int coef[3];
        int constant;
        int divisor;
    };
    static constexpr Row kRows[3] = {
        {{512, 0, 718}, 65536, 512}, {{1024, -352, -730}, 131072, 1024}, {{512, 907, 0}, 65536, 512}};
    static constexpr int kSign[3][3] = {{1, 0, 1}, {1, -1, -1}, {1, 1, 0}};
    // The length 0x30 is 48: 2 for itself, 15 for the marker text with its final zero, 1 type
    // byte, nine 16-bit words and three 32-bit words. It is a literal, so it must be changed along
    // with the contents.
    stream_.CopyByte("\xFF\xEE\x00\x30", 4);
    stream_.CopyByte(kMarker, sizeof kMarker);
    stream_.SetByte(0x00);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int v = kRows[r].coef[c];
            // Only magnitudes are written, so the reader has to know the sign pattern in kSign; a
            // coefficient that disagreed with it would be written as 0.
            const bool agrees = (v > 0 && kSign[r][c] > 0) || (v < 0 && kSign[r][c] < 0);
            WriteWord(static_cast<uint16_t>(agrees ? std::abs(v) : 0));
        }
    }
    for (const Row &row : kRows) {
        // Folds the -128 centring of all three inputs and half the divisor into one offset. For
        // the first row the sum is 1230, so 65536 - 157440 + 256 = -91648 is written as 91648.
        const int sum = row.coef[0] + row.coef[1] + row.coef[2];
        WriteDoubleWord(static_cast<uint32_t>(std::abs(row.constant - 128 * sum + row.divisor / 2)));
    }
}

void CJpegAPI::InsertJpegOption()
{
    static constexpr const char *kQuality[3] = {"Q08", "Q10", "Q12"};
    static constexpr const char *kMode[3] = {" QUICK", "NORMAL", "QUALTY"};
    // The length 0x41 is 65 and covers the fixed-width text below, so each field must keep its
    // width: the mode names are exactly 6 characters, and the version is written with its final
    // zero as 8.
    stream_.CopyByte("\xFF\xEE\x00\x41", 4);
    stream_.CopyByte(kMarker, sizeof kMarker);
    stream_.SetByte(0x01);
    stream_.CopyByte("Ver3.06", 8);
    // The indexes need no test here because Open has already limited quality and sampling and set
    // the conversion mode to 2.
    stream_.CopyByte(kQuality[param_.quality], 3);
    stream_.SetByte('/');
    stream_.CopyByte(kMode[param_.conversion_mode], 6);
    stream_.SetByte(static_cast<unsigned char>("1HW4M"[param_.sampling]));
    stream_.SetByte('/');
    stream_.CopyByte("Col", 3);
    stream_.SetByte(static_cast<unsigned char>('0' + param_.tone_curve / 10));
    stream_.SetByte(static_cast<unsigned char>('0' + param_.tone_curve % 10));
    stream_.SetByte('/');
    for (int i = 0; i < 11; ++i) stream_.SetByte(0x00);
    stream_.SetByte('/');
    for (int i = 0; i < 9; ++i) stream_.SetByte(0x00);
}

// Writes everything before the first coded byte. The filler has to be sized after the tables and
// just before the scan header, since it depends on the byte count reached by then.
void CJpegAPI::WriteHeader(const void *extra, int extraLength)
{
    const int n = components_;
    BuildToneTable();
    stream_.CopyByte("\xFF\xD8", 2);
    InsertYuvToRGB();
    InsertJpegOption();
    if (extraLength > 0) {
        stream_.CopyByte("\xFF\xE1", 2);
        // The 17 is the 2 length bytes plus the 15 bytes of the marker text.
        WriteBigWord(static_cast<unsigned>(extraLength + 17));
        stream_.CopyByte(kMarker, sizeof kMarker);
        stream_.CopyByte(extra, extraLength);
    }

    stream_.SetByte(0xFF);
    // Twelve-bit DC or AC needs the extended sequential frame type, C1; baseline, C0, allows only
    // 8-bit samples.
    stream_.SetByte(param_.dc12 == 1 || param_.ac12 == 1 ? 0xC1 : 0xC0);
    WriteBigWord(static_cast<unsigned>(3 * n + 8));
    stream_.SetByte(static_cast<unsigned char>(precision_));
    WriteBigWord(static_cast<unsigned>(height_));
    // The frame is declared with the white padding columns included, so the decoder expects the
    // extra MCUs that Compress adds to each row.
    WriteBigWord(static_cast<unsigned>(FrameWidth()));
    stream_.SetByte(static_cast<unsigned char>(n));
    for (int c = 0; c < n; ++c) {
        stream_.SetByte(static_cast<unsigned char>(c));
        // The high four bits are the horizontal and the low four the vertical sampling factor;
        // chroma is 1x1.
        stream_.SetByte(c == 0 ? lumaSampling_ : 0x11);
        stream_.SetByte(c == 0 ? 0 : 1);
    }

    WriteQuantTables(n == 3 ? 2 : 1, static_cast<unsigned>(param_.quant_multiplier));
    WriteHuffmanTables(n);

    // The filler puts the first scan byte on a 16-byte boundary.
    const int sos = 2 * n + 8;
    // With 600 bytes written and three components, sos is 14 and m is 16 - 614 % 16 = 10, so the
    // scan data starts at 624 = 39 * 16. Values up to 5 are raised by 16, which keeps m between 6
    // and 21: always room for the marker and length, and a length that fits in one byte.
    int m = 16 - (stream_.Count() + sos) % 16;
    if (m <= 5) m += 16;
    stream_.CopyByte("\xFF\xE1\x00", 3);
    stream_.SetByte(static_cast<unsigned char>(m - 2));
    for (int i = 0; i < m - 4; ++i) stream_.SetByte(0x00);

    WriteScanHeader(n);
}

// Throws ERR_INVALID_ARGUMENT on bad input, and also when the object is already open. opened_ is
// set only at the very end, so a failed Open leaves the object closed. On success *length is the
// number of header bytes placed in the buffer.
int CJpegAPI::Open(unsigned char *buffer, int *length, int bufferSize, int width, int height, SDataPattern *param,
                   unsigned rowBytes, const void *extra, int extraLength)
{
    if (param == nullptr || buffer == nullptr || length == nullptr || opened_) throw ERR_INVALID_ARGUMENT;
    // Written into the caller's own structure, even if a later check throws. It means that the
    // mode the caller asked for is ignored and Open always picks the mode 2 converters.
    param->conversion_mode = 2;
    if (bufferSize < kMinOpenBuffer || width < 1 || width > 65535 || height < 1 || height > 65535 || extraLength < 0 ||
        extraLength > bufferSize || (extraLength > 0 && extra == nullptr))
        throw ERR_INVALID_ARGUMENT;

    const int wb = CeilDiv(width, 8), hb = CeilDiv(height, 8);
    // An image of 80 x 80 pixels has 10 x 10 blocks, fewer than 1440, so 1440 / 10 + 1 - 10 = 135
    // block columns are added and the frame holds 145 * 10 = 1450 blocks. The + 1 makes up for the
    // rounded-down division.
    paddingBlocks_ = wb * hb < kPaddingBlockGoal ? kPaddingBlockGoal / hb + 1 - wb : 0;
    width_ = width;
    height_ = height;
    param_ = *param;
    precision_ = param_.dc12 == 1 || param_.ac12 == 1 ? 12 : 8;

    const SDataPattern &p = param_;
    const bool mono = p.colour_order == 2;
    if (p.tone_curve < 1 || p.tone_curve > 8 || p.pixel_layout < 0 || p.pixel_layout > 2 || p.colour_order < 0 ||
        p.colour_order > 2 || p.quality < 0 || p.quality > 2 || p.sampling < 0 || p.sampling > (mono ? 4 : 3))
        throw ERR_INVALID_ARGUMENT;
    // Layout 0 is packed, with 1 byte a pixel for mono and 3 for colour. Layouts 1 and 2 have one
    // extra byte per pixel, before the samples in layout 1 and after them in layout 2; offset_
    // skips the leading one.
    const int code = p.pixel_layout == 0 ? 1 : 2;
    step_ = mono ? code : code + 2;
    offset_ = p.pixel_layout == 1 ? 1 : 0;
    sampleBytes_ = mono ? 1 : 3;
    if (static_cast<uint64_t>(rowBytes) < static_cast<uint64_t>(width) * static_cast<uint64_t>(step_))
        throw ERR_INVALID_ARGUMENT;
    stride_ = static_cast<ptrdiff_t>(rowBytes);

    // Twelve-bit AC has its own tables and overrides the quality. Quality 2 differs from 1 only in
    // using the finer luma table for chroma too.
    if (p.ac12 == 1)
        SetJpegQuality(kAc12Luma, kAc12Chroma);
    else if (p.quality == 0)
        SetJpegQuality(kQ0Luma, kQ0Chroma);
    else
        SetJpegQuality(kQ1Luma, p.quality == 1 ? kQ1Chroma : kQ1Luma);
    SetPrecisionFlags(p.dc12, p.ac12);

    if (mono) {
        components_ = 1;
        lumaSampling_ = 0x11;
        mcuWidth_ = mcuHeight_ = 8;
        lumaBlocks_ = 1;
        convert_ = &CJpegAPI::CodeMonoBlock;
    } else {
        // Sampling 1 doubles the MCU height, 2 its width and 3 both. With 1 and 3 an MCU row is 16
        // lines high, so each SetData must supply 16 lines, or what is left of the image.
        static constexpr int kH[4] = {1, 1, 2, 2}, kV[4] = {1, 2, 1, 2};
        const int h = kH[p.sampling], v = kV[p.sampling];
        components_ = 3;
        lumaSampling_ = static_cast<uint8_t>((h << 4) | v);
        mcuWidth_ = 8 * h;
        mcuHeight_ = 8 * v;
        lumaBlocks_ = h * v;
        SelectConverter(p.conversion_mode);
    }
    mcusPerRow_ = CeilDiv(width_, mcuWidth_);
    // Padding is counted in 8-pixel block columns; with 16-pixel MCUs the white MCUs are those the
    // widened frame adds, so the decoder's MCU count and the coded one agree.
    paddingMcus_ = CeilDiv(FrameWidth(), mcuWidth_) - mcusPerRow_;

    stream_.InitStream(buffer, bufferSize);
    WriteHeader(extra, extraLength);
    *length = stream_.Count();
    ConvTable();
    opened_ = true;
    return 0;
}

// The tables are indexed by colour order (0 has red first, 1 has blue first) and then by sampling,
// so their entries must stay in the order of kH and kV in Open.
void CJpegAPI::SelectConverter(int conversionMode)
{
    const SDataPattern &p = param_;
    // The tables have no entry for order 2, so leaving here also avoids reading past them.
    if (p.colour_order == 2) return; // monochrome has its own block coder
    static constexpr Converter kFloatFamily[2][2][4] = {
        {{&CJpegAPI::ConvertMcu<1, 1, 0, 2, false>, &CJpegAPI::ConvertMcu<1, 2, 0, 2, false>,
          &CJpegAPI::ConvertMcu<2, 1, 0, 2, false>, &CJpegAPI::ConvertMcu<2, 2, 0, 2, false>},
         {&CJpegAPI::ConvertMcu<1, 1, 2, 0, false>, &CJpegAPI::ConvertMcu<1, 2, 2, 0, false>,
          &CJpegAPI::ConvertMcu<2, 1, 2, 0, false>, &CJpegAPI::ConvertMcu<2, 2, 2, 0, false>}},
        {{&CJpegAPI::ConvertMcu<1, 1, 0, 2, true>, &CJpegAPI::ConvertMcu<1, 2, 0, 2, true>,
          &CJpegAPI::ConvertMcu<2, 1, 0, 2, true>, &CJpegAPI::ConvertMcu<2, 2, 0, 2, true>},
         {&CJpegAPI::ConvertMcu<1, 1, 2, 0, true>, &CJpegAPI::ConvertMcu<1, 2, 2, 0, true>,
          &CJpegAPI::ConvertMcu<2, 1, 2, 0, true>, &CJpegAPI::ConvertMcu<2, 2, 2, 0, true>}}};
    static constexpr Converter kBlock16Family[2][4] = {
        {&CJpegAPI::RgbToYuv111, &CJpegAPI::RgbToYuvH211, &CJpegAPI::RgbToYuvW211, &CJpegAPI::RgbToYuv411},
        {&CJpegAPI::BgrToYuv111, &CJpegAPI::BrgToYuvH211, &CJpegAPI::BgrToYuvW211, &CJpegAPI::BgrToYuv411}};
    if (conversionMode == 2) {
        convert_ = kFloatFamily[p.float_conversion == 1][p.colour_order][p.sampling];
        if (p.float_conversion == 1) Tables();
    } else {
        convert_ = kBlock16Family[p.colour_order][p.sampling];
    }
    dct_ = conversionMode == 0 ? DctAndQtiz_Chen_Quick : DctAndQtiz_Chen;
}

// Keeps only the pointer, so the rows must stay valid and unchanged until Compress returns 1.
// bufferSize is not the size of the rows but of the output buffer that each following Compress
// call will be given. Rows still being coded cause ERR_ROWS_PENDING.
int CJpegAPI::SetData(const unsigned char *rows, int bufferSize)
{
    if (!opened_ || rows == nullptr || bufferSize < kMinSetDataBuffer) throw ERR_INVALID_ARGUMENT;
    if (consumed_ == 0) throw ERR_ROWS_PENDING;
    rows_ = rows;
    setSize_ = bufferSize;
    resume_ = 0;
    consumed_ = 0;
    return 0;
}

// Returns 0 when the buffer filled up and must be sent before calling again for the same rows, 1
// when the rows are finished, and 3 with length 0 when there are no rows to code.
int CJpegAPI::Compress(unsigned char *buffer, int *length)
{
    if (length == nullptr) throw ERR_INVALID_ARGUMENT;
    if (consumed_ == 1) {
        *length = 0;
        return 3;
    }
    if (buffer == nullptr) throw ERR_INVALID_ARGUMENT;
    stream_.InitStream(buffer, setSize_);
    // Bytes left over from the last call can fill the whole new buffer. They are handed out first,
    // before more MCUs are coded.
    if (stream_.Full()) {
        *length = setSize_;
        return 0;
    }
    int result;
    const int remaining = height_ - rowsCoded_;
    if (remaining <= 0) {
        // A cycle past the last row has no rows to read: it codes nothing and counts one row, so
        // Close reports the mismatch.
        ++rowsCoded_;
        consumed_ = 1;
        result = 1;
    } else {
        result = CodeMcuRow(std::min(remaining, mcuHeight_));
        // The white MCUs belong after the last image MCU of the row, so they wait until the row is
        // complete; a row spread over several buffers gets them once.
        if (result == 1) {
            for (int i = 0; i < paddingMcus_; ++i) {
                if (components_ == 3)
                    UniColor_Quick(255, 255, 255);
                else
                    UniColor_QuickMono(255);
            }
        }
    }
    *length = stream_.Count();
    // At the end of a row only whole groups of 16 bytes are handed out: with 1000 bytes in the
    // buffer, 8 go back to the stream and the length becomes 992.
    if (result == 1 && *length % 16 != 0) {
        stream_.TakeBack(*length % 16);
        *length -= *length % 16;
    }
    return result;
}

int CJpegAPI::Close(unsigned char *buffer, int *length, int bufferSize)
{
    if (!opened_ || buffer == nullptr || length == nullptr || bufferSize < kMinCloseBuffer) throw ERR_INVALID_ARGUMENT;
    // Everything still queued must fit with the end of the stream: one chunk is all Close hands out.
    if (stream_.SpillCount() > bufferSize - kStreamEndBytes) throw ERR_INVALID_ARGUMENT;
    stream_.InitStream(buffer, bufferSize);
    // Ends the scan before the row count is checked. On ERR_ROWS_MISSING the buffer has therefore
    // been written to, but *length has not been set.
    stream_.SetDataAll();
    if (rowsCoded_ != height_) throw ERR_ROWS_MISSING;
    while (stream_.Count() % 16 != 0) stream_.SetByte(0x00);
    *length = stream_.Count();
    return 0;
}

// ---- MCU layer ----

int CJpegAPI::CodeMcuRow(int rows)
{
    // Skips the leading extra byte of layout 1 once, so the code below finds the samples at px[0]
    // to px[2] in each layout.
    const unsigned char *start = rows_ + offset_;
    const bool partialRows = rows < mcuHeight_;
    const ptrdiff_t partialStride = static_cast<ptrdiff_t>(mcuWidth_) * step_;
    // Starts at the first MCU not yet coded, which is above 0 when an earlier buffer filled up in
    // the middle of this row.
    for (int i = resume_; i < mcusPerRow_; ++i) {
        const int x0 = i * mcuWidth_;
        const unsigned char *px = start + static_cast<ptrdiff_t>(x0) * step_;
        const int cols = std::min(mcuWidth_, width_ - x0);
        if (partialRows || cols < mcuWidth_) {
            // Columns past the image are white (they may lie inside the widened frame, before the
            // white padding); rows past the image repeat the last one. Only image pixels are read.
            for (int r = 0; r < mcuHeight_; ++r) {
                const unsigned char *src = px + static_cast<ptrdiff_t>(std::min(r, rows - 1)) * stride_;
                // The copy keeps the pixel step of the source, so the converters run on it
                // unchanged with only a different stride.
                unsigned char *dst = partial_ + r * partialStride;
                for (int c = 0; c < mcuWidth_; ++c) {
                    if (c < cols)
                        std::memcpy(dst + c * step_, src + c * step_, static_cast<size_t>(sampleBytes_));
                    else
                        std::memset(dst + c * step_, 0xFF, static_cast<size_t>(sampleBytes_));
                }
            }
            CodeMcu(partial_, partialStride);
        } else {
            CodeMcu(px, stride_);
        }
        // The MCU that filled the buffer is already coded, so the next call goes on at i + 1. If
        // it was the last one, the next call skips the loop and completes the row, after which
        // Compress adds the padding.
        if (stream_.Full()) {
            resume_ = i + 1;
            return 0;
        }
    }
    // Counted only when the row is complete, so Compress works out the same number of rows each
    // time it resumes.
    rowsCoded_ += rows;
    consumed_ = 1;
    return 1;
}

void CJpegAPI::CodeMcu(const unsigned char *px, ptrdiff_t stride)
{
    if (components_ == 3)
        SelectCompressColor(px, stride);
    else
        CodeMonoBlock(px, stride);
}

// The DC coefficient of a flat block is 8 times its level-shifted value. It is divided by the
// quantiser with halves rounded away from zero, which takes a branch per sign because C++ division
// cuts towards zero: c = 50 and q = 3 give 401 / 3 = 133, and c = -50 gives -133. Twelve-bit DC
// then makes it 2128.
int CJpegAPI::IntegerDc(int c, int cls) const
{
    const int q = DcQuantiser(cls);
    int dc = 0;
    if (c > 0) dc = (8 * c + q / 2) / q;
    if (c < 0) dc = (8 * c - q / 2) / q;
    return param_.dc12 == 1 ? dc * 16 : dc;
}

// Takes DC values that are already quantised. The order of all Y blocks, then Cb, then Cr is the
// one the scan requires. Here the component comes before the table class, the reverse of
// CodeBlock, so the two calls for Cr read (cr, 2, 1) and (cr, 1, 2).
void CJpegAPI::CodeUniform(int y, int cb, int cr)
{
    for (int b = 0; b < lumaBlocks_; ++b) CodeHuffmanUniColor(y, 0, 0);
    CodeHuffmanUniColor(cb, 1, 1);
    CodeHuffmanUniColor(cr, 2, 1);
}

// An MCU of one colour has no AC content, so its DC values are computed directly and the transform
// is skipped. Only the three sample bytes are compared; the extra byte of four-byte pixels does
// not matter.
void CJpegAPI::SelectCompressColor(const unsigned char *px, ptrdiff_t stride)
{
    const unsigned char r0 = px[0], g0 = px[1], b0 = px[2];
    bool uniform = true;
    for (int r = 0; r < mcuHeight_ && uniform; ++r) {
        const unsigned char *p = px + r * stride;
        for (int c = 0; c < mcuWidth_; ++c, p += step_) {
            if (p[0] != r0 || p[1] != g0 || p[2] != b0) {
                uniform = false;
                break;
            }
        }
    }
    if (!uniform) {
        (this->*convert_)(px, stride);
        return;
    }
    const int order = param_.colour_order;
    // The tone curve is applied before the colour conversion, as in the converters, so flat and
    // mixed areas of the same colour match.
    const int red = tone_[order == 0 ? r0 : b0], green = tone_[g0], blue = tone_[order == 0 ? b0 : r0];
    if (param_.float_conversion == 1) {
        const ConversionTables &t = Tables();
        const float y = t.yr[red] + t.yg[green] + t.yb[blue] - 128.0f;
        const float cb = t.cbr[red] + t.cbg[green] + t.cbb[blue];
        const float cr = t.crr[red] + t.crg[green] + t.crb[blue];
        // 64 times the value is the sum of a flat block's samples, the quantity DcReciprocal is
        // applied to.
        CodeUniform(RoundAway(64.0f * y * DcReciprocal(0)), RoundAway(64.0f * cb * DcReciprocal(1)),
                    RoundAway(64.0f * cr * DcReciprocal(1)));
    } else {
        CodeUniform(IntegerDc(MatrixY(red, green, blue), 0), IntegerDc(MatrixCb(red, green, blue), 1),
                    IntegerDc(MatrixCr(red, green, blue), 1));
    }
}

// H and V are the luma blocks across and down, RO and BO the byte positions of red and blue in a
// pixel. They must match the sampling and colour order chosen in Open, as the scan header has been
// written for those.
template <int H, int V, int RO, int BO, bool Float>
void CJpegAPI::ConvertMcu(const unsigned char *px, ptrdiff_t stride)
{
    float y[H * V][64], cb[64], cr[64];
    const ConversionTables &t = Tables();
    for (int row = 0; row < 8 * V; ++row) {
        const unsigned char *p = px + row * stride;
        float *yrow = y[(row / 8) * H] + (row % 8) * 8;
        for (int col = 0; col < 8 * H; ++col, p += step_) {
            const int r = tone_[p[RO]], g = tone_[p[1]], b = tone_[p[BO]];
            // Picks the luma block by column; this relies on the blocks lying one after another.
            // With 2x2 sampling, row 9 and column 12 land in block 3 at element 1 * 8 + 4 = 12.
            float *yv = yrow + (col / 8) * 64 + col % 8;
            if constexpr (Float)
                *yv = t.yr[r] + t.yg[g] + t.yb[b] - 128.0f;
            else
                *yv = static_cast<float>(MatrixY(r, g, b));
            // Chroma is not averaged: the top left pixel of each H x V group stands for the group.
            // With 2x2, row 2 and column 6 fill element 1 * 8 + 3 = 11.
            if ((V == 1 || row % V == 0) && (H == 1 || col % H == 0)) {
                const int ci = (row / V) * 8 + col / H;
                if constexpr (Float) {
                    cb[ci] = t.cbr[r] + t.cbg[g] + t.cbb[b];
                    cr[ci] = t.crr[r] + t.crg[g] + t.crb[b];
                } else {
                    cb[ci] = static_cast<float>(MatrixCb(r, g, b));
                    cr[ci] = static_cast<float>(MatrixCr(r, g, b));
                }
            }
        }
    }
    for (int b = 0; b < H * V; ++b) CodeBlock(y[b], 0, 0);
    CodeBlock(cb, 1, 1);
    CodeBlock(cr, 1, 2);
}

// The counterpart of ConvertMcu for conversion modes other than 2, with whole-number components in
// 16-bit blocks. The formula is chosen at run time from float_conversion, not by a template
// argument.
template <int H, int V, int RO, int BO>
void CJpegAPI::ConvertMcu16(const unsigned char *px, ptrdiff_t stride)
{
    // One array in coding order: H * V luma blocks, then Cb, then Cr. YuvToHuffman finds the
    // chroma through lumaBlocks_, which must therefore equal H * V.
    short blocks[(H * V + 2) * 64];
    short *cb = blocks + H * V * 64, *cr = cb + 64;
    const bool useFloat = param_.float_conversion == 1;
    for (int row = 0; row < 8 * V; ++row) {
        const unsigned char *p = px + row * stride;
        for (int col = 0; col < 8 * H; ++col, p += step_) {
            int c[3];
            RoundedComponents(tone_[p[RO]], tone_[p[1]], tone_[p[BO]], useFloat, c);
            blocks[((row / 8) * H + col / 8) * 64 + (row % 8) * 8 + col % 8] = static_cast<short>(c[0]);
            if ((V == 1 || row % V == 0) && (H == 1 || col % H == 0)) {
                const int ci = (row / V) * 8 + col / H;
                cb[ci] = static_cast<short>(c[1]);
                cr[ci] = static_cast<short>(c[2]);
            }
        }
    }
    YuvToHuffman(blocks);
}

void CJpegAPI::RgbToYuv111(const unsigned char *px, ptrdiff_t stride)
{
    ConvertMcu16<1, 1, 0, 2>(px, stride);
}
// H211 halves chroma vertically, with MCUs 8 wide and 16 high.
void CJpegAPI::RgbToYuvH211(const unsigned char *px, ptrdiff_t stride)
{
    ConvertMcu16<1, 2, 0, 2>(px, stride);
}
// W211 halves it horizontally, with MCUs 16 wide and 8 high.
void CJpegAPI::RgbToYuvW211(const unsigned char *px, ptrdiff_t stride)
{
    ConvertMcu16<2, 1, 0, 2>(px, stride);
}
void CJpegAPI::RgbToYuv411(const unsigned char *px, ptrdiff_t stride)
{
    ConvertMcu16<2, 2, 0, 2>(px, stride);
}
void CJpegAPI::BgrToYuv111(const unsigned char *px, ptrdiff_t stride)
{
    ConvertMcu16<1, 1, 2, 0>(px, stride);
}
// Despite the letters in its name it reads blue, green, red like its neighbours.
void CJpegAPI::BrgToYuvH211(const unsigned char *px, ptrdiff_t stride)
{
    ConvertMcu16<1, 2, 2, 0>(px, stride);
}
void CJpegAPI::BgrToYuvW211(const unsigned char *px, ptrdiff_t stride)
{
    ConvertMcu16<2, 1, 2, 0>(px, stride);
}
void CJpegAPI::BgrToYuv411(const unsigned char *px, ptrdiff_t stride)
{
    ConvertMcu16<2, 2, 2, 0>(px, stride);
}

void CJpegAPI::YuvToHuffman(const short *blocks)
{
    for (int b = 0; b < lumaBlocks_; ++b) CodeBlock16(blocks + 64 * b, 0, 0);
    CodeBlock16(blocks + 64 * lumaBlocks_, 1, 1);
    CodeBlock16(blocks + 64 * (lumaBlocks_ + 1), 1, 2);
}

// Fills the level-shifted block and tests for a single value in the same pass. A flat block goes
// out as its DC alone, so white with a quantiser of 2 gives (1016 + 1) / 2 = 508.
void CJpegAPI::CodeMonoBlock(const unsigned char *px, ptrdiff_t stride)
{
    float block[64];
    const unsigned char first = px[0];
    bool uniform = true;
    for (int r = 0; r < 8; ++r) {
        const unsigned char *p = px + r * stride;
        for (int c = 0; c < 8; ++c, p += step_) {
            block[r * 8 + c] = static_cast<float>(*p) - 128.0f;
            uniform = uniform && *p == first;
        }
    }
    if (uniform)
        CodeHuffmanUniColor(IntegerDc(first - 128, 0), 0, 0);
    else
        CodeBlock(block, 0, 0);
}

// Codes a padding MCU of one colour. A DC other than 0 is moved 4 steps further from zero and held
// within 1023. White under an unchanged tone curve has Y = 127; with a quantiser of 2 that is 508
// + 4 = 512, and 8192 after the twelve-bit factor. Its Cb and Cr are 0 and stay 0, so the padding
// keeps a neutral colour.
void CJpegAPI::UniColor_Quick(int r, int g, int b)
{
    int c[3];
    RoundedComponents(tone_[r], tone_[g], tone_[b], param_.float_conversion == 1, c);
    int dc[3];
    for (int k = 0; k < 3; ++k) {
        const int d = 8 * c[k] / DcQuantiser(k == 0 ? 0 : 1);
        if (d > 0)
            dc[k] = std::min(d + 4, 1023);
        else if (d < 0 || k == 0)
            dc[k] = std::max(d - 4, -1023);
        else
            dc[k] = 0;
        if (param_.dc12 == 1) dc[k] *= 16;
    }
    CodeUniform(dc[0], dc[1], dc[2]);
}

void CJpegAPI::UniColor_QuickMono(int v)
{
    // 1024 is 8 * 128, the level shift already scaled to the DC: an unchanged 255 gives 2040 -
    // 1024 = 1016 before the division.
    int dc = (8 * tone_[v] - 1024) / DcQuantiser(0);
    if (param_.dc12 == 1) dc *= 16;
    CodeHuffmanUniColor(dc, 0, 0);
}
