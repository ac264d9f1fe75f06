// The engine API on the sample model: a job of one of the sample modes on a small page opens, then
// pages, bands (their rectangles, clips, row stride and pixels from the input), page ends, ink
// amounts and job resets follow in the order the input gives. Calls out of order must answer with
// a code; a band's bitmap is a block of exactly the rows and stride it states, so a read past it
// shows. Input: the job byte (mode, resolution, speed, pixel format), the paper's width and
// height, then one operation byte after another with its arguments.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/intent_x.h"
#include "fuzz/fuzz_support.h"
#include "qre_resource.h"
#include "qrell.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace {

using R = qrtest::SampleResource;

constexpr int kMaxOps = 32;
constexpr int32_t kMaxBytesPerPixel = 8; // the widest source format (16 bits per component)

const qrtest::TempFile &ModelFile()
{
    static const qrtest::TempFile file{qrtest::sample_model_resource()};
    return file;
}

int16_t S16(qrfuzz::Front &in)
{
    return static_cast<int16_t>(in.u16());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    const uint8_t pick = in.u8();
    const R::Mode &mode = R::kModes[pick & 1];
    const R::Resolution &res = R::kResolutions[(pick >> 1 & 3) % 3];
    // The band driver's path is the input's, not the machine's: the fourth resolution choice (the
    // first resolution again) takes the per-ink workers, whose page start makes an instance and a
    // thread per ink; the others one thread, which costs far less per page.
    const int policy = CIntentX::SetPerInkPolicyForTests((pick >> 1 & 3) == 3 ? 1 : 0);
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(mode, res, (pick & 8) != 0, &media);
    static constexpr int32_t kFormats[] = {-1, 7, 132, 2};
    if (kFormats[pick >> 4 & 3] >= 0) ps.src_format = kFormats[pick >> 4 & 3];
    // A small page: at most 255 x 255 source pixels.
    const int32_t width = 1 + in.u8(), height = 1 + in.u8();
    ps.src_paper_size = {width, height};
    ps.src_print_area = {std::max(width - 4, 1), std::max(height - 4, 1)};
    ps.src_print_area_ex = {std::max(width - 2, 1), std::max(height - 2, 1)};
    if (pick & 0x40) ps.src_margin = {in.u8() % 8, in.u8() % 8};

    qrtest::FakeSpool spool;
    char *files[1] = {const_cast<char *>(ModelFile().c_str())};
    tagOPTION opt{};
    opt.lppszRsc_File = files;
    opt.NumRsc = 1;
    opt.lpfuncSpool = &qrtest::FakeSpool::spool;
    opt.hParam = spool.param();
    if (pick & 0x80) spool.fail_call_at(1 + in.u8());

    HTOLVI3 job = nullptr;
    if (InitJob(&job, &ps, &opt) != 0) {
        CIntentX::SetPerInkPolicyForTests(policy);
        if (job != nullptr) qrfuzz::fail("a refused job was handed out");
        return 0;
    }
    std::vector<uint8_t> bits;
    for (int op = 0; op < kMaxOps && in.rest_size() > 0; ++op) {
        const uint8_t code = in.u8(); // the operation in the low bits, its variants in the high ones
        const int operation = (code & 0x0F) % 6;
        switch (operation) {
        case 0: { // a page with the page record's version and halftone words from the input
            static constexpr uint16_t kVersions[] = {5, 1, 3, 4};
            tagHTSTRUCT3_5 page{};
            page.version = kVersions[code >> 6];
            page.color_correction = in.u8();
            page.halftone_type = in.u8() % 32;
            page.brightness = static_cast<int8_t>(in.u8());
            page.gamma = (code & 0x20) ? static_cast<int16_t>(in.u16()) : 220; // the host API's default
            page.remaining_pages = in.u8() % 3;
            InitPage(job, &page);
            break;
        }
        case 1:
        case 2: { // a band: its rectangle, the clip in it and `rows` x `stride` bytes of pixels
            tagRECT band{};
            band.left = S16(in) % 300;
            band.top = S16(in) % 300;
            band.right = band.left + static_cast<int8_t>(in.u8());
            band.bottom = band.top + static_cast<int8_t>(in.u8()) % 9;
            tagRECT clip{S16(in) % 300, S16(in) % 16, S16(in) % 300, S16(in) % 16};
            const int32_t band_width = std::max(band.right - band.left, 0);
            const int32_t rows = std::max(band.bottom - band.top, 0);
            const int32_t stride = band_width * kMaxBytesPerPixel + (in.u8() & 7);
            bits.assign(std::max<size_t>(size_t(rows) * size_t(stride), 1), 0);
            const size_t n = std::min(bits.size(), in.rest_size());
            std::copy(in.rest(), in.rest() + n, bits.begin());
            for (size_t i = 0; i < n && i < 64; ++i) in.u8();
            tagBANDBMP bitmap{stride, bits.data()};
            if (operation == 2 && (code & 0x80))
                BandOut(job, nullptr, &bitmap, nullptr, &band, nullptr);
            else
                BandOut(job, &clip, &bitmap, nullptr, &band, nullptr);
            break;
        }
        case 3: {
            if (code & 0x80) {
                TerminatePage(job);
            } else {
                tagTPINFOSTRUCT end{1, (code & 0x40) ? 1 : 0};
                TerminatePageEx(job, &end);
            }
            break;
        }
        case 4: {
            uint32_t amounts[QRELL_MAX_INKS];
            GetInkAmount(job, amounts);
            break;
        }
        default: { // the job again, on a page of another size
            tagPRTSTRUCT3_12 again = ps;
            again.src_print_area_ex.y = std::max(1, ps.src_print_area_ex.y - in.u8() % 4);
            ResetJob(&job, &again, &opt);
            break;
        }
        }
    }
    DestroyJob(job);
    qre_resUnLoadFile();
    CIntentX::SetPerInkPolicyForTests(policy);
    return 0;
}
