// The halftone library as an outside caller meets it: the built shared library loaded at run
// time, every entry point found by its exported name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/sample_ht_job.h"
#include "support/sample_model.h"
#include "zrk.h"

namespace {

using qrtest::SampleResource;

// The entry points this test calls, resolved from the shared library.
struct SharedZrk {
    // Stays null when loading fails. Nothing is bound then and missing stays empty, so a test has
    // to check lib before missing.
    void *lib = nullptr;
    // The pointer types come from the declarations in zrk.h, so a changed signature reaches the
    // calls below at compile time. decltype does not evaluate its operand and so needs no linked
    // symbol.
    decltype(&ZRK_CreateInstanceEx) create_ex = nullptr;
    decltype(&ZRK_StartJob) start_job = nullptr;
    decltype(&ZRK_DeleteInstance) delete_instance = nullptr;
    decltype(&ZRK_StartPage) start_page = nullptr;
    decltype(&ZRK_Halftone) halftone = nullptr;
    decltype(&ZRK_EndPage) end_page = nullptr;
    decltype(&ZRK_GetOutputColorOrder) colour_order = nullptr;
    decltype(&ZRK_GetOutputBufferSize) buffer_size = nullptr;
    decltype(&ZRK_GetDotCount64) dot_count64 = nullptr;
    decltype(&A_QrhtZRK_CreateInstance) fw_create = nullptr;
    decltype(&A_QrhtZRK_StartPage) fw_start_page = nullptr;
    decltype(&A_QrhtZRK_Halftone) fw_halftone = nullptr;
    decltype(&A_QrhtZRK_EndPage) fw_end_page = nullptr;
    decltype(&A_QrhtZRK_GetDotCount) fw_dot_count = nullptr;
    decltype(&A_QrhtZRK_GetOutputColorOrder) fw_colour_order = nullptr;
    decltype(&A_QrhtZRK_DeleteInstance) fw_delete = nullptr;

    // A name that is not found is added to missing instead of stopping, so one failed run lists
    // all absent exports.
    template <typename F>
    void bind(F &fn, const char *name)
    {
        fn = reinterpret_cast<F>(dlsym(lib, name));
        if (fn == nullptr) missing += std::string(name) + " ";
    }
    std::string missing;

    SharedZrk()
    {
        // RTLD_NOW makes an unresolved symbol fail the load here, not at a later call. RTLD_LOCAL
        // keeps the library's symbols from resolving references in libraries loaded afterwards.
        lib = dlopen(QR_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return;
        bind(create_ex, "ZRK_CreateInstanceEx");
        bind(start_job, "ZRK_StartJob");
        bind(delete_instance, "ZRK_DeleteInstance");
        bind(start_page, "ZRK_StartPage");
        bind(halftone, "ZRK_Halftone");
        bind(end_page, "ZRK_EndPage");
        bind(colour_order, "ZRK_GetOutputColorOrder");
        bind(buffer_size, "ZRK_GetOutputBufferSize");
        bind(dot_count64, "ZRK_GetDotCount64");
        bind(fw_create, "A_QrhtZRK_CreateInstance");
        bind(fw_start_page, "A_QrhtZRK_StartPage");
        bind(fw_halftone, "A_QrhtZRK_Halftone");
        bind(fw_end_page, "A_QrhtZRK_EndPage");
        bind(fw_dot_count, "A_QrhtZRK_GetDotCount");
        bind(fw_colour_order, "A_QrhtZRK_GetOutputColorOrder");
        bind(fw_delete, "A_QrhtZRK_DeleteInstance");
    }
    ~SharedZrk()
    {
        // The bound pointers are dead after this, so instances must be deleted while the object
        // still lives.
        if (lib != nullptr) dlclose(lib);
    }
    // A copy would close the same handle a second time.
    SharedZrk(const SharedZrk &) = delete;
    SharedZrk &operator=(const SharedZrk &) = delete;
};

// A multiple of 4, because two-bit dots pack four pixels to a byte: 96 pixels fill exactly 24
// bytes.
constexpr int32_t kWidth = 96;
// Even, because the tests feed the band two lines at a time.
constexpr int32_t kLines = 6;

// RGB input of one band: three planes per line, a ramp across the line that shifts each line, so
// every ink sees light, middle and full values.
struct RampBand {
    std::vector<std::vector<uint8_t>> planes;
    RampBand()
    {
        for (int32_t y = 0; y < kLines; ++y)
            for (int32_t c = 0; c < 3; ++c) {
                std::vector<uint8_t> p(kWidth);
                for (int32_t x = 0; x < kWidth; ++x)
                    p[size_t(x)] = uint8_t((x * 255 / (kWidth - 1) + 40 * c + 7 * y) % 256);
                planes.push_back(std::move(p));
            }
    }
    // The six plane pointers of lines y and y + 1.
    std::vector<const void *> pair(int32_t y) const
    {
        // Line y + 1 must exist, so y is at most 4, which takes planes 12 to 17. The pointers are
        // valid only while this object lives.
        std::vector<const void *> p;
        for (int32_t i = 0; i < 6; ++i) p.push_back(planes[size_t(3 * y + i)].data());
        return p;
    }
};

// Two-bit dot planes of a whole band for `inks` colours, and the dots of each ink and size.
struct BandPlanes {
    int32_t inks;
    std::vector<std::vector<uint8_t>> lines;
    // The planes start at zero, which counts as no dot. Lines are stored one after another with
    // their inks side by side, so ink i of line y is at y * inks + i.
    BandPlanes(int32_t inks, int32_t bytes)
        : inks(inks),
          lines(size_t(kLines * inks), std::vector<uint8_t>(size_t(bytes)))
    {}
    std::vector<uint8_t *> pair(int32_t y)
    {
        std::vector<uint8_t *> p;
        for (int32_t i = 0; i < 2 * inks; ++i) p.push_back(lines[size_t(y * inks + i)].data());
        return p;
    }
    // Recounts the dots from the pixels, independently of the library's counters, in the same
    // layout: three entries per ink, one for each non-zero code.
    std::vector<uint64_t> counts() const
    {
        std::vector<uint64_t> c(ZRK_DOT_COUNT_ENTRIES, 0);
        for (size_t l = 0; l < lines.size(); ++l)
            for (int32_t x = 0; x < kWidth; ++x) {
                // The leftmost pixel sits in the highest bits. Pixel 5 is in byte 1 with a shift
                // of 4.
                const uint32_t code = (lines[l][size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3;
                // The remainder recovers the ink from the plane index. Ink 1 with code 3 lands in
                // entry 3 * 1 + 3 - 1 = 5.
                if (code != 0) ++c[size_t(3 * (int32_t(l) % inks) + int32_t(code) - 1)];
            }
        return c;
    }
};

struct ModeCase {
    const char *name;
    int mode; // index into SampleResource::kModes
    int32_t halftone_type;
};

class ZrkSharedLibraryTest : public ::testing::TestWithParam<ModeCase> {};

// Create, start a job, one page of a band, the dot counts and colour order, delete: all through
// the exported names, and the host gets back every block and resource it lent.
TEST_P(ZrkSharedLibraryTest, BandOfSampleModeThroughExportedNames)
{
    // Declared first so that it is destroyed last: the library stays loaded until the job and its
    // host are gone.
    SharedZrk zrk;
    ASSERT_NE(zrk.lib, nullptr) << dlerror();
    ASSERT_TRUE(zrk.missing.empty()) << zrk.missing;
    const SampleResource::Mode &mode = SampleResource::kModes[GetParam().mode];

    qrtest::SampleHtJob job(kWidth); // the sample model's resources in a fake host, and the request
    ZRK_GetDefaultValue(&job.opt);
    job.ht.color_set_id = mode.colour_set;
    job.ht.halftone_type = GetParam().halftone_type;
    if (!mode.colour) job.image.input_kind = 101; // the black mode's input is its one ink
    // Taken after the job is built, so blocks the job itself holds are not mistaken for leaks.
    const size_t blocksBefore = job.host.live_blocks();

    ZRKInstance *h = nullptr;
    ASSERT_EQ(zrk.create_ex(&h, &job.image, &job.ht, &job.opt, job.host.callbacks_ptr(), ZRK_OUTPUT_HALFTONE_DATA), 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(zrk.start_job(h), 0);
    // Resources must already be back with the host once the job has started, not only after
    // deletion.
    EXPECT_EQ(job.host.outstanding_resources(), 0);

    int8_t order[ZRK_MAX_INKS];
    // The filler makes the zeros expected past the last ink prove that the call wrote the whole
    // array.
    std::memset(order, 0x7f, sizeof order);
    const int32_t inks = zrk.colour_order(h, order);
    ASSERT_EQ(inks, mode.planes);
    for (int32_t i = 0; i < ZRK_MAX_INKS; ++i) EXPECT_EQ(order[i], i < inks ? int8_t(mode.halftone_inks[i]) : 0) << i;
    int32_t sizes[ZRK_MAX_INKS];
    ASSERT_EQ(zrk.buffer_size(h, sizes), 0);
    for (int32_t i = 0; i < ZRK_MAX_INKS; ++i) EXPECT_EQ(sizes[i], i < inks ? kWidth / 4 : 0) << i;

    ASSERT_EQ(zrk.start_page(h, nullptr), 0);
    RampBand in;
    BandPlanes out(inks, kWidth / 4);
    for (int32_t y = 0; y < kLines; y += 2) {
        auto src = in.pair(y);
        auto dst = out.pair(y);
        int32_t any = -1;
        ASSERT_EQ(zrk.halftone(h, dst.data(), &any, src.data(), nullptr, kWidth, 0, 2, y), 0) << y;
    }
    ASSERT_EQ(zrk.end_page(h), 0);
    // Filled with all ones so that an entry the call leaves unwritten cannot match, not even the
    // zero expected for an unused ink.
    std::vector<uint64_t> counts(ZRK_DOT_COUNT_ENTRIES, ~0ull);
    ASSERT_EQ(zrk.dot_count64(h, counts.data()), 0);
    EXPECT_EQ(counts, out.counts());
    uint64_t total = 0;
    for (uint64_t c : counts) total += c;
    // Without this, a blank band with zero counts would pass the comparison above.
    EXPECT_GT(total, 0u);

    ASSERT_EQ(zrk.delete_instance(h), 0);
    EXPECT_EQ(job.host.live_blocks(), blocksBefore);
    EXPECT_EQ(job.host.outstanding_resources(), 0);
}

// The forwarders the engine binds reach the same entry points: a band through them gives the
// planes and counts the entry points give.
TEST_P(ZrkSharedLibraryTest, ForwardersGiveWhatTheEntryPointsGive)
{
    SharedZrk zrk;
    ASSERT_NE(zrk.lib, nullptr) << dlerror();
    ASSERT_TRUE(zrk.missing.empty()) << zrk.missing;
    const SampleResource::Mode &mode = SampleResource::kModes[GetParam().mode];
    qrtest::SampleHtJob job(kWidth);
    ZRK_GetDefaultValue(&job.opt);
    job.ht.color_set_id = mode.colour_set;
    job.ht.halftone_type = GetParam().halftone_type;
    if (!mode.colour) job.image.input_kind = 101; // the black mode's input is its one ink
    const size_t blocksBefore = job.host.live_blocks();

    RampBand in;
    std::vector<BandPlanes> planes;
    std::vector<std::vector<uint32_t>> counts;
    // The entry points run first, so index 0 of planes and counts is theirs and index 1 belongs to
    // the forwarders.
    for (bool forward : {false, true}) {
        ZRKInstance *h = nullptr;
        if (forward) {
            // No job start follows on this path, so the forwarder has to return an instance that
            // is ready for its first page.
            ASSERT_EQ(zrk.fw_create(&h, &job.image, &job.ht, &job.opt, job.host.callbacks_ptr(), 1), 0);
        } else {
            ASSERT_EQ(zrk.create_ex(&h, &job.image, &job.ht, &job.opt, job.host.callbacks_ptr(), 1), 0);
            ASSERT_EQ(zrk.start_job(h), 0);
        }
        int8_t order[ZRK_MAX_INKS];
        const int32_t inks = forward ? zrk.fw_colour_order(h, order) : zrk.colour_order(h, order);
        ASSERT_EQ(inks, mode.planes);
        planes.emplace_back(inks, kWidth / 4);
        ASSERT_EQ(forward ? zrk.fw_start_page(h, nullptr) : zrk.start_page(h, nullptr), 0);
        for (int32_t y = 0; y < kLines; y += 2) {
            auto src = in.pair(y);
            auto dst = planes.back().pair(y);
            // Both pointers must have the same type for this choice to compile, which also ties
            // the two signatures together.
            const auto run = forward ? zrk.fw_halftone : zrk.halftone;
            ASSERT_EQ(run(h, dst.data(), nullptr, src.data(), nullptr, kWidth, 0, 2, y), 0);
        }
        ASSERT_EQ(forward ? zrk.fw_end_page(h) : zrk.end_page(h), 0);
        counts.emplace_back(ZRK_DOT_COUNT_ENTRIES);
        // Both instances are read through the forwarder, so a difference in counts comes from the
        // halftoning path and not from the reader.
        ASSERT_EQ(zrk.fw_dot_count(h, counts.back().data(), 0), 0);
        ASSERT_EQ(forward ? zrk.fw_delete(h) : zrk.delete_instance(h), 0);
    }
    EXPECT_EQ(planes[0].lines, planes[1].lines);
    EXPECT_EQ(counts[0], counts[1]);
    const std::vector<uint64_t> fromPlanes = planes[0].counts();
    // The two runs could agree and both be wrong, so the counts are also held against the dots in
    // the planes.
    for (int32_t i = 0; i < ZRK_DOT_COUNT_ENTRIES; ++i) EXPECT_EQ(counts[0][size_t(i)], fromPlanes[size_t(i)]) << i;
    EXPECT_EQ(job.host.live_blocks(), blocksBefore);
}

// The first number picks the sample mode and the second the halftone type, so each of three types
// runs in colour and in black. The names become part of the test names, where GoogleTest requires
// them to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(SampleModes, ZrkSharedLibraryTest,
                         ::testing::Values(ModeCase{"ColourDither", 0, 3}, ModeCase{"BlackDither", 1, 3},
                                           ModeCase{"ColourAllEDOnly", 0, 5}, ModeCase{"BlackAllEDOnly", 1, 5},
                                           ModeCase{"ColourHybridED", 0, 6}, ModeCase{"BlackHybridED", 1, 6}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
