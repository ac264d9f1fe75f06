// An instance fed ink amounts directly (the band driver's per-ink workers make one per ink) and given
// the output line of one ink only: it prints that ink as an instance given every output line does,
// and reads no other ink's plane (those planes lie on a page nothing may read, so a read crashes).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/sample_ht_job.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"
#include "zrk.h"

namespace {

using qrtest::SampleResource;

constexpr int32_t kWidth = 96;
constexpr int32_t kLines = 8;

// A page no access is allowed to.
class Forbidden {
public:
    Forbidden()
    {
        size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        page_ = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    ~Forbidden()
    {
        if (page_ != MAP_FAILED) munmap(page_, size_);
    }
    Forbidden(const Forbidden &) = delete;
    Forbidden &operator=(const Forbidden &) = delete;
    const void *get() const { return page_ == MAP_FAILED ? nullptr : page_; }

private:
    size_t size_ = 0;
    void *page_ = MAP_FAILED;
};

// The planes of one ink of every line: light to full ink across the line, shifted per line and ink.
uint8_t Amount(int32_t ink, int32_t y, int32_t x)
{
    return static_cast<uint8_t>((x * 255 / (kWidth - 1) + 31 * ink + 9 * y) % 256);
}

// A colour mode of the sample model for a direct-ink instance of any width.
struct InkMode {
    const char *name;
    int32_t colour_set, media, inks;
};

// A page of two-line steps through a new direct-ink instance of hybrid error diffusion; `amounts`
// holds every ink's line (y * inks + ink). `only` < 0 takes every output line, else that halftone
// colour's alone; `forbidden` (when not null) stands for the other inks' input planes. Returns every
// output line.
std::vector<std::vector<uint8_t>> InkPage(const InkMode &mode, const std::vector<std::vector<uint8_t>> &amounts,
                                          int32_t width, int only, const void *forbidden)
{
    qrtest::SampleHtJob job(width);
    for (const qrtest::SampleEntry &e : qrtest::sample_8ink_resources())
        job.host.add_resource(e.entry - SampleResource::kHalftoneLibraryEntryBase, e.bytes);
    ZRK_GetDefaultValue(&job.opt);
    job.ht.color_set_id = mode.colour_set;
    job.ht.media = mode.media;
    job.ht.halftone_type = 6;
    job.image.input_kind = 100 + mode.inks;
    const int32_t inks = mode.inks;
    const int32_t lines = static_cast<int32_t>(amounts.size()) / inks;
    std::vector<std::vector<uint8_t>> out(amounts.size(), std::vector<uint8_t>(size_t(width + 3) / 4));
    ZRKInstance *h = nullptr;
    EXPECT_EQ(
        ZRK_CreateInstanceEx(&h, &job.image, &job.ht, &job.opt, job.host.callbacks_ptr(), ZRK_OUTPUT_HALFTONE_DATA), 0);
    if (h == nullptr) return out;
    EXPECT_EQ(ZRK_StartJob(h), 0);
    EXPECT_EQ(ZRK_StartPage(h, nullptr), 0);
    for (int32_t y = 0; y < lines; y += 2) {
        std::vector<const void *> in;
        std::vector<uint8_t *> dst;
        for (int32_t l = 0; l < 2; ++l)
            for (int32_t i = 0; i < inks; ++i) {
                const bool mine = only < 0 || i == only;
                in.push_back(mine || forbidden == nullptr ? amounts[size_t((y + l) * inks + i)].data() : forbidden);
                dst.push_back(mine ? out[size_t((y + l) * inks + i)].data() : nullptr);
            }
        EXPECT_EQ(ZRK_Halftone(h, dst.data(), nullptr, in.data(), nullptr, width, 0, 2, y), 0) << y;
    }
    EXPECT_EQ(ZRK_EndPage(h), 0);
    EXPECT_EQ(ZRK_DeleteInstance(h), 0);
    return out;
}

// One page of kLines of the light-to-full planes; `only` and `forbidden` as for InkPage.
std::vector<std::vector<uint8_t>> Page(const SampleResource::Mode &mode, int only, const void *forbidden)
{
    const int32_t inks = mode.planes;
    std::vector<std::vector<uint8_t>> amounts(size_t(kLines * inks), std::vector<uint8_t>(kWidth));
    for (int32_t y = 0; y < kLines; ++y)
        for (int32_t i = 0; i < inks; ++i)
            for (int32_t x = 0; x < kWidth; ++x) amounts[size_t(y * inks + i)][size_t(x)] = Amount(i, y, x);
    return InkPage({"", mode.colour_set, qrtest::SampleModel::kMediaIndex, inks}, amounts, kWidth, only, forbidden);
}

TEST(ZrkDirectInk, OneOutputLineReadsAndPrintsOnlyItsInk)
{
    const Forbidden forbidden;
    ASSERT_NE(forbidden.get(), nullptr);
    for (int m : {0, 1}) {
        const SampleResource::Mode &mode = SampleResource::kModes[m];
        SCOPED_TRACE(testing::Message() << "mode " << m);
        const auto all = Page(mode, -1, nullptr);
        bool dots = false;
        for (int ink = 0; ink < mode.planes; ++ink) {
            const auto one = Page(mode, ink, forbidden.get());
            for (int32_t y = 0; y < kLines; ++y) {
                const size_t k = size_t(y * mode.planes + ink);
                EXPECT_EQ(one[k], all[k]) << "ink " << ink << " line " << y;
                for (uint8_t b : all[k]) dots = dots || b != 0;
            }
        }
        EXPECT_TRUE(dots);
    }
}

// Seeded amounts of every ink (y * inks + ink, then x), from 0 to 255 with runs, so that the error
// carried along a line and down the page matters.
std::vector<std::vector<uint8_t>> SeededAmounts(uint32_t seed, int32_t width, int32_t lines, int32_t inks)
{
    std::mt19937 random(seed);
    std::vector<std::vector<uint8_t>> amounts(size_t(lines * inks), std::vector<uint8_t>(size_t(width)));
    for (auto &line : amounts)
        for (int32_t x = 0; x < width;) {
            const auto value = static_cast<uint8_t>(random() % 256);
            for (int32_t run = 1 + static_cast<int32_t>(random() % 9); run > 0 && x < width; --run)
                line[size_t(x++)] = value;
        }
    return amounts;
}

// The per-ink workers' instances: each is given its own ink's output line alone, leaves the other
// inks' tables alone, and still prints its ink dot for dot as the instance that prints every ink
// (on eight inks the colours' input planes are not in output order).
TEST(ZrkDirectInk, EachInkAloneGivesTheAllInkDotsOnSeededRows)
{
    const InkMode modes[] = {{"four inks", SampleResource::kModes[0].colour_set, qrtest::SampleModel::kMediaIndex,
                              SampleResource::kModes[0].planes},
                             {"eight inks", qrtest::SampleEightInk::kColourSet, qrtest::SampleEightInk::kMediaIndex,
                              qrtest::SampleEightInk::kPlanes}};
    constexpr int32_t kSeededWidth = 150, kSeededLines = 12;
    uint32_t seed = 11;
    for (const InkMode &mode : modes) {
        SCOPED_TRACE(testing::Message() << mode.name << ", seed " << ++seed);
        const auto amounts = SeededAmounts(seed, kSeededWidth, kSeededLines, mode.inks);
        const auto all = InkPage(mode, amounts, kSeededWidth, -1, nullptr);
        for (int ink = 0; ink < mode.inks; ++ink) {
            const auto one = InkPage(mode, amounts, kSeededWidth, ink, nullptr);
            bool dots = false;
            for (int32_t y = 0; y < kSeededLines; ++y) {
                const size_t k = size_t(y * mode.inks + ink);
                EXPECT_EQ(one[k], all[k]) << "ink " << ink << " line " << y;
                for (uint8_t b : all[k]) dots = dots || b != 0;
            }
            EXPECT_TRUE(dots) << "ink " << ink;
        }
    }
}

} // namespace
