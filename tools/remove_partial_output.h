// Output files that a failed or interrupted run must not leave half-written. A tool opens each of
// its output files through PartialOutput; until the file is committed, a failed write or a close
// that fails removes it (keeping the system's reason for the message), and so does SIGINT, SIGTERM
// or SIGHUP, after which the process ends by that same signal.
#ifndef QRELL_TOOLS_REMOVE_PARTIAL_OUTPUT_H
#define QRELL_TOOLS_REMOVE_PARTIAL_OUTPUT_H

#include <cstddef>
#include <string>

namespace qrtool {

// Installs the signal handlers; call once at the start of main. SIGXFSZ and SIGPIPE are ignored
// too, so that a file-size limit or a reader that stops early fails the write (EFBIG, "File too
// large"; EPIPE, "Broken pipe") and the run cleans up as after any other failed output, instead of
// the process being killed with its files left behind.
void remove_partial_outputs_on_signal();

// Flushes standard output, checked as a file is: false when what was printed did not all reach it
// (a full device, a closed pipe), with the system's reason in `reason`.
bool flush_standard_output(std::string *reason);

class PartialOutput {
public:
    PartialOutput() = default;
    PartialOutput(const PartialOutput &) = delete;
    PartialOutput &operator=(const PartialOutput &) = delete;
    ~PartialOutput(); // an output never committed is removed

    // Creates or truncates `path` for writing. Only a regular file is ever removed again: a device
    // or a pipe is left as it is. False with the system's reason in error().
    bool open(const std::string &path);
    // Writes all of `size` bytes; false (and the reason kept) at the first failure.
    bool write(const void *data, size_t size);
    // Closes the file; true when every write and the close succeeded. Otherwise the file is removed.
    bool commit();
    // Closes and removes the file (a run that failed for another reason).
    void discard();

    int fd() const { return fd_; }
    const std::string &error() const { return error_; }
    // The reason of a failure seen by a writer that uses fd() itself.
    void set_error(int error_number);

private:
    void close_and_forget(bool remove);

    int fd_ = -1;
    std::string path_;
    std::string error_;
};

} // namespace qrtool

#endif
