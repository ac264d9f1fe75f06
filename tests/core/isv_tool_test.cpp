/*
 * Tests CISVTool in two halves. The first needs no port: it builds the three calibration file
 * names from a directory and a printer, loads those files, and maps result codes. The second
 * installs a table of fake entry points through CISVTOOLDLL, so ConnectPrinter and the Get calls
 * end up in functions that record what they received in a FakeTool reached through g_tool. The
 * tests then compare the recorded calls, the port and the converted codes.
 */
#include "core/isv_tool.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/isvtool_dll.h"
#include "support/byte_writer.h"

namespace {

namespace fs = std::filesystem;

// A port tool that records its calls.
struct FakeTool {
    std::vector<std::string> calls; // name and argument
    int32_t open_result = 0;
    int32_t write_result = 0;
    // Only its address matters: it serves as the port handle, so FakeClose can tell whether it got
    // back the one FakeOpen gave out.
    int port_storage = 0;
    int32_t connection = 0;
};
// The entry points are plain functions with no context argument, so they find the current test's
// recorder here. It must be set before any of them is called.
FakeTool *g_tool = nullptr;

int32_t FakeOpen(void **port, const char *printer, int32_t connection)
{
    g_tool->calls.push_back(std::string("Open ") + printer);
    g_tool->connection = connection;
    *port = &g_tool->port_storage;
    // The port has been filled in even when open_result reports a failure, so callers have to go
    // by the return value.
    return g_tool->open_result;
}
int32_t FakeClose(void *port)
{
    g_tool->calls.push_back(port == &g_tool->port_storage ? "Close port" : "Close other");
    return 0;
}
int32_t FakeCid(void *, const char *target)
{
    g_tool->calls.push_back(std::string("Cid ") + target);
    return g_tool->write_result;
}
int32_t FakeIms(void *, const char *target)
{
    g_tool->calls.push_back(std::string("Ims ") + target);
    return g_tool->write_result;
}
int32_t FakeHead(void *, const char *target)
{
    g_tool->calls.push_back(std::string("Head ") + target);
    return g_tool->write_result;
}
// Initialised by position, so the order must match the fields of IsvToolEntryPoints.
const IsvToolEntryPoints kFakeTool = {FakeOpen, FakeClose, FakeCid, FakeIms, FakeHead};

TEST(ISVTool, FileNamesAreTheDirectoryThePrinterAndTheSuffixes)
{
    CISVTool tool;
    ASSERT_EQ(tool.CreateFilePathName("PX-9", "/var/calib"), 1);
    EXPECT_STREQ(tool.CidFileName(), "/var/calib/PX-9.HC1");
    EXPECT_STREQ(tool.IMSFileName(), "/var/calib/PX-9.CA1");
    EXPECT_STREQ(tool.RCFileName(), "/var/calib/PX-9.BZ1");

    // The longest directory whose names still fit 260 bytes with their terminator.
    const std::string fits = "/" + std::string(260 - 1 - 1 - 4 - 4 - 1, 'd');
    ASSERT_EQ(tool.CreateFilePathName("PX-9", fits.c_str()), 1);
    // The directory is 250 characters: a slash and 249 d's. A separator, four for the printer and
    // four for the suffix make 259, and the terminator fills the 260th byte.
    EXPECT_EQ(std::string(tool.RCFileName()).size(), 259u);
}

// Refused requests leave no names behind, so no earlier printer's files are read afterwards.
TEST(ISVTool, RefusedNamesLeaveNoFileNames)
{
    // One d more than the longest directory that fits: names would need 261 bytes with the
    // terminator.
    const std::string too_long = "/" + std::string(260 - 1 - 1 - 4 - 4, 'd');
    struct Case {
        const char *printer;
        const char *directory;
    };
    // Refused are null arguments, a relative directory, an empty printer, one containing a slash,
    // "..", a leading dash and an overlong result.
    const Case cases[] = {
        {nullptr, nullptr},   {"PX-9", nullptr},          {nullptr, "/var/calib"}, {"PX-9", "var/calib"},
        {"", "/var/calib"},   {"a/b", "/var/calib"},      {"../x", "/var/calib"},  {"..", "/var/calib"},
        {"-c", "/var/calib"}, {"PX-9", too_long.c_str()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.printer ? c.printer : "(null)") << " in "
                                        << (c.directory ? c.directory : "(null)"));
        CISVTool tool;
        // Valid names are set first, so the empty strings below prove that a refusal clears them
        // and does not merely leave a new object untouched.
        ASSERT_EQ(tool.CreateFilePathName("PX-9", "/var/calib"), 1);
        EXPECT_EQ(tool.CreateFilePathName(c.printer, c.directory), 0);
        EXPECT_STREQ(tool.CidFileName(), "");
        EXPECT_STREQ(tool.IMSFileName(), "");
        EXPECT_STREQ(tool.RCFileName(), "");
        EXPECT_EQ(tool.OpenCidFile(), 0);
    }
}

TEST(ISVTool, EachOpenLoadsItsOwnFile)
{
    // The process id keeps test runs at the same time from sharing a directory.
    const fs::path dir = fs::temp_directory_path() / ("isv_tool_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    auto write = [&](const char *name, const std::string &text) { std::ofstream(dir / name) << text; };
    write("PX.HC1", "cid");
    write("PX.CA1", "ims!");
    write("PX.BZ1", "raster");
    {
        CISVTool tool;
        ASSERT_EQ(tool.CreateFilePathName("PX", dir.c_str()), 1);
        ASSERT_EQ(tool.OpenCidFile(), 1);
        ASSERT_EQ(tool.OpenIMSFile(), 1);
        ASSERT_EQ(tool.OpenRCFile(), 1);
        // The three contents have different lengths, so a mix-up between the files would show in
        // the sizes.
        EXPECT_EQ(tool.CidFile().GetSize(), 3);
        EXPECT_EQ(tool.IMSFile().GetSize(), 4);
        EXPECT_EQ(tool.RCFile().GetSize(), 6);
        // Each open reloads: a changed file is read again.
        write("PX.HC1", "cid-2");
        ASSERT_EQ(tool.OpenCidFile(), 1);
        // The length is passed explicitly, so the check does not depend on a terminator after the
        // loaded bytes.
        EXPECT_EQ(std::string(static_cast<const char *>(tool.CidFile().GetData()), 5), "cid-2");
        fs::remove(dir / "PX.BZ1");
        EXPECT_EQ(tool.OpenRCFile(), 0);
        // A failed reload must also drop the six bytes loaded earlier, or old data would pass for
        // the current file.
        EXPECT_FALSE(tool.RCFile().IsLoaded());
    }
    fs::remove_all(dir);
}

TEST(ISVTool, PortCodesAndToolExitStatuses)
{
    struct Case {
        int in, port, exit_status;
    };
    // The port tool's codes and the calibration program's exit statuses differ in what they
    // count as success and in how they map the rest.
    const Case cases[] = {
        {0, 0, 0},           {1, -10001, -10001},   {2, -10002, 0},        {3, -10003, -10003}, {4, -10004, -10004},
        {5, -10005, -10005}, {6, -10006, -10006},   {7, -10007, -10007},   {8, 0, 0},           {11, -10011, -10011},
        {14, 0, 0},          {100, -10100, -10005}, {127, -10127, -10127}, {255, -10255, 0},    {10000, -10000, -10000},
        {-3, -9997, 0},
    };
    for (const auto &c : cases) {
        // For the port, 0, 8 and 14 are success and most others become -10000 minus the code: 5
        // gives -10005 and -3 gives -9997. The value 10000 gives -10000, not -20000.
        EXPECT_EQ(CISVTool::ConvertISVToolError(c.in), c.port) << c.in;
        // Exit statuses 2, 255 and -3 also count as success here, and 100 shares -10005 with
        // status 5.
        EXPECT_EQ(ConvertISVTool_Error(c.in), c.exit_status) << c.in;
    }
}

// Installs the fake table for one test and removes it afterwards, so later tests do not call into
// it. request_ points into the arrays declared beside it, which live as long as it does.
class ISVToolPort : public ::testing::Test {
protected:
    ISVToolPort()
    {
        g_tool = &fake_;
        CISVTOOLDLL::SetEntryPointsForTests(&kFakeTool);
    }
    ~ISVToolPort() override { CISVTOOLDLL::SetEntryPointsForTests(nullptr); }

    FakeTool fake_;
    char tool_dir_[16] = "/opt/tools";
    char printer_[8] = "PX";
    char calib_dir_[16] = "/var/calib";
    tag_CalibDataReq_1 request_{1, tool_dir_, 1, printer_, calib_dir_};
};

TEST_F(ISVToolPort, ConnectNamesTheFilesAndOpensThePort)
{
    {
        CISVTool tool;
        EXPECT_EQ(tool.GetCidData(), -10); // no tool yet
        ASSERT_EQ(tool.ConnectPrinter(&request_), 0);
        EXPECT_STREQ(tool.CidFileName(), "/var/calib/PX.HC1");
        EXPECT_EQ(fake_.connection, 1);
        EXPECT_EQ(tool.Port(), &fake_.port_storage);
        fake_.write_result = 3;
        // The fake's result passes through the port mapping: 3 comes back as -10003, while 14
        // below counts as success.
        EXPECT_EQ(tool.GetCidData(), -10003);
        fake_.write_result = 14;
        EXPECT_EQ(tool.GetImsData(), 0);
        EXPECT_EQ(tool.GetHeadData(), 0);
    }
    // Compared after the block because destroying the tool is what closes the port. The early
    // GetCidData adds no entry, so it never reached the port tool.
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"Open PX", "Cid /var/calib/PX.HC1", "Ims /var/calib/PX.CA1",
                                                     "Head /var/calib/PX.BZ1", "Close port"}));
}

TEST_F(ISVToolPort, ConnectFailures)
{
    CISVTool tool;
    EXPECT_EQ(tool.ConnectPrinter(nullptr), -10);
    request_.lpszCalibDirectory = nullptr;
    EXPECT_EQ(tool.ConnectPrinter(&request_), -10);
    // Restored so that the next attempt gets past the argument checks and fails in the open
    // itself, where code 5 becomes -10005.
    request_.lpszCalibDirectory = calib_dir_;
    fake_.open_result = 5;
    EXPECT_EQ(tool.ConnectPrinter(&request_), -10005);

    // A tool whose entry points cannot be stored.
    IsvToolEntryPoints broken = kFakeTool;
    // A single null entry is enough for the table to be refused: connecting gives -10 and leaves
    // no port.
    broken.GetHeadData = nullptr;
    CISVTOOLDLL::SetEntryPointsForTests(&broken);
    CISVTool other;
    EXPECT_EQ(other.ConnectPrinter(&request_), -10);
    EXPECT_EQ(other.Port(), nullptr);
}

} // namespace
