/*
 * Feeds generated page bands to a band driver and describes where two recordings of its output
 * part. The constructors fill a start record with pointers to the object's own buffer, page and
 * output, so the object must stay in place while a driver uses the record. Start makes the driver
 * and has to come first; Out then passes it one band at a time, and End closes the page.
 */
#include "support/band_rig.h"

#include <algorithm>

#include "support/sample_model.h"

namespace qrtest {

namespace {

// Makes a line sent as zero bytes compare equal to one sent as blank, while its position still
// counts. A line with no bytes becomes blank too.
std::vector<RecordingOutput::Line> Dots(std::vector<RecordingOutput::Line> lines)
{
    for (auto &line : lines) {
        if (std::all_of(line.bytes.begin(), line.bytes.end(), [](uint8_t b) { return b == 0; })) {
            line.blank = true;
            line.bytes.clear();
        }
    }
    return lines;
}

} // namespace

std::string FirstDifference(const std::vector<RecordingOutput::Line> &a0, const std::vector<RecordingOutput::Line> &b0)
{
    const auto a = Dots(a0), b = Dots(b0);
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        std::string s = "line " + std::to_string(i) + ": position " + std::to_string(a[i].position) + "/" +
                        std::to_string(b[i].position) + " blank " + std::to_string(a[i].blank) + "/" +
                        std::to_string(b[i].blank);
        for (size_t k = 0; k < std::min(a[i].bytes.size(), b[i].bytes.size()); ++k)
            if (a[i].bytes[k] != b[i].bytes[k]) return s + " byte " + std::to_string(k);
        return s;
    }
    return a.size() == b.size() ? "" : "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size());
}

BandRig::BandRig(const BandRigOptions &options)
    : o(options),
      fake(options.inks),
      buffer(options.inks, 8, 0, static_cast<unsigned>(options.width), {360, options.halve ? 720 : 360},
             {360, 360 * options.f}, 2, 1),
      out(options.inks, buffer.BytesPerPlaneLine(), &fake.events)
{
    page.version = 5;
    page.halftone_type = o.ht_type;
    page.color_correction = 2;
    init.input_format = o.format;
    init.colour_type = 1;
    init.page_width = o.width;
    init.page_length = o.length;
    init.flip_v = o.flip_v;
    init.output_bits = -1;
    init.pixel_layout = o.layout;
    init.buffer = &buffer;
    init.page = &page;
    init.zrk_dll = &zrk;
    init.output = &out;
    init.empty_band_mode = o.empty_band;
    init.rsc_11030 = -1;
    init.halftone_subtype = -1;
    // With halve, 4 source lines stand against 2 raster lines, in step with the 720 source
    // resolution below; changing one alone would put the two at odds.
    init.lines_per_call = o.halve ? 4 : 2;
    init.raster_lines = 2;
    init.src_resolution = {360, o.halve ? 720 : 360};
    init.prt_resolution = {360, 360 * o.f};
    init.top_skip_mode = o.top_skip;
    init.upper_skip = o.upper_skip;
    init.sub_step = o.sub_step;
    init.sixteen_bit = o.sixteen_bit;
}

SampleColourRecord::SampleColourRecord(int width, int length, int halftone_type)
    : buffer(SampleResource::kModes[0].planes, SampleModel::kOutputBits, 0, static_cast<unsigned>(width), {600, 600},
             {600, 600}, 2, 1),
      out(SampleResource::kModes[0].planes, buffer.BytesPerPlaneLine())
{
    page.version = 5;
    page.halftone_type = halftone_type;
    page.gamma = -1;
    init.input_format = 7;
    init.colour_type = SampleResource::kModes[0].colour_set;
    init.page_width = width;
    init.page_length = length;
    init.media_index = SampleModel::kMediaIndex;
    init.output_bits = SampleModel::kOutputBits;
    init.pixel_layout = 7;
    init.buffer = &buffer;
    init.page = &page;
    init.zrk_dll = &zrk;
    init.output = &out;
    init.halftone_subtype = -1;
    init.rsc_11030 = 0;
    init.lines_per_call = 2;
    init.raster_lines = 2;
    init.src_resolution = init.prt_resolution = {600, 600};
    init.sub_step = 1;
}

int BandRig::PixelBytes() const
{
    // A format above 100 carries its sample count: 106 gives 6 samples, or 12 bytes when
    // sixteen_bit is set.
    const int samples = o.format == 0                                     ? 1
                        : o.format <= 2                                   ? 3
                        : o.format == 7 || o.format == 8 || o.format == 4 ? 4
                                                                          : o.format - 100;
    return samples * (o.sixteen_bit != 0 ? 2 : 1);
}

TestBand BandRig::Band(int top, const std::vector<int> &content) const
{
    TestBand b;
    const int height = static_cast<int>(content.size());
    const int w = o.width;
    const int pixel = PixelBytes();
    const int bytes_per_sample = o.sixteen_bit != 0 ? 2 : 1;
    b.bits.assign(static_cast<size_t>(height) * w * pixel, 0);
    int first = height, end = 0;
    for (int r = 0; r < height; ++r) {
        uint8_t *row = b.bits.data() + static_cast<size_t>(r) * w * pixel;
        // The pattern follows the page row, not the band row, so a page cut into bands at other
        // heights keeps the same pixels.
        const int y = top + r;
        for (int x = 0; x < w; ++x) {
            uint8_t *p = row + static_cast<size_t>(x) * pixel;
            if (o.format == 7 && o.sixteen_bit == 0) {
                if (content[r]) {
                    // At x = 1, y = 2 the four bytes are 198, 27, 215 and 0. The cast wraps, so
                    // row 201 starts with 255.
                    p[0] = static_cast<uint8_t>(200 - y);
                    p[1] = static_cast<uint8_t>((13 * x + 7 * y) & 0x7f);
                    p[2] = static_cast<uint8_t>(255 - (x & 1) * 40);
                    p[3] = 0;
                } else {
                    p[0] = p[1] = p[2] = 255, p[3] = 0;
                }
            } else if (content[r]) {
                // Dividing k by the sample size gives both bytes of a 16-bit sample one value: at
                // x = 1, y = 2, bytes 2 and 3 are both 50.
                for (int k = 0; k < pixel; ++k)
                    p[k] = static_cast<uint8_t>((x * 11 + y * 5 + k / bytes_per_sample * 29) & 0xff);
            } else if (o.format <= 2 || o.format == 7 || o.format == 8) {
                // White: every colour sample at its maximum.
                std::fill(p, p + pixel, uint8_t{255});
                if (o.format == 7 || o.format == 8) std::fill(p + 3 * bytes_per_sample, p + pixel, uint8_t{0});
            }
        }
        if (content[r]) first = std::min(first, r), end = std::max(end, r + 1);
    }
    b.bmp = {w * pixel, b.bits.data()};
    b.rect = {0, top, w, top + height};
    // Rows count from the band's top here, but from the page's top in rect. Content {0, 1, 0, 1,
    // 0} gives 1 to 4, with the gap inside; no content gives 0 to 0.
    b.clip = {0, first < end ? first : 0, w, first < end ? end : 0};
    return b;
}

TestBand BandRig::Band(int top, int height, int first, int end) const
{
    std::vector<int> content(static_cast<size_t>(height), 0);
    for (int r = first; r < end && r < height; ++r) content[static_cast<size_t>(r)] = 1;
    TestBand b = Band(top, content);
    // Replaces the clip found from the content, so an empty range keeps its place (3 to 3, not 0
    // to 0) and an end past the height is passed on.
    b.clip.top = first;
    b.clip.bottom = end;
    return b;
}

TestIntentX *MakeChosenDriver(tagHTINITSTRUCT *record, DriverChoice &choice)
{
    auto *driver = new TestIntentX(record);
    driver->sequential = choice.sequential;
    driver->SetWorkerDelayForTests(choice.delay_us);
    // The flag is set but not cleared here, so a choice used again keeps the result of earlier
    // drivers.
    if (!choice.sequential && driver->UsesParallelPath()) choice.per_ink_used = true;
    return driver;
}

int BandRig::Start()
{
    // The policy is put back whatever the construction throws.
    struct Policy {
        // Has to be declared before saved, whose initializer reads it. The destructor runs as
        // Start returns, so the forced policy covers construction and StartPage but not later
        // bands.
        const bool forced;
        const int saved = forced ? CIntentX::SetPerInkPolicyForTests(0) : 0;
        ~Policy()
        {
            if (forced) CIntentX::SetPerInkPolicyForTests(saved);
        }
    } policy{o.ht_type == 3 && !o.dither_pipeline};
    driver = std::make_unique<TestIntentX>(&init);
    return driver->StartPage();
}

int BandRig::Out(TestBand &band)
{
    return driver->BandOut(&band.clip, &band.bmp, nullptr, &band.rect, nullptr);
}

int BandRig::End()
{
    int r = driver->EmptyPageEndOut(1);
    // EndPage runs even after an error, and the first error wins: 3 then 5 returns 3, 0 then 5
    // returns 5.
    const int e = driver->EndPage();
    return r != 0 ? r : e;
}

} // namespace qrtest
