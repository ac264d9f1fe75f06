/*
 * Redirects CISVLog through its static test hooks and gives tests the paths and text to expect
 * back. The fixed clock, the name built in file() and the time in log_header() each spell out the
 * same moment, so they must change together. The hooks belong to CISVLog, not to one object:
 * destroying any TempLogDir resets them for others still alive.
 */
#include "support/temp_log_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/isv_log.h"

namespace qrtest {

namespace fs = std::filesystem;

namespace {

void fixed_clock(struct tm *now)
{
    std::memset(now, 0, sizeof *now);
    now->tm_year = 2026 - 1900;
    now->tm_mon = 0;
    now->tm_mday = 14;
    now->tm_hour = 9;
    now->tm_min = 30;
    now->tm_sec = 12;
}

} // namespace

TempLogDir::TempLogDir()
{
    // mkdtemp replaces the X characters in place, so the template must be a writable array.
    char templ[] = "/tmp/qrell_log_XXXXXX";
    if (mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = templ;
    dir_ = root_ / "log";
    if (mkdir(dir_.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed");
    CISVLog::SetDirectoryForTests(dir_.c_str());
    CISVLog::SetClockForTests(fixed_clock);
}

TempLogDir::~TempLogDir()
{
    CISVLog::SetDirectoryForTests(nullptr);
    CISVLog::SetClockForTests(nullptr);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path TempLogDir::file(int n) const
{
    char name[64];
    std::snprintf(name, sizeof name, "HTM1_20260114_093012_%02d.log", n);
    return dir_ / name;
}

std::vector<std::string> TempLogDir::entries() const
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string log_header(const std::string &title)
{
    return "\n-----[09:30:12]-----<< " + title + " >>--------------------\n";
}

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace qrtest
