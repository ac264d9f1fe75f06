#include "remove_partial_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace qrtool {
namespace {

// The files the handler removes. A slot's path is written before the slot is marked in use, and
// the handler reads only slots in use, so it never sees a half-written path; it may run on any
// thread (the library's workers too).
constexpr int kSlots = 16;
struct Slot {
    std::atomic<int> used{0};
    char path[PATH_MAX];
};
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveAndDie(int sig)
{
    for (Slot &s : g_slots)
        if (s.used.load(std::memory_order_acquire) != 0) unlink(s.path);
    // The default action, so that the process ends as the signal asks and its status says so; the
    // signal is delivered when the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Signals are held back on this thread while the set of files changes, so that a file made just
// now is known to the handler before an interruption can leave it behind.
class HoldSignals {
public:
    HoldSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSignals) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

} // namespace

void remove_partial_outputs_on_signal()
{
    struct sigaction action {};
    action.sa_handler = &RemoveAndDie;
    sigfillset(&action.sa_mask);
    for (int sig : kSignals) {
        struct sigaction old {};
        // A signal the caller's shell ignores (a background job's SIGINT) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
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
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && path.size() < PATH_MAX) {
        path_ = path;
        for (int i = 0; i < kSlots && slot_ < 0; ++i) {
            if (g_slots[i].used.load(std::memory_order_relaxed) != 0) continue;
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].used.store(1, std::memory_order_release);
            slot_ = i;
        }
    }
    return true;
}

bool PartialOutput::write(const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0 && error_.empty()) {
        const ssize_t n = ::write(fd_, p, size);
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
    if (::close(fd_) != 0) set_error(errno);
    fd_ = -1;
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
    if (remove && !path_.empty()) unlink(path_.c_str());
    if (slot_ >= 0) g_slots[slot_].used.store(0, std::memory_order_release);
    slot_ = -1;
    path_.clear();
}

} // namespace qrtool
