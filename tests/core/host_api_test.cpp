// The host API through its exported functions: job header and trailer byte for byte, job names,
// codes, the stream's short writes and failures, and the two-line band accumulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host_api.h"
#include "qrcg.h"
#include "qre_resource.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace {

using qrtest::Bytes;

Bytes B(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
    return b;
}

Bytes Text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The job header of a job named `name` at 2026-01-14 09:30:12, one entry per write, typed from
// the header table.
std::vector<Bytes> ExpectedHeader(const std::string &name)
{
    return {
        Cat({B({0x00, 0x00, 0x00, 0x1B, 0x01}), Text("@QJL 1284.4\n@QJL     \n")}),
        B({0x1B, 0x40}),
        B({0x1B, 0x40}),
        Cat({B({0x1B, 0x28, 0x52, 0x08, 0x00, 0x00}), Text("REMOTE1")}),
        B({'T', 'I', 0x08, 0x00, 0x00, 0x07, 0xEA, 0x01, 0x0E, 0x09, 0x1E, 0x0C}),
        B({'J', 'S', 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}),
        Cat({B({'J', 'H', static_cast<int>(name.size() + 6), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), Text(name)}),
        B({'H', 'D', 0x03, 0x00, 0x00, 0x03, 0x04}),
        B({0x1B, 0x00, 0x00, 0x00}),
    };
}

std::vector<Bytes> ExpectedTrailer()
{
    return {
        B({0x1B, 0x40}),
        Cat({B({0x1B, 0x28, 0x52, 0x08, 0x00, 0x00}), Text("REMOTE1")}),
        B({'L', 'D', 0x00, 0x00}),
        B({'J', 'E', 0x01, 0x00, 0x00}),
        B({0x1B, 0x00, 0x00, 0x00}),
    };
}

size_t TotalSize(const std::vector<Bytes> &writes)
{
    size_t n = 0;
    for (const Bytes &w : writes) n += w.size();
    return n;
}

class HostApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        qrcg_reset_stream_error_for_tests();
        ASSERT_EQ(0, qrcgInitialize("sample", &host_.callbacks()));
    }
    void TearDown() override
    {
        EXPECT_EQ(0, qrcgRelease());
        EXPECT_EQ(0, host_.live_blocks());
        qrcg_reset_stream_error_for_tests();
    }

    // Options that convert on the sample model: colour, 600 x 600, a small custom page.
    void SetSampleOptions()
    {
        ASSERT_EQ(0, qrcgSetResource(1, file_.c_str()));
        ASSERT_EQ(0, qrcgSetPrintOption("MediaType", "PlainPaper_Std_Speed"));
        ASSERT_EQ(0, qrcgSetPrintOption("Color", "Color"));
        ASSERT_EQ(0, qrcgSetPrintOption("HighSpeed", "On"));
        ASSERT_EQ(0, qrcgSetPrintOption("PageSize", "custom.4x5in"));
    }

    qrtest::QrcgTestHost host_;
    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

TEST_F(HostApi, HeaderAndTrailerAreTheTablesByteForByte)
{
    SetSampleOptions();
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "AB"));
    const std::vector<Bytes> header = ExpectedHeader("AB");
    ASSERT_GE(host_.writes.size(), header.size());
    EXPECT_EQ(85u + 2u, TotalSize(header));
    for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(header[i], host_.writes[i]) << "header write " << i;

    host_.clear_stream();
    ASSERT_EQ(0, qrcgEndJob());
    const std::vector<Bytes> trailer = ExpectedTrailer();
    EXPECT_EQ(28u, TotalSize(trailer));
    ASSERT_GE(host_.writes.size(), trailer.size());
    const std::vector<Bytes> tail(host_.writes.end() - static_cast<long>(trailer.size()), host_.writes.end());
    EXPECT_EQ(trailer, tail);
}

TEST_F(HostApi, JobNamesUpTo95CharactersAreTakenAndCutTo63)
{
    SetSampleOptions();
    const std::string name95(95, 'n');
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), name95.c_str()));
    EXPECT_EQ(ExpectedHeader(std::string(63, 'n'))[6], host_.writes.at(6));
    ASSERT_EQ(0, qrcgEndJob());

    // No end within the first 96 bytes: refused before anything is written.
    host_.clear_stream();
    const std::string name96(96, 'n');
    EXPECT_EQ(-1200, qrcgStartJob(qrtest::QrcgTestHost::stream(), name96.c_str()));
    EXPECT_TRUE(host_.writes.empty());

    // An empty name still writes "JH" with length 6.
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), ""));
    EXPECT_EQ(B({'J', 'H', 6, 0, 0, 0, 0, 0, 0, 0}), host_.writes.at(6));
    ASSERT_EQ(0, qrcgEndJob());
}

TEST_F(HostApi, CodesOfTheEntryPoints)
{
    int32_t count = 0;
    int32_t value = 0;
    struct Case {
        const char *what;
        int32_t got;
        int32_t want;
    };
    const Case cases[] = {
        {"resource kind 2", qrcgSetResource(2, "x"), -1200},
        {"null resource path", qrcgSetResource(1, nullptr), -1200},
        {"option list without count", qrcgGetOptionList(nullptr, nullptr), -1200},
        {"choice list without keyword", qrcgGetChoiceList(nullptr, &count, nullptr), -1200},
        {"choice list without count", qrcgGetChoiceList("Color", nullptr, nullptr), -1200},
        {"option without keyword", qrcgSetPrintOption(nullptr, "x"), -1200},
        {"option without choice", qrcgSetPrintOption("Color", nullptr), -1200},
        {"unknown option is handled inside", qrcgSetPrintOption("NoSuchOption", "x"), 0},
        {"attribute without out pointer", qrcgGetPageAttribute(0, nullptr), -1200},
        {"attribute number 4", qrcgGetPageAttribute(4, &value), -1200},
        {"attribute number 1", qrcgGetPageAttribute(1, &value), 0},
        {"job without stream", qrcgStartJob(nullptr, "a"), -1200},
        {"job without name", qrcgStartJob(qrtest::QrcgTestHost::stream(), nullptr), -1200},
        {"job before a resource file", qrcgStartJob(qrtest::QrcgTestHost::stream(), "a"), -1200},
        {"line without a page", qrcgRasterOut(nullptr, 0, 0), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.want, c.got) << c.what;
    EXPECT_TRUE(host_.writes.empty());

    // Options that cannot be converted (no media type chosen): -1200 at job start. Chosen values
    // last as long as the process, so one an earlier test chose is unset first.
    ASSERT_EQ(0, qrcgSetPrintOption("MediaType", "NoSuchMedium"));
    ASSERT_EQ(0, qrcgSetResource(1, file_.c_str()));
    EXPECT_EQ(-1200, qrcgStartJob(qrtest::QrcgTestHost::stream(), "a"));

    // A resource path of another kind leaves the stored one in place: the job still starts.
    SetSampleOptions();
    EXPECT_EQ(-1200, qrcgSetResource(2, "/nonexistent"));
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "a"));
    // A second job while one is open is refused instead of losing the open one.
    EXPECT_EQ(-1200, qrcgStartJob(qrtest::QrcgTestHost::stream(), "b"));
    EXPECT_EQ(0, qrcgEndJob());
}

TEST(HostApiInit, MissingCallbacksAndTheVersion)
{
    qrtest::QrcgTestHost host;
    for (int missing = 1; missing < 8; ++missing) {
        qrcgCallbacks cb = host.callbacks();
        void **words = reinterpret_cast<void **>(&cb);
        words[missing] = nullptr;
        EXPECT_EQ(-1300, qrcgInitialize(nullptr, &cb)) << "word " << missing;
    }
    EXPECT_EQ(-1300, qrcgInitialize(nullptr, nullptr));
    EXPECT_EQ(0, qrcgRelease()); // not initialised
    host.alloc_failures.fail_at(1);
    EXPECT_EQ(-1001, qrcgInitialize(nullptr, &host.callbacks()));
    EXPECT_EQ(0, host.live_blocks());

    int32_t major = -1;
    int32_t minor = -1;
    qrcgGetVersion(&major, &minor);
    EXPECT_EQ(1, major);
    EXPECT_EQ(0, minor);
    qrcgGetVersion(nullptr, &minor);
    qrcgGetVersion(&major, nullptr);
}

TEST_F(HostApi, ShortWritesAreOfferedTheRest)
{
    SetSampleOptions();
    host_.take_at_most = 3;
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "AB"));
    // The first command (27 bytes) takes nine writes of three; then 2 bytes of reset, and so on.
    ASSERT_GE(host_.offered.size(), 3u);
    EXPECT_EQ(27, host_.offered[0]);
    EXPECT_EQ(24, host_.offered[1]);
    EXPECT_EQ(21, host_.offered[2]);
    ASSERT_EQ(0, qrcgEndJob());
    Bytes header;
    for (const Bytes &w : ExpectedHeader("AB")) header.insert(header.end(), w.begin(), w.end());
    ASSERT_GE(host_.bytes.size(), header.size());
    EXPECT_EQ(header, Bytes(host_.bytes.begin(), host_.bytes.begin() + static_cast<long>(header.size())));
    Bytes trailer;
    for (const Bytes &w : ExpectedTrailer()) trailer.insert(trailer.end(), w.begin(), w.end());
    EXPECT_EQ(trailer, Bytes(host_.bytes.end() - static_cast<long>(trailer.size()), host_.bytes.end()));
}

TEST_F(HostApi, AFailedHeaderWriteIsKeptForEveryLaterJob)
{
    SetSampleOptions();
    host_.failures.fail_at(5); // the time stamp
    EXPECT_EQ(-1000, qrcgStartJob(qrtest::QrcgTestHost::stream(), "AB"));
    // After the failure nothing more is written: four good writes, one refused.
    EXPECT_EQ(4u, host_.writes.size());
    EXPECT_EQ(5u, host_.offered.size());
    // No engine job was opened: ending it fails and writes nothing.
    EXPECT_EQ(-1000, qrcgEndJob());
    host_.clear_stream();
    EXPECT_EQ(-1000, qrcgStartJob(qrtest::QrcgTestHost::stream(), "AB"));
    EXPECT_TRUE(host_.offered.empty());
}

TEST(HostApiSpool, OffersTheRestUntilAllIsTakenAndFailsOnNothingTaken)
{
    qrtest::QrcgTestHost host;
    qrcg_reset_stream_error_for_tests();
    ASSERT_EQ(0, qrcgInitialize(nullptr, &host.callbacks()));
    qrtest::TempFile file{qrtest::sample_model_resource()};
    ASSERT_EQ(0, qrcgSetResource(1, file.c_str()));
    ASSERT_EQ(0, qrcgSetPrintOption("MediaType", "PlainPaper_Std_Speed"));
    ASSERT_EQ(0, qrcgSetPrintOption("PageSize", "custom.4x5in"));
    // The stream callback is the one of the job.
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "s"));
    host.clear_stream();
    const Bytes data = B({1, 2, 3, 4, 5, 6, 7});
    host.take_at_most = 1;
    EXPECT_EQ(7, print_spool(nullptr, data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_EQ(data, host.bytes);
    EXPECT_EQ(7u, host.writes.size());
    host.failures.fail_at(3);
    EXPECT_EQ(0, print_spool(nullptr, data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_EQ(0, qrcgEndJob());
    EXPECT_EQ(0, qrcgRelease());
    EXPECT_EQ(0, host.live_blocks());
}

} // namespace
