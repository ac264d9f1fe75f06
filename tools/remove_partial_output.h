// Output files that a failed or interrupted run must not leave half-written. A tool opens each of
// its output files through PartialOutput; until the file is committed, a failed write or a close
// that fails removes it (keeping the system's reason for the message), and so does SIGINT, SIGTERM
// or SIGHUP, after which the process ends by that same signal.
#ifndef QRELL_TOOLS_REMOVE_PARTIAL_OUTPUT_H
#define QRELL_TOOLS_REMOVE_PARTIAL_OUTPUT_H

#include <cstddef>
#include <string>

namespace qrtool {

// Installs the signal handlers; call once at the start of main. SIGXFSZ is ignored too, so that a
// file-size limit fails the write (EFBIG, "File too large") and the file is removed like any other
// failed output instead of the process being killed with the file left behind; and so is SIGPIPE,
// so that a reader that stops early (`| head`) fails the write to standard output (EPIPE, "Broken
// pipe") as a full device does, instead of ending the run before it can clean up.
void remove_partial_outputs_on_signal();

// Flushes standard output, checked as a file is: false when what was printed did not all reach it
// (a full device, a closed pipe), with the system's reason in `reason`.
bool flush_standard_output(std::string *reason);

// Answers `TOOL --help` (or -h) when that is the whole command line: the usage on standard output,
// checked as above. Returns the exit status (0, or 1 with a message when it could not be written),
// or -1 when the command line asks for something else.
int answer_help(int argc, char **argv, const char *tool, const char *usage);
// For a tool whose command line is one path: answers --help as answer_help does, and a command
// line that is not one path (none, more, or an option it does not know: a file so named is given as
// ./-NAME) with the usage on standard error and status 2. Returns -1 when argv[1] is the path.
int answer_one_path_command_line(int argc, char **argv, const char *tool, const char *usage);

class PartialOutput {
public:
    PartialOutput() = default;
    PartialOutput(const PartialOutput &) = delete;
    PartialOutput &operator=(const PartialOutput &) = delete;
    ~PartialOutput(); // an output never committed is removed

    // Creates or truncates `path` for writing. Only a regular file is ever removed again: a device
    // or a pipe is left as it is. False with the system's reason in error().
    bool open(const std::string &path);
    // As open(), but a regular file at `path` (or a new one) is replaced only by commit(): the data
    // goes to a new file beside it, which commit() renames to `path` and a failure or a signal
    // removes, so a failed run leaves what was there before. Anything else at `path` (a device such
    // as /dev/full, a pipe, a folder) is opened in place as open() does.
    bool open_replacing(const std::string &path);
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
    std::string path_;   // the regular file being written, removed unless committed
    std::string target_; // where commit() renames it (empty: written in place)
    std::string error_;
};

} // namespace qrtool

#endif
