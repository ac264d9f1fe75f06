// An instance fed ink amounts directly (the band driver's per-ink workers make one per ink) and given
// the output line of one ink only: it prints that ink as an instance given every output line does,
// and reads no other ink's plane (those planes lie on a page nothing may read, so a read crashes).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "support/sample_ht_job.h"
#include "support/sample_model.h"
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

// One page of kLines through a new instance; `only` < 0 gives every output line, else that ink's
// alone, with the other inks' input planes on `forbidden`. Returns the page's output lines.
std::vector<std::vector<uint8_t>> Page(const SampleResource::Mode &mode, int only, const void *forbidden)
{
    qrtest::SampleHtJob job(kWidth);
    ZRK_GetDefaultValue(&job.opt);
    job.ht.color_set_id = mode.colour_set;
    job.ht.halftone_type = 6;
    const int32_t inks = mode.planes;
    job.image.input_kind = 100 + inks;
    std::vector<std::vector<uint8_t>> out(size_t(kLines * inks), std::vector<uint8_t>(kWidth / 4));
    ZRKInstance *h = nullptr;
    EXPECT_EQ(
        ZRK_CreateInstanceEx(&h, &job.image, &job.ht, &job.opt, job.host.callbacks_ptr(), ZRK_OUTPUT_HALFTONE_DATA), 0);
    if (h == nullptr) return out;
    EXPECT_EQ(ZRK_StartJob(h), 0);
    EXPECT_EQ(ZRK_StartPage(h, nullptr), 0);
    std::vector<std::vector<uint8_t>> amounts(size_t(kLines * inks), std::vector<uint8_t>(kWidth));
    for (int32_t y = 0; y < kLines; ++y)
        for (int32_t i = 0; i < inks; ++i)
            for (int32_t x = 0; x < kWidth; ++x) amounts[size_t(y * inks + i)][size_t(x)] = Amount(i, y, x);
    for (int32_t y = 0; y < kLines; y += 2) {
        std::vector<const void *> in;
        std::vector<uint8_t *> dst;
        for (int32_t l = 0; l < 2; ++l)
            for (int32_t i = 0; i < inks; ++i) {
                const bool mine = only < 0 || i == only;
                in.push_back(mine ? amounts[size_t((y + l) * inks + i)].data() : forbidden);
                dst.push_back(mine ? out[size_t((y + l) * inks + i)].data() : nullptr);
            }
        EXPECT_EQ(ZRK_Halftone(h, dst.data(), nullptr, in.data(), nullptr, kWidth, 0, 2, y), 0) << y;
    }
    EXPECT_EQ(ZRK_EndPage(h), 0);
    EXPECT_EQ(ZRK_DeleteInstance(h), 0);
    return out;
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

} // namespace
