// qrhost: the command-line host. It prints PNM pages through the library's exported host API.
//
//   qrhost [-o Name=Choice]... [-O OUT] RESOURCE PAGE.pnm...   print the pages (P6 RGB or P5 grey)
//   qrhost --page-size [-o Name=Choice]... RESOURCE            the page's size in pixels: "WIDTH HEIGHT"
//   qrhost --list [-o Name=Choice]... [RESOURCE]              the options and their choices, and
//                                                              the media and colours a model prints
//   qrhost --entries RESOURCE                                  the entries of a resource file
//   qrhost --help | --version
//
// The printer stream goes to OUT, or to standard output when OUT is "-" or not given. On a
// terminal the page and line count are shown on standard error; errors carry the library's code.
// Everything a host can check is checked before the job starts (options and choices, the resource
// file, every page, the output), so a job that starts runs to its end unless the output fails; a
// failed run removes the output file it made.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "qrcg.h"
#include "qre_resource.h"
#include "qrhost_input.h"
#include "remove_partial_output.h"

namespace {

using qrhost::Entry;
using qrhost::PnmReader;
using qrhost::ReadEntries;

const char *Explain(int32_t code)
{
    switch (code) {
    case QRCG_ERR_ENGINE: return "the printing engine failed or the output could not be written";
    case QRCG_ERR_MEMORY: return "out of memory";
    case QRCG_ERR_ARGUMENT: return "an argument or a print option is not valid";
    case QRCG_ERR_CALLBACK: return "a host callback is missing";
    default: return "unexpected result";
    }
}

// True while a progress line without its line end stands on the terminal: a message then starts
// on a line of its own.
bool g_progress_line = false;

int Fail(const char *what, int32_t code)
{
    std::fprintf(stderr, "%sqrhost: %s failed: code %d (%s)\n", g_progress_line ? "\n" : "", what,
                 static_cast<int>(code), Explain(code));
    g_progress_line = false;
    return 1;
}

// Standard output is checked as a file is: a list or a size that did not reach it (a full device,
// a closed pipe) fails the run.
int FinishStandardOutput(int status)
{
    std::string reason;
    if (!qrtool::flush_standard_output(&reason)) {
        std::fprintf(stderr, "qrhost: standard output could not be written: %s\n", reason.c_str());
        return status != 0 ? status : 1;
    }
    return status;
}

// ---- host callbacks -----------------------------------------------------------------------------

void *Allocate(size_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}
void Release(void *block)
{
    std::free(block);
}
void LocalTime(qrcgLocalTime *now)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    now->year = static_cast<uint16_t>(tm.tm_year + 1900);
    now->month = static_cast<uint8_t>(tm.tm_mon + 1);
    now->day = static_cast<uint8_t>(tm.tm_mday);
    now->hour = static_cast<uint8_t>(tm.tm_hour);
    now->minute = static_cast<uint8_t>(tm.tm_min);
    now->second = static_cast<uint8_t>(tm.tm_sec);
}
// The library reads the resource file itself; these are required but never called.
void *ResOpen(const char *)
{
    return nullptr;
}
int32_t ResRead(void *, void *, int32_t)
{
    return -1;
}
int32_t ResSeek(void *, int32_t, int32_t)
{
    return -1;
}
int32_t ResClose(void *)
{
    return -1;
}

// The printer stream. A failed write keeps its reason for the message at the end.
int g_out_fd = 1;
int g_write_errno = 0;

int32_t Stream(const uint8_t *data, int32_t length)
{
    for (;;) {
        const ssize_t n = write(g_out_fd, data, static_cast<size_t>(length));
        if (n > 0) return static_cast<int32_t>(n);
        if (n < 0 && errno == EINTR) continue;
        g_write_errno = n < 0 ? errno : ENOSPC;
        return -1;
    }
}

// The stream of a job that only asks the page's size.
int32_t Discard(const uint8_t *, int32_t length)
{
    return length;
}

// ---- options ------------------------------------------------------------------------------------

// The option handler's names and choices, as the library lists them.
struct OptionList {
    std::vector<std::pair<const char *, std::vector<const char *>>> options;
};

int32_t ReadOptions(OptionList *out)
{
    int32_t count = 0;
    int32_t r = qrcgGetOptionList(&count, nullptr);
    if (r != 0) return r;
    std::vector<const char *> names(static_cast<size_t>(count));
    if ((r = qrcgGetOptionList(&count, names.data())) != 0) return r;
    for (const char *name : names) {
        int32_t choices = 0;
        if ((r = qrcgGetChoiceList(name, &choices, nullptr)) != 0) return r;
        std::vector<const char *> list(static_cast<size_t>(choices));
        if ((r = qrcgGetChoiceList(name, &choices, list.data())) != 0) return r;
        out->options.emplace_back(name, std::move(list));
    }
    return 0;
}

// Edit distance between two names, ignoring case as the option handler does.
size_t Distance(const std::string &a, const std::string &b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Up to three of `names` nearest to `wrong`, as "A, B or C": the nearest, and those at most one
// edit further away.
std::string Nearest(const std::string &wrong, const std::vector<const char *> &names)
{
    std::vector<std::pair<size_t, const char *>> ranked;
    for (const char *name : names) ranked.emplace_back(Distance(wrong, name), name);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string text;
    size_t n = 0;
    while (n < std::min<size_t>(3, ranked.size()) && ranked[n].first <= ranked[0].first + 1) ++n;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) text += i + 1 == n ? " or " : ", ";
        text += ranked[i].second;
    }
    return text;
}

// Every -o is checked against the library's lists: the library itself ignores an unknown name and
// leaves an option unset for an unknown choice, so a typing error would otherwise print silently
// with the default. Custom page sizes ("custom.WxH") are not in the list; the library checks them
// when the job starts.
bool CheckOptions(const std::vector<std::pair<std::string, std::string>> &given, const OptionList &list)
{
    for (const auto &[name, choice] : given) {
        const std::vector<const char *> *choices = nullptr;
        std::vector<const char *> names;
        for (const auto &[option, option_choices] : list.options) {
            names.push_back(option);
            if (strcasecmp(option, name.c_str()) == 0) choices = &option_choices;
        }
        if (choices == nullptr) {
            std::fprintf(stderr, "qrhost: there is no option \"%s\"; did you mean %s? (qrhost --list)\n", name.c_str(),
                         Nearest(name, names).c_str());
            return false;
        }
        bool found = false;
        for (const char *c : *choices) found = found || strcasecmp(c, choice.c_str()) == 0;
        if (strcasecmp(name.c_str(), "PageSize") == 0 && strncasecmp(choice.c_str(), "custom.", 7) == 0) found = true;
        if (!found) {
            std::fprintf(stderr, "qrhost: option %s has no choice \"%s\"; did you mean %s? (qrhost --list)\n",
                         name.c_str(), choice.c_str(), Nearest(choice, *choices).c_str());
            return false;
        }
    }
    return true;
}

const std::vector<const char *> *Choices(const OptionList &list, const char *name)
{
    for (const auto &[option, choices] : list.options)
        if (strcasecmp(option, name) == 0) return &choices;
    return nullptr;
}

// ---- resource files -----------------------------------------------------------------------------

bool ReadFile(const char *path, std::vector<uint8_t> *bytes, std::string *error)
{
    std::FILE *f = std::fopen(path, "rb");
    struct stat st {};
    if (f == nullptr || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = std::string("cannot read ") + path + ": " + (f == nullptr ? std::strerror(errno) : "not a file");
        if (f != nullptr) std::fclose(f);
        return false;
    }
    bytes->resize(static_cast<size_t>(st.st_size));
    const bool ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
    std::fclose(f);
    if (!ok) *error = std::string("cannot read ") + path;
    return ok;
}

// The resource file is checked here, so that a wrong file fails with its name and not later as
// the library's failed lookups.
bool CheckResource(const char *path)
{
    std::vector<uint8_t> file;
    std::vector<Entry> entries;
    std::string error;
    if (!ReadFile(path, &file, &error)) return std::fprintf(stderr, "qrhost: %s\n", error.c_str()), false;
    if (!ReadEntries(file, &entries)) {
        std::fprintf(stderr, "qrhost: %s is not a resource file (the model's tables, e.g. sample_model.res)\n", path);
        return false;
    }
    return true;
}

int ListEntries(const char *path)
{
    if (!CheckResource(path)) return 1;
    const int32_t loaded = qre_resLoadFile(path);
    if (loaded != 0) {
        std::fprintf(stderr, "qrhost: the library could not load %s (%d)\n", path, static_cast<int>(loaded));
        return 1;
    }
    std::vector<uint8_t> file;
    std::vector<Entry> entries;
    std::string error;
    if (!ReadFile(path, &file, &error)) return std::fprintf(stderr, "qrhost: %s\n", error.c_str()), 1;
    ReadEntries(file, &entries);
    std::printf("%-6s %-6s %10s  %s\n", "type", "id", "size", "read");
    for (const Entry &e : entries) {
        uint32_t got = 0;
        void *data = qre_GetResource(static_cast<int32_t>(e.id), static_cast<int32_t>(e.type), &got);
        std::printf("%-6u %-6u %10u  %s\n", e.type, e.id, e.size, data != nullptr ? "ok" : "FAILED");
        qre_FreeResource(data);
    }
    std::printf("%zu entries\n", entries.size());
    qre_resUnLoadFile();
    return 0;
}

// ---- jobs ---------------------------------------------------------------------------------------

struct Job {
    std::vector<std::pair<std::string, std::string>> options;
    std::string output = "-";
    const char *resource = nullptr;
    std::vector<const char *> pages;
};

// Names the resource and sets the options; false (after a message) when the library refuses.
bool SetUp(const Job &job, int *channels)
{
    OptionList list;
    int32_t r = ReadOptions(&list);
    if (r != 0) return Fail("listing the options", r), false;
    if (!CheckOptions(job.options, list) || !CheckResource(job.resource)) return false;
    if ((r = qrcgSetResource(QRCG_RESOURCE_FILE, job.resource)) != 0) return Fail("naming the resource file", r), false;
    // Black printing takes grey lines, every other mode RGB.
    *channels = 3;
    for (const auto &[name, choice] : job.options) {
        if ((r = qrcgSetPrintOption(name.c_str(), choice.c_str())) != 0) return Fail("setting an option", r), false;
        if (strcasecmp(name.c_str(), "Color") == 0)
            *channels = strcasecmp(choice.c_str(), "Black") == 0 || strcasecmp(choice.c_str(), "Black2") == 0 ? 1 : 3;
    }
    return true;
}

const std::string *Given(const Job &job, const char *name)
{
    const std::string *value = nullptr;
    for (const auto &[option, choice] : job.options)
        if (strcasecmp(option.c_str(), name) == 0) value = &choice;
    return value;
}

// The colours (Color choices) the model prints on each medium, grouped by the set of colours. The
// library keeps no list of them: it refuses a medium or colour its tables lack when a job starts,
// so a job is started for each pair into a stream that is thrown away. The job's other options
// stay as given (the page size, when not given, is the smallest); MediaType and Color are left at
// the last pair tried.
std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> PrintedPairs(const Job &job)
{
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> groups;
    OptionList list;
    if (ReadOptions(&list) != 0) return groups;
    const std::vector<const char *> *media = Choices(list, "MediaType");
    const std::vector<const char *> *colours = Choices(list, "Color");
    if (media == nullptr || colours == nullptr) return groups;
    if (Given(job, "PageSize") == nullptr) qrcgSetPrintOption("PageSize", "custom.4x5in");
    for (const char *medium : *media) {
        std::vector<std::string> printed;
        qrcgSetPrintOption("MediaType", medium);
        for (const char *colour : *colours) {
            qrcgSetPrintOption("Color", colour);
            if (qrcgStartJob(&Discard, "qrhost") == 0) {
                printed.emplace_back(colour);
                qrcgEndJob();
            }
        }
        if (printed.empty()) continue;
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == printed; });
        if (group == groups.end()) group = groups.insert(groups.end(), {printed, {}});
        group->second.emplace_back(medium);
    }
    return groups;
}

std::string Joined(const std::vector<std::string> &words, const char *between)
{
    std::string text;
    for (const std::string &w : words) text += (text.empty() ? "" : between) + w;
    return text;
}

// "the model in RES prints" and a line per set of colours, each naming its media.
void DescribePrinted(std::FILE *to, const Job &job)
{
    const auto groups = PrintedPairs(job);
    if (groups.empty()) {
        std::fprintf(to, "The model in %s prints no medium (MediaType) with any colour (Color).\n", job.resource);
        return;
    }
    std::fprintf(to, "The model in %s prints (Color choices on MediaType choices):\n", job.resource);
    for (const auto &[colours, media] : groups)
        std::fprintf(to, "  %s on %s\n", Joined(colours, ", ").c_str(), Joined(media, ", ").c_str());
    std::fprintf(to, "and no other medium or colour.\n");
}

// The custom page sizes the library's option handler takes: in inches, centimetres or millimetres,
// or in points (1/72 inch) when the text names none of those units; rounded to the nearest 1/360
// inch, 1261 to 12960 wide and 1800 to 255118 long. The inch and millimetre figures are those
// limits rounded to the digits shown; the points are exact.
constexpr const char *kCustomSizes =
    "custom.WIDTHxHEIGHT with a unit (in, cm or mm: custom.4x5in) or, without one, in points of 1/72 inch "
    "(custom.288x360), rounded to the nearest 1/360 inch from 1261 x 1800 to 12960 x 255118 units: from 3.503 x 5 "
    "in (88.97 x 127 mm, 252.2 x 360 pt) to 36 in (914.4 mm, 2592 pt) wide and 708.66 in (18 m, 51023.6 pt) long";

// The library makes the page from the options when a job starts; it refuses there an option that
// is unset, a custom size it cannot take, and a medium or colour the model has no tables for.
int StartFailed(int32_t r, const Job &job)
{
    if (r == QRCG_ERR_ARGUMENT) {
        std::string missing;
        for (const char *name : {"MediaType", "PageSize"})
            if (Given(job, name) == nullptr) missing += std::string(missing.empty() ? "" : " and ") + name;
        const std::string *size = Given(job, "PageSize");
        if (!missing.empty())
            std::fprintf(stderr, "qrhost: the options do not make a page: %s must be set\n", missing.c_str());
        else if (strncasecmp(size->c_str(), "custom.", 7) == 0)
            std::fprintf(
                stderr,
                "qrhost: the options do not make a page: the library refuses PageSize=%s; a custom size is %s\n",
                size->c_str(), kCustomSizes);
        else
            std::fprintf(stderr, "qrhost: the options do not make a page (%s)\n", Explain(r));
        return 1;
    }
    if (r == QRCG_ERR_ENGINE && g_write_errno == 0) {
        const std::string *medium = Given(job, "MediaType");
        const std::string *colour = Given(job, "Color");
        std::fprintf(stderr,
                     "qrhost: starting the job failed: code %d: the model does not print MediaType=%s with %s%s\n",
                     static_cast<int>(r), medium != nullptr ? medium->c_str() : "(not set)",
                     colour != nullptr ? "Color=" : "the default colour", colour != nullptr ? colour->c_str() : "");
        DescribePrinted(stderr, job);
        return 1;
    }
    return Fail("starting the job", r);
}

bool PageSize(int32_t *width, int32_t *height)
{
    return qrcgGetPageAttribute(0, width) == 0 && qrcgGetPageAttribute(1, height) == 0 && *width > 0 && *height > 0;
}

// The page's size in pixels, for scripts that make a page to fit: "WIDTH HEIGHT". The library
// computes it when a job starts, so a job without pages runs into a stream that is thrown away.
int PrintPageSize(const Job &job)
{
    int channels = 3;
    if (!SetUp(job, &channels)) return 1;
    int32_t r = qrcgStartJob(&Discard, "qrhost");
    if (r != 0) return StartFailed(r, job);
    int32_t width = 0, height = 0;
    const bool known = PageSize(&width, &height);
    if ((r = qrcgEndJob()) != 0) return Fail("ending the job", r);
    if (!known) return std::fprintf(stderr, "qrhost: the library gives no page size\n"), 1;
    std::printf("%d %d\n", static_cast<int>(width), static_cast<int>(height));
    return FinishStandardOutput(0);
}

// The options and their choices; with a resource file, also the media and colours its model prints.
int ListOptions(const Job &job)
{
    OptionList list;
    const int32_t r = ReadOptions(&list);
    if (r != 0) return Fail("listing the options", r);
    for (const auto &[name, choices] : list.options) {
        std::printf("%s:", name);
        for (const char *choice : choices) std::printf(" %s", choice);
        std::printf("\n");
    }
    std::printf("PageSize also takes %s.\n", kCustomSizes);
    if (job.resource != nullptr) {
        int channels = 3;
        if (!SetUp(job, &channels)) return 1;
        DescribePrinted(stdout, job);
    }
    return FinishStandardOutput(0);
}

// The output file, made before the job starts and removed again when the run fails or is
// interrupted.
class Output {
public:
    bool open(const std::string &path)
    {
        if (path == "-") {
            if (isatty(1)) {
                std::fprintf(stderr, "qrhost: will not write a printer stream to a terminal; use -O FILE\n");
                return false;
            }
            return true;
        }
        if (!file_.open(path)) {
            std::fprintf(stderr, "qrhost: cannot write %s: %s\n", path.c_str(), file_.error().c_str());
            return false;
        }
        path_ = path;
        g_out_fd = file_.fd();
        return true;
    }
    // Closes the output; on failure the partial file is removed.
    int close(int status)
    {
        if (g_write_errno != 0) file_.set_error(g_write_errno);
        if (g_out_fd != 1) {
            g_out_fd = 1;
            if (status != 0)
                file_.discard();
            else if (!file_.commit())
                status = 1;
        }
        if (status != 0 && !file_.error().empty()) {
            if (path_.empty())
                std::fprintf(stderr, "qrhost: standard output could not be written: %s\n", file_.error().c_str());
            else
                std::fprintf(stderr, "qrhost: cannot write %s: %s\n", path_.c_str(), file_.error().c_str());
        }
        return status;
    }

private:
    qrtool::PartialOutput file_;
    std::string path_; // the stream's file (empty: standard output)
};

int PrintPages(const Job &job)
{
    const bool progress = isatty(2) != 0;
    int channels = 3;
    if (!SetUp(job, &channels)) return 1;
    // Every page is checked before anything is printed.
    for (const char *page : job.pages) {
        PnmReader check;
        std::string error;
        if (!check.open(page, &error)) return std::fprintf(stderr, "qrhost: %s\n", error.c_str()), 1;
    }
    Output output;
    if (!output.open(job.output)) return 1;

    int32_t r = qrcgStartJob(&Stream, "qrhost");
    if (r != 0) return output.close(g_write_errno != 0 ? Fail("starting the job", r) : StartFailed(r, job));
    int32_t page_width = 0, page_height = 0;
    if (PageSize(&page_width, &page_height))
        std::fprintf(stderr, "qrhost: the page is %d x %d pixels\n", static_cast<int>(page_width),
                     static_cast<int>(page_height));
    int status = 0;
    std::vector<uint8_t> line;
    for (size_t p = 0; p < job.pages.size() && status == 0; ++p) {
        PnmReader in;
        std::string error;
        if (!in.open(job.pages[p], &error)) {
            std::fprintf(stderr, "qrhost: %s\n", error.c_str());
            status = 1;
            break;
        }
        if (page_width > 0 && (in.width() != page_width || in.height() != page_height))
            std::fprintf(stderr,
                         "qrhost: warning: %s is %ld x %ld pixels but the page is %d x %d: the library cuts the "
                         "image to the page and pads it with white\n",
                         job.pages[p], in.width(), in.height(), static_cast<int>(page_width),
                         static_cast<int>(page_height));
        if ((r = qrcgStartPage()) != 0) {
            status = Fail("starting a page", r);
            qrcgEndPage(1);
            break;
        }
        int32_t abort = 0;
        for (long y = 0; y < in.height(); ++y) {
            if (!in.row(channels, line)) {
                std::fprintf(stderr, "%sqrhost: %s: pixel data is short\n", g_progress_line ? "\n" : "", job.pages[p]);
                abort = 1;
                status = 1;
                break;
            }
            if ((r = qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0)) != 0) {
                status = Fail("printing a line", r);
                abort = 1;
                break;
            }
            if (progress && (y % 64 == 0 || y + 1 == in.height())) {
                std::fprintf(stderr, "\rpage %zu of %zu: line %ld of %ld", p + 1, job.pages.size(), y + 1, in.height());
                g_progress_line = true;
            }
        }
        r = qrcgEndPage(abort);
        if (r != 0 && status == 0) status = Fail("ending the page", r);
    }
    r = qrcgEndJob();
    if (r != 0 && status == 0) status = Fail("ending the job", r);
    if (g_progress_line) std::fprintf(stderr, "\n");
    g_progress_line = false;
    return output.close(status);
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: qrhost [-o Name=Choice]... [-O OUT] RESOURCE PAGE.pnm...\n"
                 "       qrhost --page-size [-o Name=Choice]... RESOURCE\n"
                 "       qrhost --list [-o Name=Choice]... [RESOURCE] | --entries RESOURCE | --help | --version\n");
    return 2;
}

int Help()
{
    std::printf("usage: qrhost [-o Name=Choice]... [-O OUT] RESOURCE PAGE.pnm...\n"
                "       qrhost --page-size [-o Name=Choice]... RESOURCE\n"
                "       qrhost --list [-o Name=Choice]... [RESOURCE] | --entries RESOURCE | --help | --version\n"
                "\n"
                "Prints PNM pages (P6 RGB or P5 grey, 8-bit) on the printer model described by RESOURCE (a resource\n"
                "file such as the build's sample_model.res) and writes the printer stream to OUT, or to standard\n"
                "output when OUT is \"-\" or not given (never to a terminal).\n"
                "\n"
                "  -o Name=Choice   a print option; names and choices ignore case. MediaType and PageSize must be\n"
                "                   set. Each name and choice is checked against the library's lists.\n"
                "  -O OUT           the printer stream's file; a failed run removes it.\n"
                "  --page-size      prints the page's size in pixels for the options given (\"WIDTH HEIGHT\");\n"
                "                   a page image of another size is cut or padded to it.\n"
                "  --list [RESOURCE]    the options and every choice; with a resource file also the media and\n"
                "                   colours its model prints (it tries a job for each).\n"
                "  --entries RESOURCE   the entries of a resource file.\n"
                "\n"
                "Options:\n"
                "  MediaType     the medium and print quality (resolution); the sample model prints every\n"
                "                colour on PlainPaper_Std_Speed, _Quality, _Max and Tracing_Std_Speed,\n"
                "                _Quality, _Max, and only Black and Black2 on PlainPaper_CAD_Speed, _Quality,\n"
                "                _Max and Tracing_CAD_Speed, _Quality, _Max (qrhost --list RESOURCE says\n"
                "                what a model prints)\n"
                "  Color         Color, Black, Black2 or YellowBack (Black and Black2 take grey pages)\n"
                "  HighSpeed     On or Off\n"
                "  Mode          the colour correction\n"
                "  PageSize      a named size, or custom.WIDTHxHEIGHT with a unit: in, cm or mm (custom.4x5in),\n"
                "                or without one in points of 1/72 inch (custom.288x360), from 3.503 x 5 in\n"
                "                to 36 in wide and 708.66 in (18 m) long (rounded to the nearest 1/360 inch:\n"
                "                1261 x 1800 to 12960 x 255118 units)\n"
                "  AutoCut       On or Off\n"
                "  BlackDensity, ColorDensity   50 to 150 (percent) in steps of 5\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) return Usage();
    qrtool::remove_partial_outputs_on_signal();
    const std::string first = argv[1];
    if (first == "--version") {
        int32_t major = 0;
        int32_t minor = 0;
        qrcgGetVersion(&major, &minor);
        std::printf("libQrell_VX_K5200R %d.%d\n", static_cast<int>(major), static_cast<int>(minor));
        return FinishStandardOutput(0);
    }
    if (first == "--help" || first == "-h") return FinishStandardOutput(Help());
    if (first == "--entries") return argc == 3 ? FinishStandardOutput(ListEntries(argv[2])) : Usage();

    Job job;
    bool list = false;
    bool page_size = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list") {
            list = true;
        } else if (a == "--page-size") {
            page_size = true;
        } else if (a == "-o" && i + 1 < argc) {
            const std::string v = argv[++i];
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "qrhost: an option is Name=Choice, not \"%s\"\n", v.c_str());
                return 2;
            }
            job.options.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "-O" && i + 1 < argc) {
            job.output = argv[++i];
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "qrhost: unknown argument \"%s\" (qrhost --help)\n", a.c_str());
            return Usage();
        } else if (job.resource == nullptr) {
            job.resource = argv[i];
        } else {
            job.pages.push_back(argv[i]);
        }
    }
    if (list ? !job.pages.empty() || page_size : job.resource == nullptr || job.pages.empty() != page_size)
        return Usage();

    qrcgCallbacks callbacks{};
    callbacks.allocate = &Allocate;
    callbacks.release = &Release;
    callbacks.local_time = &LocalTime;
    callbacks.res_open = &ResOpen;
    callbacks.res_read = &ResRead;
    callbacks.res_seek = &ResSeek;
    callbacks.res_close = &ResClose;
    const int32_t r = qrcgInitialize("sample", &callbacks);
    if (r != 0) return Fail("initialising the library", r);
    const int status = list ? ListOptions(job) : page_size ? PrintPageSize(job) : PrintPages(job);
    qrcgRelease();
    return status;
}
