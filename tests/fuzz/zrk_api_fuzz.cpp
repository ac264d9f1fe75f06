// The halftone library's exported entry points over the sample model's resources, called in the
// order and with the values the input chooses: an instance is made from fuzzed image, halftone
// and option records (with their blobs), then a script of set-value, job, page, band and query
// calls runs on it, calls out of order included; each must answer with a code. Buffers are sized
// exactly as the library's own answers ask (a one-byte block while it has not answered), so a
// write past them shows. Input: the records' values, the three blobs (a length LE16 each, then the
// bytes), then one operation byte after another with its arguments.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_crct_id.h"
#include "htlib/zrk_user_lut.h"
#include "support/sample_ht_job.h"
#include "zrk.h"

namespace {

constexpr int kMaxOps = 48;
constexpr int kPlanePointers = 2 * 32; // two lines of up to 32 planes or inks

using Buffers = std::vector<std::vector<uint8_t>>;

// `count` blocks of exactly `bytes` bytes (at least one), and their addresses.
void MakeBlocks(Buffers &blocks, std::vector<uint8_t *> &pointers, size_t count, size_t bytes, uint8_t fill)
{
    blocks.assign(count, std::vector<uint8_t>(std::max<size_t>(bytes, 1), fill));
    pointers.clear();
    for (auto &b : blocks) pointers.push_back(b.data());
}

// A blob the option record points at: the instance copies as many bytes as its header states, so
// a blob stating more than it holds is never handed over (no caller could).
const void *Blob(const std::vector<uint8_t> &bytes, int kind)
{
    const size_t n = bytes.size();
    const uint8_t *p = bytes.data();
    switch (kind) {
    case 0:
        if (n < 3 || ZRKGetCrctIdBlobSize(p) > n) return nullptr;
        break;
    case 1:
        if (n < 12 || (p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) > n) return nullptr;
        break;
    default:
        if (n < 4 || ZRKGetUserLutBlobSize(p) > n) return nullptr;
        break;
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    qrtest::SampleHtJob job(64);
    job.host.set_alloc_limit(qrfuzz::kZrkAllocLimit);
    ZRKSetErrorInfo(0);

    // The records: the sample colour mode with a few of its words replaced.
    ZRK_IMAGE_INFO image = job.image;
    const uint8_t shape = in.u8();
    static constexpr int32_t kKinds[] = {3, 4, 101, 103, 104, 106, 0, 7};
    image.input_kind = kKinds[shape & 7];
    image.bytes_per_value = (shape & 8) ? 2 : 1;
    image.pixel_step = image.bytes_per_value * (1 + (shape >> 4 & 3));
    image.attribute_step = 0;
    image.max_width = 1 + in.u8() % 64;
    ZRK_HALFTONE_INFO ht = job.ht;
    const uint8_t mode = in.u8();
    // Index 0 keeps the sample mode's value.
    static constexpr int32_t kOutBits[] = {0, 1, 2, 0x22};
    static constexpr int32_t kHtTypes[] = {0, 3, 5, 6};
    static constexpr int32_t kScales[] = {0, 0x20001, 2, 0x10002};
    if (mode & 3) ht.out_bit = kOutBits[mode & 3];
    if (mode >> 2 & 3) ht.halftone_type = kHtTypes[mode >> 2 & 3];
    if (mode >> 4 & 3) ht.scale_code = kScales[mode >> 4 & 3];
    if (mode & 0x40) ht.doc_type = static_cast<int8_t>(in.u8());
    if (mode & 0x80) ht.color_set_id = in.u8();
    ZRK_OPTION_INFO opt;
    ZRK_GetDefaultValue(&opt);
    opt.second_doc_type = -1;
    int32_t *const adjust[] = {&opt.gamma,
                               &opt.brightness,
                               &opt.contrast,
                               &opt.saturation,
                               &opt.red,
                               &opt.green,
                               &opt.blue,
                               &opt.circle_x,
                               &opt.circle_y,
                               &opt.mono_gamma,
                               &opt.mono_brightness,
                               &opt.mono_contrast,
                               &opt.shadow_tonality,
                               &opt.highlight_tonality,
                               &opt.max_od,
                               &opt.highlight_point,
                               &opt.ink10_lut_mode0,
                               &opt.second_doc_type,
                               &opt.ink10_lut_mode1};
    const uint32_t which = in.u32();
    for (size_t i = 0; i < sizeof adjust / sizeof adjust[0]; ++i)
        if (which >> i & 1) *adjust[i] = static_cast<int16_t>(in.u16());
    if (which >> 20 & 1) ZRK_SetDutyFactorValue(&opt, in.u16());
    if (which >> 21 & 1)
        for (int32_t &d : opt.duty_factor) d = static_cast<int16_t>(in.u16());
    std::vector<uint8_t> blobs[3];
    for (int k = 0; k < 3; ++k) {
        const size_t n = std::min<size_t>(in.u16() % 4096, in.rest_size());
        blobs[k].assign(in.rest(), in.rest() + n);
        for (size_t i = 0; i < n; ++i) in.u8();
    }
    opt.correction_ids = const_cast<void *>(Blob(blobs[0], 0));
    opt.calibration_table = const_cast<void *>(Blob(blobs[1], 1));
    opt.user_lut = const_cast<void *>(Blob(blobs[2], 2));
    const int32_t kinds = 1 + (which >> 24 & 7) % 7;

    ZRKInstance *h = nullptr;
    if (ZRK_CreateInstanceEx(&h, &image, &ht, &opt, job.host.callbacks_ptr(), kinds) != 0) {
        if (h != nullptr) qrfuzz::fail("a refused instance was handed out");
        return 0;
    }

    // Answers of the library that size the caller's buffers.
    int32_t out_bytes = 0, ink_bytes = 0;
    auto learn_sizes = [&] {
        int32_t sizes[ZRK_MAX_INKS] = {};
        out_bytes = 0;
        if (ZRK_GetOutputBufferSize(h, sizes) == 0)
            for (int32_t s : sizes) out_bytes = std::max(out_bytes, s);
        if (ZRK_GetInkBufferSize(h, &ink_bytes) != 0) ink_bytes = 0;
    };
    // The pixel step counts values, each of bytes_per_value bytes (two for 16-bit samples).
    const size_t plane_bytes = size_t(image.max_width) * size_t(image.pixel_step) * size_t(image.bytes_per_value);
    Buffers planes(kPlanePointers, std::vector<uint8_t>(plane_bytes));
    std::vector<const void *> plane_ptrs;
    for (size_t p = 0; p < planes.size(); ++p) {
        for (size_t x = 0; x < plane_bytes; ++x) planes[p][x] = static_cast<uint8_t>(x * (5 + p) + 31 * p);
        plane_ptrs.push_back(planes[p].data());
    }
    Buffers outs;
    std::vector<uint8_t *> out_ptrs;

    for (int op = 0; op < kMaxOps && in.rest_size() > 0; ++op) {
        const uint8_t code = in.u8(); // the operation in the low bits, its variants in the high ones
        const int operation = (code & 0x0F) % 12;
        switch (operation) {
        case 0: { // a value by key
            static constexpr uint32_t kKeys[] = {16, 17, 256, 257, 258, 768, 769, 1024, 1025, 1026, 1280, 1281};
            const uint32_t key = (code & 0x80) ? in.u32() : kKeys[in.u8() % 12];
            if (key == 1280 || key == 1281) {
                const size_t n = std::min<size_t>(in.u8(), in.rest_size());
                std::vector<uint8_t> lut(in.rest(), in.rest() + n);
                for (size_t i = 0; i < n; ++i) in.u8();
                struct {
                    int32_t length;
                    const uint8_t *bytes;
                } value{static_cast<int32_t>(n), n != 0 ? lut.data() : nullptr};
                ZRK_SetValue(h, key, &value);
            } else if (key == 1026) {
                // Word 11 points at a curve resource whose length the library is not told: none here.
                intptr_t words[12];
                for (intptr_t &w : words) w = static_cast<int16_t>(in.u16());
                words[11] = 0;
                ZRK_SetValue(h, key, words);
            } else {
                int32_t words[27]; // the longest record (key 1025)
                for (int32_t &w : words) w = static_cast<int16_t>(in.u16());
                ZRK_SetValue(h, key, words);
            }
            break;
        }
        case 1:
            if (ZRK_StartJob(h) == 0) learn_sizes();
            break;
        case 2: ZRK_EndJob(h); break;
        case 3:
        case 4: { // the page start or a switching-position change: {count, positions}
            int32_t positions[5] = {static_cast<int32_t>(in.u8() % 5)};
            for (int i = 1; i < 5; ++i) positions[i] = static_cast<int16_t>(in.u16());
            const int32_t *arg = (code & 0x80) ? nullptr : positions;
            if (operation == 3)
                ZRK_StartPage(h, arg);
            else
                ZRK_ResetSwitchingPos(h, arg);
            break;
        }
        case 5:
        case 6: { // one step of one or two lines
            const int32_t width = static_cast<int32_t>(in.u8() % (image.max_width + 1)) - ((code & 0x40) ? 1 : 0);
            const int32_t first = static_cast<int32_t>(in.u8() % (image.max_width - std::max(width, 0) + 1));
            const int32_t lines = 1 + (code >> 7);
            const int32_t line_number = static_cast<int16_t>(in.u16());
            if (operation == 5) {
                MakeBlocks(outs, out_ptrs, kPlanePointers, size_t(out_bytes), 0);
                int32_t dots = 0;
                ZRK_Halftone(h, out_ptrs.data(), &dots, plane_ptrs.data(), nullptr, width, first, lines, line_number);
            } else {
                MakeBlocks(outs, out_ptrs, kPlanePointers, size_t(ink_bytes), 0);
                int32_t start = 0, length = 0;
                ZRK_ConvertColor(h, out_ptrs.data(), &start, &length, plane_ptrs.data(), nullptr, width, first, lines,
                                 line_number);
            }
            break;
        }
        case 7: ZRK_EndPage(h); break;
        case 8: { // the counters and the colour order
            uint32_t counts[ZRK_DOT_COUNT_ENTRIES];
            uint64_t counts64[ZRK_DOT_COUNT_ENTRIES];
            int8_t order[ZRK_MAX_INKS];
            ZRK_GetDotCount(h, counts, in.u8() % 12);
            ZRK_GetDotCount64(h, counts64);
            ZRK_GetOutputColorOrder(h, order);
            learn_sizes();
            break;
        }
        case 9: { // the job's exported tables
            uint8_t *slut = nullptr;
            void *part = nullptr;
            int32_t bytes = 0;
            int32_t g0 = 0, g255 = 0, s0[ZRK_MAX_INKS], s255[ZRK_MAX_INKS];
            ZRK_GetSlut(h, &slut, &bytes);
            ZRK_GetDoubleGamma(h, &g0, &g255, s0, s255);
            ZRK_GetRHData(h, &part, &bytes);
            const int32_t selector = static_cast<int8_t>(in.u8());
            ZRK_GetRHCommonData(h, &part, &bytes, selector);
            ZRK_GetRHLutData(h, &part, &bytes, selector);
            ZRK_GetRHDitherData(h, &part, &bytes, selector);
            ZRK_GetRHUBECData(h, &part, &bytes, selector);
            break;
        }
        case 10: { // controller settings
            int32_t shift[2] = {static_cast<int8_t>(in.u8()), static_cast<int8_t>(in.u8())};
            ZRK_SetDataShiftFunc(h, (code & 0x80) ? nullptr : shift);
            ZRK_SetABRFunc(h, static_cast<int8_t>(in.u8()));
            const ZRK_BRS_FUNC brs{[](void *, void *) { return int32_t(0); }, nullptr};
            ZRK_SetBRSFunc(h, (code & 0x40) ? &brs : nullptr);
            break;
        }
        default: { // the instance-free query
            int8_t order[ZRK_MAX_INKS];
            ZRK_GetOutputColorOrderRough(in.u8(), order, job.host.callbacks_ptr());
            break;
        }
        }
    }
    if (ZRK_DeleteInstance(h) != 0) qrfuzz::fail("the instance was not deleted");
    ZRKDeleteMemMgr(job.mgr); // the fixture's own manager
    job.mgr = nullptr;
    if (job.host.live_blocks() != 0) qrfuzz::fail("the instance left blocks behind");
    if (job.host.outstanding_resources() != 0) qrfuzz::fail("the instance kept a host resource");
    ZRKSetErrorInfo(0);
    return 0;
}
