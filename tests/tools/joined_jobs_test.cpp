// qrdecode reads a stream of several jobs one job at a time: each job's rows and dots are spaced by
// its own ESC ( U and ESC ( D, whatever the job before it stated. The streams are the library's, in
// both orders of a 1200 x 1200 and a 600 x 600 job: the host's jobs (qrhost on a Max and a Speed
// medium) joined as a print queue sends them, and the engine's jobs on one handle, the second
// started by ResetJob. Each page must be reported and drawn as the same job's one page is when that
// job is decoded alone (the same page sent another way): its counts and the place of its pictures,
// and its pictures byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "support/engine_chart.h"
#include "support/sample_chart.h"
#include "support/sample_model_prcl3.h"

namespace {

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string &path, const qrtest::Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int Shell(const std::string &command)
{
    const int r = std::system(command.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

std::string Tool(const std::string &name)
{
    return std::string(QR_EMULATOR) + " '" + QR_BINARY_DIR + "/tools/" + name + "'";
}

// qrdecode's reports of the streams DIR/NAME.prn, each decoded once (its pictures DIR/NAME-*.png).
class Reports {
public:
    explicit Reports(std::string dir) : dir_(std::move(dir)) {}
    const std::string &of(const std::string &name)
    {
        if (const auto it = reports_.find(name); it != reports_.end()) return it->second;
        const std::string base = dir_ + "/" + name, report = base + "-report.txt";
        const int status = Shell(Tool("qrdecode") + " --out '" + base + "' '" + base + ".prn' > '" + report + "' 2> '" +
                                 base + "-error.txt'");
        EXPECT_EQ(0, status) << name << ": " << ReadFile(base + "-error.txt");
        return reports_[name] = ReadFile(report);
    }

private:
    std::string dir_;
    std::map<std::string, std::string> reports_;
};

// The report's lines of a page's counts and pictures ("colour C: ...", "pictures: ...", "no dots")
// that follow `page` ("page N " in a stream of several pages, "" in a stream of one), without it.
std::vector<std::string> PageLines(const std::string &report, const std::string &page)
{
    std::vector<std::string> out;
    std::istringstream in(report);
    for (std::string text; std::getline(in, text);) {
        if (text.compare(0, page.size(), page) != 0) continue;
        const std::string rest = text.substr(page.size());
        const bool colour = rest.compare(0, 7, "colour ") == 0 && rest.find(": ") != std::string::npos;
        if (colour || rest.compare(0, 10, "pictures: ") == 0 || rest == "no dots") out.push_back(rest);
    }
    return out;
}

TEST(JoinedJobs, AreDecodedAsEachJobAlone)
{
    const std::string dir = std::string(QR_BINARY_DIR) + "/joined-jobs-test";
    ASSERT_EQ(0, Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"));
    const std::string res = std::string(QR_BINARY_DIR) + "/sample_model.res";
    const std::string quiet = " > /dev/null 2>&1";

    // The host's jobs: a small chart on the 4 x 5 in page, on Max (1200 x 1200) and Speed (600 x 600).
    ASSERT_EQ(0, Shell(Tool("qrchart") + " 100 120 '" + dir + "/small.ppm'" + quiet));
    for (const char *speed : {"Max", "Speed"})
        ASSERT_EQ(0, Shell(Tool("qrhost") + " -o MediaType=PlainPaper_Std_" + speed +
                           " -o Color=Color -o PageSize=custom.4x5in -O '" + dir + "/host-" + speed + ".prn' '" + res +
                           "' '" + dir + "/small.ppm'" + quiet));
    // The engine's: the sample chart at 1200 x 1200 and at 600 x 600, each alone and both on one
    // handle.
    const qrtest::Chart chart = qrtest::sample_chart(96, 64);
    const auto engine_job = [&](int resolution) {
        qrtest::ChartJob job;
        job.resource = res;
        job.resolution = resolution;
        job.back_end = qrtest::SampleBackEnd::raster;
        return job;
    };
    for (const int resolution : {2, 0}) {
        const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, engine_job(resolution));
        ASSERT_EQ(0, run.status) << run.failed_in;
        ASSERT_TRUE(WriteFile(dir + "/engine-" + std::to_string(resolution) + ".prn", run.stream));
    }
    for (const auto &[first, second] : {std::pair{2, 0}, std::pair{0, 2}}) {
        const qrtest::ChartRun run =
            qrtest::print_chart_through_reset_jobs(chart, {engine_job(first), engine_job(second)});
        ASSERT_EQ(0, run.status) << run.failed_in;
        ASSERT_TRUE(
            WriteFile(dir + "/reset-" + std::to_string(first) + "-" + std::to_string(second) + ".prn", run.stream));
    }
    ASSERT_EQ(0, Shell("cd '" + dir + "' && cat host-Max.prn host-Speed.prn > host-Max-Speed.prn && " +
                       "cat host-Speed.prn host-Max.prn > host-Speed-Max.prn"));

    struct Case {
        const char *name;
        std::string stream;
        std::vector<std::string> jobs; // each alone, in the stream's order
    };
    const Case cases[] = {
        {"the host's Max job, then its Speed job", "host-Max-Speed", {"host-Max", "host-Speed"}},
        {"the host's Speed job, then its Max job", "host-Speed-Max", {"host-Speed", "host-Max"}},
        {"the engine at 1200 x 1200, ResetJob to 600 x 600", "reset-2-0", {"engine-2", "engine-0"}},
        {"the engine at 600 x 600, ResetJob to 1200 x 1200", "reset-0-2", {"engine-0", "engine-2"}},
    };
    // The report of a stream, decoded once.
    Reports reports(dir);
    const auto decode = [&](const std::string &name) { return reports.of(name); };
    const std::vector<std::string> pictures = {"c0.png", "c1.png", "c2.png", "c3.png", "composite.png"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = decode(c.stream);
        for (size_t k = 0; k < c.jobs.size(); ++k) {
            const std::string page = "page " + std::to_string(k + 1);
            SCOPED_TRACE(page);
            const std::string alone = decode(c.jobs[k]);
            const std::vector<std::string> want = PageLines(alone, "");
            ASSERT_EQ(5u, want.size()) << alone; // four colours, and the pictures' place
            EXPECT_EQ(want, PageLines(report, page + " "));
            for (const std::string &picture : pictures) {
                const std::string got =
                    ReadFile(dir + "/" + c.stream + "-page" + std::to_string(k + 1) + "-" + picture);
                EXPECT_FALSE(got.empty()) << picture;
                EXPECT_TRUE(got == ReadFile(dir + "/" + c.jobs[k] + "-" + picture)) << picture;
            }
        }
        EXPECT_TRUE(PageLines(report, "page " + std::to_string(c.jobs.size() + 1) + " ").empty());
    }
    if (!HasFailure()) std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace

namespace {

// The report's lines that follow "page N: " (a page-language page's summary, or "no dots"), without
// it.
std::vector<std::string> SheetLines(const std::string &report, size_t n)
{
    const std::string label = "page " + std::to_string(n) + ": ";
    std::vector<std::string> out;
    std::istringstream in(report);
    for (std::string text; std::getline(in, text);)
        if (text.compare(0, label.size(), label) == 0) out.push_back(text.substr(label.size()));
    return out;
}

// The page numbers of the report's page lines ("page N: ..." and "page N colour ..."), in order.
std::vector<size_t> PageNumbers(const std::string &report)
{
    std::vector<size_t> out;
    std::istringstream in(report);
    for (std::string text; std::getline(in, text);) {
        if (text.compare(0, 5, "page ") != 0) continue;
        size_t end = 5;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end > 5 && end < text.size() && (text[end] == ' ' || text[end] == ':'))
            out.push_back(std::stoul(text.substr(5, end - 5)));
    }
    return out;
}

// qrdecode reads a stream whose jobs take turns on the raster and the page-language back ends (a
// host that changes the back end between jobs by ResetJob on one handle) job by job, each with the
// reader its commands select: every page is one sheet, numbered in stream order in the report and
// in the pictures' names, and each is reported and drawn as the same job's one page is when that
// job is decoded alone (the same page sent another way). A page-language page ended by an abort
// is one sheet, its form feed no page of its own. The report speaks of the sheets in their order
// and of no sheet more.
TEST(JoinedJobs, MixedBackEndsAreNumberedAsSheets)
{
    const std::string dir = std::string(QR_BINARY_DIR) + "/joined-back-ends-test";
    ASSERT_EQ(0, Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"));
    const std::string res = std::string(QR_BINARY_DIR) + "/sample_model.res";
    const qrtest::Chart chart = qrtest::sample_chart(96, 64);
    using B = qrtest::SampleBackEnd;
    struct Job {
        std::string name; // of its stream alone
        int resolution;
        B back_end;
        int pages = 1;
        int aborted = -1; // its last page ended by an abort
    };
    const Job r1200{"r1200", 2, B::raster}, r600{"r600", 0, B::raster}, r600x2{"r600x2", 0, B::raster, 2},
        rhv2{"rhv2", 0, B::page_language_rhv2}, jpeg{"jpeg", 0, B::page_language_jpeg},
        rhv2_aborted{"rhv2-aborted", 0, B::page_language_rhv2, 2, 1};
    const auto chart_job = [&](const Job &j) {
        qrtest::ChartJob job;
        job.resource = res;
        job.resolution = j.resolution;
        job.back_end = j.back_end;
        job.pages = j.pages;
        job.aborted_page = j.aborted;
        return job;
    };
    struct Case {
        const char *name;
        std::string stream;
        std::vector<Job> jobs;
    };
    const Case cases[] = {
        {"1200 x 1200, the page language, 600 x 600", "mixed-1", {r1200, rhv2, r600}},
        {"the page language, two pages at 600 x 600, JPEG, 1200 x 1200", "mixed-2", {rhv2, r600x2, jpeg, r1200}},
        {"the page language, its second page aborted, 600 x 600, the page language",
         "mixed-3",
         {rhv2_aborted, r600, rhv2}},
    };
    // Each job alone, and the joined streams.
    for (const Job &j : {r1200, r600, r600x2, rhv2, jpeg, rhv2_aborted}) {
        const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, chart_job(j));
        ASSERT_EQ(0, run.status) << j.name << ": " << run.failed_in;
        ASSERT_TRUE(WriteFile(dir + "/" + j.name + ".prn", run.stream));
    }
    for (const Case &c : cases) {
        std::vector<qrtest::ChartJob> jobs;
        for (const Job &j : c.jobs) jobs.push_back(chart_job(j));
        const qrtest::ChartRun run = qrtest::print_chart_through_reset_jobs(chart, jobs);
        ASSERT_EQ(0, run.status) << c.name << ": " << run.failed_in;
        ASSERT_TRUE(WriteFile(dir + "/" + c.stream + ".prn", run.stream));
    }
    Reports reports(dir);
    const auto decode = [&](const std::string &name) { return reports.of(name); };
    const std::vector<std::string> raster_pictures = {"c0.png", "c1.png", "c2.png", "c3.png", "composite.png"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = decode(c.stream);
        size_t n = 0; // the sheet
        for (const Job &job : c.jobs)
            for (int p = 1; p <= job.pages; ++p) {
                ++n;
                SCOPED_TRACE("page " + std::to_string(n) + ", " + job.name + "'s page " + std::to_string(p));
                const std::string alone = decode(job.name);
                const std::string sheet = dir + "/" + c.stream + "-page" + std::to_string(n);
                // The page in the job's stream alone: its report's label and its pictures' prefix.
                const std::string label = job.pages > 1 ? "page " + std::to_string(p) + " " : "";
                const std::string prefix =
                    dir + "/" + job.name + (job.pages > 1 ? "-page" + std::to_string(p) + "-" : "-");
                if (job.back_end == B::raster) {
                    const std::vector<std::string> want = PageLines(alone, label);
                    ASSERT_EQ(5u, want.size()) << alone; // four colours, and the pictures' place
                    EXPECT_EQ(want, PageLines(report, "page " + std::to_string(n) + " "));
                    EXPECT_TRUE(SheetLines(report, n).empty());
                    for (const std::string &picture : raster_pictures) {
                        const std::string got = ReadFile(sheet + "-" + picture);
                        EXPECT_FALSE(got.empty()) << picture;
                        EXPECT_TRUE(got == ReadFile(prefix + picture)) << picture;
                    }
                    continue;
                }
                const std::vector<std::string> want = SheetLines(alone, static_cast<size_t>(p));
                ASSERT_EQ(1u, want.size()) << alone;
                EXPECT_EQ(want, SheetLines(report, n));
                EXPECT_TRUE(PageLines(report, "page " + std::to_string(n) + " ").empty());
                const std::string got = ReadFile(sheet + ".png");
                EXPECT_FALSE(got.empty());
                EXPECT_TRUE(got == ReadFile(dir + "/" + job.name + "-page" + std::to_string(p) + ".png"));
            }
        // The sheets in their order, and no more.
        const std::vector<size_t> numbers = PageNumbers(report);
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(n, numbers.back()) << report;
    }
    if (!HasFailure()) std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace

namespace {

// qrdecode's exit status and standard error for the stream DIR/NAME.prn.
struct Outcome {
    int status = -1;
    std::string error;
};

Outcome Decoded(const std::string &dir, const std::string &name)
{
    const std::string base = dir + "/" + name;
    Outcome r;
    r.status = Shell(Tool("qrdecode") + " '" + base + ".prn' > /dev/null 2> '" + base + "-error.txt'");
    r.error = ReadFile(base + "-error.txt");
    return r;
}

// qrdecode's message of a fault `bytes` bytes and `pages` sheets further on in another stream:
// `from` (the stream's path) named `to`, and every stream offset ("at byte N") and page number
// ("page N") moved by as many.
std::string Moved(std::string message, const std::string &from, const std::string &to, size_t bytes, size_t pages)
{
    for (size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
        message.replace(at, from.size(), to);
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

// A stream of several jobs is whole only where its last job is: qrdecode fails a stream whose later
// job stops short as it fails that job's stream cut at the same place on its own (the same cut sent
// another way): exit 1 and the same message, at the joined stream's offsets and page numbers; the
// whole later job decodes with exit 0 and says nothing. The streams: the host's Max job, then its
// Speed job (as a print queue sends them) cut before every command of its framing up to its page
// that no remote-mode block holds, inside each block, inside its page, and not at all; the
// engine's raster job, then its page-language job cut before every such command up to the page
// language (the first 67 bytes among them); and the Max job followed by 30,000 heads of the Speed
// job that never print (the first of them stops short where the next starts). (The stream decoder's tests cut such streams at every command; each cut
// here is a run of the tool.)
TEST(JoinedJobs, ALaterJobCutShortFailsAsItDoesAlone)
{
    const std::string dir = std::string(QR_BINARY_DIR) + "/joined-cut-test";
    ASSERT_EQ(0, Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"));
    const std::string res = std::string(QR_BINARY_DIR) + "/sample_model.res";
    ASSERT_EQ(0, Shell(Tool("qrchart") + " 100 120 '" + dir + "/small.ppm' > /dev/null 2>&1"));
    for (const char *speed : {"Max", "Speed"})
        ASSERT_EQ(0, Shell(Tool("qrhost") + " -o MediaType=PlainPaper_Std_" + speed +
                           " -o Color=Color -o PageSize=custom.4x5in -O '" + dir + "/host-" + speed + ".prn' '" + res +
                           "' '" + dir + "/small.ppm' > /dev/null 2>&1"));
    const qrtest::Chart chart = qrtest::sample_chart(32, 24);
    for (const auto back_end : {qrtest::SampleBackEnd::raster, qrtest::SampleBackEnd::page_language_rhv2}) {
        qrtest::ChartJob job;
        job.resource = res;
        job.back_end = back_end;
        const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
        ASSERT_EQ(0, run.status) << run.failed_in;
        ASSERT_TRUE(
            WriteFile(dir + (back_end == qrtest::SampleBackEnd::raster ? "/raster.prn" : "/language.prn"), run.stream));
    }
    const auto bytes = [&](const std::string &name) {
        const std::string s = ReadFile(dir + "/" + name + ".prn");
        return qrtest::Bytes(s.begin(), s.end());
    };
    struct Case {
        const char *earlier, *later;
        bool inside; // cut inside the blocks and the page too
    };
    for (const Case &c : {Case{"host-Max", "host-Speed", true}, Case{"raster", "language", false}}) {
        SCOPED_TRACE(std::string(c.earlier) + ", then " + c.later);
        const qrtest::Bytes earlier = bytes(c.earlier), later = bytes(c.later);
        ASSERT_FALSE(earlier.empty());
        ASSERT_FALSE(later.empty());
        ASSERT_EQ(0, Decoded(dir, c.earlier).status);
        qrtest::DecoderOptions from_stream;
        from_stream.dot_step = from_stream.nozzle_pitch = 0;
        qrtest::Prcl3Decoder commands({}, from_stream);
        ASSERT_TRUE(commands.decode(later)) << commands.error();
        std::vector<size_t> cuts;
        bool in_block = false;
        for (const qrtest::StreamCommand &command : commands.commands()) {
            const std::string &n = command.name;
            const bool block = n == "ESC 00 00 00" || n.compare(0, 7, "remote ") == 0;
            const bool framing =
                block || n == "NUL" || n == "DC1" || n == "ESC 01" || n == "QJL" || n == "ESC @" || n == "ESC ( R";
            if (!block || (c.inside && !in_block)) cuts.push_back(command.offset);
            in_block = block;
            if (!framing || command.text.compare(0, 14, "mode switch L3") == 0) { // the first page's command
                if (c.inside) cuts.push_back((command.offset + later.size()) / 2);
                break;
            }
        }
        cuts.push_back(later.size());
        for (const size_t k : cuts) {
            if (k == 0) continue; // (the earlier job alone)
            SCOPED_TRACE("the later job cut at byte " + std::to_string(k));
            const std::string cut = std::string(c.later) + "-" + std::to_string(k),
                              joined = std::string(c.earlier) + "-" + cut;
            qrtest::Bytes stream(later.begin(), later.begin() + static_cast<std::ptrdiff_t>(k));
            ASSERT_TRUE(WriteFile(dir + "/" + cut + ".prn", stream));
            stream.insert(stream.begin(), earlier.begin(), earlier.end());
            ASSERT_TRUE(WriteFile(dir + "/" + joined + ".prn", stream));
            const Outcome alone = Decoded(dir, cut), both = Decoded(dir, joined);
            EXPECT_EQ(k < later.size() ? 1 : 0, alone.status) << alone.error;
            EXPECT_EQ(alone.status, both.status) << both.error;
            EXPECT_EQ(Moved(alone.error, dir + "/" + cut + ".prn", dir + "/" + joined + ".prn", earlier.size(), 1),
                      both.error);
        }
    }
    // 30,000 heads of the Speed job (its framing up to its page) after the Max job: the first head's
    // job stops before its first page, where the second head's job start (JS) comes.
    const qrtest::Bytes speed = bytes("host-Speed"), max = bytes("host-Max");
    const auto page = std::search(speed.begin(), speed.end(), std::begin("\x1b(G"), std::end("\x1b(G") - 1);
    const auto js = std::search(speed.begin(), speed.end(), std::begin("JS"), std::end("JS") - 1);
    ASSERT_NE(page, speed.end());
    ASSERT_LT(js, page);
    qrtest::Bytes heads = max;
    for (int n = 0; n < 30000; ++n) heads.insert(heads.end(), speed.begin(), page);
    ASSERT_TRUE(WriteFile(dir + "/heads.prn", heads));
    const Outcome r = Decoded(dir, "heads");
    EXPECT_EQ(1, r.status);
    const size_t second_start =
        max.size() + static_cast<size_t>(page - speed.begin()) + static_cast<size_t>(js - speed.begin());
    EXPECT_EQ("qrdecode: " + dir + "/heads.prn: truncated: the job before the job start at byte " +
                  std::to_string(second_start) + " ends before its first page (--partial decodes what it holds)\n",
              r.error);
    if (!HasFailure()) std::system(("rm -rf '" + dir + "'").c_str());
}

// A host's job cut short and followed by the host's next job (an interrupted host, then the next
// job of the queue) fails as that job's stream cut at the same place does alone: exit 1, and the
// message tells how the cut job stops where the next job's start (JS) comes, naming the page it
// stops in. The host's Max job is cut after its job start's remote block, inside its page (after a
// pass), after its form feed and after the first block of its trailer (the one without JE); the
// whole Speed job follows.
TEST(JoinedJobs, AJobCutShortBeforeTheNextFailsAsItDoesAlone)
{
    const std::string dir = std::string(QR_BINARY_DIR) + "/interrupted-job-test";
    ASSERT_EQ(0, Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"));
    const std::string res = std::string(QR_BINARY_DIR) + "/sample_model.res";
    ASSERT_EQ(0, Shell(Tool("qrchart") + " 100 120 '" + dir + "/small.ppm' > /dev/null 2>&1"));
    for (const char *speed : {"Max", "Speed"})
        ASSERT_EQ(0, Shell(Tool("qrhost") + " -o MediaType=PlainPaper_Std_" + speed +
                           " -o Color=Color -o PageSize=custom.4x5in -O '" + dir + "/host-" + speed + ".prn' '" + res +
                           "' '" + dir + "/small.ppm' > /dev/null 2>&1"));
    const auto bytes = [&](const std::string &name) {
        const std::string s = ReadFile(dir + "/" + name + ".prn");
        return qrtest::Bytes(s.begin(), s.end());
    };
    const qrtest::Bytes max = bytes("host-Max"), speed = bytes("host-Speed");
    ASSERT_FALSE(max.empty());
    ASSERT_FALSE(speed.empty());
    // The places: the ends of commands of the Max job, found by the decoder.
    qrtest::DecoderOptions from_stream;
    from_stream.dot_step = from_stream.nozzle_pitch = 0;
    qrtest::StreamDecoder commands(from_stream);
    ASSERT_TRUE(commands.decode(max)) << commands.error();
    size_t after_start = 0, in_page = 0, after_page = 0, after_first_trailer = 0, passes = 0, blocks = 0;
    for (const qrtest::StreamCommand &c : commands.commands()) {
        const size_t end = c.offset + c.length;
        if (c.name == "ESC 00 00 00" && ++blocks == 1) after_start = end;
        if (c.name == "CR" && ++passes == 10) in_page = end;
        if (c.name == "FF") after_page = end;
        if (c.name == "ESC 00 00 00" && after_page != 0 && after_first_trailer == 0) after_first_trailer = end;
    }
    ASSERT_TRUE(after_start && in_page && after_page && after_first_trailer);
    // Where the Speed job states its job start (JS).
    const char js[] = "JS";
    const size_t start = static_cast<size_t>(std::search(speed.begin(), speed.end(), js, js + 2) - speed.begin());
    ASSERT_LT(start, speed.size());
    const std::string stops = "truncated: the stream ends ";
    for (const size_t k : {after_start, in_page, after_page, after_first_trailer}) {
        SCOPED_TRACE("the Max job cut at byte " + std::to_string(k));
        const std::string cut = "max-" + std::to_string(k), joined = cut + "-speed";
        qrtest::Bytes stream(max.begin(), max.begin() + static_cast<std::ptrdiff_t>(k));
        ASSERT_TRUE(WriteFile(dir + "/" + cut + ".prn", stream));
        stream.insert(stream.end(), speed.begin(), speed.end());
        ASSERT_TRUE(WriteFile(dir + "/" + joined + ".prn", stream));
        const Outcome alone = Decoded(dir, cut), both = Decoded(dir, joined);
        EXPECT_EQ(1, alone.status) << alone.error;
        EXPECT_EQ(1, both.status) << both.error;
        std::string want = alone.error;
        const size_t at = want.find(stops);
        ASSERT_NE(at, std::string::npos) << want;
        want.replace(at, stops.size(),
                     "truncated: the job before the job start at byte " + std::to_string(k + start) + " ends ");
        EXPECT_EQ(Moved(want, dir + "/" + cut + ".prn", dir + "/" + joined + ".prn", 0, 0), both.error);
    }
    if (!HasFailure()) std::system(("rm -rf '" + dir + "'").c_str());
}
