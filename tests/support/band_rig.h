// A band driver on a fake halftone library and a recording output module, with bands built from
// rows whose first sample names their page row (see FakeZrk::RowOf). Shared by the band-driver
// tests and the parallel-path benchmark.
#ifndef QRELL_TEST_SUPPORT_BAND_RIG_H
#define QRELL_TEST_SUPPORT_BAND_RIG_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/intent_x.h"
#include "core/tolvi_buffer.h"
#include "core/zrk_dll.h"
#include "support/fake_zrk.h"

namespace qrtest {

struct BandRigOptions {
    int inks = 4;
    int width = 16;
    int length = 40;
    int f = 1;       // printer lines per source line
    int halve = 0;   // 1: the source has twice the printer's lines (4-line steps)
    int ht_type = 3; // 6 runs the per-ink path
    int format = 7;  // RGBX; also grey (0), RGB (1), BGR (2), CMYK (4), BGRX (8) and direct inks
    int layout = 7;
    int sixteen_bit = 0; // 1: two bytes a sample
    int top_skip = 0;
    int upper_skip = 0;
    int empty_band = 0;
    int sub_step = 1;
    int flip_v = 0;
    // Ordered dither: the driver may run the dithering pipeline as the per-ink policy says; without
    // it the driver is made for the one-instance path, whose steps most rig tests check.
    bool dither_pipeline = false;
};

// Lets a test run a hybrid page through the one-instance path.
class TestIntentX : public CIntentX {
public:
    using CIntentX::CIntentX;
    bool sequential = false;
    int ExecBandOut() override { return sequential ? ExecBandOutNormal() : CIntentX::ExecBandOut(); }
    void SetMinimumLength(int lines) { min_page_length_ = lines; }
};

// How a test's band-driver factory makes its driver: the one-instance path or the per-ink path
// with random delays in its workers; per_ink_used is set once a driver takes the per-ink path.
struct DriverChoice {
    bool sequential = false;
    unsigned delay_us = 0;
    bool per_ink_used = false;
};
TestIntentX *MakeChosenDriver(tagHTINITSTRUCT *record, DriverChoice &choice);

// "" when two hand-overs carry the same dots line by line; else where they first differ. A line
// handed on without dots counts as a blank line (where several printer lines make a step, the
// one-instance path halftones a white row that shares it with a content row, which the per-ink path
// hands on as blank).
std::string FirstDifference(const std::vector<RecordingOutput::Line> &a, const std::vector<RecordingOutput::Line> &b);

// The record of a band driver for the sample model's colour mode (RGBX rows, 600 x 600 dpi) on the
// halftone library itself, with a recording output: the sample model resource must be loaded.
struct SampleColourRecord {
    SampleColourRecord(int width, int length, int halftone_type);
    CTolviBuffer buffer;
    CZRKDLL zrk{"zrk"};
    RecordingOutput out;
    tagHTSTRUCT3_5 page{};
    tagHTINITSTRUCT init{};
};

struct TestBand {
    std::vector<uint8_t> bits;
    tagBANDBMP bmp{};
    tagRECT rect{};
    tagRECT clip{};
};

class BandRig {
public:
    explicit BandRig(const BandRigOptions &options);

    // A band at page row top: rows in [first, end) (band-local) carry content, the rest is white.
    // Content pixel x of page row y is {200 - y, (13x + 7y) & 0x7f, 255 - (x & 1) * 40, 0} in RGBX;
    // in the other formats its sample k is (11x + 5y + 29k) & 0xff, white rows are 255 in grey, RGB
    // and BGR (255, 255, 255, 0 in BGRX) and 0 in the others. With 16-bit samples both bytes of a
    // sample hold that value.
    TestBand Band(int top, int height, int first, int end) const;
    // Band with every row's content chosen by the caller's flags (1 = content).
    TestBand Band(int top, const std::vector<int> &content) const;
    // Bytes of one pixel of the rig's input format.
    int PixelBytes() const;

    // Makes the driver and starts the page.
    int Start();
    int Out(TestBand &band);
    // Ends the page as the job object does for a page that is not continuous.
    int End();

    BandRigOptions o;
    FakeZrk fake;
    CTolviBuffer buffer;
    CZRKDLL zrk{"zrk"};
    RecordingOutput out;
    tagHTSTRUCT3_5 page{};
    tagHTINITSTRUCT init{};
    std::unique_ptr<TestIntentX> driver;
};

} // namespace qrtest

#endif
