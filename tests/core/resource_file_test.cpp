// The resource loader against containers written by ResContainerWriter, including every broken
// form; stderr is captured to check the "RES MGR : " reports.
#include "core/resource_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/res_container_writer.h"

namespace {

using qrtest::Bytes;
using qrtest::ResContainerWriter;
using qrtest::ResEntry;
using qrtest::TempFile;

// Each byte depends on its position and on the seed, so a shifted read or a mix-up of entries
// changes the result. For example, pattern(4, 1) is 1, 4, 7, 10 and pattern(4, 2) is 2, 5, 8, 11.
// A length of 0 gives an empty block.
Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 3);
    return b;
}

// Reads an entry through qre_GetResource; nullopt when the lookup fails.
std::optional<Bytes> read_entry(int32_t id, int32_t type)
{
    // A junk start value, so that a lookup that succeeds without setting the size cannot pass as
    // an empty entry.
    uint32_t size = 0xDEADBEEF;
    auto *p = static_cast<uint8_t *>(qre_GetResource(id, type, &size));
    if (p == nullptr) return std::nullopt;
    // The bytes are copied out first because the block is released on the next line.
    Bytes out(p, p + size);
    qre_FreeResource(p);
    return out;
}

// Runs fn and returns what it wrote to stderr.
template <class Fn>
std::string stderr_of(Fn fn)
{
    // GoogleTest allows one capture of stderr at a time, so calls must not be nested. A failing
    // ASSERT inside fn leaves only the lambda, and the capture is still collected.
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

// The loaded path and the index are shared by the whole process, so each test ends by unloading
// and leaves nothing for the next one to find.
class ResourceFile : public testing::Test {
protected:
    void TearDown() override { qre_resUnLoadFile(); }
};

TEST_F(ResourceFile, EmptyContainerLoadsWithEmptyIndex)
{
    TempFile f(ResContainerWriter().build());
    ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
    EXPECT_TRUE(qr::res_index().empty());
    // The call takes id then type, but the message prints type first: [4000, 256].
    std::string err = stderr_of([] { EXPECT_EQ(nullptr, qre_FindResource(256, 4000)); });
    EXPECT_EQ("RES MGR : Failed to locate [4000, 256]\n", err);
}

TEST_F(ResourceFile, EntriesOfEverySizeAreFoundWithTheirBytes)
{
    ResContainerWriter w;
    // Ten sizes from 0 to 9 cover every remainder of a division by 4 or 8. A mistake in stepping
    // from one entry to the next would therefore displace the entries that follow.
    for (uint16_t n = 0; n <= 9; ++n) w.add(3000, static_cast<uint16_t>(10 + n), pattern(n, static_cast<uint8_t>(n)));
    w.add(2000, 101, pattern(64, 0x40));
    TempFile f(w.build());
    ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
    ASSERT_EQ(11u, qr::res_index().size());
    // The index keeps the order of the file, so entry 3 must have the offset that the writer
    // recorded for its fourth entry.
    EXPECT_EQ(static_cast<int64_t>(w.data_offset(3)), qr::res_index()[3].data_offset);

    for (uint16_t n = 0; n <= 9; ++n) {
        auto got = read_entry(10 + n, 3000);
        ASSERT_TRUE(got.has_value()) << "size " << n;
        EXPECT_EQ(pattern(n, static_cast<uint8_t>(n)), *got) << "size " << n;
    }
    EXPECT_EQ(pattern(64, 0x40), read_entry(101, 2000));

    void *empty = qre_FindResource(10, 3000); // zero-size entry reads as an empty, freeable block
    EXPECT_NE(nullptr, empty);
    EXPECT_EQ(0, qre_FreeResource(empty));
    EXPECT_EQ(0, qre_FreeResource(nullptr));
}

TEST_F(ResourceFile, FirstOfTwoEqualIdsWins)
{
    // Both entries have the same type, id and size and differ only in the seed, so the bytes
    // reveal which one was served.
    TempFile f(ResContainerWriter().add(3000, 5, pattern(6, 1)).add(3000, 5, pattern(6, 9)).build());
    ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
    EXPECT_EQ(pattern(6, 1), read_entry(5, 3000));
}

TEST_F(ResourceFile, ZeroMarkersAreSkippedNotIndexed)
{
    struct Case {
        uint16_t type_marker, name_marker;
    };
    for (const Case &c : {Case{0, 0xFFFF}, Case{0xFFFF, 0}, Case{0, 0}}) {
        ResEntry hidden;
        hidden.type = 3000;
        hidden.id = 1;
        hidden.data = pattern(7, 2);
        hidden.type_marker = c.type_marker;
        hidden.name_marker = c.name_marker;
        // The hidden entry comes first and has seven bytes of data. The loader still has to step
        // over it correctly, or the visible entry behind it would not be found.
        TempFile f(ResContainerWriter().add(hidden).add(3000, 2, pattern(5, 3)).build());
        ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
        EXPECT_EQ(1u, qr::res_index().size());
        std::string err = stderr_of([] { EXPECT_EQ(std::nullopt, read_entry(1, 3000)); });
        EXPECT_EQ("RES MGR : Failed to locate [3000, 1]\n", err);
        EXPECT_EQ(pattern(5, 3), read_entry(2, 3000));
    }
}

TEST_F(ResourceFile, IdsAreComparedAndPrintedAsSixteenBits)
{
    TempFile f(ResContainerWriter().add(4000, 0x4000, pattern(4, 1)).add(4000, 0xC000, pattern(4, 2)).build());
    ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
    EXPECT_EQ(pattern(4, 1), read_entry(0x4000, 4000));
    EXPECT_EQ(pattern(4, 2), read_entry(0xC000, 4000));
    // 0xC000 is 49152, and minus 65536 that is -16384: the same low 16 bits. The next line goes
    // the other way, where 0x14000 and 4000 + 0x10000 lose their upper bits and become 0x4000 and
    // 4000.
    EXPECT_EQ(pattern(4, 2), read_entry(-16384, 4000)); // same 16 bits
    EXPECT_EQ(pattern(4, 1), read_entry(0x14000, 4000 + 0x10000));
    std::string err = stderr_of([] { EXPECT_EQ(nullptr, qre_FindResource(0x9000, 0xFFFF)); });
    // The message shows both numbers as signed 16-bit values: 0xFFFF becomes -1, and 0x9000, or
    // 36864, becomes -28672.
    EXPECT_EQ("RES MGR : Failed to locate [-1, -28672]\n", err);
}

TEST_F(ResourceFile, SecondLoadReplacesTheFirstIndex)
{
    TempFile first(ResContainerWriter().add(3000, 1, pattern(4, 1)).build());
    TempFile second(ResContainerWriter().add(3000, 2, pattern(4, 2)).build());
    ASSERT_EQ(0, qre_resLoadFile(first.c_str()));
    // No unload in between: loading must itself drop the old index. The first file still exists,
    // so the failed lookup below comes from the index and not from a missing file.
    ASSERT_EQ(0, qre_resLoadFile(second.c_str()));
    EXPECT_STREQ(second.c_str(), qr::res_loaded_path());
    std::string err = stderr_of([] { EXPECT_EQ(std::nullopt, read_entry(1, 3000)); });
    EXPECT_EQ("RES MGR : Failed to locate [3000, 1]\n", err);
    EXPECT_EQ(pattern(4, 2), read_entry(2, 3000));
}

TEST_F(ResourceFile, TruncatedLastEntryIsIndexedAndReportsTheShortRead)
{
    ResContainerWriter w;
    w.add(3000, 1, pattern(8, 1)).add(4000, 256, pattern(10, 2));
    // Four of the last ten bytes are cut off, which leaves the 6 named in the message. Loading
    // succeeds and keeps the declared size of 10; the shortage is noticed only when the entry is
    // read.
    TempFile f(w.build_truncated_data(4));
    ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
    ASSERT_EQ(2u, qr::res_index().size());
    EXPECT_EQ(10u, qr::res_index()[1].size);
    std::string err = stderr_of([] { EXPECT_EQ(std::nullopt, read_entry(256, 4000)); });
    EXPECT_EQ("RES MGR : FR - Could not read 10 bytes (6 bytes read) [4000], [256]\n", err);
    EXPECT_EQ(pattern(8, 1), read_entry(1, 3000));
}

TEST_F(ResourceFile, TruncatedHeaderEndsTheIndex)
{
    // Entry headers are 32 bytes long here, so 31 is the longest incomplete one. A partial header
    // counts as the end of the file and is not reported.
    for (size_t partial : {1u, 16u, 31u}) {
        TempFile f(ResContainerWriter().add(3000, 1, pattern(3, 1)).build_truncated_header(partial));
        std::string err = stderr_of([&] { ASSERT_EQ(0, qre_resLoadFile(f.c_str())); });
        EXPECT_EQ("", err);
        EXPECT_EQ(1u, qr::res_index().size());
        EXPECT_EQ(pattern(3, 1), read_entry(1, 3000));
    }
}

TEST_F(ResourceFile, SizeBeyondTheEndIsNeverAllocatedOrFollowed)
{
    // The three sizes are the largest positive 32-bit value, one that the message prints as
    // negative (0xFFFFFFF0 is -16), and one just a byte more than the 8 present. In each case the
    // entry is indexed, and its lookup fails with the number of bytes really there.
    struct Case {
        uint32_t declared;
        const char *message;
    };
    const Case cases[] = {
        {0x7FFFFFFF, "RES MGR : FR - Could not read 2147483647 bytes (8 bytes read) [3000], [2]\n"},
        {0xFFFFFFF0, "RES MGR : FR - Could not read -16 bytes (8 bytes read) [3000], [2]\n"},
        {9, "RES MGR : FR - Could not read 9 bytes (8 bytes read) [3000], [2]\n"},
    };
    for (const Case &c : cases) {
        ResEntry huge;
        huge.type = 3000;
        huge.id = 2;
        huge.data = pattern(8, 1);
        huge.declared_size = c.declared;
        TempFile f(ResContainerWriter().add(3000, 1, pattern(4, 1)).add(huge).build());
        ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
        EXPECT_EQ(2u, qr::res_index().size());
        std::string err = stderr_of([] { EXPECT_EQ(std::nullopt, read_entry(2, 3000)); });
        EXPECT_EQ(c.message, err);
        EXPECT_EQ(pattern(4, 1), read_entry(1, 3000));
    }
}

TEST_F(ResourceFile, UnsupportedHeaderStopsIndexing)
{
    struct Case {
        uint32_t header_size;
        uint16_t type_marker;
    };
    // Two header sizes other than 32, then a type marker that is neither 0xFFFF nor 0. Loading
    // still returns 0, but the index ends before the odd entry, and the good entry with id 3
    // behind it is left out as well.
    for (const Case &c : {Case{48, 0xFFFF}, Case{0, 0xFFFF}, Case{32, 0x0041}}) {
        ResEntry odd;
        odd.type = 3000;
        odd.id = 2;
        odd.data = pattern(4, 2);
        odd.header_size = c.header_size;
        odd.type_marker = c.type_marker;
        ResContainerWriter w;
        w.add(3000, 1, pattern(4, 1)).add(odd).add(3000, 3, pattern(4, 3));
        TempFile f(w.build());
        std::string err = stderr_of([&] { ASSERT_EQ(0, qre_resLoadFile(f.c_str())); });
        // The offset reported is that of the entry's header, 32 bytes before its data.
        EXPECT_EQ("RES MGR : Unsupported entry header at offset " + std::to_string(w.data_offset(1) - 32) + " in " +
                      f.path() + "\n",
                  err);
        EXPECT_EQ(1u, qr::res_index().size());
        EXPECT_EQ(pattern(4, 1), read_entry(1, 3000));
    }
}

TEST_F(ResourceFile, MissingFileAndOverlongPath)
{
    TempFile good(ResContainerWriter().add(3000, 1, pattern(4, 1)).build());
    ASSERT_EQ(0, qre_resLoadFile(good.c_str()));

    const std::string missing = good.path() + ".missing";
    std::string err = stderr_of([&] { EXPECT_EQ(-1, qre_resLoadFile(missing.c_str())); });
    EXPECT_EQ("RES MGR : Failed to open Res File " + missing + "\n", err);
    EXPECT_TRUE(qr::res_index().empty());
    // The failed load has kept its path, and the lookup tries to open that file before it searches
    // the empty index. This is why the message speaks of opening and not of locating.
    err = stderr_of([] { EXPECT_EQ(nullptr, qre_FindResource(1, 3000)); });
    EXPECT_EQ("RES MGR : FR - Failed to open " + missing + "\n", err);

    // Loads a good file again so that the index has an entry which the overlong path must clear.
    ASSERT_EQ(0, qre_resLoadFile(good.c_str()));
    const std::string overlong(256, 'a');
    err = stderr_of([&] { EXPECT_EQ(-1, qre_resLoadFile(overlong.c_str())); });
    EXPECT_EQ("RES MGR : Failed to open Res File " + overlong + "\n", err);
    EXPECT_TRUE(qr::res_index().empty()); // no entry of the previous file is served

    // With its terminator this path fills 256 bytes exactly. It is one character shorter than the
    // overlong one and is stored as the loaded path even though opening it fails.
    const std::string longest = "/" + std::string(254, 'b'); // 255 characters: only the open fails
    err = stderr_of([&] { EXPECT_EQ(-1, qre_resLoadFile(longest.c_str())); });
    EXPECT_EQ("RES MGR : Failed to open Res File " + longest + "\n", err);
    EXPECT_STREQ(longest.c_str(), qr::res_loaded_path());

    err = stderr_of([] { EXPECT_EQ(-1, qre_resLoadFile(nullptr)); });
    EXPECT_EQ("RES MGR : Failed to open Res File (null)\n", err);
    err = stderr_of([] { EXPECT_EQ(-1, qre_resLoadFile("/")); }); // not a regular file
    EXPECT_EQ("RES MGR : Failed to open Res File /\n", err);
}

TEST_F(ResourceFile, FileRemovedAfterLoading)
{
    std::string path;
    {
        TempFile f(ResContainerWriter().add(3000, 1, pattern(4, 1)).build());
        path = f.path();
        ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
    }
    // The TempFile has gone and its file with it, while the index still lists the entry. A lookup
    // opens the file anew by its path, so it fails here.
    std::string err = stderr_of([] { EXPECT_EQ(std::nullopt, read_entry(1, 3000)); });
    EXPECT_EQ("RES MGR : FR - Failed to open " + path + "\n", err);
}

// A FIFO has no writer here, so a blocking open would never return; both the load and a lookup
// after the file was replaced by one must refuse it as a file that cannot be opened.
TEST_F(ResourceFile, FifoIsRefusedWithoutBlocking)
{
    TempFile f(ResContainerWriter().add(3000, 1, pattern(4, 1)).build());
    const std::string fifo = f.path() + ".fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string err = stderr_of([&] { EXPECT_EQ(-1, qre_resLoadFile(fifo.c_str())); });
    EXPECT_EQ("RES MGR : Failed to open Res File " + fifo + "\n", err);
    EXPECT_TRUE(qr::res_index().empty());
    ::unlink(fifo.c_str());

    // The index now holds the entry, so the lookup gets as far as opening the path, which by then
    // names the FIFO.
    ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
    ASSERT_EQ(0, ::unlink(f.c_str()));
    ASSERT_EQ(0, ::mkfifo(f.c_str(), 0600)); // TempFile removes it again
    err = stderr_of([] { EXPECT_EQ(std::nullopt, read_entry(1, 3000)); });
    EXPECT_EQ("RES MGR : FR - Failed to open " + f.path() + "\n", err);
}

TEST_F(ResourceFile, PassThroughFunctions)
{
    int x = 0;
    // The first argument is not needed: the second comes back unchanged, even when it is not a
    // block obtained from a lookup.
    EXPECT_EQ(&x, qre_LoadResource(nullptr, &x));
    EXPECT_EQ(&x, qre_LockResource(&x));
}

} // namespace
