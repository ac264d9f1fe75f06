// The page-language band driver on a fake halftone library (BandRig), a recording encoder and the
// first command builder, for the band driver's tests.
#ifndef QRELL_TESTS_CORE_PRCL3_BAND_RIG_H
#define QRELL_TESTS_CORE_PRCL3_BAND_RIG_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/intent_x_prcl3.h"
#include "core/tolvi_spooler.h"
#include "output/encode_buffer.h"
#include "output/prcl3v1.h"
#include "support/band_rig.h"
#include "support/fake_spool.h"

namespace prcl3rig {

using qrtest::BandRig;
using qrtest::BandRigOptions;

// Keeps every band handed over, with a copy of the rows its source names.
class RecordingEncoder : public CEncodeBuffer {
public:
    explicit RecordingEncoder(bool grey) : CEncodeBuffer(nullptr, nullptr, 0), grey_(grey) {}

    struct Write {
        PRCL3_tagBitmapParam source;
        PRCL3_tagTargetPositionForBitmap target;
        int row_length;
        bool gather;
        std::vector<uint8_t> rows; // source rows first_row..end_row, whole rows
    };
    std::vector<Write> writes;
    bool accept_init = true;
    size_t refuse_write = 0; // the n-th write (1 = first) is refused; 0: none
    int init_format = -1, init_colour = -1;
    unsigned init_resolution = 0;
    unsigned base = 0;
    int resets = 0;

    bool bInitEncodeBuffa(unsigned resolution, int format, int colour, const tagPOINT &) override
    {
        init_resolution = resolution, init_format = format, init_colour = colour;
        return accept_init;
    }
    bool bCanInput8bitGray() override { return grey_; }
    unsigned int ulGetBaseVPosition() override { return base; }
    void vResetBaseVPosition() override { ++resets; }
    bool bWriteENCODEBuff(PRCL3_tagBitmapParam *src, int row_length, PRCL3_tagTargetPositionForBitmap *target,
                          bool gather) override
    {
        Write w{*src, *target, row_length, gather, {}};
        const int64_t end = static_cast<int64_t>(src->end_row) * row_length;
        // What a real encoder reads must lie inside the buffer the source names.
        EXPECT_LE(end, src->buffer_bytes);
        if (end <= src->buffer_bytes && src->first_row >= 0)
            w.rows.assign(src->data + static_cast<ptrdiff_t>(src->first_row) * row_length, src->data + end);
        writes.push_back(w);
        return writes.size() != refuse_write;
    }

private:
    bool grey_;
};

struct Rig {
    explicit Rig(BandRigOptions o, int colour_type = 1, bool grey_encoder = false, int rotation = 0)
        : band(o),
          spooler(0, qrtest::FakeSpool::spool, spool.param()),
          builder({360, 360}, {360, 360}, {o.width, o.length}, {o.width, o.length}, {0, 0}),
          encoder(grey_encoder),
          rotation_(rotation)
    {
        band.init.output = nullptr;
        band.init.colour_type = colour_type;
        band.init.builder = &builder;
        band.init.encoder = &encoder;
        band.init.spooler = &spooler;
        band.init.engine_key = 0x01020304;
    }
    int Start()
    {
        driver = std::make_unique<CIntentX_PRCL3>(&band.init, rotation_, 3);
        return driver->StartPage();
    }
    // A band at page row `top`: `pixel` bytes per pixel from fill(x, row of band, pixel bytes).
    struct Band {
        std::vector<uint8_t> bits;
        tagBANDBMP bmp{};
        tagRECT rect{}, clip{};
    };
    static Band Make(int top, int width, int height, int pixel, const std::function<void(int, int, uint8_t *)> &fill)
    {
        Band b;
        b.bits.assign(static_cast<size_t>(width) * height * pixel, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) fill(x, y, &b.bits[(static_cast<size_t>(y) * width + x) * pixel]);
        b.bmp = {width * pixel, b.bits.data()};
        b.rect = {0, top, width, top + height};
        b.clip = {0, 0, width, height};
        return b;
    }
    int Out(Band &b) { return driver->BandOut(&b.clip, &b.bmp, nullptr, &b.rect, nullptr); }

    qrtest::FakeSpool spool;
    BandRig band;
    CTolviSpooler spooler;
    CPRCL3V1_1 builder;
    RecordingEncoder encoder;
    std::unique_ptr<CIntentX_PRCL3> driver;

private:
    int rotation_;
};

inline BandRigOptions Page(int width, int length, int format = 7, int inks = 4)
{
    BandRigOptions o;
    o.width = width;
    o.length = length;
    o.format = format;
    o.layout = format == 0 ? 0 : 7;
    o.inks = inks;
    return o;
}

} // namespace prcl3rig

#endif
