// Grey-plane mode of the halftone front: every source row is reduced to grey by the job's pixel
// converter and widened again into the pixel layout the library reads, one pad pixel after the
// row; the attribute plane and the binarising of grey. The bytes the library receives are compared
// with a reference written from the layouts' description on seeded random rows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/halftone_front.h"
#include "support/band_rig.h"

namespace {

using qrtest::BandRig;
using qrtest::BandRigOptions;

// What the library was handed for one line of a step: the bytes at its first input entry (the
// row's pixels and the pad pixel) and the offsets of the other entries from the first.
struct SeenLine {
    std::vector<uint8_t> bytes;
    std::vector<long> offsets;
    bool attributes;
};

std::vector<SeenLine> g_seen;
size_t g_pixel_bytes = 0; // bytes per pixel of what the library reads
int g_entries = 0;        // input entries per line
ZrkEntryPoints g_inner{};

int32_t RecordingHalftone(ZRKInstance *handle, uint8_t **out, int32_t *flag, const void **in,
                          const uint8_t **attributes, int32_t width, int32_t first, int32_t lines, int32_t line)
{
    for (int l = 0; l < lines; ++l) {
        SeenLine seen;
        const auto *base = static_cast<const uint8_t *>(in[l * g_entries]);
        seen.bytes.assign(base, base + (static_cast<size_t>(first + width) + 1) * g_pixel_bytes);
        for (int k = 1; k < g_entries; ++k)
            seen.offsets.push_back(static_cast<const uint8_t *>(in[l * g_entries + k]) - base);
        seen.attributes = attributes != nullptr;
        g_seen.push_back(std::move(seen));
    }
    return g_inner.Halftone(handle, out, flag, in, attributes, width, first, lines, line);
}

// The grey of one colour pixel: the weighted sum, except that black and white stay exact.
uint8_t Grey(uint8_t r, uint8_t g, uint8_t b)
{
    if (r == 0 && g == 0 && b == 0) return 0;
    if (r == 255 && g == 255 && b == 255) return 255;
    return static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
}

struct Case {
    const char *name;
    int format; // input pixel format: 2 BGR, 4 CMYK, 7 RGBX, 8 BGRX
    int layout;
    bool attribute_plane;
    int binarise;
};

int SourceBytes(int format)
{
    return format == 2 ? 3 : 4;
}

// The bytes the library should read for one source row of n pixels (reference from the layouts).
std::vector<uint8_t> Expected(const Case &c, const uint8_t *src, int n)
{
    const int sb = SourceBytes(c.format);
    // The "grey" byte of pixel x is the byte the converter left at position x of the row.
    std::vector<uint8_t> row(src, src + static_cast<size_t>(n) * sb);
    std::vector<uint8_t> grey(static_cast<size_t>(n)), attr(static_cast<size_t>(n), 0);
    if (c.format == 2 && c.layout == 1) {
        // Byte order swapped only (B G R to R G B): the first n bytes of the swapped row.
        for (int x = 0; x < n; ++x) std::swap(row[3 * x], row[3 * x + 2]);
        for (int x = 0; x < n; ++x) grey[x] = row[x];
    } else if (c.layout == 3) {
        // R G B X to X R G B only.
        std::vector<uint8_t> xrgb(row.size());
        for (int x = 0; x < n; ++x) {
            xrgb[4 * x] = row[4 * x + 3];
            for (int k = 0; k < 3; ++k) xrgb[4 * x + 1 + k] = row[4 * x + k];
        }
        for (int x = 0; x < n; ++x) grey[x] = xrgb[x];
    } else {
        for (int x = 0; x < n; ++x) {
            const uint8_t *p = src + static_cast<size_t>(x) * sb;
            switch (c.format) {
            case 2: grey[x] = Grey(p[2], p[1], p[0]); break;
            case 4: grey[x] = p[3]; break;
            case 7: grey[x] = Grey(p[0], p[1], p[2]), attr[x] = p[3]; break;
            case 8: grey[x] = Grey(p[2], p[1], p[0]), attr[x] = p[3]; break;
            }
        }
    }
    if (!c.attribute_plane) std::fill(attr.begin(), attr.end(), 0);
    std::vector<uint8_t> out;
    for (int x = 0; x < n; ++x) {
        uint8_t g = grey[x];
        if (c.layout == 7 && c.binarise != 0) g = g == 255 ? 255 : 0;
        const uint8_t a = attr[x];
        switch (c.layout) {
        case 1:
        case 2: out.insert(out.end(), {g, g, g}); break;
        case 3: out.insert(out.end(), {a, g, g, g}); break;
        case 4: out.insert(out.end(), {g, g, g, 0}); break;
        case 7: out.insert(out.end(), {g, g, g, a}); break;
        }
    }
    switch (c.layout) {
    case 1:
    case 2: out.insert(out.end(), {255, 255, 255}); break;
    case 3: out.insert(out.end(), {0, 255, 255, 255}); break;
    case 4: out.insert(out.end(), {0, 0, 0, 0}); break;
    case 7: out.insert(out.end(), {255, 255, 255, 0}); break;
    }
    return out;
}

// Random pixels with exact black and white ones among them, and grey pixels of 255 and 254.
std::vector<uint8_t> RandomRows(int rows, int width, int bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bits(static_cast<size_t>(rows) * width * bytes);
    for (size_t p = 0; p < bits.size() / bytes; ++p) {
        uint8_t *px = bits.data() + p * bytes;
        const unsigned kind = rng() % 6;
        for (int k = 0; k < bytes; ++k) px[k] = static_cast<uint8_t>(rng());
        if (kind == 0) std::memset(px, 0, 3);
        if (kind == 1) std::memset(px, 255, 3);
        if (kind == 2) px[0] = px[1] = px[2] = 254;
        if (kind == 3 && bytes == 4) px[3] = 255; // CMYK: full black
    }
    return bits;
}

class GreyPlane : public ::testing::Test {
protected:
    void TearDown() override
    {
        CZRKDLL::SetEntryPointsForTests(nullptr);
        g_seen.clear();
    }

    // A band driver on the fake library, in grey-plane mode, whose library binding records the
    // input of every step.
    std::unique_ptr<BandRig> Rig(const Case &c, int grey_plane_mode = 1)
    {
        BandRigOptions o;
        o.format = c.format;
        o.layout = c.layout;
        o.width = kWidth;
        o.length = kRows;
        auto rig = std::make_unique<BandRig>(o);
        rig->init.grey_plane_mode = grey_plane_mode;
        rig->init.grey_binarise = c.binarise;
        if (c.attribute_plane) {
            rig->init.attribute_mode = 2;
            rig->init.attribute_flags = 2;
            rig->init.attribute_select_b = 1;
        }
        g_inner = rig->zrk.Entries();
        table_ = g_inner;
        table_.Halftone = &RecordingHalftone;
        CZRKDLL::SetEntryPointsForTests(&table_);
        zrk_ = std::make_unique<CZRKDLL>("zrk");
        rig->init.zrk_dll = zrk_.get();
        return rig;
    }

    // Sends rows of the source format as one band.
    static int Send(BandRig &rig, std::vector<uint8_t> &bits, int format)
    {
        const int sb = SourceBytes(format);
        tagBANDBMP bmp{kWidth * sb, bits.data()};
        const tagRECT rect{0, 0, kWidth, kRows};
        const tagRECT clip{0, 0, kWidth, kRows};
        return rig.driver->BandOut(&clip, &bmp, nullptr, &rect, nullptr);
    }

    static constexpr int kWidth = 24;
    static constexpr int kRows = 6;
    ZrkEntryPoints table_{};
    std::unique_ptr<CZRKDLL> zrk_;
};

TEST_F(GreyPlane, EachLayoutReceivesTheGreyWidenedWithItsPadPixel)
{
    const Case cases[] = {
        {"BGR, layout 2", 2, 2, false, 0},
        {"BGR, layout 2, the binarise flag is for layout 7 only", 2, 2, false, 1},
        {"BGR, layout 1 (bytes swapped, no grey converter)", 2, 1, false, 0},
        {"RGBX, layout 3 (X R G B, no grey converter)", 7, 3, false, 0},
        {"RGBX, layout 3, attribute plane (the converter sends none)", 7, 3, true, 0},
        {"CMYK, layout 4: black as grey", 4, 4, false, 0},
        {"RGBX, layout 7", 7, 7, false, 0},
        {"RGBX, layout 7, attribute plane", 7, 7, true, 0},
        {"BGRX, layout 7, attribute plane", 8, 7, true, 0},
        {"RGBX, layout 7, binarised", 7, 7, true, 1},
        {"BGRX, layout 7, binarised without attributes", 8, 7, false, 1},
    };
    unsigned seed = 4900;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        auto rig = Rig(c);
        g_pixel_bytes = c.layout == 1 || c.layout == 2 ? 3 : 4;
        g_entries = c.layout == 4 ? 4 : 3;
        ASSERT_EQ(rig->Start(), 0);
        std::vector<uint8_t> bits = RandomRows(kRows, kWidth, SourceBytes(c.format), seed++);
        const std::vector<uint8_t> source = bits;
        ASSERT_EQ(Send(*rig, bits, c.format), 0);
        ASSERT_EQ(g_seen.size(), size_t(kRows));
        const int sb = SourceBytes(c.format);
        for (int r = 0; r < kRows; ++r) {
            const SeenLine &seen = g_seen[r];
            EXPECT_EQ(seen.bytes, Expected(c, source.data() + static_cast<size_t>(r) * kWidth * sb, kWidth))
                << "row " << r;
            // Every entry of a line reads the same widened pixel, one component further on.
            for (int k = 1; k < g_entries; ++k) EXPECT_EQ(seen.offsets[k - 1], k);
            EXPECT_FALSE(seen.attributes);
        }
        // The host's band is left as it was: the front works on copies.
        EXPECT_EQ(bits, source);
    }
}

// Without grey-plane buffers a grey page (layout 0) is binarised in place when the flag is 1.
TEST_F(GreyPlane, GreyPagesAreBinarisedInPlaceOnlyWithTheFlag)
{
    for (int flag : {0, 1, 2}) {
        SCOPED_TRACE(flag);
        g_seen.clear();
        const Case c{"grey", 7, 0, false, flag};
        auto rig = Rig(c, 0);
        rig->init.colour_type = 0;
        g_pixel_bytes = 1;
        g_entries = 3;
        ASSERT_EQ(rig->Start(), 0);
        ASSERT_EQ(rig->driver->Layout(), 0);
        std::vector<uint8_t> bits = RandomRows(kRows, kWidth, 4, 77u + flag);
        const std::vector<uint8_t> source = bits;
        ASSERT_EQ(Send(*rig, bits, 7), 0);
        ASSERT_EQ(g_seen.size(), size_t(kRows));
        for (int r = 0; r < kRows; ++r) {
            const uint8_t *row = source.data() + static_cast<size_t>(r) * kWidth * 4;
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t g = Grey(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
                EXPECT_EQ(g_seen[r].bytes[x], flag == 1 ? (g == 255 ? 255 : 0) : g) << r << "," << x;
            }
            // The grey row feeds all three colour components.
            EXPECT_EQ(g_seen[r].offsets, (std::vector<long>{0, 0}));
        }
    }
}

TEST_F(GreyPlane, LayoutsWithoutAGreyShapeAreRefused)
{
    // At construction: a grey-plane page whose layout has no widened shape.
    struct Refused {
        int format, layout, colour_type;
    };
    for (const Refused &r : {Refused{7, 0, 0}, Refused{7, 0, 1}, Refused{105, 105, 1}, Refused{10, 10, 1}}) {
        BandRigOptions o;
        o.format = r.format;
        o.layout = r.layout;
        BandRig rig(o);
        rig.init.colour_type = r.colour_type;
        rig.init.grey_plane_mode = 1;
        try {
            CHalftone front(&rig.init);
            ADD_FAILURE() << "layout " << r.layout << " accepted";
        } catch (int code) {
            EXPECT_EQ(code, -204) << r.layout;
        }
    }

    // At a step: the front's buffers are shaped for their layout only, so a step whose layout has
    // no shape is refused before the library sees it.
    struct Front : CHalftone {
        using CHalftone::CHalftone;
        void ForceLayout(int layout) { layout_ = layout; }
    };
    BandRigOptions o;
    o.width = kWidth;
    BandRig rig(o);
    rig.init.grey_plane_mode = 1;
    Front front(&rig.init);
    ZRKInstance *handle = nullptr;
    ASSERT_EQ(front.HalftoneInit(&handle), 0);
    front.SetHTPosition(0, kWidth);
    std::vector<uint8_t> row(static_cast<size_t>(kWidth + 1) * 4, 200);
    uint8_t *rows[2] = {row.data(), row.data()};
    const size_t steps = rig.fake.steps.size();
    ASSERT_EQ(front.CallZRKHalftone(handle, 2, rows, nullptr, kWidth), 0);
    EXPECT_EQ(rig.fake.steps.size(), steps + 1);
    front.ForceLayout(0);
    EXPECT_EQ(front.CallZRKHalftone(handle, 2, rows, nullptr, kWidth), -202);
    EXPECT_EQ(rig.fake.steps.size(), steps + 1);
    EXPECT_EQ(front.DeleteZRKHandle(handle), 0);
}

} // namespace
