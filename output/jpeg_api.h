// CJpegAPI: the band JPEG encoder that the image-object senders drive. One object codes one image
// object: Open writes the whole header, each SetData/Compress cycle codes one MCU row into the
// caller's buffers, Close ends the stream. Every chunk handed out after a complete MCU row, the
// header and the end of the stream are multiples of 16 bytes (given buffers whose size is), so the
// data the printer receives stays 16-byte aligned.
//
// Images narrower than 1,440 blocks get white MCUs appended to every MCU row; the frame header
// announces the widened width. Failures are thrown as ERR (or COMP_ERR from the block coder).
#ifndef QRELL_OUTPUT_JPEG_API_H
#define QRELL_OUTPUT_JPEG_API_H

#include "output/jpeg_coder.h"

#include <cstddef>
#include <cstdint>

// Encoder parameters, filled by the image-object senders.
struct SDataPattern {
    int32_t colour_order;     // 0 R,G,B; 1 B,G,R; 2 monochrome
    int32_t pixel_layout;     // 0 packed; 1 ignored byte first; 2 ignored byte last
    int32_t sampling;         // 0 1:1:1; 1 vertical 2:1; 2 horizontal 2:1; 3 2x2 (4: monochrome label)
    int32_t quality;          // 0..2
    int32_t conversion_mode;  // forced to 2 by Open
    int32_t tone_curve;       // 1..8
    int32_t dc12;             // 1: DC keeps 4 extra bits
    int32_t float_conversion; // 1: colour conversion in floating point
    int32_t ac12;             // 1: AC keeps 4 extra bits
    int32_t quant_multiplier; // applied to the AC entries of the DQT segment
};

class CJpegAPI : public CJpegCoder {
public:
    CJpegAPI() = default;
    ~CJpegAPI() override = default;

    int Open(unsigned char *buffer, int *length, int bufferSize, int width, int height, SDataPattern *param,
             unsigned rowBytes, const void *extra, int extraLength);
    int SetData(const unsigned char *rows, int bufferSize);
    int Compress(unsigned char *buffer, int *length);
    int Close(unsigned char *buffer, int *length, int bufferSize);

    int PaddingMcus() const { return paddingMcus_; }
    int FrameWidth() const { return width_ + 8 * paddingBlocks_; }

protected:
    // Picks the MCU converter family: conversion mode 2 the floating-point blocks, 0 and 1 the
    // 16-bit blocks through the integer DCT (truncating with mode 0, rounding with mode 1). Open
    // forces mode 2, so the 16-bit family is reached only when a caller selects it after Open.
    void SelectConverter(int conversionMode);

private:
    using Converter = void (CJpegAPI::*)(const unsigned char *px, ptrdiff_t stride);

    void WriteHeader(const void *extra, int extraLength);
    void InsertYuvToRGB();
    void InsertJpegOption();
    void WriteWord(uint16_t v);
    void WriteDoubleWord(uint32_t v);
    void BuildToneTable();

    // MCU layer.
    int CodeMcuRow(int rows);
    void CodeMcu(const unsigned char *px, ptrdiff_t stride);
    void SelectCompressColor(const unsigned char *px, ptrdiff_t stride);
    void CodeMonoBlock(const unsigned char *px, ptrdiff_t stride);
    template <int H, int V, int RO, int BO, bool Float>
    void ConvertMcu(const unsigned char *px, ptrdiff_t stride);
    template <int H, int V, int RO, int BO>
    void ConvertMcu16(const unsigned char *px, ptrdiff_t stride);
    void RgbToYuv111(const unsigned char *px, ptrdiff_t stride);
    void RgbToYuvH211(const unsigned char *px, ptrdiff_t stride);
    void RgbToYuvW211(const unsigned char *px, ptrdiff_t stride);
    void RgbToYuv411(const unsigned char *px, ptrdiff_t stride);
    void BgrToYuv111(const unsigned char *px, ptrdiff_t stride);
    void BrgToYuvH211(const unsigned char *px, ptrdiff_t stride);
    void BgrToYuvW211(const unsigned char *px, ptrdiff_t stride);
    void BgrToYuv411(const unsigned char *px, ptrdiff_t stride);
    // Codes an MCU of 16-bit blocks: the luma blocks, then Cb and Cr.
    void YuvToHuffman(const short *blocks);
    void UniColor_Quick(int r, int g, int b);
    void UniColor_QuickMono(int v);
    void CodeUniform(int y, int cb, int cr);
    int IntegerDc(int component, int cls) const;

    static constexpr int kMaxMcuPixels = 16;

    SDataPattern param_{};
    int paddingBlocks_ = 0; // white 8-pixel block columns the frame is widened by
    int paddingMcus_ = 0;   // white MCUs coded after every MCU row
    int step_ = 0;          // bytes from one pixel to the next
    int offset_ = 0;        // bytes skipped before the first sample of a pixel
    int sampleBytes_ = 0;   // bytes a pixel's samples take (3 colour, 1 monochrome)
    ptrdiff_t stride_ = 0;
    const unsigned char *rows_ = nullptr;
    int setSize_ = 0;
    int resume_ = 0;
    int rowsCoded_ = 0;
    int consumed_ = 1;
    int mcuWidth_ = 8;
    int mcuHeight_ = 8;
    int lumaBlocks_ = 1;
    uint8_t lumaSampling_ = 0x11;
    bool opened_ = false;
    Converter convert_ = nullptr;
    uint8_t tone_[256] = {};
    unsigned char partial_[kMaxMcuPixels * kMaxMcuPixels * 4] = {};
};

#endif // QRELL_OUTPUT_JPEG_API_H
