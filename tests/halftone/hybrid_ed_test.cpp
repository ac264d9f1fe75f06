/*
 * These tests exercise the hybrid error diffusion binariser from creation to finished lines of
 * dots. Small fixtures build rate tables, job objects and ready-to-run calls, and Create turns
 * them into a binariser. A line is then processed in a fixed order: fetch its error buffer,
 * binarise, record the line number. That recorded number decides whether the next fetch keeps the
 * accumulated error or seeds the buffer afresh, so most expectations about error lines depend on
 * the calls made before them. Later tests compare whole bands and measure dot density.
 */
#include "halftone/hybrid_ed.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "colour/intermediate_data.h"
#include "halftone/all_ed_only.h"
#include "halftone/hybrid_ed_kernels.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "htlib/zrk_sml_data.h"
#include "support/colour_fixtures.h"
#include "support/dither_matrix.h"

namespace {

using qrtest::ColourMem;
using qrtest::DitherMatrix;

// These values select the kernel family: with the same resolution and bit depth, 5 yields an
// AllEDOnly kernel and 6 the plain one, as the rows of KernelByFilterSetLayoutAndSmallestDot show.
constexpr int32_t kTypeAllEDOnly = 5;
constexpr int32_t kTypeHybridED = 6;

// An SML record of 256 levels whose rates are given per dot size (the same at every level).
struct Sml {
    // Backing store for rec.rates, laid out level by level: with three sizes, level 100 and size
    // index 1 sit at 3 * 100 + 1 = 301. Values may be overwritten in place, but growing the vector
    // could move it and leave rec.rates dangling.
    std::vector<int32_t> rates;
    ZRKSmlColorData rec{};
    explicit Sml(std::vector<int32_t> perSize, int32_t levels = 256)
    {
        const size_t n = perSize.size();
        for (int32_t g = 0; g < levels; ++g) rates.insert(rates.end(), perSize.begin(), perSize.end());
        rec.grad_num = levels;
        rec.dot_num = static_cast<int32_t>(n);
        // Taken after the loop because the insertions may reallocate. For {4, 2, 1} and 256 levels
        // the vector then holds 768 entries.
        rec.rates = rates.data();
    }
    // A copy's rec.rates would still point into the source's vector. Declaring this also rules out
    // moves, so holders such as Records have to construct their Sml members in place.
    Sml(const Sml &) = delete;
};

// Job-level collaborators: memory, random state and an ink-quantity buffer whose lines are
// `width` rounded up to the buffer's line width.
struct Job {
    // Must stay the first member: the initialiser of random and the constructor body both allocate
    // from it, and members are initialised in declaration order.
    ColourMem mem;
    ZRKRandNum *random = ZRKCreateRandNum(mem);
    ZRKIntermediateData *buffer;
    explicit Job(int32_t width = 40)
    {
        const int32_t off[12] = {};
        buffer = ZRKCreateIntermediateData(1, width, 1, 0, off, -1, mem);
    }
    // Gives the rounded-up line width, which can exceed the width asked for. Ink, output and
    // error-line sizes have to be derived from this value, not from the constructor argument.
    int32_t width() const { return ZRKGet1Color1LinePixelSize(buffer); }
};

// The four tables handed to creation, in the order of list. The pointers refer to this object's
// own members, so it must outlive the creation call; single entries of list can be replaced to
// build a bad set.
struct Records {
    Sml s0, s1, s2, s3;
    const ZRKSmlColorData *list[4] = {&s0.rec, &s1.rec, &s2.rec, &s3.rec};
    Records(std::vector<int32_t> a, std::vector<int32_t> b, std::vector<int32_t> c, std::vector<int32_t> d)
        : s0(std::move(a)),
          s1(std::move(b)),
          s2(std::move(c)),
          s3(std::move(d))
    {}
    explicit Records(const std::vector<int32_t> &all) : Records(all, all, all, all) {}
};

// Supplies a valid default for each varying argument, so a test changes just the one it is about.
// Returns null when creation is refused.
ZRKBnrzHybridED *Create(Job &job, const Records &sml, int32_t hRes = 720, int32_t vRes = 720, int32_t bits = 1,
                        int32_t type = kTypeHybridED, int32_t code = 0, int32_t convMode = 1)
{
    return ZRKCreateBinarizeHybridED(0, hRes, vRes, convMode, 1, bits, type, code, sml.list, job.buffer, job.random,
                                     job.mem);
}

// ---------------------------------------------------------------------------------------------
// Creation

TEST(HybridEDBinariser, LayoutFromTheResolutionRatio)
{
    struct Row {
        int32_t h, v, layout;
    };
    // Horizontal over vertical decides: equal gives 1, double gives 2, fourfold gives 3 and half
    // gives 4. The match isn't exact, since 300 x 720 still gives 4 and 500 x 720 gives 1. A ratio
    // of 3 or 1/4, and zero or negative resolutions, give 0.
    const Row rows[] = {
        {720, 720, 1}, {720, 360, 2},  {1440, 720, 2}, {1440, 360, 3}, {360, 720, 4}, {300, 720, 4},
        {500, 720, 1}, {1080, 360, 0}, {720, 2880, 0}, {0, 720, 0},    {720, 0, 0},   {-720, -720, 0},
    };
    for (const Row &r : rows) EXPECT_EQ(ZRKHybridEDLayoutCode(r.h, r.v), r.layout) << r.h << " x " << r.v;
    Job job;
    Records sml({100, 0, 0});
    // Layout code 0 has no kernel, so creation returns null for it.
    EXPECT_EQ(Create(job, sml, 1080, 360), nullptr);
    EXPECT_EQ(Create(job, sml, 0, 720), nullptr);
}

TEST(HybridEDBinariser, KernelByFilterSetLayoutAndSmallestDot)
{
    Job job;
    struct Row {
        int32_t h, v, bits, type;
        std::vector<int32_t> a, b; // records (0,0) and (0,1); the other two repeat b
        ZRKHybridEDKernel kernel;
    };
    const Row rows[] = {
        // One of four records with small dots: _SML.
        {720, 720, 2, kTypeHybridED, {0, 5, 9}, {3, 0, 0}, ZRKBinarizeHybridEDIn8BitOut2Bit_1x1_SML},
        // Medium and large in one, large only in the others: _ML.
        {720, 360, 2, kTypeHybridED, {0, 5, 9}, {0, 0, 9}, ZRKBinarizeHybridEDIn8BitOut2Bit_2x1_ML},
        {1440, 360, 2, kTypeHybridED, {0, 0, 9}, {0, 0, 4}, ZRKBinarizeHybridEDIn8BitOut2Bit_4x1_L},
        {360, 720, 2, kTypeAllEDOnly, {0, 0, 9}, {0, 1, 4}, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_ML},
        {720, 720, 2, kTypeAllEDOnly, {1, 0, 0}, {0, 0, 1}, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_SML},
        // One-bit output ignores the smallest dot.
        {720, 720, 1, kTypeHybridED, {0, 0, 9}, {0, 0, 9}, ZRKBinarizeHybridEDIn8BitOut1Bit_1x1},
        {360, 720, 1, kTypeAllEDOnly, {0, 7, 9}, {0, 0, 9}, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x2},
        {720, 720, 1, kTypeAllEDOnly, {5, 7, 9}, {5, 0, 9}, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x1},
    };
    for (const Row &r : rows) {
        // The kernel depends on the four records together: one record with a nonzero small rate is
        // enough for _SML, whichever position it is in. The rows cover this with the small rate in
        // a in one case and in b in another.
        Records sml(r.a, r.b, r.b, r.b);
        ZRKBnrzHybridED *b = Create(job, sml, r.h, r.v, r.bits, r.type);
        ASSERT_NE(b, nullptr) << r.h << " x " << r.v;
        EXPECT_EQ(b->kernel, r.kernel) << r.h << " x " << r.v;
        EXPECT_EQ(b->lastLine, -1);
        EXPECT_EQ(b->convMode, 1);
        EXPECT_EQ(b->elementSize, 1);
        // The 60 extra entries are a margin of 30 on either side, so pixel 0 is entry 30 and
        // kernels can spread error past both ends of the line.
        EXPECT_EQ(b->error->entries, job.width() + 60);
        EXPECT_EQ(b->error->current, 0);
        EXPECT_EQ(b->error->heads, 1);
    }
}

TEST(HybridEDBinariser, CreationRefusals)
{
    Job job;
    Records good({4, 2, 1});
    // A record without rates for its first three dot sizes fails even for one-bit output; sizes
    // beyond the third are not looked at.
    Records unused({4, 2, 1}, {4, 2, 1}, {0, 0, 0, 9}, {4, 2, 1});
    EXPECT_EQ(Create(job, unused, 720, 720, 1), nullptr);
    Records missing({4, 2, 1});
    // One null among the four records is enough to refuse creation.
    missing.list[3] = nullptr;
    EXPECT_EQ(Create(job, missing), nullptr);
    EXPECT_EQ(Create(job, good, 720, 720, 0x22), nullptr);
    EXPECT_EQ(Create(job, good, 720, 720, 0), nullptr);
    EXPECT_EQ(Create(job, good, 720, 720, 1, kTypeHybridED, 0, 4), nullptr);
    EXPECT_EQ(Create(job, good, 720, 720, 1, kTypeHybridED, 0, 6), nullptr);
    // The same arguments succeed with these conversion modes, which shows that the refusals of 4
    // and 6 above come from the mode alone.
    for (int32_t mode : {1, 2, 5}) EXPECT_NE(Create(job, good, 720, 720, 1, kTypeHybridED, 0, mode), nullptr);
    EXPECT_EQ(ZRKCreateBinarizeHybridED(0, 720, 720, 1, 1, 1, 6, 0, good.list, nullptr, job.random, job.mem), nullptr);
    EXPECT_EQ(ZRKCreateBinarizeHybridED(0, 720, 720, 1, 1, 1, 6, 0, good.list, job.buffer, nullptr, job.mem), nullptr);
    EXPECT_EQ(ZRKCreateBinarizeHybridED(0, 720, 720, 1, 1, 1, 6, 0, good.list, job.buffer, job.random, nullptr),
              nullptr);
    EXPECT_EQ(ZRKCreateBinarizeHybridED(0, 720, 720, 1, 1, 1, 6, 0, nullptr, job.buffer, job.random, job.mem), nullptr);
    // The kernels read an entry for every 8-bit ink value: three rates each for two-bit output.
    Records oneSize({9});
    // One rate per level makes 256 entries. That covers one-bit output, while two-bit output reads
    // three per level, 768 in all, and is refused.
    EXPECT_NE(Create(job, oneSize, 720, 720, 1), nullptr);
    EXPECT_EQ(Create(job, oneSize, 720, 720, 2), nullptr);
    // Only 17 levels, so an ink value of 17 or more would read past the table. A single short
    // record among four good ones is refused.
    Sml shortTable({4, 2, 1}, 17);
    Records shortRecords({4, 2, 1});
    shortRecords.list[2] = &shortTable.rec;
    EXPECT_EQ(Create(job, shortRecords), nullptr);
}

TEST(HybridEDBinariser, ThresholdCheckpoints)
{
    // One array holds both tables: A in entries 0 to 255 and B in 256 to 511, the same adjacency
    // the binariser has to keep.
    int32_t t[512];
    ZRKBuildHybridEDThresholds(t, t + 256);
    // Table A isn't monotonic. It climbs from 0 at ink 1 to 16320 (255 * 64) at 200, falls to
    // 12736 at 224, rises again to 15296 at 254, and both end entries break the trend. Checkpoints
    // sit on both sides of these turns.
    const std::pair<int, int32_t> a[] = {
        {0, 16320},   {1, 0},       {2, 64},      {16, 1024},   {64, 4992},   {126, 10176}, {127, 10240}, {128, 10304},
        {160, 12992}, {188, 15360}, {192, 15680}, {200, 16320}, {212, 14528}, {224, 12736}, {254, 15296}, {255, 0}};
    for (auto [x, v] : a) EXPECT_EQ(t[x], v) << "A[" << x << "]";
    for (int x = 0; x <= 160; ++x) EXPECT_EQ(t[256 + x], -16320) << "B[" << x << "]";
    const std::pair<int, int32_t> b[] = {{161, -16064}, {176, -12224}, {188, -9152},
                                         {192, -8128},  {200, -6080},  {212, -3072}};
    for (auto [x, v] : b) EXPECT_EQ(t[256 + x], v) << "B[" << x << "]";
    for (int x = 224; x < 256; ++x) EXPECT_EQ(t[256 + x], 0) << "B[" << x << "]";
    // The binariser keeps table B directly after table A, where the kernels look for it.
    Job job;
    Records sml({4, 2, 1});
    ZRKBnrzHybridED *bz = Create(job, sml);
    ASSERT_NE(bz, nullptr);
    EXPECT_EQ(bz->thresholdA + 256, bz->thresholdB);
    // Reads 512 entries starting at thresholdA, so it compares B as well and relies on the
    // adjacency checked just before.
    EXPECT_TRUE(std::equal(t, t + 512, bz->thresholdA));
}

// ---------------------------------------------------------------------------------------------
// Error lines

// The seed of a line as the Part words it: one hashed word, then one multiply-add per 32 entries.
std::vector<int32_t> ExpectedSeed(ZRKRandNum *random, int32_t line, int32_t code, int32_t entries)
{
    std::vector<int32_t> v;
    uint32_t r = ZRKGetRandNum(random, uint32_t(line) + uint32_t(code) * 1031u);
    for (int32_t k = 0; k < entries; ++k) {
        // The k > 0 test keeps the hashed word itself for entries 0 to 31. Entry 32 is the first
        // to use the stepped word, again starting from its lowest bit.
        if (k > 0 && k % 32 == 0) r = r * 69069u + 62003u;
        v.push_back((r >> (k % 32)) & 1u ? 16 : -16);
    }
    return v;
}

// Copies a whole line, both margins included. The index is the physical line, regardless of which
// one is current.
std::vector<int32_t> Line(const ZRKBnrzHybridED *b, int index)
{
    return std::vector<int32_t>(b->error->line[index], b->error->line[index] + b->error->entries);
}

TEST(HybridEDBinariser, SeedOfLineZero)
{
    Job job;
    Records sml({4, 2, 1});
    ZRKBnrzHybridED *b = Create(job, sml);
    ASSERT_NE(b, nullptr);
    // Hash of 0 is E82F2E4F: entries 0 to 7 (pixels -30 to -23) from its low bits 1111 0010.
    const int32_t first[8] = {16, 16, 16, 16, -16, -16, 16, -16};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(b->error->line[0][k], first[k]) << k;
    for (int k = 0; k < 32; ++k) EXPECT_EQ(b->error->line[0][k], (0xE82F2E4Fu >> k) & 1 ? 16 : -16) << k;
    // E82F2E4F stepped once by the multiply-add gives 81720A76, modulo 2^32, and its bits fill the
    // next 32 entries.
    for (int k = 32; k < 64; ++k) EXPECT_EQ(b->error->line[0][k], (0x81720A76u >> (k - 32)) & 1 ? 16 : -16) << k;
    EXPECT_EQ(Line(b, 1), std::vector<int32_t>(size_t(b->error->entries), 0)); // only the current line
    EXPECT_EQ(Line(b, 0), ExpectedSeed(job.random, 0, 0, b->error->entries));

    // Colour code 1 mixes 1031 into the hash.
    ZRKBnrzHybridED *c = Create(job, sml, 720, 720, 1, kTypeHybridED, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Line(c, 0), ExpectedSeed(job.random, 1031, 0, c->error->entries));
    ZRKSetHybridEDErrorBuffInitialValue(c, job.random, 9);
    // An explicit reseed keeps the binariser's own colour code: the hashed number is 9 + 1031 =
    // 1040.
    EXPECT_EQ(Line(c, 0), ExpectedSeed(job.random, 9, 1, c->error->entries));
    ZRKSetHybridEDErrorBuffInitialValue(nullptr, job.random, 9); // checks nothing, harms nothing
}

TEST(HybridEDBinariser, ConsecutiveLinesCarryTheirErrorAndOthersReseed)
{
    Job job;
    Records sml({4, 2, 1});
    ZRKBnrzHybridED *b = Create(job, sml, 720, 720, 1, kTypeHybridED, 3);
    ASSERT_NE(b, nullptr);
    const int32_t entries = b->error->entries;
    int32_t *e5 = ZRKGetHybridEDErrorBuffer(b, job.random, 5, 0);
    // The returned pointer addresses pixel 0, 30 entries into the line, so indices from -30 up are
    // valid on it.
    ASSERT_EQ(e5, b->error->line[0] + 30);
    EXPECT_EQ(Line(b, 0), ExpectedSeed(job.random, 5, 3, entries)); // 5 does not follow -1
    for (int32_t k = -30; k < entries - 30; ++k) e5[k] = k * 7;     // what line 5 leaves behind
    ASSERT_EQ(ZRKSetHybridEDVPostion(b, 5), 0);
    int32_t *e6 = ZRKGetHybridEDErrorBuffer(b, job.random, 6, 0);
    ASSERT_EQ(e6, e5);
    EXPECT_EQ(e6[-30], -210);
    EXPECT_EQ(e6[10], 70);
    ASSERT_EQ(ZRKSetHybridEDVPostion(b, 6), 0);
    ZRKGetHybridEDErrorBuffer(b, job.random, 8, 0);
    EXPECT_EQ(Line(b, 0), ExpectedSeed(job.random, 8, 3, entries));
    // Only heads 0 and 1 exist; an index on either side of that range yields null.
    EXPECT_EQ(ZRKGetHybridEDErrorBuffer(b, job.random, 7, 2), nullptr);
    EXPECT_EQ(ZRKGetHybridEDErrorBuffer(b, job.random, 7, -1), nullptr);
    EXPECT_EQ(ZRKGetHybridEDErrorBuffer(nullptr, job.random, 7, 0), nullptr);
    EXPECT_EQ(ZRKSetHybridEDVPostion(nullptr, 1), 1);
}

TEST(HybridEDBinariser, HeadSwitch)
{
    Job job;
    Records sml({4, 2, 1});
    ZRKBnrzHybridED *b = Create(job, sml);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ZRKSwitchHybridEDErrorBuff(b, 1), 0); // one head throughout: nothing changes
    EXPECT_EQ(b->error->current, 0);
    // Sample errors for the change from one head to two. In the second line, zero and negative
    // values arrive unchanged, while positive ones become minus a fifth, truncated: 9 gives -1, 10
    // gives -2 and 100 gives -20.
    const int32_t cur[5] = {-40, 0, 9, 10, 100};
    std::copy(cur, cur + 5, b->error->line[0]);
    // Going from one head to two fills the other line from the current one and leaves the current
    // index alone.
    ASSERT_EQ(ZRKSwitchHybridEDErrorBuff(b, 2), 0);
    const int32_t other[5] = {-40, 0, -1, -2, -20};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(b->error->line[1][k], other[k]) << k;
    EXPECT_EQ(b->error->current, 0);
    EXPECT_EQ(b->error->heads, 2);
    // With index 0 current, head k gets line k.
    EXPECT_EQ(ZRKGetHybridEDErrorBuffer(b, job.random, 0, 1), b->error->line[1] + 30);
    ASSERT_EQ(ZRKSwitchHybridEDErrorBuff(b, 1), 0);
    EXPECT_EQ(b->error->current, 1);
    EXPECT_EQ(b->error->heads, 1);
    // With index 1 current, head k gets line 1 - k.
    EXPECT_EQ(ZRKGetHybridEDErrorBuffer(b, job.random, 1, 0), b->error->line[1] + 30);
    // A head count of 3 is refused with 1, and the state stays as it was.
    EXPECT_EQ(ZRKSwitchHybridEDErrorBuff(b, 3), 1);
    EXPECT_EQ(b->error->heads, 1);
    EXPECT_EQ(ZRKSwitchHybridEDErrorBuff(nullptr, 1), 1);

    // The uncalled variant flips the index without copying.
    const std::vector<int32_t> before = Line(b, 0);
    // The index was 1 before this call and becomes 0, even though the head count rises to 2.
    // ZRKSwitchHybridEDErrorBuff would have kept the index and rewritten the other line.
    EXPECT_EQ(SwitchHybridEDErrorBuff(b, 2), b->error);
    EXPECT_EQ(b->error->current, 0);
    EXPECT_EQ(b->error->heads, 2);
    EXPECT_EQ(Line(b, 0), before);
    b->error->current = 5; // an index neither 0 nor 1 gives no line
    EXPECT_EQ(ZRKGetHybridEDErrorBuffer(b, job.random, 2, 0), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Binarisation calls

struct Call {
    // Everything one binarisation call needs, with valid defaults that tests replace one at a
    // time. The matrix and working tables are passed per call, so they can be changed after the
    // binariser is created. The constructor body uses job and sml, which are complete by then.
    Job job;
    Records sml{{2040, 0, 0}};
    Sml work0{{2040, 1020, 510}}, work1{{2040, 1020, 510}};
    ZRKSmlColorData *pair[2] = {&work0.rec, &work1.rec};
    DitherMatrix matrix{4, 1, 0, 0, {100, 3000, 200, 4000}};
    int32_t offset[2] = {0, 0};
    std::vector<uint8_t> ink, out;
    int32_t dots[7] = {};
    ZRKBnrzHybridED *b;
    explicit Call(int32_t bits = 1, int32_t type = kTypeHybridED, int32_t width = 40) : job(width)
    {
        b = Create(job, sml, 720, 720, bits, type);
        ink.assign(size_t(job.width()), 200);
        // Room for two bits per pixel plus one spare byte: 40 pixels need 10 bytes and get 11. The
        // A5 fill makes an untouched output recognisable.
        out.assign(size_t(job.width()) / 4 + 1, 0xA5);
    }
    int32_t Run(int32_t line, int32_t x0, int32_t count)
    {
        // The fetch has to come first, because it may seed the line, and recording the line has to
        // come last, so that the next line counts as its successor. The line number also serves as
        // the nozzle argument. The line is recorded even when the call was refused.
        int32_t *e = ZRKGetHybridEDErrorBuffer(b, job.random, line, 0);
        const int32_t r = ZRKBinarizeHybridED(b, out.data(), dots, ink.data(), nullptr, e, x0, count, matrix.info(),
                                              offset, pair, line);
        ZRKSetHybridEDVPostion(b, line);
        return r;
    }
};

TEST(HybridEDBinariser, CallChecksInOrder)
{
    Call c;
    ASSERT_NE(c.b, nullptr);
    int32_t *e = ZRKGetHybridEDErrorBuffer(c.b, c.job.random, 0, 0);
    const std::vector<int32_t> lineBefore = Line(c.b, 0);
    // Fixes start 0, count 8 and nozzle 0, so the outcome depends only on the pointers passed in.
    auto call = [&](ZRKBnrzHybridED *b, uint8_t *out, int32_t *dots, const uint8_t *ink, int32_t *err,
                    const ZRKDthSingleInfo *m, const int32_t *off, ZRKSmlColorData *const *pair) {
        return ZRKBinarizeHybridED(b, out, dots, ink, nullptr, err, 0, 8, m, off, pair, 0);
    };
    uint8_t *out = c.out.data();
    const ZRKDthSingleInfo *m = c.matrix.info();
    EXPECT_EQ(call(nullptr, out, c.dots, c.ink.data(), e, m, c.offset, c.pair), 1);
    // A missing ink, output or error line writes nothing and succeeds, even with other pointers missing.
    EXPECT_EQ(call(c.b, out, nullptr, nullptr, e, m, c.offset, c.pair), 0);
    // The matrix is missing too, which would be an error on its own. Getting 0 shows that the test
    // for a missing output comes before it.
    EXPECT_EQ(call(c.b, nullptr, c.dots, c.ink.data(), e, nullptr, c.offset, c.pair), 0);
    EXPECT_EQ(call(c.b, out, c.dots, c.ink.data(), nullptr, m, c.offset, c.pair), 0);
    EXPECT_EQ(c.out[0], 0xA5);
    EXPECT_EQ(Line(c.b, 0), lineBefore);
    EXPECT_EQ(call(c.b, out, nullptr, c.ink.data(), e, m, c.offset, c.pair), 1);
    EXPECT_EQ(call(c.b, out, c.dots, c.ink.data(), e, m, nullptr, c.pair), 1);
    EXPECT_EQ(call(c.b, out, c.dots, c.ink.data(), e, nullptr, c.offset, c.pair), 1);
    EXPECT_EQ(call(c.b, out, c.dots, c.ink.data(), e, m, c.offset, nullptr), 1);
    ZRKSmlColorData *half[2] = {c.pair[0], nullptr};
    EXPECT_EQ(call(c.b, out, c.dots, c.ink.data(), e, m, c.offset, half), 1);
    half[0] = nullptr;
    half[1] = c.pair[1];
    EXPECT_EQ(call(c.b, out, c.dots, c.ink.data(), e, m, c.offset, half), 1);
    EXPECT_EQ(c.out[0], 0xA5);
    // The unmodified argument set succeeds and writes, so each failure above was due to the
    // pointer that was replaced.
    EXPECT_EQ(call(c.b, out, c.dots, c.ink.data(), e, m, c.offset, c.pair), 0);
    EXPECT_NE(c.out[0], 0xA5);
}

// What the kernels cannot handle is refused before they run: nothing is written.
TEST(HybridEDBinariser, RefusesWhatTheKernelsCannotWalk)
{
    Call c;
    ASSERT_NE(c.b, nullptr);
    const int32_t width = c.job.width();
    struct Row {
        const char *what;
        int32_t x0, count, nozzle, h, v;
        DitherMatrix matrix;
    };
    const DitherMatrix ok(4, 2, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    // Each row departs from a valid call in one respect. The first ends at width - 3 + 4 = width +
    // 1, one pixel too far; the second starts at width and is refused although it covers nothing.
    // Shift V may be at most the matrix height, so 1 passes for a height of 2 and 3 does not.
    const Row rows[] = {
        {"segment past the line", width - 3, 4, 0, 0, 0, ok},
        {"empty segment past the line", width, 0, 0, 0, 0, ok},
        {"negative start", -1, 4, 0, 0, 0, ok},
        {"negative count", 0, -1, 0, 0, 0, ok},
        {"negative nozzle", 0, 8, -1, 0, 0, ok},
        {"negative H offset", 0, 8, 0, -1, 0, ok},
        {"negative V offset", 0, 8, 0, 0, -1, ok},
        {"matrix narrower than 4", 0, 8, 0, 0, 0, DitherMatrix(3, 1, 0, 0, {1, 2, 3})},
        {"shift V above the height", 0, 8, 0, 0, 0, DitherMatrix(4, 2, 0, 3, {1, 2, 3, 4, 5, 6, 7, 8})},
    };
    for (const Row &r : rows) {
        int32_t *e = ZRKGetHybridEDErrorBuffer(c.b, c.job.random, 0, 0);
        const std::vector<int32_t> before = Line(c.b, 0);
        const int32_t offset[2] = {r.h, r.v};
        EXPECT_EQ(ZRKBinarizeHybridED(c.b, c.out.data(), c.dots, c.ink.data(), nullptr, e, r.x0, r.count,
                                      r.matrix.info(), offset, c.pair, r.nozzle),
                  1)
            << r.what;
        EXPECT_EQ(Line(c.b, 0), before) << r.what;
        EXPECT_EQ(c.out[0], 0xA5) << r.what;
    }
    // The last pixels of the line and a width of 1 work.
    EXPECT_EQ(c.Run(0, width - 3, 3), 0);
    Call one(1, kTypeHybridED, 1);
    ASSERT_NE(one.b, nullptr);
    EXPECT_EQ(one.Run(0, 0, 1), 0);
    // The usable width is the rounded-up one, so the last pixel is at job.width() - 1, not at 0 as
    // the requested width of 1 would suggest.
    EXPECT_EQ(one.Run(1, one.job.width() - 1, 1), 0);
    // A working table too short for the 8-bit ink values is refused.
    Sml shortTable({2040}, 100);
    // The records given at creation were long enough; this shows that the working tables are
    // checked again on each call. With 100 levels, the ink value 200 used here has no entry.
    c.pair[0] = &shortTable.rec;
    EXPECT_EQ(c.Run(1, 0, 8), 1);
}

// ---------------------------------------------------------------------------------------------
// Pages and bands

// A band of lines through one binariser, as the every-colour driver calls it; returns the planes.
std::vector<uint8_t> Band(Call &c, int32_t first, int32_t lines, const std::vector<std::vector<uint8_t>> &inks)
{
    std::vector<uint8_t> planes;
    for (int32_t y = first; y < first + lines; ++y) {
        // Picked by absolute line number, so bands whose starts differ by a multiple of
        // inks.size() see the same ink sequence.
        c.ink = inks[size_t(y) % inks.size()];
        // Clearing removes leftovers of the previous line from bytes the kernel doesn't write,
        // which would otherwise enter the comparison of planes.
        std::fill(c.out.begin(), c.out.end(), 0);
        EXPECT_EQ(ZRKSwitchHybridEDErrorBuff(c.b, 1), 0);
        EXPECT_EQ(c.Run(y, 0, c.job.width()), 0);
        planes.insert(planes.end(), c.out.begin(), c.out.end());
    }
    return planes;
}

TEST(HybridEDBinariser, ReseedingGivesIdenticalPages)
{
    for (int32_t type : {kTypeAllEDOnly, kTypeHybridED})
        for (int32_t bits : {1, 2}) {
            Call c(bits, type, 300);
            ASSERT_NE(c.b, nullptr);
            // A fixed generator seed gives the same matrix and ink lines for each combination of
            // type and bit depth.
            std::mt19937 rng(11);
            c.matrix = DitherMatrix::Random(16, 16, 0, 0, rng);
            std::vector<std::vector<uint8_t>> inks(7);
            for (auto &line : inks)
                for (int32_t x = 0; x < c.job.width(); ++x) line.push_back(uint8_t(rng()));
            // Rates that vary with the ink value.
            for (int32_t v = 0; v < 256; ++v)
                for (int32_t s = 0; s < 3; ++s) c.work0.rates[size_t(3 * v + s)] = v * 16 >> s;
            ZRKSetHybridEDErrorBuffInitialValue(c.b, c.job.random, 0);
            const std::vector<uint8_t> page1 = Band(c, 0, 24, inks);
            ZRKSetHybridEDErrorBuffInitialValue(c.b, c.job.random, 0);
            const std::vector<uint8_t> page2 = Band(c, 0, 24, inks);
            EXPECT_EQ(page1, page2) << "type " << type << " bits " << bits;
            // A page that starts elsewhere differs: its first line is seeded with its own number.
            ZRKSetHybridEDErrorBuffInitialValue(c.b, c.job.random, 0);
            const std::vector<uint8_t> shifted = Band(c, 7, 24, inks);
            EXPECT_NE(page1, shifted) << "type " << type << " bits " << bits;
        }
}

TEST(HybridEDBinariser, FlatHalfToneHasTheDensityTheRatesImply)
{
    struct Row {
        int32_t h, v, bits;
        std::vector<int32_t> org;  // decides the kernel's smallest dot
        std::vector<int32_t> rate; // working entry: the level rate is 2040 (half of 4080)
    };
    // In two-bit rows the 2040 sits at the smallest dot the kernel handles: index 0 for {9, 9, 9},
    // index 1 for {0, 9, 9}, index 2 for {0, 0, 9}. Changing org without moving the 2040 in rate
    // would change the expected density.
    const Row rows[] = {
        {720, 720, 1, {2040}, {2040}},
        {720, 360, 1, {2040}, {2040}},
        {1440, 360, 1, {2040}, {2040}},
        {360, 720, 1, {2040}, {2040}},
        {720, 720, 2, {9, 9, 9}, {2040, 1020, 510}},
        {720, 360, 2, {0, 9, 9}, {4080, 2040, 1020}},
        {360, 720, 2, {0, 0, 9}, {4080, 4080, 2040}},
        {1440, 360, 2, {9, 9, 9}, {2040, 2040, 2040}},
    };
    std::mt19937 rng(5);
    const DitherMatrix matrix = DitherMatrix::Random(32, 32, 0, 0, rng);
    for (int32_t type : {kTypeAllEDOnly, kTypeHybridED})
        for (const Row &r : rows) {
            Job job(1000);
            Records org(r.org);
            ZRKBnrzHybridED *b = Create(job, org, r.h, r.v, r.bits, type);
            ASSERT_NE(b, nullptr);
            Sml work(r.rate);
            ZRKSmlColorData *pair[2] = {&work.rec, &work.rec};
            // The error lines start empty and settle within a few lines to a steady mean of their own,
            // which would weigh on a short count: the first lines are not counted.
            const int32_t width = job.width(), lines = 160, settle = 32;
            // Nonzero offsets start the walk inside the matrix; over so many pixels they must not
            // shift the density.
            const int32_t offset[2] = {3, 5};
            // The working table has the same rates at each level, so the ink value 128 does not
            // enter into the expected density. One output byte per pixel is more than either bit
            // depth needs.
            std::vector<uint8_t> ink(size_t(width), 128), out(static_cast<size_t>(width));
            int64_t dots = 0;
            for (int32_t y = 0; y < lines; ++y) {
                int32_t count[7] = {};
                int32_t *e = ZRKGetHybridEDErrorBuffer(b, job.random, y, 0);
                ASSERT_EQ(ZRKBinarizeHybridED(b, out.data(), count, ink.data(), nullptr, e, 0, width, matrix.info(),
                                              offset, pair, y),
                          0);
                ZRKSetHybridEDVPostion(b, y);
                // Adds up the dots of the three sizes, since the level rate governs whether a
                // pixel gets a dot at all, not how large it is.
                if (y >= settle) dots += count[1] + count[2] + count[3];
            }
            const double density = double(dots) / (double(width) * (lines - settle));
            // 2040 / 4080 = 0.5. With 160 - 32 = 128 counted lines of 1000 pixels, the tolerance
            // of 0.005 amounts to 640 dots in 128000 pixels.
            EXPECT_NEAR(density, 0.5, 0.005) << "type " << type << " " << r.h << " x " << r.v << " bits " << r.bits;
        }
}

} // namespace
