// The engine API's entry layer: handle checks, record versions, band clamping, logging, result
// mapping and the calibration tool launch.
#include "core/engine_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/debug_callback.h"
#include "core/isv_tool.h"
#include "qre_resource.h"
#include "qrell.h"
#include "support/fake_band_driver.h"
#include "support/fake_irac.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/temp_log_dir.h"

namespace {

namespace fs = std::filesystem;
using R = qrtest::SampleResource;

std::string AllLogs(const qrtest::TempLogDir &logs)
{
    std::string text;
    for (const std::string &name : logs.entries()) text += qrtest::read_file(logs.dir() / name);
    return text;
}

TEST(OptimizeParamsBandOut, ClampsToTheBandAndReportsAChange)
{
    struct Case {
        tagRECT clip, band, want;
        int changed;
    };
    const Case cases[] = {
        {{-4, 0, 9000, 2}, {0, 10, 4800, 12}, {0, 0, 4800, 2}, 1},
        {{0, 0, 4800, 2}, {0, 10, 4800, 12}, {0, 0, 4800, 2}, 0},
        {{0, 0, 100, 8}, {50, 0, 100, 4}, {0, 0, 50, 4}, 1},
        {{3, -1, 10, 2}, {0, 0, 20, 2}, {3, 0, 10, 2}, 1},
        {{0, 0, 2, 2}, {0, 0, 2, 1}, {0, 0, 2, 1}, 1}, // a one-line last band of the host API
    };
    for (const Case &c : cases) {
        tagRECT clip = c.clip;
        EXPECT_EQ(c.changed, OptimizeParamsBandOut(&clip, &c.band));
        EXPECT_EQ(c.want.left, clip.left);
        EXPECT_EQ(c.want.top, clip.top);
        EXPECT_EQ(c.want.right, clip.right);
        EXPECT_EQ(c.want.bottom, clip.bottom);
    }
}

// A job of the colour sample mode behind the exported entry points, with a fake band driver and a
// fake raster engine.
class EngineApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_.version = 8;
        ps_ = qrtest::sample_print_struct(R::kModes[0], R::kResolutions[0], true, &media_);
        ps_.src_format = 7;
        ps_.src_paper_size = {2400, 8000};
        ps_.src_print_area = {2300, 7800};
        ps_.src_print_area_ex = {2350, 7900};
        files_[0] = const_cast<char *>(file_.c_str());
        opt_.lppszRsc_File = files_;
        opt_.NumRsc = 1;
        opt_.lpfuncSpool = &qrtest::FakeSpool::spool;
        opt_.hParam = spool_.param();
    }
    void TearDown() override { qre_resUnLoadFile(); }

    HTOLVI3 Open()
    {
        HTOLVI3 handle = nullptr;
        EXPECT_EQ(0, InitJob(&handle, &ps_, &opt_));
        EXPECT_NE(nullptr, handle);
        return handle;
    }

    qrtest::TempLogDir logs_;
    qrtest::TempFile file_{qrtest::sample_model_resource()};
    char *files_[1] = {};
    qrtest::FakeIrac irac_;
    qrtest::FakeBandDriver band_;
    qrtest::FakeSpool spool_;
    tagMEDIAOPT_8 media_{};
    tagPRTSTRUCT3_12 ps_{};
    tagOPTION opt_{};
};

TEST_F(EngineApi, BandOutClampsACopyOfTheClipAndLogsTheWarning)
{
    HTOLVI3 job = Open();
    tagHTSTRUCT3_5 ht{};
    ht.version = 5;
    ht.color_correction = 2;
    ht.halftone_type = 1;
    ASSERT_EQ(0, InitPage(job, &ht));

    std::vector<uint8_t> bits(4800 * 4 * 2, 0x80);
    tagBANDBMP bmp{4800 * 4, bits.data()};
    tagRECT clip{-4, 0, 9000, 2};
    tagRECT band{0, 10, 4800, 12};
    ASSERT_EQ(0, BandOut(job, &clip, &bmp, nullptr, &band, nullptr));
    ASSERT_EQ(1u, band_.bands.size());
    EXPECT_EQ(0, band_.bands[0].clip.left);
    EXPECT_EQ(0, band_.bands[0].clip.top);
    EXPECT_EQ(4800, band_.bands[0].clip.right);
    EXPECT_EQ(2, band_.bands[0].clip.bottom);
    EXPECT_EQ(-4, clip.left); // the caller's rectangle is untouched
    EXPECT_EQ(9000, clip.right);
    std::string log = AllLogs(logs_);
    EXPECT_NE(std::string::npos, log.find("Warning: Optimized Parameters\n"));

    // A clip that fits: passed unchanged, no second warning.
    tagRECT fits{0, 0, 4800, 2};
    ASSERT_EQ(0, BandOut(job, &fits, &bmp, nullptr, &band, nullptr));
    log = AllLogs(logs_);
    EXPECT_EQ(log.find("Warning: Optimized"), log.rfind("Warning: Optimized"));

    // The job object's own codes pass through unchanged, with their failure message.
    band_.band_result = -3002;
    EXPECT_EQ(-3002, BandOut(job, &fits, &bmp, nullptr, &band, nullptr));
    EXPECT_NE(std::string::npos, AllLogs(logs_).find("failed to CTolvi::BandOut()   ErrorCode=-3002"));

    EXPECT_EQ(-1, TerminatePageEx(job, nullptr)); // refused, never read
    tagTPINFOSTRUCT end{1, 0};
    EXPECT_EQ(0, TerminatePageEx(job, &end));
    uint32_t amounts[QRELL_MAX_INKS] = {};
    EXPECT_EQ(0, GetInkAmount(job, amounts));
    EXPECT_EQ(0, DestroyJob(job));
}

TEST_F(EngineApi, CallsOutOfOrderAndRecordVersions)
{
    HTOLVI3 job = Open();
    std::vector<uint8_t> bits(16, 0);
    tagBANDBMP bmp{16, bits.data()};
    tagRECT r{0, 0, 4, 1};
    EXPECT_EQ(-2, BandOut(job, &r, &bmp, nullptr, &r, nullptr)); // no page
    tagHTSTRUCT3_5 ht{};
    EXPECT_EQ(-1, InitPage(job, &ht)); // version 0
    EXPECT_NE(std::string::npos, AllLogs(logs_).find("illegal structure version (HTSTRUCT3)   ErrorCode=-1"));
    tagPRTSTRUCT3_12 zero{};
    EXPECT_EQ(-1, ResetJob(&job, &zero, &opt_));
    EXPECT_NE(nullptr, job);
    EXPECT_EQ(0, DestroyJob(job));

    // A version-0 print record: no handle, and the log holds start, error and end.
    HTOLVI3 none = reinterpret_cast<HTOLVI3>(1);
    EXPECT_EQ(-1, InitJob(&none, &zero, &opt_));
    EXPECT_EQ(nullptr, none);
    const std::string log = AllLogs(logs_);
    const size_t error = log.rfind("illegal structure version (PRTSTRUCT3)   ErrorCode=-1");
    ASSERT_NE(std::string::npos, error);
    EXPECT_NE(std::string::npos, log.find("HTM1 Log End", error));
}

TEST_F(EngineApi, NullHandlesGiveMinusFiveAndAStandAloneLog)
{
    const size_t before = logs_.entries().size();
    EXPECT_EQ(-5, DestroyJob(nullptr));
    EXPECT_EQ(before + 1, logs_.entries().size());
    EXPECT_NE(std::string::npos, AllLogs(logs_).find("Illegal HTOLVI3 handle   ErrorCode=-5"));
    EXPECT_NE(std::string::npos, AllLogs(logs_).find("ZEPHAPI2::DestroyJob()"));
    tagTPINFOSTRUCT end{1, 0};
    tagHTSTRUCT3_5 ht{};
    uint32_t amounts[QRELL_MAX_INKS];
    EXPECT_EQ(-5, ResetJob(nullptr, &ps_, &opt_));
    EXPECT_EQ(-5, InitPage(nullptr, &ht));
    EXPECT_EQ(-5, BandOut(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(-5, TerminatePage(nullptr));
    EXPECT_EQ(-5, TerminatePageEx(nullptr, &end));
    EXPECT_EQ(-5, GetInkAmount(nullptr, amounts));
}

// The reset decisions the job hands to the debug callback.
std::vector<int32_t> g_reset_codes;
int32_t RecordResetDecision(int32_t code, int32_t, void *)
{
    if (code >= 1001 && code <= 1004) g_reset_codes.push_back(code);
    return 0;
}

// ResetJob through the exported entry point: the handle's job is kept when the new records equal
// its own, and ended and opened again on the same handle when they differ; record-version errors
// leave the job as it was, and a failed reopening leaves the handle with a closed job.
TEST_F(EngineApi, ResetJobKeepsOrRebuildsTheJobBehindTheSameHandle)
{
    g_reset_codes.clear();
    ps_.version = 12;
    ps_.ex_option2 |= QR_EXO2_CHECKFUNC;
    ps_.lpCheckFunc = &RecordResetDecision;
    HTOLVI3 job = Open();
    const HTOLVI3 opened = job;
    tagHTSTRUCT3_5 ht{};
    ht.version = 5;
    ht.color_correction = 2;
    ht.halftone_type = 1;
    ASSERT_EQ(0, InitPage(job, &ht));
    ASSERT_EQ(0, TerminatePage(job));
    const size_t sent = spool_.bytes().size();

    // Equal records: the open job goes on; nothing is sent and the engine job stays.
    tagPRTSTRUCT3_12 same = ps_;
    EXPECT_EQ(0, ResetJob(&job, &same, &opt_));
    EXPECT_EQ(opened, job);
    EXPECT_EQ(g_reset_codes, (std::vector<int32_t>{1002}));
    EXPECT_EQ(spool_.bytes().size(), sent);
    EXPECT_EQ(1, irac_.count("StartJob"));
    EXPECT_EQ(0, irac_.count("EndJob"));
    std::string log = AllLogs(logs_);
    EXPECT_NE(std::string::npos, log.find("ZEPHAPI2::ResetJob()"));

    // A media record of version 0 is refused before the job is asked; the job stays open.
    tagMEDIAOPT_8 bad_media{};
    tagPRTSTRUCT3_12 bad = ps_;
    bad.lpMediaOpt = &bad_media;
    EXPECT_EQ(-1, ResetJob(&job, &bad, &opt_));
    EXPECT_EQ(opened, job);
    EXPECT_NE(std::string::npos, AllLogs(logs_).find("illegal structure version (MEDIAOPT)   ErrorCode=-1"));
    EXPECT_EQ(g_reset_codes.size(), 1u);

    // Another quality: the document ends and a new job opens behind the same handle.
    tagPRTSTRUCT3_12 other = ps_;
    other.quality_type = ps_.quality_type + 1;
    EXPECT_EQ(0, ResetJob(&job, &other, &opt_));
    EXPECT_EQ(opened, job);
    EXPECT_EQ(g_reset_codes, (std::vector<int32_t>{1002, 1004}));
    EXPECT_EQ(1, irac_.count("EndJob"));
    EXPECT_EQ(2, irac_.count("StartJob"));
    EXPECT_GT(spool_.bytes().size(), sent); // the first document's end
    ASSERT_EQ(0, InitPage(job, &ht));
    ASSERT_EQ(0, TerminatePage(job));

    // A new job the print mode refuses (the photo-pattern bit without the photo bit): the old job
    // has ended, the handle stays, and it holds no open job.
    tagPRTSTRUCT3_12 refused = ps_;
    refused.mw_type |= QR_MWT_MPHXHPAT;
    EXPECT_EQ(-10, ResetJob(&job, &refused, &opt_));
    EXPECT_EQ(opened, job);
    EXPECT_NE(std::string::npos, AllLogs(logs_).find("failed to CTolvi::ResetJob()   ErrorCode=-10"));
    EXPECT_EQ(2, irac_.count("EndJob"));
    EXPECT_EQ(-2, InitPage(job, &ht));
    EXPECT_EQ(-2, DestroyJob(job));
    log = AllLogs(logs_);
    EXPECT_NE(std::string::npos, log.find("failed to CTolvi::DestroyJob()   ErrorCode=-2"));
    EXPECT_NE(std::string::npos, log.find("HTM1 Log End"));
    _DEBUG_SET_FUNCTION(nullptr);
}

// Records of two jobs open at once, by the function that received them.
std::vector<int32_t> g_first_job_codes;
std::vector<int32_t> g_second_job_codes;
int32_t RecordFirstJob(int32_t code, int32_t, void *)
{
    g_first_job_codes.push_back(code);
    return 0;
}
int32_t RecordSecondJob(int32_t code, int32_t, void *)
{
    g_second_job_codes.push_back(code);
    return 0;
}

// Each job's records go to the callback of its own print parameters, also while a later job is
// open with another callback or with none; a callback stored for the process does not see them.
TEST_F(EngineApi, EachOpenJobSendsItsRecordsToItsOwnCallback)
{
    g_first_job_codes.clear();
    g_second_job_codes.clear();
    // What a job sends as it opens: its print mode and the raster engine's three start records.
    const std::vector<int32_t> opened = {2001, 2201, 2202, 2203};
    const auto then = [](std::vector<int32_t> codes, std::initializer_list<int32_t> more) {
        codes.insert(codes.end(), more);
        return codes;
    };
    ps_.version = 12;
    const auto records = [&](QrCheckFunc function) {
        tagPRTSTRUCT3_12 ps = ps_;
        ps.ex_option2 |= function != nullptr ? QR_EXO2_CHECKFUNC : 0u;
        ps.lpCheckFunc = function;
        return ps;
    };
    tagPRTSTRUCT3_12 first_ps = records(&RecordFirstJob);
    tagPRTSTRUCT3_12 second_ps = records(&RecordSecondJob);
    tagPRTSTRUCT3_12 third_ps = records(nullptr);
    HTOLVI3 first = nullptr, second = nullptr, third = nullptr;
    ASSERT_EQ(0, InitJob(&first, &first_ps, &opt_));
    ASSERT_EQ(0, InitJob(&second, &second_ps, &opt_));
    ASSERT_EQ(0, InitJob(&third, &third_ps, &opt_));
    EXPECT_EQ(g_first_job_codes, opened);
    EXPECT_EQ(g_second_job_codes, opened);
    _DEBUG_SET_FUNCTION(&RecordSecondJob);

    // Records kept (1002): each job's reset reports to its own callback, the third's to none.
    struct Step {
        const char *what;
        HTOLVI3 *job;
        tagPRTSTRUCT3_12 *ps;
        std::vector<int32_t> first, second;
    };
    const Step steps[] = {
        {"the first job", &first, &first_ps, then(opened, {1002}), opened},
        {"the third job", &third, &third_ps, then(opened, {1002}), opened},
        {"the second job", &second, &second_ps, then(opened, {1002}), then(opened, {1002})},
    };
    for (const Step &step : steps) {
        tagPRTSTRUCT3_12 same = *step.ps;
        EXPECT_EQ(0, ResetJob(step.job, &same, &opt_)) << step.what;
        EXPECT_EQ(g_first_job_codes, step.first) << step.what;
        EXPECT_EQ(g_second_job_codes, step.second) << step.what;
    }
    // A rebuild of the first job (another quality) reports it and opens the job again: all of it
    // reaches the first job's callback.
    tagPRTSTRUCT3_12 other = first_ps;
    other.quality_type = first_ps.quality_type + 1;
    EXPECT_EQ(0, ResetJob(&first, &other, &opt_));
    EXPECT_EQ(g_first_job_codes, then(then(opened, {1002, 1004}), {2001, 2201, 2202, 2203}));
    EXPECT_EQ(g_second_job_codes, then(opened, {1002}));
    EXPECT_EQ(0, DestroyJob(third));
    EXPECT_EQ(0, DestroyJob(second));
    EXPECT_EQ(0, DestroyJob(first));
    _DEBUG_SET_FUNCTION(nullptr);
}

// ---- calibration tool ---------------------------------------------------------------------------

class CalibTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qr_calib_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        // The tool records its arguments and whether descriptor 77 reached it, then exits with the
        // status in the file "status" (or kills itself for "signal").
        for (const char *name : {"isvtool_usb", "isvtool_lan"}) {
            const fs::path tool = dir_ / name;
            std::ofstream(tool) << "#!/bin/sh\n"
                                << "printf '%s\\n' \"$(basename \"$0\")\" \"$@\" > '" << (dir_ / "args").string()
                                << "'\n"
                                << "if [ -e /proc/$$/fd/77 ]; then echo open; else echo closed; fi > '"
                                << (dir_ / "fd").string() << "'\n"
                                << "s=$(cat '" << (dir_ / "status").string() << "')\n"
                                << "if [ \"$s\" = signal ]; then kill -9 $$; fi\n"
                                << "exit $s\n";
            fs::permissions(tool, fs::perms::owner_all);
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    int32_t Run(const std::string &status, int connection = 0, const char *printer = "Printer; rm -rf x",
                const char *calib = "/calib dir")
    {
        std::ofstream(dir_ / "status") << status;
        tool_dir_ = dir_.string();
        tag_CalibDataReq_1 request{1, tool_dir_.data(), connection, const_cast<char *>(printer),
                                   const_cast<char *>(calib)};
        return GetCalibData(&request);
    }
    std::string Read(const char *name) { return qrtest::read_file(dir_ / name); }

    qrtest::TempLogDir logs_;
    fs::path dir_;
    std::string tool_dir_;
};

TEST_F(CalibTool, ExitStatusesMapToTheCodesTable)
{
    const std::pair<const char *, int32_t> cases[] = {
        {"0", 0},        {"1", -10001},   {"2", 0},           {"3", -10003}, {"4", -10004},
        {"5", -10005},   {"100", -10005}, {"6", -10006},      {"7", -10007}, {"11", -10011},
        {"127", -10127}, {"42", 0},       {"signal", -10000}, // ended without an exit status
    };
    for (const auto &[status, code] : cases) EXPECT_EQ(code, Run(status)) << status;
    EXPECT_EQ(-10000, ConvertISVTool_Error(10000));
    EXPECT_NE(std::string::npos, AllLogs(logs_).find("Error4 CID  ErrorCode=1"));
}

TEST_F(CalibTool, ArgumentsGoAsAVectorWithoutShellAndDescriptorsClosed)
{
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(77, dup2(fd, 77));
    close(fd);
    EXPECT_EQ(0, Run("0"));
    close(77);
    EXPECT_EQ("isvtool_usb\nPrinter; rm -rf x\n/calib dir\n-c\n", Read("args"));
    EXPECT_EQ("closed\n", Read("fd"));
    EXPECT_EQ(-10001, Run("1", 1));
    EXPECT_EQ("isvtool_lan\nPrinter; rm -rf x\n/calib dir\n-c\n", Read("args"));
    EXPECT_NE(std::string::npos, AllLogs(logs_).find("Error1 CID   ErrorCode=1"));
    // The request's pointers are kept.
    EXPECT_STREQ("Printer; rm -rf x", PrinterName);
    EXPECT_STREQ("/calib dir", DirectoryPath);
}

TEST_F(CalibTool, UnsafeRequestsAreRefusedWithoutStartingTheTool)
{
    struct Case {
        const char *tool_dir; // null: the test's directory
        const char *printer;
        const char *calib;
    };
    const std::string up = dir_.string() + "/../" + dir_.filename().string();
    const Case cases[] = {
        {"relative/dir", "P", "/c"}, {up.c_str(), "P", "/c"},   {nullptr, "-c", "/c"},    {nullptr, "../P", "/c"},
        {nullptr, "P", "-x"},        {nullptr, "P", "/a/../b"}, {nullptr, nullptr, "/c"},
    };
    // The names of the last accepted request stay for later jobs; a refused one leaves them alone.
    EXPECT_EQ(0, Run("0", 0, "Kept", "/kept"));
    fs::remove(dir_ / "args");
    for (const Case &c : cases) {
        std::string tool_dir = c.tool_dir != nullptr ? c.tool_dir : dir_.string();
        tag_CalibDataReq_1 request{1, tool_dir.data(), 0, const_cast<char *>(c.printer), const_cast<char *>(c.calib)};
        EXPECT_EQ(-10127, GetCalibData(&request)) << tool_dir << " " << (c.printer ? c.printer : "(null)");
        EXPECT_FALSE(fs::exists(dir_ / "args"));
        EXPECT_STREQ("Kept", PrinterName);
        EXPECT_STREQ("/kept", DirectoryPath);
    }
    // A printer name with a dot inside is a plain name.
    EXPECT_EQ(0, Run("0", 0, "P.Q", "/c"));
    tag_CalibDataReq_1 missing{1, nullptr, 0, const_cast<char *>("P"), const_cast<char *>("/c")};
    EXPECT_EQ(-10127, GetCalibData(&missing));
    EXPECT_EQ(-10000, GetCalibData(nullptr));
}

// The request takes exactly the names a later job takes to name its calibration files: a name the
// job would refuse never reaches the tool, and one the job takes does.
TEST_F(CalibTool, RequestAndJobShareOneNameRule)
{
    // directory + "/" + name + ".HC1" and its zero in 260 bytes: 253 bytes of directory fit with
    // the name "P", 254 do not.
    const std::string fits = "/" + std::string(252, 'd');
    const std::string too_long = "/" + std::string(253, 'd');
    struct Case {
        const char *printer;
        const char *calib;
        bool allowed;
    };
    const Case cases[] = {
        {"/etc/passwd", "/c", false},
        {"sub/P1", "/c", false},
        {"P1/", "/c", false},
        {"", "/c", false},
        {"..", "/c", false},
        {"P..Q", "/c", false},
        {"-P", "/c", false},
        {nullptr, "/c", false},
        {"P1", "relative/calib", false},
        {"P1", "calib", false},
        {"P1", "", false},
        {"P1", "/c/../d", false},
        {"P1", nullptr, false},
        {"P", too_long.c_str(), false},
        {"P", fits.c_str(), true},
        {"PX-9 (office)", "/var/calib dir", true},
        {"P.1", "/c/./d", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.printer ? c.printer : "(null)") << " in "
                                        << (c.calib ? c.calib : "(null)"));
        fs::remove(dir_ / "args");
        EXPECT_EQ(c.allowed ? 0 : -10127, Run("0", 0, c.printer, c.calib));
        EXPECT_EQ(c.allowed, fs::exists(dir_ / "args"));
        CISVTool job_files;
        EXPECT_EQ(c.allowed ? 1 : 0, job_files.CreateFilePathName(c.printer, c.calib));
    }
}

} // namespace
