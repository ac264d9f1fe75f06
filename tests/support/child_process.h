// Runs a piece of a test in a forked child process and reports how the child ended. The child
// leaves with _exit (no test framework teardown, no atexit handlers), an alarm ends a child that
// hangs, and the parent gives up on it (and kills it) a little later, so a hanging child fails its
// test instead of stalling the run.
#ifndef QRELL_TEST_SUPPORT_CHILD_PROCESS_H
#define QRELL_TEST_SUPPORT_CHILD_PROCESS_H

#include <functional>
#include <string>

namespace qrtest {

struct ChildResult {
    bool started = false;
    bool exited = false;   // ended through _exit with `status`
    int status = 0;        // the exit status when exited
    int signal = 0;        // the signal that ended it (SIGALRM: it ran out of time)
    bool given_up = false; // still running past the parent's wait: killed
    // "exit N", "signal N", "not started" or "given up": one text for a test's expectation.
    std::string text() const;
};

// Forks; the child runs `body` with an alarm of `seconds` and leaves with its result as exit
// status (0 to 255). The parent waits at most `seconds` + 5 seconds.
ChildResult run_in_child(const std::function<int()> &body, unsigned seconds);

} // namespace qrtest

#endif
