/*
 * Checks the engine's zero-run searches, memory and string helpers and local time record against
 * exact results, including those for null, zero and negative arguments. The search tests place
 * their data in a TailBuffer and compare both directions with a table or with a plain byte loop.
 * Short ranges run at whatever vector level is current; the long lines force the scalar and the
 * detected level in turn and then reset it, since that setting outlives a single call. The time
 * test fixes the process's time zone before it converts known seconds.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_vector.h"
#include "core/engine_services.h"

namespace {

// The data sits at the very end of a heap block, so the sanitizer sees any read past it; the bytes
// in front of it are non-zero, so a read before the start would change the counts.
struct TailBuffer {
    // Empty data still gets one byte after the offset, so bytes points into the block and not just
    // past it.
    TailBuffer(unsigned offset, const std::vector<uint8_t> &data)
        : block(static_cast<uint8_t *>(std::malloc(offset + data.size() + (data.empty() ? 1 : 0))))
    {
        std::memset(block, 0xFF, offset);
        bytes = block + offset;
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!data.empty()) std::memcpy(bytes, data.data(), data.size());
    }
    // Frees the start of the block; bytes lies offset bytes further in and is not a pointer malloc
    // returned.
    ~TailBuffer() { std::free(block); }
    uint8_t *block;
    uint8_t *bytes;
};

TEST(EngineServices, ZeroSearchOverShortMisalignedRanges)
{
    // Each case: length, position of the only non-zero byte (-1: none) -> leading, trailing zeros.
    struct Case {
        int n, mark, leading, trailing;
    };
    // With a mark the counts are mark and n - 1 - mark: for n 9 and mark 5 that is 5 leading and 3
    // trailing zeros. Without one, both searches return the full length.
    const Case cases[] = {
        {0, -1, 0, 0}, {1, -1, 1, 1}, {1, 0, 0, 0}, {2, 1, 1, 0}, {3, -1, 3, 3}, {3, 1, 1, 1},  {4, 0, 0, 3},
        {4, 3, 3, 0},  {5, -1, 5, 5}, {5, 2, 2, 2}, {6, 4, 4, 1}, {7, 1, 1, 5},  {8, -1, 8, 8}, {8, 7, 7, 0},
        {8, 4, 4, 3},  {9, -1, 9, 9}, {9, 0, 0, 8}, {9, 8, 8, 0}, {9, 5, 5, 3},  {9, 3, 3, 5},
    };
    // Offsets 1 to 4 from a heap block's start: every alignment, always with a guard byte in front.
    for (unsigned offset = 1; offset <= 4; ++offset) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " n " << c.n << " mark " << c.mark);
            std::vector<uint8_t> data(c.n, 0);
            if (c.mark >= 0) data[c.mark] = 0x01;
            TailBuffer buf(offset, data);
            EXPECT_EQ(QRF_memsearch(buf.bytes, c.n), c.leading);
            EXPECT_EQ(QRF_memrsearch(buf.bytes, c.n), c.trailing);
        }
    }
}

TEST(EngineServices, ZeroSearchAgreesWithAByteCountOnEveryShortPattern)
{
    // Every placement of up to two marks in lengths 0 to 9 at four alignments.
    for (unsigned offset = 1; offset <= 4; ++offset) {
        for (int n = 0; n <= 9; ++n) {
            for (int a = -1; a < n; ++a) {
                // Starting b at a covers no mark (both -1), one mark (a is -1, or b equals a and
                // overwrites it) and two marks. Length 9 gives 55 patterns, length 0 just one.
                for (int b = a; b < n; ++b) {
                    std::vector<uint8_t> data(n, 0);
                    if (a >= 0) data[a] = 0x40;
                    if (b >= 0) data[b] = 0x02;
                    TailBuffer buf(offset, data);
                    int lead = 0, trail = 0;
                    while (lead < n && data[lead] == 0) ++lead;
                    while (trail < n && data[n - 1 - trail] == 0) ++trail;
                    ASSERT_EQ(QRF_memsearch(buf.bytes, n), lead) << offset << " " << n << " " << a << " " << b;
                    ASSERT_EQ(QRF_memrsearch(buf.bytes, n), trail) << offset << " " << n << " " << a << " " << b;
                }
            }
        }
    }
    // A null pointer or a negative length counts as no zeros, so callers get 0 and not an error
    // code.
    EXPECT_EQ(QRF_memsearch(nullptr, 4), 0);
    EXPECT_EQ(QRF_memrsearch(nullptr, 4), 0);
    uint8_t z[4] = {};
    EXPECT_EQ(QRF_memsearch(z, -1), 0);
    EXPECT_EQ(QRF_memrsearch(z, -1), 0);
}

TEST(EngineServices, ZeroSearchOverLongLinesInEveryForm)
{
    // Lines long enough for the block compares: one or two marks placed around every block edge,
    // at every alignment, in the vector and the scalar form, against a byte count.
    const qr::VectorLevel forms[] = {qr::VectorLevel::Scalar, qr::CpuVectorLevelDetected()};
    for (const qr::VectorLevel form : forms) {
        qr::SetCpuVectorLevelForTests(form);
        for (unsigned offset = 1; offset <= 4; ++offset) {
            for (int n : {63, 64, 65, 127, 128, 129, 200, 259}) {
                for (int a = -1; a < n; a += (a % 64 < 3 || a % 64 > 60) ? 1 : 7) {
                    // These place the second mark near the end, where the backward search starts,
                    // or one 64-byte block after the first. Some fall outside the line: for n 63,
                    // n - 64 and n - 65 are -1 and -2, so the range check below drops them.
                    for (int b : {-1, n - 1, n - 2, n - 64, n - 65, a + 64}) {
                        std::vector<uint8_t> data(n, 0);
                        if (a >= 0) data[a] = 0x80;
                        if (b >= 0 && b < n) data[b] = 0x01;
                        TailBuffer buf(offset, data);
                        int lead = 0, trail = 0;
                        while (lead < n && data[lead] == 0) ++lead;
                        while (trail < n && data[n - 1 - trail] == 0) ++trail;
                        ASSERT_EQ(QRF_memsearch(buf.bytes, n), lead)
                            << int(form) << " " << offset << " " << n << " " << a << " " << b;
                        ASSERT_EQ(QRF_memrsearch(buf.bytes, n), trail)
                            << int(form) << " " << offset << " " << n << " " << a << " " << b;
                    }
                }
            }
        }
    }
    // The forced level would otherwise stay in effect for tests that run later in the same
    // process.
    qr::ResetCpuVectorLevelForTests();
}

TEST(EngineServices, MemoryFunctions)
{
    EXPECT_EQ(Mem_Alloc(0), nullptr);
    EXPECT_EQ(Mem_Alloc(-5), nullptr);
    auto *p = static_cast<uint8_t *>(Mem_Alloc(64));
    ASSERT_NE(p, nullptr);
    // Callers may rely on cleared memory: a new block is all zeros.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);

    Mem_Set(p, 0x5A, 8);
    Mem_Copy2(p + 8, p, 8);
    EXPECT_EQ(p[15], 0x5A);
    // Bytes 0 to 15 hold 0x5A and move up by one. Byte 16 shows that the last one arrived, byte 17
    // that nothing was written beyond it.
    Mem_Move(p + 1, p, 16); // overlapping
    EXPECT_EQ(p[0], 0x5A);
    EXPECT_EQ(p[16], 0x5A);
    EXPECT_EQ(p[17], 0);
    Mem_Zero(p, 64);
    EXPECT_EQ(p[16], 0);
    Mem_Copy(p, "abc", 3);
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    // A negative size copies nothing, rather than turning into a huge unsigned count.
    Mem_Copy(p, "xyz", -1);
    EXPECT_EQ(p[0], 'a');

    // Size 0 keeps the block.
    EXPECT_EQ(Mem_Realloc(p, 0), nullptr);
    EXPECT_EQ(p[1], 'b');
    // p is reassigned only here, with a real size. Storing the null of the size 0 call in p would
    // have lost a block that is still allocated. The old contents must come along.
    p = static_cast<uint8_t *>(Mem_Realloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[2], 'c');
    EXPECT_EQ(Mem_Free(p), 1);
    // Freeing null also reports success, so callers need no check of their own.
    EXPECT_EQ(Mem_Free(nullptr), 1);
}

// The limit includes the terminator: "abc" succeeds with 4 and fails with 3. On failure the length
// is still written and equals the limit, so it is no proof that a terminator was found.
TEST(EngineServices, StringLengthAppliesItsLimit)
{
    struct Case {
        const char *s;
        uint32_t limit;
        int32_t result;
        uint32_t len;
    };
    const Case cases[] = {
        {"", 1, 1, 0},       {"abc", 4, 1, 3}, {"abc", 100, 1, 3}, {"abc", 3, 0, 3}, // no terminator within the limit
        {"abcdef", 2, 0, 2}, {"abc", 0, 0, 0},
    };
    for (const auto &c : cases) {
        // An unlikely start value shows that len is written even when the call fails.
        uint32_t len = 12345;
        EXPECT_EQ(String_Length(c.s, c.limit, &len), c.result) << c.s << " " << c.limit;
        EXPECT_EQ(len, c.len) << c.s << " " << c.limit;
    }
    uint32_t len = 0;
    EXPECT_EQ(String_Length(nullptr, 10, &len), 0);
    EXPECT_EQ(String_Length("a", 10, nullptr), 0);
}

// The size counts the terminator, so "abc" needs 4. A text that doesn't fit is not cut short: the
// call returns 0 and leaves an empty string.
TEST(EngineServices, StringCopyStaysInsideItsDestination)
{
    char dst[8];
    std::memset(dst, '#', sizeof dst);
    EXPECT_EQ(String_Copy(dst, 4, "abc"), 1);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(dst[4], '#');

    std::memset(dst, '#', sizeof dst);
    EXPECT_EQ(String_Copy(dst, 3, "abc"), 0);
    EXPECT_EQ(dst[0], '\0');
    // On failure just the first byte changes; the rest of the destination keeps its old content.
    EXPECT_EQ(dst[1], '#');
    EXPECT_EQ(String_Copy(dst, 0, "abc"), 0);
    EXPECT_EQ(String_Copy(nullptr, 4, "abc"), 0);
    EXPECT_EQ(String_Copy(dst, 4, nullptr), 0);
}

TEST(EngineServices, LocalTimeRecord)
{
    // Fixes the zone so that the expected hours don't depend on the machine; tzset makes the C
    // library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        int64_t seconds;
        QRF_LOCALTIME expected;
    };
    // The third value is the weekday, with Sunday as 0, and it stands before the day of the month.
    // Months count from 1 and years are full, unlike in struct tm. The first case is two seconds
    // before midnight, the second the very start of a year.
    const Case cases[] = {
        {1797206398, {2026, 12, 0, 13, 23, 59, 58, 0}}, // a Sunday
        {1798761600, {2027, 1, 5, 1, 0, 0, 0, 0}},      // a Friday
    };
    for (const auto &c : cases) {
        QRF_LOCALTIME r;
        // The comparison covers the whole record, so the reserved field must be written as 0 and
        // can't keep this fill.
        std::memset(&r, 0xEE, sizeof r);
        LocalTimeFromSeconds(c.seconds, &r);
        EXPECT_EQ(std::memcmp(&r, &c.expected, sizeof r), 0) << c.seconds;
    }

    // The current time can't be compared exactly, so these are range checks.
    QRF_LOCALTIME now{};
    GetLocalTime(&now);
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.day_of_week, 6);
    EXPECT_EQ(now.reserved, 0);
    // Null must be accepted; the test passes if the call returns.
    GetLocalTime(nullptr);
}

} // namespace
