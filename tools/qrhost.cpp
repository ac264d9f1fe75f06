// qrhost: the command-line host. It prints PNM pages through the library's exported host API.
//
//   qrhost [-o Name=Choice]... [-O OUT] RESOURCE PAGE.pnm...   print the pages (P6 RGB or P5 grey)
//   qrhost --list                                              the options and their choices
//   qrhost --entries RESOURCE                                  the entries of a resource file
//   qrhost --version
//
// The printer stream goes to OUT, or to standard output when OUT is "-" or not given. On a
// terminal the page and line count are shown on standard error; errors carry the library's code.
#include <strings.h>
#include <unistd.h>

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

namespace {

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

int Fail(const char *what, int32_t code)
{
    std::fprintf(stderr, "\nqrhost: %s failed: code %d (%s)\n", what, static_cast<int>(code), Explain(code));
    return 1;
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

int g_out_fd = 1;

int32_t Stream(const uint8_t *data, int32_t length)
{
    for (;;) {
        const ssize_t n = write(g_out_fd, data, static_cast<size_t>(length));
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno != EINTR) return -1;
    }
}

// ---- PNM pages, read a row at a time ------------------------------------------------------------

class PnmReader {
public:
    bool open(const char *path, std::string *error)
    {
        file_ = std::fopen(path, "rb");
        if (file_ == nullptr) return *error = std::string("cannot read ") + path, false;
        const int a = std::fgetc(file_);
        const int b = std::fgetc(file_);
        if (a != 'P' || (b != '5' && b != '6')) return *error = std::string(path) + ": not a P5 or P6 PNM file", false;
        channels_ = b == '6' ? 3 : 1;
        long maxval = 0;
        if (!Number(width_) || !Number(height_) || !Number(maxval) || width_ < 1 || height_ < 1 || maxval < 1 ||
            maxval > 255)
            return *error = std::string(path) + ": bad PNM header (8-bit samples only)", false;
        // Reading the maximum value took the one white-space character before the pixels.
        maxval_ = static_cast<int>(maxval);
        return true;
    }
    ~PnmReader()
    {
        if (file_ != nullptr) std::fclose(file_);
    }
    long width() const { return width_; }
    long height() const { return height_; }
    int channels() const { return channels_; }

    // The next row converted to `channels` (3 RGB or 1 grey).
    bool row(int channels, std::vector<uint8_t> &out)
    {
        raw_.resize(static_cast<size_t>(width_) * channels_);
        if (std::fread(raw_.data(), 1, raw_.size(), file_) != raw_.size()) return false;
        if (maxval_ != 255)
            for (uint8_t &p : raw_) p = static_cast<uint8_t>(p >= maxval_ ? 255 : p * 255 / maxval_);
        out.resize(static_cast<size_t>(width_) * channels);
        for (long x = 0; x < width_; ++x) {
            const uint8_t *p = &raw_[static_cast<size_t>(x) * channels_];
            if (channels == channels_) {
                std::memcpy(&out[static_cast<size_t>(x) * channels], p, static_cast<size_t>(channels));
            } else if (channels == 1) {
                out[static_cast<size_t>(x)] = static_cast<uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
            } else {
                out[3 * static_cast<size_t>(x)] = out[3 * static_cast<size_t>(x) + 1] =
                    out[3 * static_cast<size_t>(x) + 2] = p[0];
            }
        }
        return true;
    }

private:
    bool Number(long &value)
    {
        int c = std::fgetc(file_);
        while (c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (c == '#')
                while (c != '\n' && c != EOF) c = std::fgetc(file_);
            c = std::fgetc(file_);
        }
        if (c < '0' || c > '9') return false;
        value = 0;
        while (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 10000000) return false;
            c = std::fgetc(file_);
        }
        return true;
    }

    std::FILE *file_ = nullptr;
    long width_ = 0, height_ = 0;
    int channels_ = 3;
    int maxval_ = 255;
    std::vector<uint8_t> raw_;
};

// ---- commands -----------------------------------------------------------------------------------

int ListOptions()
{
    int32_t count = 0;
    int32_t r = qrcgGetOptionList(&count, nullptr);
    if (r != 0) return Fail("listing the options", r);
    std::vector<const char *> names(static_cast<size_t>(count));
    if ((r = qrcgGetOptionList(&count, names.data())) != 0) return Fail("listing the options", r);
    for (const char *name : names) {
        int32_t choices = 0;
        if ((r = qrcgGetChoiceList(name, &choices, nullptr)) != 0) return Fail("listing the choices", r);
        std::vector<const char *> list(static_cast<size_t>(choices));
        if ((r = qrcgGetChoiceList(name, &choices, list.data())) != 0) return Fail("listing the choices", r);
        std::printf("%s:", name);
        for (const char *choice : list) std::printf(" %s", choice);
        std::printf("\n");
    }
    return 0;
}

uint32_t le(const std::vector<uint8_t> &b, uint64_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<uint64_t>(i)];
    return v;
}

// Lists the entries of the container as the library indexes them: numeric 32-byte headers from
// offset 32, each followed by its data padded to 4 bytes. Entries with a zero marker are skipped.
int ListEntries(const char *path)
{
    const int32_t loaded = qre_resLoadFile(path);
    if (loaded != 0) {
        std::fprintf(stderr, "qrhost: the library could not load %s (%d)\n", path, static_cast<int>(loaded));
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%-6s %-6s %10s  %s\n", "type", "id", "size", "read");
    uint64_t pos = 32;
    int count = 0;
    while (pos + 32 <= file.size()) {
        const uint32_t size = le(file, pos, 4);
        const uint32_t header = le(file, pos + 4, 4);
        const uint32_t type_marker = le(file, pos + 8, 2), type = le(file, pos + 10, 2);
        const uint32_t name_marker = le(file, pos + 12, 2), id = le(file, pos + 14, 2);
        if (header != 32) break;
        if (type_marker != 0 && name_marker != 0) {
            uint32_t got = 0;
            void *data = qre_GetResource(static_cast<int32_t>(id), static_cast<int32_t>(type), &got);
            std::printf("%-6u %-6u %10u  %s\n", type, id, size, data != nullptr ? "ok" : "FAILED");
            qre_FreeResource(data);
            ++count;
        }
        pos += 32 + static_cast<uint64_t>(size) + (4 - size % 4) % 4;
    }
    std::printf("%d entries\n", count);
    qre_resUnLoadFile();
    return 0;
}

struct Job {
    std::vector<std::pair<std::string, std::string>> options;
    std::string output = "-";
    const char *resource = nullptr;
    std::vector<const char *> pages;
};

int PrintPages(const Job &job)
{
    const bool progress = isatty(2) != 0;
    int32_t r = qrcgSetResource(QRCG_RESOURCE_FILE, job.resource);
    if (r != 0) return Fail("naming the resource file", r);
    // Black printing takes grey lines, every other mode RGB.
    int channels = 3;
    for (const auto &[name, choice] : job.options) {
        if ((r = qrcgSetPrintOption(name.c_str(), choice.c_str())) != 0) return Fail("setting an option", r);
        if (strcasecmp(name.c_str(), "Color") == 0)
            channels = strcasecmp(choice.c_str(), "Black") == 0 || strcasecmp(choice.c_str(), "Black2") == 0 ? 1 : 3;
    }
    // Every page is checked before anything is printed.
    for (const char *page : job.pages) {
        PnmReader check;
        std::string error;
        if (!check.open(page, &error)) return std::fprintf(stderr, "qrhost: %s\n", error.c_str()), 1;
    }
    if (job.output != "-") {
        std::FILE *f = std::fopen(job.output.c_str(), "wb");
        if (f == nullptr) return std::fprintf(stderr, "qrhost: cannot write %s\n", job.output.c_str()), 1;
        g_out_fd = dup(fileno(f));
        std::fclose(f);
        if (g_out_fd < 0) return std::fprintf(stderr, "qrhost: cannot write %s\n", job.output.c_str()), 1;
    } else if (isatty(1)) {
        std::fprintf(stderr, "qrhost: will not write a printer stream to a terminal; use -O FILE\n");
        return 1;
    }

    if ((r = qrcgStartJob(&Stream, "qrhost")) != 0) return Fail("starting the job", r);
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
        if ((r = qrcgStartPage()) != 0) {
            status = Fail("starting a page", r);
            qrcgEndPage(1);
            break;
        }
        int32_t abort = 0;
        for (long y = 0; y < in.height(); ++y) {
            if (!in.row(channels, line)) {
                std::fprintf(stderr, "\nqrhost: %s: pixel data is short\n", job.pages[p]);
                abort = 1;
                status = 1;
                break;
            }
            if ((r = qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0)) != 0) {
                status = Fail("printing a line", r);
                abort = 1;
                break;
            }
            if (progress && (y % 64 == 0 || y + 1 == in.height()))
                std::fprintf(stderr, "\rpage %zu of %zu: line %ld of %ld", p + 1, job.pages.size(), y + 1, in.height());
        }
        r = qrcgEndPage(abort);
        if (r != 0 && status == 0) status = Fail("ending the page", r);
    }
    r = qrcgEndJob();
    if (r != 0 && status == 0) status = Fail("ending the job", r);
    if (progress) std::fprintf(stderr, "\n");
    if (g_out_fd != 1 && close(g_out_fd) != 0 && status == 0) status = Fail("closing the output", QRCG_ERR_ENGINE);
    return status;
}

int Usage()
{
    std::fprintf(stderr, "usage: qrhost [-o Name=Choice]... [-O OUT] RESOURCE PAGE.pnm...\n"
                         "       qrhost --list | --entries RESOURCE | --version\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) return Usage();
    const std::string first = argv[1];
    if (first == "--version") {
        int32_t major = 0;
        int32_t minor = 0;
        qrcgGetVersion(&major, &minor);
        std::printf("libQrell_VX_K5200R %d.%d\n", static_cast<int>(major), static_cast<int>(minor));
        return 0;
    }
    if (first == "--entries") return argc == 3 ? ListEntries(argv[2]) : Usage();

    Job job;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list") {
            list = true;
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
            return Usage();
        } else if (job.resource == nullptr) {
            job.resource = argv[i];
        } else {
            job.pages.push_back(argv[i]);
        }
    }
    if (!list && (job.resource == nullptr || job.pages.empty())) return Usage();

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
    const int status = list ? ListOptions() : PrintPages(job);
    qrcgRelease();
    return status;
}
