#include "core/file_ctrl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/res_container_writer.h"

namespace {

using qrtest::Bytes;
using qrtest::TempFile;

Bytes Contents(const CFILECTRL &f)
{
    const auto *p = static_cast<const uint8_t *>(f.GetData());
    return p != nullptr ? Bytes(p, p + f.GetSize()) : Bytes();
}

TEST(FileCtrl, LoadsAWholeFileOnceUntilClosed)
{
    const Bytes first = {1, 2, 3, 4, 5};
    const Bytes second = {9, 8};
    TempFile a(first), b(second);
    CFILECTRL f;
    EXPECT_EQ(f.Close(), 0);
    ASSERT_EQ(f.Open(a.c_str()), 1);
    EXPECT_TRUE(f.IsLoaded());
    EXPECT_EQ(Contents(f), first);
    // A second Open without Close keeps the first file.
    EXPECT_EQ(f.Open(b.c_str()), 0);
    EXPECT_EQ(Contents(f), first);
    EXPECT_EQ(f.Close(), 1);
    EXPECT_EQ(f.GetData(), nullptr);
    EXPECT_EQ(f.GetSize(), 0);
    ASSERT_EQ(f.Open(b.c_str()), 1);
    EXPECT_EQ(Contents(f), second);
}

TEST(FileCtrl, RefusesWhatIsNotAReadableNonEmptyRegularFile)
{
    TempFile empty(Bytes{});
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string missing = dir + "/no-such-calibration-file.BZ1";
    const std::string over_long = dir + "/" + std::string(5000, 'x');
    for (const char *path :
         {static_cast<const char *>(nullptr), empty.c_str(), missing.c_str(), dir.c_str(), over_long.c_str()}) {
        SCOPED_TRACE(path != nullptr ? path : "(null)");
        CFILECTRL f;
        EXPECT_EQ(f.Open(path), 0);
        EXPECT_FALSE(f.IsLoaded());
        EXPECT_EQ(f.GetData(), nullptr);
        EXPECT_EQ(f.GetSize(), 0);
    }
}

// A FIFO in a calibration file's place would block an ordinary open until a writer came.
TEST(FileCtrl, RefusesAFifoWithoutWaiting)
{
    const std::string path =
        std::filesystem::temp_directory_path().string() + "/file_ctrl_fifo_" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    CFILECTRL f;
    EXPECT_EQ(f.Open(path.c_str()), 0);
    ::unlink(path.c_str());
}

// A file above the bound is refused from its size alone (the test file is sparse: it holds no
// data, and reading it would give zeros).
TEST(FileCtrl, RefusesAnOversizedFileWithoutReadingIt)
{
    TempFile big(Bytes{1});
    ASSERT_EQ(::truncate(big.c_str(), CFILECTRL::kMaxFileSize + 1), 0);
    CFILECTRL f;
    EXPECT_EQ(f.Open(big.c_str()), 0);
    EXPECT_EQ(f.GetData(), nullptr);
    ASSERT_EQ(::truncate(big.c_str(), 64 * 1024), 0);
    ASSERT_EQ(f.Open(big.c_str()), 1);
    EXPECT_EQ(f.GetSize(), 64 * 1024);
}

// A file that delivers fewer bytes than its size said (as one cut short after it was sized does)
// is not loaded in part. Kernel attribute files say 4096 bytes and deliver a few.
TEST(FileCtrl, RefusesAFileShorterThanItsSize)
{
    const char *path = "/sys/devices/system/cpu/online";
    struct stat st {};
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || text.empty() ||
        static_cast<off_t>(text.size()) >= st.st_size) {
        GTEST_SKIP() << "no file here that is shorter than its size";
    }
    CFILECTRL f;
    EXPECT_EQ(f.Open(path), 0);
    EXPECT_EQ(f.GetData(), nullptr);
    EXPECT_EQ(f.GetSize(), 0);
}

} // namespace
