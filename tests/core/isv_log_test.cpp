/*
 * Runs CISVLog against a temporary directory and judges it by the files left there. A log object
 * picks its path and writes a start message when it is constructed, appends through _MESSAGE_X or
 * Text, and writes an end message when it is destroyed, so the tests use inner blocks to decide
 * when that last write happens. The static call needs no object and makes a one-message file. The
 * remaining tests change the directory, the chosen name or the file between calls and check that
 * logging stops, moves on or resumes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/isv_log.h"
#include "support/temp_log_dir.h"

namespace fs = std::filesystem;
using qrtest::read_file;
using qrtest::write_file;

namespace {

std::string header(const std::string &title)
{
    return qrtest::log_header(title);
}

// Gives each test its own directory. tmp_ must stay declared before root_ and dir_, because
// members are initialised in declaration order and both are read from it.
class IsvLog : public ::testing::Test {
protected:
    fs::path name(int n) const { return tmp_.file(n); }
    std::vector<std::string> entries() const { return tmp_.entries(); }

    qrtest::TempLogDir tmp_;
    const fs::path root_ = tmp_.root();
    const fs::path dir_ = tmp_.dir();
};

} // namespace

TEST_F(IsvLog, JobLogHoldsStartMessagesAndEndInOneFile)
{
    // Declared outside the block and copied from Path(), so the name is still usable after the log
    // has been destroyed and its end message written.
    std::string path;
    {
        CISVLog log;
        path = log.Path();
        // An empty text still writes its header, which is why the expected content has two InitJob
        // headers in a row.
        log._MESSAGE_X("ZEPHAPI2::InitJob()", "%s", "");
        log._MESSAGE_X("ZEPHAPI2::InitJob()", "End   ErrorCode=%d\n\n", 0);
    }
    EXPECT_EQ(path, name(0).string());
    const std::string expected = header("HTM1 Log Start") + path + "\n\n" + header("ZEPHAPI2::InitJob()") +
                                 header("ZEPHAPI2::InitJob()") + "End   ErrorCode=0\n\n" + header("HTM1 Log End") +
                                 "\n\n";
    EXPECT_EQ(read_file(path), expected);

    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits as well, so the mode has to be exactly
    // 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(IsvLog, WithoutTheDirectoryNothingIsWritten)
{
    const fs::path missing = root_ / "absent";
    CISVLog::SetDirectoryForTests(missing.c_str());
    {
        CISVLog log;
        log._MESSAGE_X("title", "text %d", 1);
    }
    CISVLog::_STATIC_MESSAGE_X("title", "Illegal HTOLVI3 handle   ErrorCode=%d\n\n", -5);
    // Neither the object nor the static call may create the absent directory.
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(IsvLog, FileNameTakesTheFirstFreeNumberOfTheSecond)
{
    struct Case {
        std::vector<int> existing;
        int chosen;
    };
    // Gaps are filled before the sequence is extended: with 0 and 2 taken the choice is 1, not 3.
    const Case cases[] = {
        {{}, 0}, {{0}, 1}, {{0, 1, 2}, 3}, {{1}, 0}, {{0, 2}, 1},
    };
    for (const Case &c : cases) {
        for (const auto &e : fs::directory_iterator(dir_)) fs::remove(e.path());
        for (int n : c.existing) write_file(name(n), "old");
        char path[ISVLOG_PATH_SIZE];
        CISVLog::GenerateFilePath(path);
        EXPECT_EQ(std::string(path), name(c.chosen).string());
        {
            CISVLog log;
            // Getting the same name again shows that GenerateFilePath only chooses and creates
            // nothing. Had it created 1 in the {0, 2} case, the log would have moved on to 3.
            EXPECT_EQ(std::string(log.Path()), name(c.chosen).string());
        }
        for (int n : c.existing) EXPECT_EQ(read_file(name(n)), "old");
        EXPECT_NE(read_file(name(c.chosen)).find("HTM1 Log End"), std::string::npos);
    }
}

TEST_F(IsvLog, WhenAllHundredNamesExistTheNinetyNinthIsChosenButNeverWritten)
{
    for (int n = 0; n <= 99; ++n) write_file(name(n), "old");
    char path[ISVLOG_PATH_SIZE];
    CISVLog::GenerateFilePath(path);
    // With no number free the result is still a usable path, but it names an existing file. The
    // later checks show that its content survives and that no extra file appears.
    EXPECT_EQ(std::string(path), name(99).string());
    {
        CISVLog log;
        EXPECT_EQ(std::string(log.Path()), name(99).string());
        log._MESSAGE_X("title", "text");
    }
    CISVLog::_STATIC_MESSAGE_X("title", "text");
    for (int n = 0; n <= 99; ++n) EXPECT_EQ(read_file(name(n)), "old") << n;
    EXPECT_EQ(entries().size(), 100u);
}

TEST_F(IsvLog, EachStandAloneMessageStartsAFileOfItsOwn)
{
    CISVLog::_STATIC_MESSAGE_X("ZEPHAPI2::DestroyJob()", "Illegal HTOLVI3 handle   ErrorCode=%d\n\n", -5);
    CISVLog::_STATIC_MESSAGE_X("ZEPHAPI2::BandOut()", "Illegal HTOLVI3 handle   ErrorCode=%d\n\n", -5);
    // The exact comparison also shows that a stand-alone message has no start or end header around
    // it. The second call gets number 1 because the first has already created number 0.
    EXPECT_EQ(read_file(name(0)), header("ZEPHAPI2::DestroyJob()") + "Illegal HTOLVI3 handle   ErrorCode=-5\n\n");
    EXPECT_EQ(read_file(name(1)), header("ZEPHAPI2::BandOut()") + "Illegal HTOLVI3 handle   ErrorCode=-5\n\n");
}

TEST_F(IsvLog, SymbolicLinkAtTheChosenNameIsNeverFollowed)
{
    const fs::path target = root_ / "target";
    write_file(target, "victim");
    fs::create_symlink(target, name(0));
    // The link makes its name taken; the log moves on.
    {
        CISVLog log;
        EXPECT_EQ(std::string(log.Path()), name(1).string());
    }
    // A link planted after the name was chosen: creation refuses it and takes the next number.
    fs::create_symlink(target, name(2));
    ISVLogFile file{};
    std::snprintf(file.path, sizeof file.path, "%s", name(2).c_str());
    // Number 2 is now a link, and 0 and 1 are taken, so the call ends at 3. It rewrites file.path
    // to the name it really opened and returns a descriptor that the caller must close.
    const int fd = CISVLog::fopen_at_avoiding_link(file);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(std::string(file.path), name(3).string());
    EXPECT_EQ(read_file(target), "victim");
    EXPECT_TRUE(fs::is_symlink(name(0)));
    EXPECT_TRUE(fs::is_symlink(name(2)));
}

TEST_F(IsvLog, FileSwappedBetweenMessagesIsNotWritten)
{
    const fs::path target = root_ / "target";
    write_file(target, "victim");
    CISVLog log;
    const fs::path path = log.Path();
    log._MESSAGE_X("one", "first");
    // Snapshot after the first message. The last check compares against it, so messages two and
    // three must be dropped rather than kept and written later.
    const std::string before = read_file(path);

    // Replaced by a link to another file.
    fs::rename(path, root_ / "moved");
    fs::create_symlink(target, path);
    log._MESSAGE_X("two", "second");
    EXPECT_EQ(read_file(target), "victim");
    fs::remove(path);

    // Replaced by another regular file under the same name.
    write_file(path, "other");
    log._MESSAGE_X("three", "third");
    // A regular file with the right name is not enough: the log must recognise the very file it
    // created.
    EXPECT_EQ(read_file(path), "other");
    fs::remove(path);

    // The original file back under its name: messages resume.
    fs::rename(root_ / "moved", path);
    log._MESSAGE_X("four", "fourth");
    // A rename keeps the file's identity, so moving the original back is enough for the same log
    // object to continue.
    EXPECT_EQ(read_file(path), before + header("four") + "fourth");
}

TEST_F(IsvLog, FileWithASecondHardLinkIsNotWritten)
{
    CISVLog log;
    const fs::path path = log.Path();
    const std::string before = read_file(path);
    const fs::path second = root_ / "second";
    fs::create_hard_link(path, second);
    log._MESSAGE_X("linked", "text");
    // The second name raises the link count to 2 and the message is dropped. Once that name is
    // removed, writing resumes without it.
    EXPECT_EQ(read_file(path), before);
    fs::remove(second);
    log._MESSAGE_X("unlinked", "text");
    EXPECT_EQ(read_file(path), before + header("unlinked") + "text");
}

TEST_F(IsvLog, UnsafeDirectoriesSwitchLoggingOff)
{
    const fs::path real = root_ / "real";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    const fs::path link = root_ / "link";
    fs::create_symlink(real, link);
    const fs::path open_to_all = root_ / "open";
    ASSERT_EQ(mkdir(open_to_all.c_str(), 0700), 0);
    // mkdir applies the umask to its mode, so the wide permissions are set by a separate chmod,
    // which does not.
    ASSERT_EQ(chmod(open_to_all.c_str(), 0777), 0);
    const fs::path sticky = root_ / "sticky";
    ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);

    struct Case {
        fs::path directory;
        fs::path listed; // where a file would appear
        bool logs;
    };
    // The link case must run before the one for real: both count the files in real, and the link
    // case expects none there.
    const Case cases[] = {
        {link, real, false},
        {open_to_all, open_to_all, false},
        {sticky, sticky, true},
        {real, real, true},
    };
    for (const Case &c : cases) {
        CISVLog::SetDirectoryForTests(c.directory.c_str());
        {
            CISVLog log;
        }
        CISVLog::_STATIC_MESSAGE_X("title", "text");
        const auto count = std::distance(fs::directory_iterator(c.listed), fs::directory_iterator());
        // Two files where logging works: one from the log object and one from the static message.
        EXPECT_EQ(count, c.logs ? 2 : 0) << c.directory;
    }
}

TEST_F(IsvLog, DirectoryOfAnotherUserIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs to hand the directory to another user";
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    {
        CISVLog log;
    }
    EXPECT_TRUE(entries().empty());
    ASSERT_EQ(chown(dir_.c_str(), 0, 0), 0); // root's own directory is accepted
    {
        CISVLog log;
    }
    // Exactly one file, so the first log left nothing behind while the directory had another
    // owner.
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(IsvLog, LongTextAndTitleAreCutAndTheFileStaysWellFormed)
{
    CISVLog log;
    const fs::path path = log.Path();
    const std::string before = read_file(path);
    const std::string long_name(3000, 'n');
    log._MESSAGE_X("ZEPHAPI2::TOLVIOPT", "[TOLVIOPT]\nlpszHT_File = %s\n", long_name.c_str());
    log._MESSAGE_X("next", "after");
    // The formatted text keeps 2047 characters. The prefix takes 25, leaving 2022 of the 3000 n's,
    // and the closing newline is lost, so the next header follows directly.
    const std::string text = ("[TOLVIOPT]\nlpszHT_File = " + long_name).substr(0, 2047);
    EXPECT_EQ(read_file(path), before + header("ZEPHAPI2::TOLVIOPT") + text + header("next") + "after");

    const std::string long_title(600, 't');
    log.Text(long_title.c_str(), "x");
    // The limit of 511 characters applies to the whole header, not to the title alone. The text
    // after it is still written.
    const std::string cut_header = header(long_title).substr(0, 511);
    EXPECT_EQ(read_file(path),
              before + header("ZEPHAPI2::TOLVIOPT") + text + header("next") + "after" + cut_header + "x");
}

TEST_F(IsvLog, MessagesFromSeveralThreadsDoNotInterleave)
{
    CISVLog log;
    const fs::path path = log.Path();
    constexpr int kThreads = 4;
    constexpr int kMessages = 50;
    // With the "<t:" and ">" around it the text is 1504 characters, below the 2047 limit, so a
    // block that fails to match is not merely a truncated one.
    const std::string body(1500, 'b');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, &body, t] {
            for (int i = 0; i < kMessages; ++i) log._MESSAGE_X("thread", "<%d:%s>", t, body.c_str());
        });
    }
    for (auto &th : threads) th.join();
    const std::string content = read_file(path);
    std::string expected_block[kThreads];
    for (int t = 0; t < kThreads; ++t)
        expected_block[t] = header("thread") + "<" + std::to_string(t) + ":" + body + ">";
    // Walk the file message by message: each one whole.
    size_t pos = content.find(header("thread"));
    int seen = 0;
    while (pos != std::string::npos && pos < content.size()) {
        bool matched = false;
        for (const std::string &block : expected_block) {
            if (content.compare(pos, block.size(), block) == 0) {
                pos += block.size();
                matched = true;
                break;
            }
        }
        ASSERT_TRUE(matched) << "message " << seen << " is broken";
        ++seen;
        // The log is still open, so no end message follows. After the last block pos equals the
        // content size, which compare accepts, and the empty remainder ends the loop.
        if (content.compare(pos, header("thread").size(), header("thread")) != 0) break;
    }
    // 4 threads times 50 messages gives 200 whole blocks. The order between threads is left open.
    EXPECT_EQ(seen, kThreads * kMessages);
}
