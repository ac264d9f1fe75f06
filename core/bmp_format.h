// Pixel-format converters: each rewrites one source row in place into the layout the print
// mode's colour path expects, after reducing 16-bit samples to 8 bits when the job's input has
// them. Rows need one spare byte: the grey converters write a pad byte after the last pixel.
#ifndef QRELL_CORE_BMP_FORMAT_H
#define QRELL_CORE_BMP_FORMAT_H

#include <cstdint>

// Reduces rows x pixels x samples 16-bit samples to 8 bits with a running random dither: one
// random value per pixel, taken from *state, which runs on across rows and calls. dst may be the
// memory of src (each byte is written after the sample it replaces has been read).
void Nch16to8(const uint16_t *src, uint8_t *dst, int32_t pixels, int32_t rows, int32_t samples, uint32_t *state);

// (30 R + 59 G + 11 B) / 100; pure black and pure white stay exact.
inline uint8_t Grey(uint8_t r, uint8_t g, uint8_t b)
{
    if (r == 0 && g == 0 && b == 0) return 0;
    if (r == 255 && g == 255 && b == 255) return 255;
    return static_cast<uint8_t>((30u * r + 59u * g + 11u * b) / 100u);
}

// The base converter reduces 16-bit samples only.
class CBMPFormat {
public:
    CBMPFormat(int32_t samples_per_pixel, int32_t sixteen_bit)
        : samples_per_pixel_(samples_per_pixel),
          sixteen_bit_(sixteen_bit)
    {}
    virtual ~CBMPFormat() = default;

    // Rewrites count pixels of row in place; subclasses may send a per-pixel attribute to attr
    // (null: not wanted).
    virtual void Convert(uint8_t *row, int32_t count, uint8_t *attr);

    // True when Convert leaves every row as it is (8-bit samples already in the colour path's
    // layout): the rows need no private copy to be converted in.
    bool KeepsRows() const;

    int32_t SamplesPerPixel() const { return samples_per_pixel_; }
    // Samples of a pixel after Convert: one for the grey converters, else those it reads.
    virtual int32_t ConvertedSamplesPerPixel() const { return samples_per_pixel_; }
    uint32_t RandomState() const { return random_; }

private:
    uint32_t random_ = 0;
    int32_t samples_per_pixel_;
    int32_t sixteen_bit_;
};

// B G R -> R G B.
class CBGRtoRGB : public CBMPFormat {
public:
    explicit CBGRtoRGB(int32_t sixteen_bit) : CBMPFormat(3, sixteen_bit) {}
    void Convert(uint8_t *row, int32_t count, uint8_t *attr) override;
};

// B G R -> one grey byte per pixel, then 255.
class CBGRto8BITGRAY : public CBMPFormat {
public:
    explicit CBGRto8BITGRAY(int32_t sixteen_bit) : CBMPFormat(3, sixteen_bit) {}
    void Convert(uint8_t *row, int32_t count, uint8_t *attr) override;
    int32_t ConvertedSamplesPerPixel() const override { return 1; }
};

// R G B X -> one grey byte per pixel (X to attr), then 255.
class CRGBXto8BITGRAY : public CBMPFormat {
public:
    explicit CRGBXto8BITGRAY(int32_t sixteen_bit) : CBMPFormat(4, sixteen_bit) {}
    void Convert(uint8_t *row, int32_t count, uint8_t *attr) override;
    int32_t ConvertedSamplesPerPixel() const override { return 1; }
};

// B G R X -> one grey byte per pixel (X to attr), then 255.
class CBGRXto8BITGRAY : public CBMPFormat {
public:
    explicit CBGRXto8BITGRAY(int32_t sixteen_bit) : CBMPFormat(4, sixteen_bit) {}
    void Convert(uint8_t *row, int32_t count, uint8_t *attr) override;
    int32_t ConvertedSamplesPerPixel() const override { return 1; }
};

// R G B X -> X R G B.
class CRGBXtoXRGB : public CBMPFormat {
public:
    explicit CRGBXtoXRGB(int32_t sixteen_bit) : CBMPFormat(4, sixteen_bit) {}
    void Convert(uint8_t *row, int32_t count, uint8_t *attr) override;
};

// B G R X -> X R G B.
class CBGRXtoXRGB : public CBMPFormat {
public:
    explicit CBGRXtoXRGB(int32_t sixteen_bit) : CBMPFormat(4, sixteen_bit) {}
    void Convert(uint8_t *row, int32_t count, uint8_t *attr) override;
};

// C M Y K -> the black byte as grey, then 0. The grey-plane buffers of the CMYK layout take it as
// an ink amount (0: no ink). The grey layout's bytes are levels (255: white), so there the byte
// becomes 255 - black, then 255 (`grey_levels`): a white CMYK pixel (no ink) prints white.
class CCMYKto8BITGRAY : public CBMPFormat {
public:
    explicit CCMYKto8BITGRAY(int32_t sixteen_bit, bool grey_levels = false)
        : CBMPFormat(4, sixteen_bit),
          grey_levels_(grey_levels)
    {}
    void Convert(uint8_t *row, int32_t count, uint8_t *attr) override;
    int32_t ConvertedSamplesPerPixel() const override { return 1; }
    bool GreyLevels() const { return grey_levels_; }

private:
    bool grey_levels_;
};

// Samples per pixel of a colour-path layout (the layout codes share the input formats' numbers);
// 0 for a layout the band pipeline does not know.
int32_t LayoutSamples(int32_t layout);

// Samples of one 8-bit pixel of a band of an input pixel format; 0 for a format the band
// pipeline does not know.
int32_t InputFormatSamples(int32_t input_format);

// Samples of a pixel of an input_format row once `converter` has rewritten it, or 0 when the
// converter reads pixels larger than the row's.
int32_t ConvertedSamples(const CBMPFormat &converter, int32_t input_format);

// False when the colour path has no conversion of input_format's pixels: XRGB and CMYK pixels
// are read as the samples of another layout unless a converter or the layout itself is theirs,
// and print another page. Such a job is refused like a format the band pipeline does not know.
bool ConvertsToLayout(int32_t input_format, int32_t layout, int32_t grey_plane_mode);

// The converter for a job: by the colour path's layout code, the input pixel format and the
// grey-plane mode. Null for a layout the band pipeline does not know.
CBMPFormat *CreateCBMPFormat(int32_t input_format, int32_t layout, int32_t grey_plane_mode, int32_t sixteen_bit);

#endif
