#include "core/intent_x_prcl3.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/bmp_format.h"
#include "core/engine_errors.h"
#include "core/prcl3v1_link.h"
#include "core/tolvi_buffer.h"
#include "core/tolvi_spooler.h"

namespace {

constexpr int kNoCopy = -10;
constexpr int kBadBand = -203;
constexpr int kUnsupported = -204;
constexpr int kCommandFailed = -15;
constexpr int kStripLines = 8;
constexpr int kMaxTones = 16;
constexpr int kWhite = 255;
// Input pixel formats this driver treats apart.
constexpr int kGrey = 0;
constexpr int kCMYK = 4;
constexpr int kRGBX = 7;
constexpr int kBGRX = 8;

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};

// Rows and columns of a rectangle.
int Width(const tagRECT &r)
{
    return r.right - r.left;
}
int Height(const tagRECT &r)
{
    return r.bottom - r.top;
}

// True when rows x pixels of `pixel` bytes lie inside the band.
bool Holds(const tagBANDBMP &band, int rows, int pixels, int pixel)
{
    return band.Bits != nullptr && rows >= 0 && pixels >= 0 && band.WidthBytes >= 0 &&
           static_cast<int64_t>(pixels) * pixel <= band.WidthBytes;
}

template <int R, int G, int B>
void CompositeBlack(tagBANDBMP *band, const tagRECT *rect)
{
    if (band == nullptr || rect == nullptr || !Holds(*band, Height(*rect), Width(*rect), 4)) return;
    for (int y = 0; y < Height(*rect); ++y) {
        uint8_t *p = band->Bits + static_cast<ptrdiff_t>(y) * band->WidthBytes;
        for (int x = 0; x < Width(*rect); ++x, p += 4) {
            const uint8_t v = Grey(p[R], p[G], p[B]);
            p[0] = p[1] = p[2] = v;
        }
    }
}

// The record the dot count is made from. The printer converts the page's colour itself; the
// library's pass over the band only counts the dots of the page, so on a colour path that reads
// RGB the pixels the printer gets reach it as 8-bit RGBX that prints the same: grey as composite
// black, CMYK as the RGB its inks leave on white (CountedBand).
tagHTINITSTRUCT CountedRecord(const tagHTINITSTRUCT &init)
{
    tagHTINITSTRUCT counted = init;
    if (init.colour_type == 0 || init.grey_plane_mode != 0) return counted;
    const int layout = init.pixel_layout;
    const bool rgb_path = layout == 1 || layout == 2 || layout == 3 || layout == 7;
    if (rgb_path && (init.input_format == kCMYK || (init.input_format == kGrey && init.sixteen_bit == 0))) {
        counted.input_format = kRGBX;
        counted.sixteen_bit = 0;
    }
    return counted;
}

} // namespace

CIntentX_PRCL3::CIntentX_PRCL3(tagHTINITSTRUCT *init, int rotation, uint16_t overprints)
    : CIntentX_PRCL3(CountedRecord(*init), *init, rotation, overprints)
{}

// `counted` is a parameter so that it outlives the base's construction from it.
CIntentX_PRCL3::CIntentX_PRCL3(tagHTINITSTRUCT counted, const tagHTINITSTRUCT &init, int rotation, uint16_t overprints)
    : CIntentX(&counted),
      format_(init.input_format),
      sixteen_(init.sixteen_bit),
      grey_plane_mode_(init.grey_plane_mode),
      rotation_flag_(rotation),
      overprints_(overprints),
      top_skip_mode_(init.top_skip_mode)
{
    if (init_.builder == nullptr || init_.encoder == nullptr || init_.spooler == nullptr)
        throw ENGINE_ILLEGAL_PARAMETER;
    pixel_bytes_ = InputFormatSamples(format_);
    can_grey_ = EncodeBuffer_CanInput8bitGray(init_.encoder);
    // One byte a pixel: grey to an encoder that takes it, and CMYK on a monochrome page (its black
    // ink's grey level).
    out_bytes_ = (format_ == kGrey && can_grey_) || (format_ == kCMYK && init_.colour_type == 0) ? 1 : 4;
    // A format the encoder cannot send is refused as the band driver refuses formats it does not
    // know, before the quality command and before any band is read.
    const unsigned resolution = static_cast<unsigned>(std::max(init_.src_resolution.x, init_.src_resolution.y));
    if (!EncodeBuffer_Init(init_.encoder, resolution, format_, init_.colour_type, init_.prt_resolution))
        throw kUnsupported;

    PRCL3V1Quality q{};
    q.colour_layout = init_.pixel_layout;
    q.halftone_type = page_.halftone_type;
    q.ht_sub_type = init_.rsc_11030 == -1 ? 0 : static_cast<uint8_t>(init_.rsc_11030 & 0xFF);
    q.overprints = overprints_;
    q.upper_skip = init_.upper_skip != 0 ? 1 : 0;
    q.unit_number = init_.engine_key;
    q.intent = page_.color_correction;
    q.cm_sub_type = init_.halftone_subtype;
    const int32_t photo[7] = {page_.gamma,      page_.brightness, page_.contrast,  page_.saturation,
                              page_.r_strength, page_.g_strength, page_.b_strength};
    std::copy(photo, photo + 7, q.photo);
    q.tone_count = std::min(inks_, kMaxTones);
    for (int i = 0; i < kMaxTones; ++i)
        q.tones[i] = i < std::min(q.tone_count, HTINIT_DUTY_ENTRIES) ? init_.duty[i] : 1024;
    if (!PRCL3V1_SetQuality(init_.builder, q)) throw ENGINE_HT;

    const PRCL3V1Command quality = PRCL3V1_QualityCommand(init_.builder);
    init_.spooler->SendData(quality.data, quality.length);
    init_.spooler->Flush();
}

CIntentX_PRCL3::~CIntentX_PRCL3()
{
    std::free(composite_);
    std::free(rotation_);
    std::free(blank_);
}

bool CIntentX_PRCL3::Grow(uint8_t **buffer, size_t *size, size_t need)
{
    if (*buffer != nullptr && *size >= need) return true;
    std::free(*buffer);
    *size = 0;
    *buffer = static_cast<uint8_t *>(std::malloc(std::max<size_t>(need, 1)));
    if (*buffer == nullptr) return false;
    *size = need;
    return true;
}

int CIntentX_PRCL3::ResetPage(tagHTINITSTRUCT *init)
{
    std::free(rotation_);
    rotation_ = nullptr;
    rotation_size_ = 0;
    return CIntentX::ResetPage(init);
}

int CIntentX_PRCL3::StartPage()
{
    upper_skip_row_ = -1;
    try {
        const PRCL3V1Command page = PRCL3V1_PageCommand(init_.builder);
        init_.spooler->SendData(page.data, page.length);
    } catch (const char *) {
        return kCommandFailed;
    }
    // A page mirrored top to bottom reaches the encoder from its last row up.
    EncodeBuffer_StartPageRows(init_.encoder, Flipped());
    return CIntentX::StartPage();
}

int CIntentX_PRCL3::BandOut(const tagRECT *clip, tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect,
                            tagOSDEP3 *extra)
{
    if (clip == nullptr || rect == nullptr || band == nullptr) return kBadBand;
    if (clip->left == 0 && clip->top == 0 && clip->right == 0 && clip->bottom == 0) return 0;
    if (extra != nullptr) frame_ = static_cast<int>(extra->ImageFrameSize);
    const int width = Width(*rect), height = Height(*rect);
    // The band's rows must hold the rectangle the band claims.
    if (width < 0 || height < 0 || !Holds(*band, height, width, pixel_bytes_ * (sixteen_ != 0 ? 2 : 1)))
        return kBadBand;

    // Sixteen-bit samples are reduced into a private copy, row by row at the band's own stride.
    tagBANDBMP work = *band;
    std::unique_ptr<uint8_t, FreeDeleter> copy;
    if (sixteen_ != 0) {
        const int row = band->WidthBytes / 2;
        copy.reset(static_cast<uint8_t *>(std::malloc(std::max<size_t>(static_cast<size_t>(row) * height, 1))));
        if (copy == nullptr) return kNoCopy;
        for (int y = 0; y < height; ++y) {
            const uint8_t *src = band->Bits + static_cast<ptrdiff_t>(y) * band->WidthBytes;
            Nch16to8(reinterpret_cast<const uint16_t *>(src), copy.get() + static_cast<ptrdiff_t>(y) * row, width, 1,
                     pixel_bytes_, &random_);
        }
        work = {row, copy.get()};
    }
    const tagBANDBMP eight_bit = work;

    tagRECT turned_rect = *rect;
    tagRECT turned_clip = *clip;
    if (rotation_flag_ != 0) {
        tagBANDBMP turned{};
        if (!GetPortraitBand(&work, rect, clip, &turned, &turned_rect, &turned_clip)) return kBadBand;
        work = turned;
    }
    // Grey bytes reach an encoder that reads four-byte pixels only as composite black.
    if (init_.colour_type == 0 || grey_plane_mode_ != 0 || (format_ == kGrey && !can_grey_)) {
        const int r = ComposeBand(&work, &turned_rect);
        if (r != 0) return r;
    }
    // The gaps between bands are found in the order the bands arrive, before the mirror.
    const tagRECT arrived = turned_rect;
    if (init_.flip_h == 1 || Flipped()) GetFlipHVBand(init_.flip_h == 1, Flipped(), &work, &turned_rect, &turned_clip);

    int result = CheckEmptyBand(&arrived);
    if (result != 0) return result;
    result = PortraitBandOut(&work, &turned_rect, &turned_clip, extra);
    if (result != 0) return result;

    // The printer halftones the page itself; the library's pass over the band only counts dots
    // (the band driver leaves out the rows of a band that starts inside the top frame).
    tagBANDBMP counted = *band;
    // Without the pixels the colour path reads, no dots are counted.
    if (init_.input_format != format_ && !CountedBand(eight_bit, *rect, &counted)) return 0;
    CIntentX::BandOut(clip, &counted, attribute, rect, extra);
    return 0;
}

bool CIntentX_PRCL3::CountedBand(const tagBANDBMP &band, const tagRECT &rect, tagBANDBMP *counted)
{
    const int rows = Height(rect), pixels = Width(rect);
    if (!Holds(band, rows, pixels, pixel_bytes_)) return false;
    // Every pixel the row holds keeps its column; those outside the rectangle are white.
    const size_t row = static_cast<size_t>(band.WidthBytes / pixel_bytes_) * 4;
    const size_t need = row * static_cast<size_t>(rows);
    if (row == 0 || !Grow(&composite_, &composite_size_, need)) return false;
    std::memset(composite_, kWhite, need);
    const auto each_pixel = [&](auto &&convert) {
        for (int y = 0; y < rows; ++y) {
            const uint8_t *s = band.Bits + static_cast<ptrdiff_t>(y) * band.WidthBytes;
            uint8_t *p = composite_ + y * row;
            for (int x = 0; x < pixels; ++x, s += pixel_bytes_, p += 4) {
                convert(s, p);
                p[3] = 0;
            }
        }
    };
    if (format_ == kGrey) {
        each_pixel([](const uint8_t *s, uint8_t *p) { p[0] = p[1] = p[2] = s[0]; });
    } else {
        // Each ink takes its own colour's light and black takes every colour's.
        each_pixel([](const uint8_t *s, uint8_t *p) {
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(kWhite - std::min(kWhite, s[k] + s[3]));
        });
    }
    *counted = {static_cast<int32_t>(row), composite_};
    return true;
}

int CIntentX_PRCL3::ComposeBand(tagBANDBMP *band, const tagRECT *rect)
{
    switch (format_) {
    case kRGBX: ConvertRGBXtoCompositBK(band, rect); return 0;
    case kBGRX: ConvertBGRXtoCompositBK(band, rect); return 0;
    case kGrey:
        if (can_grey_) return 0;
        Convert8BITGRAYtoCompositBK(band, rect);
        // One-byte pixels must not reach an encoder that reads four.
        return composite_ != nullptr && band->Bits == composite_ ? 0 : kBadBand;
    case kCMYK:
        // A monochrome page prints the black ink's grey level; colour CMYK has no composite.
        if (init_.colour_type != 0) return kBadBand;
        ConvertCMYKtoGreyLevel(band, rect);
        return composite_ != nullptr && band->Bits == composite_ ? 0 : kBadBand;
    default: return kBadBand;
    }
}

void CIntentX_PRCL3::SetRectPos(const tagRECT *clip, const tagRECT *rect, const tagRECT &origin, RectPos *pos,
                                tagBANDBMP *band)
{
    const int w = Width(*rect);
    RectPos &p = *pos;
    if (init_.empty_band_mode != 0) {
        p.first_dot = 0, p.end_dot = w, p.first_row = rect->top, p.end_row = rect->bottom;
    } else {
        p.first_dot = clip->left, p.end_dot = clip->right;
        p.first_row = rect->top + clip->top, p.end_row = rect->top + clip->bottom;
    }
    p.data_row = rect->top;
    p.height = Height(*rect);
    const int band_rows = p.height;
    int advance = 0;

    const int L = origin.left;
    if (L > 0) {
        p.first_dot = std::max(0, p.first_dot - L);
        p.end_dot = p.end_dot < w ? p.end_dot - L : w - 2 * L;
        if (rect->top != 0) {
            p.first_row -= L, p.end_row -= L, p.data_row -= L;
            const int page = page_length_;
            if (page < rect->bottom - L) {
                p.height = clip->bottom;
                if (p.end_row > page) {
                    p.end_row = page;
                    p.height = page - (rect->top - L);
                }
            }
            // A band that starts inside the top frame (a frame taller than the bands before it):
            // its rows above the page are frame, not image, and no object may start above the page.
            if (p.data_row < 0) {
                advance = -p.data_row;
                p.height -= advance;
                p.first_row = std::max(0, p.first_row);
                p.data_row = 0;
            }
        } else {
            p.first_row = std::max(0, p.first_row - L);
            p.end_row -= L;
            p.height -= L;
            advance = L;
            // A first band that reaches below the page holds its bottom frame there: those rows
            // are no more the page's than a later band's (a roll page has no end to cut them).
            if (page_length_ >= 0 && p.height > page_length_) {
                p.height = page_length_;
                p.end_row = std::min(p.end_row, page_length_);
            }
        }
    }
    if (top_skip_mode_ != 0) {
        // A mirrored page's first row arrives last, after the rows below it had to be placed: its
        // rows keep their places (no skip).
        if (upper_skip_row_ == -1 && p.first_row < p.end_row) upper_skip_row_ = Flipped() ? 0 : p.first_row;
        if (upper_skip_row_ != -1) {
            // Rows above the skip are never sent.
            const int above = upper_skip_row_ - p.data_row;
            if (above > 0) {
                advance += above;
                p.height -= above;
                p.data_row = upper_skip_row_;
            }
            p.first_row -= upper_skip_row_;
            p.end_row -= upper_skip_row_;
            p.data_row = std::max(0, p.data_row - upper_skip_row_);
        }
    }
    p.end_dot = std::min(p.end_dot, init_.page_width);

    // Nothing read lies outside the band the caller handed over.
    advance = std::clamp(advance, 0, std::max(0, band_rows));
    p.height = std::clamp(p.height, 0, band_rows - advance);
    band->Bits += static_cast<ptrdiff_t>(advance) * band->WidthBytes;
}

int CIntentX_PRCL3::PortraitBandOut(tagBANDBMP *band, const tagRECT *rect, const tagRECT *clip, tagOSDEP3 *extra)
{
    tagRECT origin{};
    origin.left = origin.top = extra != nullptr ? static_cast<int>(extra->ImageFrameSize) : 0;
    RectPos p;
    tagBANDBMP rows = *band;
    SetRectPos(clip, rect, origin, &p, &rows);
    if (buffer_->HConversionCode() == -1) p.first_dot &= ~1;
    data_row_ = p.data_row;
    // The data rows start at the data row; none past the band's end.
    const int data_rows = std::min(p.end_row - p.data_row, p.height);
    // Only rows the band holds are printed; a clip that lies wholly in the rows cut away (below
    // the page's end, above the top skip) prints nothing.
    p.first_row = std::max(p.first_row, p.data_row);
    p.end_row = std::min(p.end_row, p.data_row + std::max(data_rows, 0));
    if (p.end_dot <= p.first_dot || data_rows <= 0 || p.end_row <= p.first_row) {
        // Such a band sends no object, but where it holds page rows the page has reached them all
        // the same: the encoder moves its next raster past them, from where the white filler pads
        // a roll's last page. (A band of frame rows only holds none.)
        if (p.height <= 0) return 0;
        PRCL3_tagBitmapParam none{rows.Bits, 0, 0, 0, 0, 0};
        PRCL3_tagTargetPositionForBitmap reached{0, p.data_row, 0, 0, p.data_row, p.height};
        return EncodeBuffer_Write(init_.encoder, &none, rows.WidthBytes, &reached, true) ? 0 : kBadBand;
    }

    const int64_t bytes = static_cast<int64_t>(p.height) * rows.WidthBytes;
    PRCL3_tagBitmapParam source{rows.Bits, static_cast<int32_t>(bytes), origin.left + p.first_dot,
                                0,         origin.left + p.end_dot,     data_rows};
    PRCL3_tagTargetPositionForBitmap target{static_cast<uint32_t>(p.first_dot),
                                            p.first_row,
                                            static_cast<uint32_t>(p.end_dot - p.first_dot),
                                            p.end_row - p.first_row,
                                            p.data_row,
                                            p.height};
    return EncodeBuffer_Write(init_.encoder, &source, rows.WidthBytes, &target, true) ? 0 : kBadBand;
}

bool CIntentX_PRCL3::GetPortraitBand(const tagBANDBMP *band, const tagRECT *R, const tagRECT *K, tagBANDBMP *out,
                                     tagRECT *out_rect, tagRECT *out_clip)
{
    const int bpp = pixel_bytes_;
    const int h = Height(*R), w = Width(*R);
    *out_rect = {0, R->left, h, R->right};
    *out_clip = {R->bottom - K->bottom, K->left, R->bottom - K->top, K->right};
    const int row = h * bpp;
    const size_t need = static_cast<size_t>(std::max(0, row)) * static_cast<size_t>(std::max(0, w));
    if (!Grow(&rotation_, &rotation_size_, need)) return false;
    // What the clip leaves out is blank paper in the band's own samples, before any composing:
    // CMYK counts ink, so blank is 0 there on every mode.
    std::memset(rotation_, format_ == kCMYK ? 0 : kWhite, need);
    *out = {row, rotation_};

    // Only pixels inside both bands are moved. The clip's columns count from the band's first
    // column, as its rows do, wherever the band lies on the page.
    const int y0 = std::max(out_clip->top, 0), y1 = std::min(out_clip->bottom, w);
    const int k1 = std::min(Width(*out_clip), h - out_clip->left);
    for (int y = y0; y < y1; ++y) {
        uint8_t *dst = rotation_ + static_cast<ptrdiff_t>(y) * row;
        for (int k = std::max(0, -out_clip->left); k < k1; ++k) {
            const int src_row = K->bottom - 1 - k;
            if (src_row < 0 || src_row >= h) continue;
            const uint8_t *src =
                band->Bits + static_cast<ptrdiff_t>(src_row) * band->WidthBytes + static_cast<ptrdiff_t>(y) * bpp;
            std::memcpy(dst + static_cast<ptrdiff_t>(out_clip->left + k) * bpp, src, static_cast<size_t>(bpp));
        }
    }
    return true;
}

void CIntentX_PRCL3::GetFlipHVBand(int horizontal, int vertical, tagBANDBMP *band, tagRECT *rect, tagRECT *clip)
{
    const int w = Width(*rect), h = Height(*rect);
    const int bpp = out_bytes_;
    if (!Holds(*band, h, w, bpp)) return;
    if (horizontal != 0) {
        for (int y = 0; y < h; ++y) {
            uint8_t *row = band->Bits + static_cast<ptrdiff_t>(y) * band->WidthBytes;
            for (int k = 0; k < w / 2; ++k)
                std::swap_ranges(row + static_cast<ptrdiff_t>(k) * bpp, row + static_cast<ptrdiff_t>(k + 1) * bpp,
                                 row + static_cast<ptrdiff_t>(w - 1 - k) * bpp);
        }
        const int left = clip->left;
        clip->left = w - clip->right;
        clip->right = w - left;
    }
    if (vertical != 0) {
        for (int k = 0; k < h / 2; ++k)
            std::swap_ranges(band->Bits + static_cast<ptrdiff_t>(k) * band->WidthBytes,
                             band->Bits + static_cast<ptrdiff_t>(k + 1) * band->WidthBytes,
                             band->Bits + static_cast<ptrdiff_t>(h - 1 - k) * band->WidthBytes);
        // The band's rows count from the top of the frame, which surrounds the page on both ends.
        const int bottom = rect->bottom;
        rect->top = page_length_ + 2 * std::max(0, frame_) - bottom;
        rect->bottom = rect->top + h;
        const int top = clip->top;
        clip->top = h - clip->bottom;
        clip->bottom = h - top;
    }
}

void CIntentX_PRCL3::ConvertRGBXtoCompositBK(tagBANDBMP *band, const tagRECT *rect)
{
    CompositeBlack<0, 1, 2>(band, rect);
}

void CIntentX_PRCL3::ConvertBGRXtoCompositBK(tagBANDBMP *band, const tagRECT *rect)
{
    CompositeBlack<2, 1, 0>(band, rect);
}

void CIntentX_PRCL3::Convert8BITGRAYtoCompositBK(tagBANDBMP *band, const tagRECT *rect)
{
    const int rows = Height(*rect), pixels = Width(*rect);
    if (!Holds(*band, rows, pixels, 1)) return;
    const size_t row = static_cast<size_t>(band->WidthBytes) * 4;
    const size_t need = row * static_cast<size_t>(rows);
    if (!Grow(&composite_, &composite_size_, need)) return;
    std::memset(composite_, kWhite, need);
    for (int y = 0; y < rows; ++y) {
        const uint8_t *g = band->Bits + static_cast<ptrdiff_t>(y) * band->WidthBytes;
        uint8_t *p = composite_ + y * row;
        for (int x = 0; x < pixels; ++x, p += 4) p[0] = p[1] = p[2] = g[x], p[3] = 0;
    }
    *band = {static_cast<int32_t>(row), composite_};
}

void CIntentX_PRCL3::ConvertCMYKtoGreyLevel(tagBANDBMP *band, const tagRECT *rect)
{
    const int rows = Height(*rect), pixels = Width(*rect);
    if (!Holds(*band, rows, pixels, 4)) return;
    // Every pixel the row holds keeps its column; no ink (K = 0) is white.
    const size_t row = static_cast<size_t>(band->WidthBytes / 4);
    const size_t need = row * static_cast<size_t>(rows);
    if (row == 0 || !Grow(&composite_, &composite_size_, need)) return;
    std::memset(composite_, kWhite, need);
    for (int y = 0; y < rows; ++y) {
        const uint8_t *p = band->Bits + static_cast<ptrdiff_t>(y) * band->WidthBytes;
        uint8_t *g = composite_ + y * row;
        for (int x = 0; x < pixels; ++x, p += 4) g[x] = static_cast<uint8_t>(kWhite - p[3]);
    }
    *band = {static_cast<int32_t>(row), composite_};
}

void CIntentX_PRCL3::ConvertRGBXto8BITGRAY(tagBANDBMP *band, const tagRECT *rect)
{
    const int rows = Height(*rect), pixels = Width(*rect);
    const int padded = (pixels + 7) / 8 * 8;
    // Rows are packed towards the start, so a packed row may never pass its source row.
    if (!Holds(*band, rows, pixels, 4) || padded > band->WidthBytes) return;
    for (int y = 0; y < rows; ++y) {
        const uint8_t *src = band->Bits + static_cast<ptrdiff_t>(y) * band->WidthBytes;
        uint8_t *dst = band->Bits + static_cast<ptrdiff_t>(y) * padded;
        for (int x = 0; x < pixels; ++x) dst[x] = Grey(src[4 * x], src[4 * x + 1], src[4 * x + 2]);
        std::memset(dst + pixels, kWhite, static_cast<size_t>(padded - pixels));
    }
    band->WidthBytes = padded;
}

int CIntentX_PRCL3::ExecEmptyBandOut(int position, int lines)
{
    const int bpp = out_bytes_;
    const int w = line_width_;
    // The encoder joins white rows and band rows into one strip row by row, so the white rows
    // keep the bands' layout: a framed band's page columns start past its left frame.
    const int left = std::max(0, frame_);
    const int64_t row = static_cast<int64_t>(bpp) * (int64_t{left} + w + 1);
    if (w <= 0 || row * kStripLines > INT32_MAX) return kBadBand;
    const size_t bytes = static_cast<size_t>(row) * kStripLines;
    if (!Grow(&blank_, &blank_size_, bytes)) return kBadBand;
    // Four-channel CMYK samples count ink: blank paper is 0 there.
    std::memset(blank_, format_ == kCMYK && init_.colour_type != 0 ? 0 : kWhite, bytes);
    // In the order the bands arrive: from the bottom up on a mirrored page.
    const bool upwards = Flipped();
    while (lines > 0) {
        const int n = std::min(lines, kStripLines);
        const int at = upwards ? position + lines - n : position;
        PRCL3_tagBitmapParam source{blank_, static_cast<int32_t>(bytes), left, 0, left + w, n};
        PRCL3_tagTargetPositionForBitmap target{0, at, static_cast<uint32_t>(w), n, at, n};
        if (!EncodeBuffer_Write(init_.encoder, &source, static_cast<int>(row), &target, true)) return kBadBand;
        if (!upwards) position += n;
        lines -= n;
    }
    return 0;
}

int CIntentX_PRCL3::PlacedRow(int row, int lines) const
{
    if (Flipped()) return page_length_ - row - lines;
    return top_skip_mode_ != 0 && upper_skip_row_ > 0 ? row - upper_skip_row_ : row;
}

int CIntentX_PRCL3::BlankRowsOut(int row, int lines)
{
    if (init_.empty_band_mode == 0 || lines <= 0) return 0;
    if (top_skip_mode_ != 0 && !Flipped()) {
        // Rows above the page's first content row are skipped, as the bands' rows are.
        if (upper_skip_row_ == -1) return 0;
        const int above = upper_skip_row_ - row;
        if (above > 0) row += above, lines -= above;
        if (lines <= 0) return 0;
    }
    return EmptyBandOut(PlacedRow(row, lines), lines);
}

int CIntentX_PRCL3::EmptyBandOut(int position, int lines)
{
    return init_.empty_band_mode != 0 ? ExecEmptyBandOut(position, lines) : 0;
}

int CIntentX_PRCL3::CheckEmptyBand(const tagRECT *rect)
{
    int result = 0;
    if (page_row_ != rect->top) {
        // Band rows count from the frame's top: the blank page rows between the bands start below
        // the frame, whether a band held the frame rows or none did.
        const int from = std::max(page_row_, frame_);
        const int gap = rect->top - from;
        if (gap > 0) result = BlankRowsOut(from - frame_, gap);
    }
    page_row_ = rect->bottom;
    return result;
}

int CIntentX_PRCL3::EmptyPageEndOut(int page_ended)
{
    const int reached = page_row_;
    // The page rows the bands reached: rows above the frame's bottom edge were frame.
    const int on_page = reached != 0 ? std::max(reached, frame_) - frame_ : 0;
    int result = 0;
    if (on_page < page_length_) {
        const int rest = reached != 0 ? page_length_ - on_page : (page_ended != 0 ? page_length_ : 0);
        if (init_.empty_band_mode != 0) {
            pending_continue_ += rest;
            if (reached != 0) pending_ended_ += rest;
        } else {
            result = EmptyBandOut(on_page, rest);
        }
    }
    // The rest of the page lies where the bands' rows were placed.
    if (reached != 0 && on_page < page_length_)
        end_position_ =
            PlacedRow(on_page, page_length_ - on_page) + static_cast<int>(EncodeBuffer_GetBaseVPosition(init_.encoder));
    else if (reached != 0)
        end_position_ = on_page + static_cast<int>(EncodeBuffer_GetBaseVPosition(init_.encoder));
    page_row_ = 0;
    return result;
}

int CIntentX_PRCL3::EmptyPageEndFlush(int page_ended)
{
    const int count = page_ended != 0 ? pending_ended_ : pending_continue_;
    int result = 0;
    if (count != 0) {
        EncodeBuffer_ResetBaseVPosition(init_.encoder);
        result = EmptyBandOut(end_position_, count);
    }
    pending_ended_ = pending_continue_ = 0;
    upper_skip_row_ = -1;
    end_position_ = 0;
    return result;
}
