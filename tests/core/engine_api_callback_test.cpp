// The engine API and the code it calls back on the sample model: an entry point called from inside
// the job's spool function or the debug callback is refused with -2 and does nothing, at every
// call of either, and the job prints what it prints without it. A process forked from the one
// that made a job gets -5 for every call with its handle, at once, also on the per-ink path whose
// workers stayed in the parent; the parent goes on with the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "core/intent_x.h"
#include "qre_resource.h"
#include "qrell.h"
#include "support/child_process.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::Bytes;
using R = qrtest::SampleResource;

constexpr int kWidth = 64;
constexpr int kRows = 48;
constexpr int kBand = 8;

// The state the callbacks reach: the job's handle (null until InitJob returns), its records, and
// at which call of each callback the nested calls are made.
struct Nesting {
    HTOLVI3 job = nullptr;
    tagPRTSTRUCT3_12 *ps = nullptr;
    tagOPTION *opt = nullptr;
    long spool_at = 0, debug_at = 0;
    long spools = 0, debugs = 0;
    int rounds = 0;
    std::vector<std::string> wrong;
    Bytes stream;
};
Nesting *g_nesting = nullptr;

void Expect(const char *what, int32_t got, int32_t want)
{
    if (got != want) g_nesting->wrong.push_back(std::string(what) + " gave " + std::to_string(got));
}

// Every entry point, with the job's own handle and records.
void NestedCalls()
{
    Nesting &n = *g_nesting;
    ++n.rounds;
    tagHTSTRUCT3_5 ht{};
    ht.version = 5;
    ht.color_correction = 2;
    ht.halftone_type = qrtest::SampleModel::kHalftoneType;
    std::vector<uint8_t> bits(size_t{kWidth} * 4 * kBand, 0x20);
    tagBANDBMP bmp{kWidth * 4, bits.data()};
    tagRECT clip{0, 0, kWidth, kBand};
    tagRECT band{0, 0, kWidth, kBand};
    tagTPINFOSTRUCT end{1, 0};
    uint32_t amounts[QRELL_MAX_INKS] = {};
    Expect("DestroyJob", DestroyJob(n.job), -2);
    Expect("TerminatePage", TerminatePage(n.job), -2);
    Expect("TerminatePageEx", TerminatePageEx(n.job, &end), -2);
    Expect("BandOut", BandOut(n.job, &clip, &bmp, nullptr, &band, nullptr), -2);
    Expect("InitPage", InitPage(n.job, &ht), -2);
    Expect("GetInkAmount", GetInkAmount(n.job, amounts), -2);
    HTOLVI3 same = n.job;
    Expect("ResetJob", ResetJob(&same, n.ps, n.opt), -2);
    if (same != n.job) n.wrong.push_back("ResetJob changed the handle");
    HTOLVI3 other = reinterpret_cast<HTOLVI3>(&n);
    Expect("InitJob", InitJob(&other, n.ps, n.opt), -2);
    if (other != nullptr) n.wrong.push_back("InitJob left a handle");
    char tools[] = "/nonexistent-tool-directory", printer[] = "P", directory[] = "calib";
    tag_CalibDataReq_1 request{1, tools, 1, printer, directory};
    Expect("GetCalibData", GetCalibData(&request), -2);
}

int32_t NestingSpool(void *, const uint8_t *data, uint32_t length)
{
    Nesting &n = *g_nesting;
    if (++n.spools == n.spool_at) NestedCalls();
    n.stream.insert(n.stream.end(), data, data + length);
    return 1;
}

int32_t NestingDebug(int32_t, int32_t, void *)
{
    Nesting &n = *g_nesting;
    if (++n.debugs == n.debug_at) NestedCalls();
    return 0;
}

class EngineApiCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nesting = &nesting_;
        media_.version = 8;
        ps_ = qrtest::sample_print_struct(R::kModes[0], R::kResolutions[0], true, &media_);
        ps_.version = 12;
        ps_.src_format = 7;
        ps_.src_paper_size = {kWidth, 600};
        ps_.src_print_area = {kWidth, 600};
        ps_.src_print_area_ex = {kWidth, 600};
        ps_.ex_option2 |= QR_EXO2_CHECKFUNC;
        ps_.lpCheckFunc = &NestingDebug;
        files_[0] = const_cast<char *>(file_.c_str());
        opt_ = {nullptr, nullptr, files_, 1, &NestingSpool, nullptr};
        nesting_.ps = &ps_;
        nesting_.opt = &opt_;
        ht_.version = 5;
        ht_.color_correction = 2;
        ht_.halftone_type = qrtest::SampleModel::kHalftoneType;
        ht_.gamma = 100;
        bits_.resize(size_t{kWidth} * 4 * kBand);
        for (size_t i = 0; i < bits_.size(); ++i) bits_[i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : i * 7);
    }
    void TearDown() override
    {
        g_nesting = nullptr;
        qre_resUnLoadFile();
    }

    // One page: its start, its bands and its end; the first non-zero result.
    int32_t Page()
    {
        int32_t r = InitPage(nesting_.job, &ht_);
        for (int top = 0; r == 0 && top < kRows; top += kBand) {
            tagBANDBMP bmp{kWidth * 4, bits_.data()};
            tagRECT clip{0, 0, kWidth, kBand};
            tagRECT band{0, top, kWidth, top + kBand};
            r = BandOut(nesting_.job, &clip, &bmp, nullptr, &band, nullptr);
        }
        return r == 0 ? TerminatePage(nesting_.job) : r;
    }

    // A job of two pages with a reset between them that keeps the job; every result must be 0.
    // The stream with its time stamps cleared.
    Bytes Job(long spool_at, long debug_at)
    {
        nesting_.spool_at = spool_at;
        nesting_.debug_at = debug_at;
        nesting_.spools = nesting_.debugs = 0;
        nesting_.stream.clear();
        nesting_.job = nullptr;
        HTOLVI3 job = nullptr;
        EXPECT_EQ(0, InitJob(&job, &ps_, &opt_));
        nesting_.job = job;
        EXPECT_EQ(0, Page());
        tagPRTSTRUCT3_12 same = ps_;
        EXPECT_EQ(0, ResetJob(&job, &same, &opt_));
        EXPECT_EQ(job, nesting_.job);
        EXPECT_EQ(0, Page());
        EXPECT_EQ(0, DestroyJob(job));
        nesting_.job = nullptr;
        Bytes stream = nesting_.stream;
        qrtest::clear_time_stamp(stream);
        return stream;
    }

    qrtest::TempFile file_{qrtest::sample_model_resource()};
    char *files_[1] = {};
    tagMEDIAOPT_8 media_{};
    tagPRTSTRUCT3_12 ps_{};
    tagOPTION opt_{};
    tagHTSTRUCT3_5 ht_{};
    std::vector<uint8_t> bits_;
    Nesting nesting_;
};

TEST_F(EngineApiCallbacks, NestedCallsAreRefusedAtEveryCallback)
{
    const Bytes reference = Job(0, 0);
    const long spools = nesting_.spools, debugs = nesting_.debugs;
    ASSERT_GT(spools, 4);
    ASSERT_GT(debugs, 2);
    qrtest::StreamDecoder decoder;
    ASSERT_TRUE(decoder.decode(reference)) << decoder.error();
    ASSERT_EQ(2u, decoder.pages().size());

    // Job n nests at the n-th spool call and the n-th debug record.
    for (long n = 1; n <= std::max(spools, debugs); ++n) {
        SCOPED_TRACE(testing::Message() << "spool call and debug record " << n);
        nesting_.rounds = 0;
        nesting_.wrong.clear();
        const Bytes stream = Job(n, n);
        EXPECT_EQ((n <= spools) + (n <= debugs), nesting_.rounds);
        EXPECT_TRUE(nesting_.wrong.empty()) << nesting_.wrong.size() << ", first: " << nesting_.wrong.front();
        EXPECT_TRUE(stream == reference);
    }
}

// The child of a process in the middle of a per-ink job: every call with the job's handle answers
// -5 at once (before, the next page waited for workers that exist only in the parent).
TEST_F(EngineApiCallbacks, AForkedProcessCannotGoOnWithTheJob)
{
    struct PerInk {
        const int policy = CIntentX::SetPerInkPolicyForTests(1);
        ~PerInk() { CIntentX::SetPerInkPolicyForTests(policy); }
    } per_ink;
    ps_.ex_option2 &= ~QR_EXO2_CHECKFUNC;
    ps_.lpCheckFunc = nullptr;
    HTOLVI3 job = nullptr;
    ASSERT_EQ(0, InitJob(&job, &ps_, &opt_));
    nesting_.job = job;
    ASSERT_EQ(0, Page());

    const qrtest::ChildResult child = qrtest::run_in_child(
        [&] {
            std::vector<int32_t> got;
            got.push_back(Page());
            tagRECT clip{0, 0, kWidth, kBand};
            tagRECT band{0, 0, kWidth, kBand};
            tagBANDBMP bmp{kWidth * 4, bits_.data()};
            got.push_back(BandOut(job, &clip, &bmp, nullptr, &band, nullptr));
            got.push_back(TerminatePage(job));
            uint32_t amounts[QRELL_MAX_INKS] = {};
            got.push_back(GetInkAmount(job, amounts));
            tagPRTSTRUCT3_12 same = ps_;
            got.push_back(ResetJob(&job, &same, &opt_));
            got.push_back(DestroyJob(job));
            // The exit status: 0 when every call gave -5, else the first one that did not, from 1.
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != -5) return static_cast<int>(i + 1);
            return 0;
        },
        10);
    EXPECT_EQ("exit 0", child.text());

    // The parent's job goes on: its second page, and the document's end.
    EXPECT_EQ(0, Page());
    EXPECT_EQ(0, DestroyJob(job));
    qrtest::StreamDecoder decoder;
    ASSERT_TRUE(decoder.decode(nesting_.stream)) << decoder.error();
    EXPECT_EQ(2u, decoder.pages().size());
}

} // namespace
