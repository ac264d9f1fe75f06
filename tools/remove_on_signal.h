// The files a tool is writing (through PartialOutput or named directly), removed when SIGINT,
// SIGTERM or SIGHUP stops it, so that an interrupted run leaves nothing half-written. The tool then
// ends as the signal would have ended it (the shell sees 128 + the signal's number). A signal the tool was started with ignored (as
// nohup does) stays ignored.
//
// Paths are kept in a list the handler can walk at any moment: nodes are only ever added at its
// head with one atomic store and never freed while the process runs, so the handler needs nothing
// but lstat(), unlink(), signal() and raise().
#ifndef QRELL_TOOLS_REMOVE_ON_SIGNAL_H
#define QRELL_TOOLS_REMOVE_ON_SIGNAL_H

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace qrtool {

class RemoveOnSignal {
public:
    // Sets the handlers; call once, before the first file is added.
    static void install()
    {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = &handler;
        sigemptyset(&sa.sa_mask);
        for (int s : kSignals) sigaddset(&sa.sa_mask, s); // one removal at a time
        for (int s : kSignals) {
            struct sigaction old;
            if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
            sigaction(s, &sa, nullptr);
        }
    }

    // From now on `path` is removed if a signal stops the run. Add it before the file is opened.
    static void add(const std::string &path)
    {
        Node *n = new Node; // kept for the process's life: the handler may be reading the list
        n->path = new char[path.size() + 1];
        std::memcpy(n->path, path.c_str(), path.size() + 1);
        n->next = head().load(std::memory_order_relaxed);
        head().store(n, std::memory_order_release);
    }

    // `path` is no longer the run's to remove (a file it could not open, or one it removed itself).
    static void drop(const std::string &path)
    {
        for (Node *n = head().load(std::memory_order_acquire); n != nullptr; n = n->next)
            if (path == n->path) n->live.store(false);
    }

    // The run has finished: what it wrote stays.
    static void keep_all() { armed().store(false); }

    // Removes the run's files now (unless it has finished); safe inside a signal handler.
    static void remove_all()
    {
        if (armed().load())
            for (Node *n = head().load(std::memory_order_acquire); n != nullptr; n = n->next)
                if (n->live.load() && is_file(n->path)) ::unlink(n->path);
    }

    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

private:
    struct Node {
        char *path = nullptr;
        Node *next = nullptr;
        std::atomic<bool> live{true};
    };
    static std::atomic<Node *> &head()
    {
        static std::atomic<Node *> h{nullptr};
        return h;
    }
    static std::atomic<bool> &armed()
    {
        static std::atomic<bool> a{true};
        return a;
    }

    // Only plain files are removed: a device such as /dev/full stays.
    static bool is_file(const char *path)
    {
        struct stat st;
        return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
    }

    static void handler(int sig)
    {
        remove_all();
        std::signal(sig, SIG_DFL);
        std::raise(sig); // delivered once the handler returns, with the default action
    }
};

} // namespace qrtool

#endif
