/*
 * Polls the forked child with a non-blocking waitpid every 5 ms against a steady-clock deadline,
 * so the parent can stop waiting by itself, then sorts the wait status into a ChildResult. A child
 * that was given up has neither an exit status nor a signal recorded, so text() tests that flag
 * before those two.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace qrtest {

std::string ChildResult::text() const
{
    if (!started) return "not started";
    if (given_up) return "given up";
    if (exited) return "exit " + std::to_string(status);
    return "signal " + std::to_string(signal);
}

ChildResult run_in_child(const std::function<int()> &body, unsigned seconds)
{
    ChildResult result;
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        // The default action of SIGALRM ends the process.
        std::signal(SIGALRM, SIG_DFL);
        // alarm(0) sets no alarm, so with 0 seconds only the parent's deadline ends a hanging
        // body.
        alarm(seconds);
        _exit(body() & 0xFF);
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 5);
    int status = 0;
    for (;;) {
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid) break;
        if (waited < 0 && errno != EINTR) return result;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that it doesn't stay a zombie, and retries when a signal
            // interrupts the wait.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.given_up = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exited = WIFEXITED(status);
    if (result.exited) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

} // namespace qrtest
