// Streams of several jobs, made by the library as a host makes them that changes the print mode
// between jobs (ResetJob on one handle, which ends the open job and starts the next), are read by
// the independent decoders job by job: each job's nozzle rows and dots are spaced by its own ESC ( U
// and ESC ( D, whatever the job before it stated. Every page must decode as the same job's page does
// when that job is sent alone (the same page sent another way): raster pages dot for dot, and a
// page-language page between two raster jobs, read by the page-language decoder that also reads
// the raster jobs around it, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_chart.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::SampleBackEnd;
using Planes = std::map<uint8_t, qrtest::DotPlane>;

constexpr int kWidth = 96;
constexpr int kHeight = 64;

struct JobKind {
    int resolution; // R::kResolutions: 0 600 x 600, 1 600 x 1200, 2 1200 x 1200
    SampleBackEnd back_end;
};

qrtest::ChartJob MakeJob(const JobKind &kind)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::ChartJob job;
    job.resource = file.path();
    job.resolution = kind.resolution;
    job.back_end = kind.back_end;
    return job;
}

// Both spacings from the stream, rasters counted from the page top.
qrtest::DecoderOptions FromStream()
{
    qrtest::DecoderOptions o;
    o.dot_step = o.nozzle_pitch = 0;
    o.start_position = R::kHeadTopPosition;
    return o;
}

bool IsRaster(const JobKind &k)
{
    return k.back_end == SampleBackEnd::raster;
}

// The pages of one stream: the raster pages' planes and the page-language pages, in stream order.
struct Decoded {
    std::string error;
    std::vector<Planes> raster;
    std::vector<qrtest::Prcl3Page> language;
};

Decoded Decode(const qrtest::Bytes &stream, bool page_language)
{
    Decoded out;
    if (!page_language) {
        qrtest::StreamDecoder d(FromStream());
        if (!d.decode(stream)) out.error = d.error();
        out.raster = d.pages();
        return out;
    }
    qrtest::Prcl3Decoder d({}, FromStream());
    if (!d.decode(stream)) out.error = d.error();
    out.raster = static_cast<const qrtest::StreamDecoder &>(d).pages();
    out.language = d.pages();
    return out;
}

// The first difference between two raster pages' planes ("" when they hold the same dots).
std::string PlaneDifference(const Planes &got, const Planes &want)
{
    if (got.size() != want.size()) return std::to_string(got.size()) + " colours, alone " + std::to_string(want.size());
    for (const auto &[colour, plane] : want) {
        const auto it = got.find(colour);
        if (it == got.end()) return "no colour " + std::to_string(colour);
        const qrtest::DotPlane &g = it->second;
        if (g.dots != plane.dots || g.collisions != plane.collisions)
            return "colour " + std::to_string(colour) + ": " + std::to_string(g.dots) + " dots (" +
                   std::to_string(g.collisions) + " twice), alone " + std::to_string(plane.dots) + " (" +
                   std::to_string(plane.collisions) + ")";
        if (g.rows != plane.rows) return "colour " + std::to_string(colour) + ": the dots lie elsewhere";
    }
    return "";
}

// Where a raster page's dots may lie: within the chart, which is the page, at the job's resolution
// (the chart is 300 an inch): "" when every dot does, and the page has dots.
std::string OutsideThePage(const Planes &planes, const R::Resolution &res)
{
    const int64_t columns = int64_t(kWidth) * res.x / 300, rasters = int64_t(kHeight) * res.y / 300;
    uint64_t dots = 0;
    for (const auto &[colour, plane] : planes) {
        dots += plane.dots;
        for (const auto &[y, row] : plane.rows) {
            int64_t last = int64_t(row.size()) - 1;
            while (last >= 0 && row[static_cast<size_t>(last)] == 0) --last;
            if (last >= 0 && (y < 0 || y >= rasters || last >= columns))
                return "colour " + std::to_string(colour) + " has a dot at " + std::to_string(last) + " on raster " +
                       std::to_string(y) + ", outside the page's " + std::to_string(columns) + " x " +
                       std::to_string(rasters);
        }
    }
    return dots != 0 ? "" : "no dots";
}

TEST(ResetJobsDecoder, ReadEachJobInItsOwnSpacing)
{
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight);
    const JobKind r600{0, SampleBackEnd::raster}, r600x1200{1, SampleBackEnd::raster}, r1200{2, SampleBackEnd::raster},
        rhv2{0, SampleBackEnd::page_language_rhv2}, rhv2_1200{2, SampleBackEnd::page_language_rhv2};
    struct Case {
        const char *name;
        std::vector<JobKind> jobs;
    };
    const Case cases[] = {
        // 1/1200 inch dots after the units of 1/600 are no whole number of them.
        {"1200 x 1200, then 600 x 600", {r1200, r600}},
        {"600 x 600, then 1200 x 1200", {r600, r1200}},
        {"1200 x 1200, 600 x 1200, 600 x 600", {r1200, r600x1200, r600}},
        {"1200 x 1200, the page language, 600 x 600", {r1200, rhv2, r600}},
        // The page language states its units in every page and object.
        {"the page language at 1200 x 1200, then at 600 x 600", {rhv2_1200, rhv2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qrtest::ChartJob> jobs;
        bool page_language = false;
        for (const JobKind &k : c.jobs) {
            jobs.push_back(MakeJob(k));
            page_language = page_language || !IsRaster(k);
        }
        const qrtest::ChartRun joined = qrtest::print_chart_through_reset_jobs(chart, jobs);
        ASSERT_EQ(0, joined.status) << joined.failed_in;
        const Decoded got = Decode(joined.stream, page_language);
        EXPECT_EQ("", got.error);
        if (!got.error.empty()) continue;
        size_t raster_page = 0, language_page = 0;
        for (size_t k = 0; k < jobs.size(); ++k) {
            SCOPED_TRACE("job " + std::to_string(k + 1));
            const qrtest::ChartRun alone = qrtest::print_chart_through_engine(chart, jobs[k]);
            ASSERT_EQ(0, alone.status) << alone.failed_in;
            const Decoded want = Decode(alone.stream, !IsRaster(c.jobs[k]));
            ASSERT_EQ("", want.error);
            if (IsRaster(c.jobs[k])) {
                ASSERT_EQ(1u, want.raster.size());
                ASSERT_LT(raster_page, got.raster.size());
                EXPECT_EQ("", OutsideThePage(got.raster[raster_page], R::kResolutions[c.jobs[k].resolution]));
                EXPECT_EQ("", PlaneDifference(got.raster[raster_page++], want.raster[0]));
                continue;
            }
            ASSERT_EQ(1u, want.language.size());
            ASSERT_LT(language_page, got.language.size());
            const qrtest::Prcl3Page &g = got.language[language_page++], &w = want.language[0];
            EXPECT_EQ(w.width, g.width);
            EXPECT_EQ(w.height, g.height);
            EXPECT_EQ(w.channels, g.channels);
            EXPECT_TRUE(g.pixels == w.pixels);
            EXPECT_EQ("", qrtest::chart_page_differences(g, chart));
        }
        EXPECT_EQ(raster_page, got.raster.size());
        EXPECT_EQ(language_page, got.language.size());
    }
}

} // namespace

// Every page of a stream of several jobs is one sheet, whatever back end printed it, counted once
// and in the order the jobs sent their pages: a raster page (the page-printer back end's page too,
// which carries no image data and so holds no dot), a page-language page. The pages each job
// sends are those its calls asked for, one sheet each: the job list gives the sheets. A page of
// the page language ended by an abort keeps its sheet under the head (its terminate command does
// not eject it), and the form feed the abort sends after it sends that sheet out: it is no sheet
// of its own. An aborted raster page's reset comes before its form feed, which ends that page.
TEST(ResetJobsDecoder, CountEverySheetOnceInStreamOrder)
{
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight);
    // A sheet as the jobs sent it: 'r' a raster page, 'b' a page without image data (the
    // page-printer back end's), 'l' a page-language page.
    struct Sent {
        JobKind kind;
        int pages = 1;
        int aborted = -1; // the page ended by TerminatePageEx with bAbort (the job's last)
    };
    const JobKind r600{0, SampleBackEnd::raster}, r1200{2, SampleBackEnd::raster},
        rhv2{0, SampleBackEnd::page_language_rhv2}, jpeg{0, SampleBackEnd::page_language_jpeg},
        printer{0, SampleBackEnd::page_printer};
    struct Case {
        const char *name;
        std::vector<Sent> jobs;
    };
    const Case cases[] = {
        {"1200 x 1200, the page language, 600 x 600", {{r1200}, {rhv2}, {r600}}},
        {"two raster pages, two page-language pages", {{r600, 2}, {jpeg, 2}}},
        {"a page-language page aborted, then a raster page", {{rhv2, 1, 0}, {r600}}},
        {"a page-language page, its second aborted, then the page language", {{rhv2, 2, 1}, {jpeg}}},
        {"a raster page aborted, then the page language", {{r600, 1, 0}, {rhv2}}},
        {"the page printer's page, then a raster page", {{printer}, {r1200}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qrtest::ChartJob> jobs;
        std::string want; // a letter a sheet
        for (const Sent &s : c.jobs) {
            jobs.push_back(MakeJob(s.kind));
            jobs.back().pages = s.pages;
            jobs.back().aborted_page = s.aborted;
            const char letter = s.kind.back_end == SampleBackEnd::raster         ? 'r'
                                : s.kind.back_end == SampleBackEnd::page_printer ? 'b'
                                                                                 : 'l';
            want += std::string(static_cast<size_t>(s.pages), letter);
        }
        const qrtest::ChartRun run = qrtest::print_chart_through_reset_jobs(chart, jobs);
        ASSERT_EQ(0, run.status) << run.failed_in;
        qrtest::Prcl3Options options;
        options.jpeg8 = &qrtest::DecodeJpeg8;
        qrtest::Prcl3Decoder d(options, FromStream());
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        const qrtest::StreamDecoder &raster = d;
        EXPECT_EQ(want.size(), d.sheet_count());
        EXPECT_EQ(want.size(), d.sheets_begun());
        ASSERT_EQ(raster.pages().size(), raster.page_sheets().size());
        std::string got(d.sheet_count(), '?');
        const auto put = [&](size_t sheet, char letter) {
            ASSERT_LT(sheet, got.size());
            EXPECT_EQ('?', got[sheet]) << "sheet " << sheet << " counted twice";
            got[sheet] = letter;
        };
        for (size_t k = 0; k < raster.pages().size(); ++k) {
            uint64_t dots = 0;
            for (const auto &[colour, plane] : raster.pages()[k]) dots += plane.dots;
            put(raster.page_sheets()[k], dots != 0 ? 'r' : 'b');
        }
        for (const qrtest::Prcl3Page &p : d.pages()) put(p.sheet, !p.objects.empty() ? 'l' : '?');
        EXPECT_EQ(want, got);
    }
}

namespace {

// What a decoder says of a stream: whether it is cut short, and why, and its error.
struct Verdict {
    bool truncated = false;
    std::string truncation, error;
};

Verdict Judge(const qrtest::Bytes &stream, size_t size, bool page_language)
{
    const auto judge = [](qrtest::StreamDecoder &d) { return Verdict{d.truncated(), d.truncation(), d.error()}; };
    if (!page_language) {
        qrtest::StreamDecoder d(FromStream());
        d.decode(stream.data(), size);
        return judge(d);
    }
    // As qrdecode reads it: the pages and the tone table (a megabyte in every page-language job)
    // are not kept.
    qrtest::Prcl3Options streaming;
    streaming.streaming = true;
    qrtest::DecoderOptions framing = FromStream();
    framing.streaming = true;
    qrtest::Prcl3Decoder d(streaming, framing);
    d.decode(stream.data(), size);
    return judge(d);
}

// The message a decoder gives of a fault `bytes` bytes and `pages` sheets further on in a stream: every
// stream offset ("at byte N") and page number ("page N") of `message` moved by as many.
std::string Moved(const std::string &message, size_t bytes, size_t pages)
{
    std::string out;
    size_t i = 0;
    while (i < message.size()) {
        // The next "at byte N" or "page N".
        size_t at = std::string::npos, by = 0, word = 0;
        for (const auto &[place, moved] : {std::pair<const char *, size_t>{"at byte ", bytes}, {"page ", pages}}) {
            const size_t k = message.find(place, i);
            if (k < at) {
                at = k;
                by = moved;
                word = std::strlen(place);
            }
        }
        size_t end = at == std::string::npos ? message.size() : at + word;
        size_t digits = end;
        while (digits < message.size() && message[digits] >= '0' && message[digits] <= '9') ++digits;
        out += message.substr(i, end - i);
        if (digits > end) out += std::to_string(std::stoull(message.substr(end, digits - end)) + by);
        i = digits;
    }
    return out;
}

} // namespace

// A stream of several jobs is whole only where its last job is: a later job cut short, at any
// command or inside one, is reported as that job's stream cut at the same place is on its own (the
// same cut sent another way), with the offsets and page numbers of the stream it lies in. The earlier
// job's trailer does not make a later job's cut whole. The jobs are the library's on one handle (the
// later job started by ResetJob), whose stream is the two jobs' streams alone one after the other,
// as a print queue sends them.
TEST(ResetJobsDecoder, ALaterJobCutShortIsCutAsItIsAlone)
{
    const qrtest::Chart chart = qrtest::sample_chart(32, 24);
    const JobKind r600{0, SampleBackEnd::raster}, r1200{2, SampleBackEnd::raster},
        rhv2{0, SampleBackEnd::page_language_rhv2}, printer{0, SampleBackEnd::page_printer};
    struct Sent {
        JobKind kind;
        int aborted = -1; // its page ended by TerminatePageEx with bAbort
    };
    const Sent s600{r600}, s1200{r1200}, language{rhv2}, page_printer{printer}, language_aborted{rhv2, 0},
        raster_aborted{r600, 0};
    struct Case {
        const char *name;
        const Sent &first, &later;
    };
    const Case cases[] = {
        {"1200 x 1200, then 600 x 600", s1200, s600},
        {"600 x 600, then 1200 x 1200", s600, s1200},
        {"600 x 600, then the page language", s600, language},
        {"the page language, then 600 x 600", language, s600},
        {"the page language, then the page language", language, language},
        {"600 x 600, then the page printer", s600, page_printer},
        {"the page printer, then 600 x 600", page_printer, s600},
        {"a page-language page aborted, then 600 x 600", language_aborted, s600},
        {"a raster page aborted, then the page language", raster_aborted, language},
    };
    const auto job = [](const Sent &s) {
        qrtest::ChartJob j = MakeJob(s.kind);
        j.aborted_page = s.aborted;
        return j;
    };
    // Each job alone, printed once.
    std::map<const Sent *, qrtest::Bytes> alone_streams;
    for (const Sent *s : {&s600, &s1200, &language, &page_printer, &language_aborted, &raster_aborted}) {
        qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job(*s));
        ASSERT_EQ(0, run.status) << run.failed_in;
        qrtest::clear_time_stamp(run.stream);
        alone_streams[s] = run.stream;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool page_language = !IsRaster(c.first.kind) || !IsRaster(c.later.kind);
        const qrtest::Bytes &a = alone_streams[&c.first], &b = alone_streams[&c.later];
        qrtest::ChartRun reset = qrtest::print_chart_through_reset_jobs(chart, {job(c.first), job(c.later)});
        ASSERT_EQ(0, reset.status) << reset.failed_in;
        qrtest::clear_time_stamp(reset.stream);
        // The jobs lie in the joined stream as each does alone.
        const qrtest::Bytes &joined = reset.stream;
        const size_t l = a.size();
        ASSERT_EQ(l + b.size(), joined.size());
        ASSERT_TRUE(std::equal(a.begin(), a.end(), joined.begin()));
        ASSERT_TRUE(std::equal(b.begin(), b.end(), joined.begin() + static_cast<std::ptrdiff_t>(l)));
        // The earlier job alone is whole, and so is the later one; the sheets of the earlier.
        qrtest::Prcl3Decoder earlier({}, FromStream());
        ASSERT_TRUE(earlier.decode(a)) << earlier.error();
        ASSERT_FALSE(earlier.truncated()) << earlier.truncation();
        const size_t sheets = earlier.sheet_count();
        ASSERT_EQ(1u, sheets);
        ASSERT_FALSE(Judge(b, b.size(), page_language).truncated);
        // The places to cut: before every command of the later job and inside every longer one.
        qrtest::Prcl3Decoder commands({}, FromStream());
        ASSERT_TRUE(commands.decode(b)) << commands.error();
        std::vector<size_t> cuts;
        for (const qrtest::StreamCommand &command : commands.commands()) {
            cuts.push_back(command.offset);
            if (command.length > 1) cuts.push_back(command.offset + command.length / 2);
        }
        cuts.push_back(b.size());
        for (const size_t k : cuts) {
            SCOPED_TRACE("the later job cut at byte " + std::to_string(k));
            const Verdict alone = Judge(b, k, page_language), both = Judge(joined, l + k, page_language);
            if (k > 0) { // (no stream is no job)
                EXPECT_EQ(k < b.size(), alone.truncated) << alone.truncation;
            }
            EXPECT_EQ(alone.truncated, both.truncated) << both.truncation;
            EXPECT_EQ(Moved(alone.truncation, l, sheets), both.truncation);
            EXPECT_EQ(Moved(alone.error, l, sheets), both.error);
        }
    }
}
