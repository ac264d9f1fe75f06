#include "htlib/zrk_lut_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/host_api.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_records.h"
#include "qrcg.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_ht_job.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"
#include "support/stream_clock.h"
#include "zrk_fixture.h"
#include "zrk_lut_gray_fixture.h"

namespace {

// Rebuild inputs the test owns: a random source LUT (3D with a gray LUT, or 4D) and its tables.
struct Inputs {
    std::vector<uint8_t> nodes;
    std::vector<int32_t> grayValues;
    ZRKLutSrcInfo src{};
    ZRKLutGrayInfo gray{};
    uint32_t dec[256], enc[257];
    int32_t coord[256];
    int32_t count = 0;
    bool withGray = false;

    Inputs(int32_t dim, int32_t inks, uint32_t seed)
    {
        std::mt19937 rng(seed);
        const int32_t grid = dim == 3 ? 9 : 5;
        count = 32; // the smallest rebuild grids keep the sanitizer build quick
        size_t n = static_cast<size_t>(inks);
        for (int32_t a = 0; a < dim; ++a) n *= static_cast<size_t>(grid);
        nodes.resize(n);
        for (auto &b : nodes) b = static_cast<uint8_t>(rng());
        src.nodes = nodes.data();
        src.grid = grid;
        for (int32_t i = 0; i < kZRKLutMaxSrcGrid; ++i) src.grid_pos[i] = i < grid ? i * 255 / (grid - 1) : -1;
        src.inks = inks;
        src.dim = dim;
        src.gamma = 220;
        src.ink10_plane = -1;
        src.duty_factor = dim == 4 ? 1100 : kZRKDutyOne;
        EXPECT_EQ(0, ZRKGetDbgDecTable(dec, 180, 100));
        EXPECT_EQ(0, ZRKGetDbgEncTable(enc, 180, 100));
        EXPECT_EQ(0, ZRKGetSrcLutGridPosIndex(coord, grid, src.grid_pos));
        withGray = dim == 3;
        if (withGray) {
            const std::vector<int32_t> pos{0, 64, 128, 192, 255};
            grayValues.resize(pos.size() * static_cast<size_t>(inks));
            for (auto &v : grayValues) v = static_cast<int32_t>(rng() % 256);
            gray = GrayInfo(grayValues, inks, pos);
        }
    }
    size_t GrayBytes() const
    {
        return withGray ? static_cast<size_t>(count) * static_cast<size_t>(ZRKGetLutUnitSizeU32(src.inks)) * 4 : 0;
    }
    size_t TableWords() const
    {
        size_t n = static_cast<size_t>(ZRKGetLutUnitSizeU32(src.inks));
        for (int32_t a = 0; a < src.dim; ++a) n *= static_cast<size_t>(count);
        return n;
    }
};

// The node table and gray entries one rebuild gave.
struct Result {
    std::vector<uint32_t> table;
    std::vector<uint8_t> gray;
    bool operator==(const Result &) const = default;
};

using Rebuild = uint32_t *(*)(const ZRKLutSrcInfo *, const ZRKLutGrayInfo *, const uint32_t *, const uint32_t *,
                              const int32_t *, int32_t, ZRKMemMgr *, uint8_t *);

class ZrkLutCacheTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        ZRKClearLutCache();
    }
    void TearDown() override
    {
        ZRKSetLutCacheHashForTests(nullptr);
        ZRKClearLutCache();
        ZrkFixture::TearDown();
    }
    Result Run(Inputs &in, Rebuild rebuild)
    {
        std::vector<uint8_t> gray(in.GrayBytes() + 1, 0xA5); // the byte past the entries stays
        uint32_t *table = rebuild(&in.src, in.withGray ? &in.gray : nullptr, in.dec, in.enc, in.coord, in.count, mgr_,
                                  in.withGray ? gray.data() : nullptr);
        EXPECT_NE(nullptr, table);
        if (table == nullptr) return {};
        EXPECT_EQ(0xA5, gray.back());
        gray.pop_back();
        Result r{std::vector<uint32_t>(table, table + in.TableWords()), gray};
        ZRKFreeMem(mgr_, table);
        return r;
    }
    static uint32_t Hits() { return ZRKGetLutCacheStats().hits; }
    static uint32_t Misses() { return ZRKGetLutCacheStats().misses; }
};

uint64_t SameHash(const uint8_t *, size_t)
{
    return 42;
}

// Every input the rebuild reads is part of the key: a change to any one of them misses and gives the
// plain rebuild's result, also when every key hashes alike (the full comparison decides).
TEST_F(ZrkLutCacheTest, EveryRebuildInputIsPartOfTheKey)
{
    struct Change {
        const char *name;
        int32_t dim;
        std::function<void(Inputs &)> apply;
    };
    const Change changes[] = {
        {"a source node (resource content)", 3, [](Inputs &in) { in.nodes[in.nodes.size() / 2] ^= 1; }},
        {"the last source node", 3, [](Inputs &in) { in.nodes.back() ^= 0x80; }},
        {"a gray value", 3, [](Inputs &in) { in.grayValues[3] ^= 1; }},
        {"the gray gamma", 3, [](Inputs &in) { in.gray.gamma = 180; }},
        {"the duty factor", 4, [](Inputs &in) { in.src.duty_factor = 1101; }},
        {"the ink-10 flag", 3,
         [](Inputs &in) {
             in.src.ink10_flag = 1;
             in.src.ink10_plane = 1;
         }},
        {"a decode-table entry", 3, [](Inputs &in) { in.dec[200] += 1; }},
        {"an encode-table entry", 3, [](Inputs &in) { in.enc[100] += 1; }},
        {"a grid coordinate", 3, [](Inputs &in) { in.coord[7] += 1; }},
        {"the rebuild grid count", 3, [](Inputs &in) { in.count = 64; }},
    };
    for (const bool collide : {false, true}) {
        ZRKSetLutCacheHashForTests(collide ? &SameHash : nullptr);
        for (const Change &c : changes) {
            SCOPED_TRACE(std::string(c.name) + (collide ? ", every hash alike" : ""));
            ZRKClearLutCache();
            Inputs base(c.dim, 6, 11);
            const Result first = Run(base, &ZRKRebuildLutCached);
            EXPECT_EQ(first, Run(base, &ZRKRebuildLut));
            const uint32_t hits = Hits(), misses = Misses();
            EXPECT_EQ(first, Run(base, &ZRKRebuildLutCached));
            EXPECT_EQ(hits + 1, Hits());

            Inputs changed(c.dim, 6, 11);
            c.apply(changed);
            const Result plain = Run(changed, &ZRKRebuildLut);
            EXPECT_EQ(plain, Run(changed, &ZRKRebuildLutCached));
            EXPECT_EQ(misses + 1, Misses());
            EXPECT_EQ(hits + 1, Hits());
            // Both are kept now, and each still answers with its own table.
            EXPECT_EQ(plain, Run(changed, &ZRKRebuildLutCached));
            EXPECT_EQ(first, Run(base, &ZRKRebuildLutCached));
            EXPECT_EQ(hits + 3, Hits());
        }
    }
}

// The cache keeps at most its stated count of tables, drops the least recently used one, and
// release empties it.
TEST_F(ZrkLutCacheTest, BoundedLeastRecentlyUsedAndEmptiedByClear)
{
    std::vector<Inputs> inputs;
    for (uint32_t s = 0; s < kZRKLutCacheEntries + 2; ++s) inputs.emplace_back(3, 4, 100 + s);
    Run(inputs[0], &ZRKRebuildLutCached);
    for (uint32_t s = 1; s < kZRKLutCacheEntries; ++s) Run(inputs[s], &ZRKRebuildLutCached);
    Run(inputs[0], &ZRKRebuildLutCached); // the first is now the most recently used
    const uint32_t hits = Hits();
    Run(inputs[kZRKLutCacheEntries], &ZRKRebuildLutCached); // drops inputs[1]
    EXPECT_EQ(kZRKLutCacheEntries, ZRKGetLutCacheStats().entries);
    EXPECT_LE(ZRKGetLutCacheStats().bytes, kZRKLutCacheBytes);
    Run(inputs[0], &ZRKRebuildLutCached);
    EXPECT_EQ(hits + 1, Hits());
    const uint32_t misses = Misses();
    Run(inputs[1], &ZRKRebuildLutCached);
    EXPECT_EQ(misses + 1, Misses());

    ZRKClearLutCache();
    EXPECT_EQ(0u, ZRKGetLutCacheStats().entries);
    EXPECT_EQ(0u, ZRKGetLutCacheStats().bytes);
}

// A hit takes its table from the instance's memory manager, like the rebuild: a refused allocation
// is a failed rebuild, and the kept table is still there for the next job.
TEST_F(ZrkLutCacheTest, RefusedAllocationOnAHitFailsLikeTheRebuild)
{
    Inputs in(3, 8, 5);
    const Result first = Run(in, &ZRKRebuildLutCached);
    const size_t live = host_.live_blocks();
    host_.fail_alloc_at(1);
    std::vector<uint8_t> gray(in.GrayBytes());
    EXPECT_EQ(nullptr, ZRKRebuildLutCached(&in.src, &in.gray, in.dec, in.enc, in.coord, in.count, mgr_, gray.data()));
    EXPECT_EQ(live, host_.live_blocks());
    host_.fail_alloc_at(0);
    EXPECT_EQ(first, Run(in, &ZRKRebuildLutCached));
}

// Jobs on several threads share the cache: each gets its own input's table.
TEST_F(ZrkLutCacheTest, ThreadsGetTheirOwnTables)
{
    std::vector<Inputs> inputs;
    std::vector<Result> expected;
    for (uint32_t s = 0; s < 3; ++s) {
        inputs.emplace_back(3, 4, 200 + s);
        expected.push_back(Run(inputs.back(), &ZRKRebuildLut));
    }
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            // Plain allocator: the fake host's counters are not shared between threads.
            ZRKMemMgr *mem = ZRKCreateMemMgr(&std::calloc, &std::free);
            for (size_t i = 0; i < 12; ++i) {
                Inputs &in = inputs[(i + t) % inputs.size()];
                std::vector<uint8_t> gray(in.GrayBytes());
                uint32_t *table =
                    ZRKRebuildLutCached(&in.src, &in.gray, in.dec, in.enc, in.coord, in.count, mem, gray.data());
                const Result got{table != nullptr ? std::vector<uint32_t>(table, table + in.TableWords())
                                                  : std::vector<uint32_t>{},
                                 gray};
                if (!(got == expected[(i + t) % inputs.size()])) ++wrong[t];
                ZRKFreeMem(mem, table);
            }
            ZRKDeleteMemMgr(mem);
        });
    for (auto &th : threads) th.join();
    EXPECT_EQ(std::vector<int>(wrong.size(), 0), wrong);
}

// The halftone library's job start: a second job of the same settings takes the kept table and gets
// the first's node table; a changed colour setting builds its own.
TEST(LutCacheJobStart, SameSettingsHitAndAChangedSettingMisses)
{
    ZRKClearLutCache();
    auto nodeTable = [](int brightness) {
        qrtest::SampleHtJob job(64);
        job.opt.brightness = brightness;
        if (job.start() == nullptr) return std::vector<uint32_t>{};
        const ZRKPRCL2LutColorData *rec = ZRKGetPRCL2Lut3DColor(job.data->lut[0]);
        if (rec == nullptr) return std::vector<uint32_t>{};
        const size_t words =
            size_t{64} * 64 * 64 * static_cast<size_t>(ZRKGetLutUnitSizeU32(ZRKGetLutColorNum(job.clr)));
        return std::vector<uint32_t>(rec->node_table, rec->node_table + words);
    };
    const std::vector<uint32_t> first = nodeTable(0);
    ASSERT_FALSE(first.empty());
    const ZRKLutCacheStats afterFirst = ZRKGetLutCacheStats();
    EXPECT_GE(afterFirst.misses, 1u);
    EXPECT_EQ(first, nodeTable(0));
    EXPECT_GT(ZRKGetLutCacheStats().hits, afterFirst.hits);
    EXPECT_EQ(afterFirst.misses, ZRKGetLutCacheStats().misses);

    const std::vector<uint32_t> brighter = nodeTable(10);
    EXPECT_GT(ZRKGetLutCacheStats().misses, afterFirst.misses);
    EXPECT_NE(first, brighter);
    ZRKClearLutCache();
}

using qrtest::WithoutClock;

// Whole jobs through the host API: the second job's stream is the first's byte for byte and took
// the kept table; a job on another medium (another LUT of the resource) misses.
TEST(LutCacheHostApi, SecondJobStreamIsTheFirstsAndAnotherMediumMisses)
{
    qrtest::QrcgTestHost host;
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    qrcg_reset_stream_error_for_tests();
    ZRKClearLutCache();
    ASSERT_EQ(0, qrcgInitialize("sample", &host.callbacks()));
    ASSERT_EQ(0, qrcgSetResource(QRCG_RESOURCE_FILE, file.c_str()));
    ASSERT_EQ(0, qrcgSetPrintOption("PageSize", "custom.3.6x5in"));
    auto job = [&](const char *media) {
        EXPECT_EQ(0, qrcgSetPrintOption("MediaType", media));
        EXPECT_EQ(0, qrcgSetPrintOption("Color", "Color"));
        host.clear_stream();
        EXPECT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "CACHE"));
        int32_t width = 0;
        EXPECT_EQ(0, qrcgGetPageAttribute(0, &width));
        EXPECT_EQ(0, qrcgStartPage());
        std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
        for (int32_t y = 0; y < 40; ++y) {
            for (size_t x = 0; x < line.size(); ++x) line[x] = static_cast<uint8_t>(x * 7 + static_cast<size_t>(y) * 3);
            EXPECT_EQ(0, qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0));
        }
        EXPECT_EQ(0, qrcgEndPage(0));
        EXPECT_EQ(0, qrcgEndJob());
        return WithoutClock(host.bytes);
    };
    const auto first = job("PlainPaper_Std_Speed");
    const ZRKLutCacheStats afterFirst = ZRKGetLutCacheStats();
    EXPECT_GE(afterFirst.entries, 1u);
    const auto second = job("PlainPaper_Std_Speed");
    EXPECT_GT(ZRKGetLutCacheStats().hits, afterFirst.hits);
    EXPECT_EQ(afterFirst.misses, ZRKGetLutCacheStats().misses);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);

    job(qrtest::SampleEightInk::kMediaChoices[0]);
    EXPECT_GT(ZRKGetLutCacheStats().misses, afterFirst.misses);

    // The tables outlive the session (they are the library's, not the host's): a job of a new
    // session takes the kept table and prints the same stream.
    EXPECT_EQ(0, qrcgRelease());
    EXPECT_EQ(0, host.live_blocks());
    EXPECT_GE(ZRKGetLutCacheStats().entries, 2u);
    ASSERT_EQ(0, qrcgInitialize("sample", &host.callbacks()));
    ASSERT_EQ(0, qrcgSetResource(QRCG_RESOURCE_FILE, file.c_str()));
    ASSERT_EQ(0, qrcgSetPrintOption("PageSize", "custom.3.6x5in"));
    const ZRKLutCacheStats beforeThird = ZRKGetLutCacheStats();
    EXPECT_TRUE(first == job("PlainPaper_Std_Speed"));
    EXPECT_GT(ZRKGetLutCacheStats().hits, beforeThird.hits);
    EXPECT_EQ(beforeThird.misses, ZRKGetLutCacheStats().misses);
    EXPECT_EQ(0, qrcgRelease());
    EXPECT_EQ(0, host.live_blocks());
    ZRKClearLutCache();
    EXPECT_EQ(0u, ZRKGetLutCacheStats().entries);
    qrcg_reset_stream_error_for_tests();
}

} // namespace
