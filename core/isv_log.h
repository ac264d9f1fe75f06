// CISVLog: the engine's diagnostic log. Messages go to time-stamped files in the log directory,
// which switches logging on just by existing; without it every message is dropped.
//
// The directory and its files are guarded against being pointed elsewhere: the directory must be
// a real directory owned by this user or root and not writable by others (unless sticky); a file
// is created exclusively with mode 0600 and appended to later only while its name still leads to
// the same regular file with a single link.
#ifndef QRELL_CORE_ISV_LOG_H
#define QRELL_CORE_ISV_LOG_H

#include <pthread.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <string_view>

// Size of a log file path, terminator included.
constexpr size_t ISVLOG_PATH_SIZE = 260;
// Longest text of one message and longest header line; longer output is cut.
constexpr size_t ISVLOG_TEXT_MAX = 2047;
constexpr size_t ISVLOG_HEADER_MAX = 511;

// One log file: its name and, once this log has created it, the identity it must keep.
struct ISVLogFile {
    char path[ISVLOG_PATH_SIZE];
    bool created;
    dev_t dev;
    ino_t ino;
};

class CISVLog {
public:
    CISVLog();
    ~CISVLog();
    CISVLog(const CISVLog &) = delete;
    CISVLog &operator=(const CISVLog &) = delete;

    // Formats one message (printf rules) and appends it to this log's file.
    void _MESSAGE_X(const char *title, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // Appends an already formatted text (cut like a formatted one).
    void Text(const char *title, std::string_view text);

    // A message without a log object: it starts a file of its own.
    static void _STATIC_MESSAGE_X(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));
    static void StaticText(const char *title, std::string_view text);

    // Chooses the first free name for the current second ("..._00.log" to "..._99.log"); when all
    // exist, the one numbered 99. `path` holds ISVLOG_PATH_SIZE characters.
    static void GenerateFilePath(char *path);

    // Opens `file` for appending: creates it (exclusively, moving on to the next free number of
    // its second when the name is taken) if this log has not created it yet, else re-opens it
    // after checking it is still the same file. Returns a descriptor, or -1 when the message must
    // be dropped.
    static int fopen_at_avoiding_link(ISVLogFile &file);

    const char *Path() const { return file_.path; }

    // For tests only: a log directory other than the built-in one (null restores it), and a clock
    // other than the system's local time (null restores it).
    static void SetDirectoryForTests(const char *directory);
    static void SetClockForTests(void (*clock)(struct tm *now));

private:
    static void Append(ISVLogFile &file, const char *title, std::string_view text);

    pthread_mutex_t mutex_;
    bool mutex_ok_;
    ISVLogFile file_;
};

#endif
