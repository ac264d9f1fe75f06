/*
 * Output goes through a PartialOutput whose file is listed with RemoveOnSignal from the moment it
 * exists, so that a stopped run and a failed one both end in its removal. A tool opens it in place
 * or through a hidden temporary file, writes, then commits; the first error sticks and turns the
 * commit into a removal. Changes to the open file and the list are made with the handled signals
 * blocked. The free functions set up the signals and answer the help and one-path command lines.
 */
#include "remove_partial_output.h"

#include "remove_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qrtool {
namespace {

// Signals are held back on this thread while the set of files changes, so that a file made just
// now is known to the handler before an interruption can leave it behind.
class HoldSignals {
public:
    HoldSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : RemoveOnSignal::kSignals) sigaddset(&set, sig);
        // The previous mask is saved and restored rather than the signals simply unblocked, so
        // holds may nest. A signal that arrives meanwhile stays pending until the destructor runs.
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

} // namespace

void remove_partial_outputs_on_signal()
{
    RemoveOnSignal::install();
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

bool flush_standard_output(std::string *reason)
{
    // Cleared so that a stale value is not reported. The stream's error flag may come from an
    // earlier print while this flush succeeds; errno is then still 0 and EIO stands in.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    *reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
}

int answer_help(int argc, char **argv, const char *tool, const char *usage)
{
    if (argc != 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0)) return -1;
    std::fputs(usage, stdout);
    std::string reason;
    if (flush_standard_output(&reason)) return 0;
    std::fprintf(stderr, "%s: standard output could not be written: %s\n", tool, reason.c_str());
    return 1;
}

int answer_one_path_command_line(int argc, char **argv, const char *tool, const char *usage)
{
    const int help = answer_help(argc, argv, tool, usage);
    if (help >= 0) return help;
    if (argc == 2 && argv[1][0] != '-') return -1;
    std::fputs(usage, stderr);
    return 2;
}

PartialOutput::~PartialOutput()
{
    if (fd_ >= 0) close_and_forget(true);
}

bool PartialOutput::open(const std::string &path)
{
    HoldSignals hold;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // For anything but a regular file path_ stays empty, which is what keeps close_and_forget()
    // from unlinking it.
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        path_ = path;
        RemoveOnSignal::add(path);
    }
    return true;
}

bool PartialOutput::open_replacing(const std::string &path)
{
    // A link is followed: the file it names is the one replaced, and the link stays.
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = ::realpath(path.c_str(), nullptr); real != nullptr) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return open(path);
    // The temporary file shares the target's directory because rename() cannot cross file systems.
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(dir.size());
    HoldSignals hold;
    for (int attempt = 0;; ++attempt) {
        // Appended piece by piece: GCC 12 takes a literal put before a temporary string for a copy
        // that may overlap itself and warns (-Wrestrict) where it inlines the chain.
        std::string temp = dir;
        // For out/page.prn in process 1234 this gives out/.page.prn.partial-1234, then the same
        // name with -1, -2 and so on while the name is taken.
        temp.append(".").append(name).append(".partial-").append(std::to_string(::getpid()));
        if (attempt > 0) temp.append("-").append(std::to_string(attempt));
        RemoveOnSignal::add(temp);
        fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            if (exists) ::fchmod(fd_, st.st_mode & 07777); // the replaced file's permissions
            path_ = temp;
            target_ = target;
            return true;
        }
        const int err = errno;
        // With O_EXCL, EEXIST means the file is not this run's, so the handler must not remove it.
        RemoveOnSignal::drop(temp);
        if (err != EEXIST || attempt == 100) {
            error_ = std::strerror(err);
            return false;
        }
    }
}

bool PartialOutput::write(const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0 && error_.empty()) {
        const ssize_t n = ::write(fd_, p, size);
        // A short write is continued from where it stopped, and one interrupted before any byte is
        // retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            set_error(n < 0 ? errno : ENOSPC);
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return error_.empty();
}

void PartialOutput::set_error(int error_number)
{
    if (error_.empty()) error_ = std::strerror(error_number);
}

bool PartialOutput::commit()
{
    if (fd_ < 0) return error_.empty();
    // Closed before the rename, so that an error reported only at close still leaves the old
    // target untouched.
    if (::close(fd_) != 0) set_error(errno);
    fd_ = -1;
    if (!target_.empty() && error_.empty()) {
        HoldSignals hold; // renamed and forgotten as one step
        if (::rename(path_.c_str(), target_.c_str()) != 0) {
            set_error(errno);
        } else {
            RemoveOnSignal::drop(path_);
            // With path_ empty, the cleanup below has nothing to unlink; after a failed rename it
            // still names the temporary file.
            path_.clear();
        }
    }
    close_and_forget(!error_.empty());
    return error_.empty();
}

void PartialOutput::discard()
{
    close_and_forget(true);
}

void PartialOutput::close_and_forget(bool remove)
{
    HoldSignals hold;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) {
        if (remove) unlink(path_.c_str());
        RemoveOnSignal::drop(path_);
    }
    path_.clear();
    target_.clear();
}

} // namespace qrtool
