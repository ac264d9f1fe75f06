// The host API through its exported functions: job header and trailer byte for byte, job names,
// codes, the stream's short writes and failures, the two-line band accumulator, and what a host is
// promised about lines, page attributes, listed names and the resource path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/host_api.h"
#include "core/intent_x.h"
#include "qrcg.h"
#include "qre_resource.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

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

// One call's result against the code it should give.
struct CodeCase {
    const char *what;
    int32_t got;
    int32_t want;
};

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
    const CodeCase cases[] = {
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
        {"line without a page", qrcgRasterOut(reinterpret_cast<const uint8_t *>("abc"), 3, 0), 0},
        {"null line", qrcgRasterOut(nullptr, 0, 0), -1200},
        {"negative length", qrcgRasterOut(reinterpret_cast<const uint8_t *>("abc"), -1, 0), -1200},
    };
    for (const CodeCase &c : cases) EXPECT_EQ(c.want, c.got) << c.what;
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

// Every allocation the initialisation makes, refused in turn (the first, then the second, ... until
// one initialisation makes all of its own): each refusal fails the call with -1001 and leaves
// nothing allocated, and the next initialisation starts from nothing.
TEST(HostApiInit, EveryRefusedAllocationFailsTheInitialisation)
{
    qrtest::QrcgTestHost host;
    long refused = 0;
    for (long n = 1; n < 100; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        const long before = host.alloc_failures.calls();
        host.alloc_failures.fail_at(n);
        const int32_t result = qrcgInitialize(nullptr, &host.callbacks());
        const bool reached = host.alloc_failures.calls() - before >= n;
        host.alloc_failures.fail_at(0);
        if (!reached) {
            EXPECT_EQ(0, result);
            break;
        }
        ++refused;
        EXPECT_EQ(-1001, result);
        EXPECT_EQ(0, host.live_blocks());
        int32_t value = 0;
        EXPECT_EQ(-1200, qrcgGetPageAttribute(0, &value)); // nothing initialised
    }
    // The front end's record and the media-option record.
    EXPECT_EQ(2, refused);
    EXPECT_EQ(0, qrcgRelease());
    EXPECT_EQ(0, host.live_blocks());
}

// Without an initialisation (none yet, or after the release) the job calls are refused and a
// line is dropped; a second initialisation without a release is refused and keeps the first,
// whose allocator serves the front end's heap.
TEST(HostApiInit, CallsWithoutAnInitialisation)
{
    qrtest::QrcgTestHost host;
    ASSERT_EQ(0, qrcgInitialize(nullptr, &host.callbacks()));
    EXPECT_EQ(-1200, qrcgInitialize("another", &host.callbacks()));
    // The host's allocator pair is the one of qrcg_malloc and qrcg_free.
    const long blocks = host.live_blocks();
    void *block = qrcg_malloc(8);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(blocks + 1, host.live_blocks());
    qrcg_free(block);
    EXPECT_EQ(blocks, host.live_blocks());
    int32_t value = 0;
    EXPECT_EQ(0, qrcgGetPageAttribute(0, &value));
    ASSERT_EQ(0, qrcgRelease());
    const uint8_t line[3] = {1, 2, 3};
    const CodeCase cases[] = {
        {"resource", qrcgSetResource(1, "x"), -1200},
        {"page attribute", qrcgGetPageAttribute(0, &value), -1200},
        {"job", qrcgStartJob(qrtest::QrcgTestHost::stream(), "a"), -1200},
        {"job ext", qrcgStartJobExt(qrtest::QrcgTestHost::stream(), "a", nullptr), -1200},
        {"page", qrcgStartPage(), -1200},
        {"line", qrcgRasterOut(line, 3, 0), 0},
        {"null line", qrcgRasterOut(nullptr, 3, 0), -1200},
        {"page end", qrcgEndPage(0), -1200},
        {"job end", qrcgEndJob(), -1200},
        {"release", qrcgRelease(), 0},
    };
    for (const CodeCase &c : cases) EXPECT_EQ(c.want, c.got) << c.what;
    EXPECT_TRUE(host.writes.empty());
    EXPECT_EQ(0, host.live_blocks());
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

// Before the first job start of an initialisation every page attribute is 0; a job start sets them
// from the options it converts, and they keep those values until the next job start (an option
// set in between does not change them). Attributes 2 and 3 are page flags no option sets.
TEST_F(HostApi, PageAttributesFollowTheLastJobStart)
{
    auto attributes = [] {
        std::vector<int32_t> values;
        for (int32_t a = 0; a < 4; ++a) {
            int32_t v = -7;
            EXPECT_EQ(0, qrcgGetPageAttribute(a, &v)) << a;
            values.push_back(v);
        }
        return values;
    };
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), attributes());
    SetSampleOptions();
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), attributes());
    // A page at 300 dpi less the 35/300 in margin on each side.
    const std::vector<int32_t> four_by_five = {4 * 300 - 70, 5 * 300 - 70, 0, 0};
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "a"));
    EXPECT_EQ(four_by_five, attributes());
    ASSERT_EQ(0, qrcgSetPrintOption("PageSize", "custom.5x6in"));
    EXPECT_EQ(four_by_five, attributes());
    ASSERT_EQ(0, qrcgEndJob());
    EXPECT_EQ(four_by_five, attributes());
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "b"));
    EXPECT_EQ((std::vector<int32_t>{5 * 300 - 70, 6 * 300 - 70, 0, 0}), attributes());
    ASSERT_EQ(0, qrcgEndJob());
    // A new initialisation starts again from 0.
    ASSERT_EQ(0, qrcgRelease());
    ASSERT_EQ(0, qrcgInitialize(nullptr, &host_.callbacks()));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), attributes());
}

// The listed names are the library's own constant texts: the same pointers on every call, still
// readable after qrcgRelease. A list shorter than the count gets the first names, the count is
// left as the caller gave it and nothing past it is written.
TEST_F(HostApi, ListedNamesAreTheLibrarysAndOutliveTheRelease)
{
    int32_t count = 0;
    ASSERT_EQ(0, qrcgGetOptionList(&count, nullptr));
    ASSERT_EQ(8, count);
    std::vector<const char *> options(8);
    ASSERT_EQ(0, qrcgGetOptionList(&count, options.data()));
    int32_t colours = 0;
    ASSERT_EQ(0, qrcgGetChoiceList("Color", &colours, nullptr));
    ASSERT_EQ(4, colours);
    std::vector<const char *> choices(4);
    ASSERT_EQ(0, qrcgGetChoiceList("Color", &colours, choices.data()));

    const char *shorter[3] = {nullptr, nullptr, nullptr};
    int32_t capacity = 2;
    ASSERT_EQ(0, qrcgGetChoiceList("Color", &capacity, shorter));
    EXPECT_EQ(2, capacity);
    EXPECT_EQ(choices[0], shorter[0]);
    EXPECT_EQ(choices[1], shorter[1]);
    EXPECT_EQ(nullptr, shorter[2]);

    ASSERT_EQ(0, qrcgRelease());
    EXPECT_STREQ("MediaType", options[0]);
    EXPECT_STREQ("ColorDensity", options[7]);
    EXPECT_STREQ("Color", choices[0]);
    EXPECT_STREQ("YellowBack", choices[3]);
    ASSERT_EQ(0, qrcgInitialize(nullptr, &host_.callbacks()));
    std::vector<const char *> again(8);
    ASSERT_EQ(0, qrcgGetOptionList(&count, again.data()));
    EXPECT_EQ(options, again);
}

// The resource path is only stored: a missing file is found out at the job start, which fails
// with -1000 after the header and reports the failed opening on standard error.
TEST_F(HostApi, TheResourceFileIsCheckedAtJobStart)
{
    SetSampleOptions();
    ASSERT_EQ(0, qrcgSetResource(1, "/nonexistent/model.res"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1000, qrcgStartJob(qrtest::QrcgTestHost::stream(), "a"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("RES MGR : ")) << err;
    EXPECT_NE(std::string::npos, err.find("/nonexistent/model.res")) << err;
    // No job is open: the start fails, and the next one with the file named is taken.
    EXPECT_EQ(-1000, qrcgEndJob());
    ASSERT_EQ(0, qrcgSetResource(1, file_.c_str()));
    host_.clear_stream();
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "a"));
    EXPECT_EQ(0, qrcgEndJob());
}

// The extra text of qrcgStartJobExt is not read: with any text, or none, the stream is the one of
// qrcgStartJob.
TEST_F(HostApi, StartJobExtIgnoresItsExtraText)
{
    SetSampleOptions();
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "x"));
    ASSERT_EQ(0, qrcgEndJob());
    const Bytes plain = host_.bytes;
    for (const char *extra : {static_cast<const char *>(nullptr), "", "Copies=3 anything"}) {
        host_.clear_stream();
        ASSERT_EQ(0, qrcgStartJobExt(qrtest::QrcgTestHost::stream(), "x", extra));
        ASSERT_EQ(0, qrcgEndJob());
        EXPECT_EQ(plain, host_.bytes) << (extra != nullptr ? extra : "(null)");
    }
}

// A page's lines in every form a host may send them give the stream of the page sent as whole
// lines: a short line (of any byte length) is padded with white, a long one cut to the page width,
// an empty one is a white line; a null line or a negative length is refused (-1200) and not
// counted; lines before qrcgStartPage and past the page height are taken (0) and dropped. The
// line's buffer is the host's again at return: it is overwritten after every call. On one thread
// and on the per-ink workers.
TEST_F(HostApi, EveryFormOfALineGivesTheStreamOfWholeLines)
{
    SetSampleOptions();
    ASSERT_EQ(0, qrcgSetPrintOption("Mode", "Q-Std"));
    const int saved_policy = CIntentX::SetPerInkPolicyForTests(0);
    for (int policy : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "per-ink policy " << policy);
        CIntentX::SetPerInkPolicyForTests(policy);
        int32_t width = 0;
        int32_t height = 0;
        // Chart rows at 200..215 and in the last six rows, white elsewhere. Odd chart rows are sent
        // short (half the line and one byte), so what the page gets there is white past that.
        const size_t line_bytes = 3 * static_cast<size_t>(4 * 300 - 70);
        const size_t short_bytes = line_bytes / 2 + 1;
        auto is_chart = [&height](int y) { return (y >= 200 && y < 216) || y >= height - 6; };
        auto chart = [&](int y) {
            std::vector<uint8_t> row(line_bytes, 0xFF);
            if (is_chart(y)) qrtest::sample_chart_row(width, 16, 3, y % 16, row.data());
            return row;
        };
        auto expected = [&](int y) {
            std::vector<uint8_t> row = chart(y);
            if (is_chart(y) && y % 2 == 1) std::fill(row.begin() + static_cast<long>(short_bytes), row.end(), 0xFF);
            return row;
        };

        // The page sent as whole lines of what it should print.
        host_.clear_stream();
        ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "lines"));
        ASSERT_EQ(0, qrcgGetPageAttribute(0, &width));
        ASSERT_EQ(0, qrcgGetPageAttribute(1, &height));
        ASSERT_EQ(line_bytes, 3 * static_cast<size_t>(width));
        ASSERT_EQ(0, qrcgStartPage());
        for (int y = 0; y < height; ++y) ASSERT_EQ(0, qrcgRasterOut(expected(y).data(), width * 3, 0)) << y;
        ASSERT_EQ(0, qrcgEndPage(0));
        ASSERT_EQ(0, qrcgEndJob());
        Bytes whole = host_.bytes;
        qrtest::clear_time_stamp(whole);
        ASSERT_GT(whole.size(), 5000u);

        // The same page in every form, through one buffer the host overwrites after each call.
        host_.clear_stream();
        std::vector<uint8_t> buffer(line_bytes + 64);
        auto send = [&buffer](const std::vector<uint8_t> &bytes, int32_t length) {
            std::memcpy(buffer.data(), bytes.data(), std::min(bytes.size(), buffer.size()));
            const int32_t r = qrcgRasterOut(buffer.data(), length, 0);
            std::fill(buffer.begin(), buffer.end(), 0x00);
            return r;
        };
        const std::vector<uint8_t> black(line_bytes + 64, 0x00);
        ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "lines"));
        EXPECT_EQ(0, send(black, width * 3)); // before the page: dropped
        ASSERT_EQ(0, qrcgStartPage());
        EXPECT_EQ(-1200, qrcgRasterOut(nullptr, width * 3, 0));
        EXPECT_EQ(-1200, qrcgRasterOut(nullptr, 0, 0));
        EXPECT_EQ(-1200, send(black, -1));
        for (int y = 0; y < height; ++y) {
            int32_t r = 0;
            if (!is_chart(y))
                r = y % 2 == 0 ? send(black, 0) : send(std::vector<uint8_t>(10, 0xFF), 10);
            else if (y % 2 == 1)
                r = send(chart(y), static_cast<int32_t>(short_bytes));
            else {
                std::vector<uint8_t> longer = chart(y);
                longer.resize(line_bytes + 64, 0x00); // black past the page's width
                r = send(longer, static_cast<int32_t>(longer.size()));
            }
            ASSERT_EQ(0, r) << y;
        }
        for (int extra = 0; extra < 3; ++extra) EXPECT_EQ(0, send(black, width * 3)); // past the page
        ASSERT_EQ(0, qrcgEndPage(0));
        ASSERT_EQ(0, qrcgEndJob());
        Bytes forms = host_.bytes;
        qrtest::clear_time_stamp(forms);
        const auto diff = std::mismatch(whole.begin(), whole.end(), forms.begin(), forms.end());
        EXPECT_TRUE(whole == forms) << whole.size() << " / " << forms.size() << ", first difference at "
                                    << (diff.first - whole.begin());
    }
    CIntentX::SetPerInkPolicyForTests(saved_policy);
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
