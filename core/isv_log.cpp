// CISVLog: message files under the log directory, opened and closed for every message.
#include "core/isv_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ht_thread.h"

namespace {

// Paths are joined without a separator, so a log directory must end with a slash.
constexpr const char *kDefaultDirectory = "/tmp/qrhrlog/";
constexpr const char *kExtension = ".log";

// Shared by all logs and read without a lock, so a test sets the directory and the clock before
// other threads log.
char g_directory[ISVLOG_PATH_SIZE] = "/tmp/qrhrlog/";
void (*g_clock)(struct tm *now) = nullptr;

void local_now(struct tm *now)
{
    if (g_clock != nullptr) {
        g_clock(now);
        return;
    }
    time_t t = time(nullptr);
    // A failed conversion still leaves defined fields: the zeroed record prints as 19000100_000000
    // in a file name and as 00:00:00 in a header.
    if (localtime_r(&t, now) == nullptr) std::memset(now, 0, sizeof *now);
}

// The directory may switch logging on only when nobody else can have planted it or its entries.
bool directory_is_safe(int dir_fd)
{
    struct stat st;
    // The check works on the open descriptor, not on the name, so it covers the same directory
    // that openat uses afterwards.
    if (fstat(dir_fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != geteuid() && st.st_uid != 0) return false;
    // In a sticky directory other users can add entries but not rename or remove ours, so mode
    // 1777 passes where 0777 is refused.
    if ((st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0) return false;
    return true;
}

bool is_single_regular_file(const struct stat &st)
{
    // A link count above one means that the file has another name somewhere, and an append would
    // change it there too.
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// The next number of a name "..._NN.log"; false when the name has no such number or it is 99.
bool advance_file_number(char *name)
{
    const size_t len = std::strlen(name);
    const size_t ext = std::strlen(kExtension);
    // The shortest usable name is seven characters: "_07.log" has its digits at index 1 and the
    // underscore at index 0, and becomes "_08.log".
    if (len < ext + 3) return false;
    char *digits = name + len - ext - 2;
    if (digits[-1] != '_' || digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9') return false;
    const int n = (digits[0] - '0') * 10 + (digits[1] - '0') + 1;
    // Tested before the digits are written, so a name numbered 99 stays as it was.
    if (n > 99) return false;
    digits[0] = static_cast<char>('0' + n / 10);
    digits[1] = static_cast<char>('0' + n % 10);
    return true;
}

void write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped. An
        // interrupted call is repeated; after another error the rest of the message is dropped.
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

} // namespace

CISVLog::CISVLog() : file_{}
{
    // A failed set-up is remembered, so that Text passes null in place of an unusable mutex and
    // the destructor does not delete it.
    mutex_ok_ = ht_cs_init(&mutex_) == 1;
    // The path must be set before the first message, because that message creates the file.
    GenerateFilePath(file_.path);
    _MESSAGE_X("HTM1 Log Start", "%s\n\n", file_.path);
}

CISVLog::~CISVLog()
{
    // Text still takes the mutex, so the closing message has to come before its deletion.
    Text("HTM1 Log End", "\n\n");
    if (mutex_ok_) ht_cs_delete(&mutex_);
}

void CISVLog::SetDirectoryForTests(const char *directory)
{
    if (directory == nullptr || directory[0] == '\0') directory = kDefaultDirectory;
    const size_t len = std::strlen(directory);
    const bool slash = directory[len - 1] == '/';
    std::snprintf(g_directory, sizeof g_directory, "%s%s", directory, slash ? "" : "/");
}

void CISVLog::SetClockForTests(void (*clock)(struct tm *now))
{
    g_clock = clock;
}

void CISVLog::GenerateFilePath(char *path)
{
    if (path == nullptr) return;
    struct tm now;
    local_now(&now);
    char time_text[ISVLOG_PATH_SIZE];
    // When strftime returns 0 the buffer's contents are undefined, so it is emptied before use.
    if (strftime(time_text, sizeof time_text, "HTM1_%Y%m%d_%H%M%S", &now) == 0) time_text[0] = '\0';
    for (int n = 0; n <= 99; ++n) {
        const int len = std::snprintf(path, ISVLOG_PATH_SIZE, "%s%s_%02d%s", g_directory, time_text, n, kExtension);
        if (len < 0 || static_cast<size_t>(len) >= ISVLOG_PATH_SIZE) {
            path[0] = '\0'; // a cut name would be some other file: log nothing
            return;
        }
        struct stat st;
        // lstat does not follow links, so a dangling link counts as a taken name. Any failure
        // counts as free, so without a log directory the loop ends at number 00.
        if (lstat(path, &st) != 0) return; // the first free name
    }
}

int CISVLog::fopen_at_avoiding_link(ISVLogFile &file)
{
    char *slash = std::strrchr(file.path, '/');
    if (slash == nullptr || slash[1] == '\0') return -1;
    char *name = slash + 1;

    int dir_fd;
    // For a path such as "/x.log", cutting at the slash would leave an empty directory name, so
    // the root is opened by its own name.
    if (slash == file.path) {
        dir_fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        *slash = '\0'; // the directory's own name, without the trailing slash that would follow a link
        dir_fd = open(file.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        *slash = '/';
    }
    if (dir_fd < 0) return -1;
    if (!directory_is_safe(dir_fd)) {
        close(dir_fd);
        return -1;
    }

    int fd = -1;
    struct stat st;
    if (!file.created) {
        for (;;) {
            // O_EXCL makes the creation itself decide whether the name is free; the earlier search
            // in GenerateFilePath is only a first guess. On a clash the number is advanced inside
            // file.path, so Path() reports the name really used.
            fd = openat(dir_fd, name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
            if (fd >= 0 || errno != EEXIST || !advance_file_number(name)) break;
        }
        if (fd >= 0) {
            if (fstat(fd, &st) != 0 || !is_single_regular_file(st)) {
                close(fd);
                fd = -1;
            } else {
                // Set only once the new file has passed the check; the device and inode numbers
                // stored with it are what later messages compare against.
                file.created = true;
                file.dev = st.st_dev;
                file.ino = st.st_ino;
            }
        }
    } else {
        // The name must still lead to the file this log created, and to nothing that shares it.
        if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && is_single_regular_file(st) &&
            st.st_dev == file.dev && st.st_ino == file.ino) {
            // The name could change between the check and this open, so the identity is compared
            // again on the descriptor. O_NONBLOCK keeps the open from waiting if the name now
            // leads to a FIFO.
            fd = openat(dir_fd, name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd >= 0 && (fstat(fd, &st) != 0 || !is_single_regular_file(st) || st.st_dev != file.dev ||
                            st.st_ino != file.ino)) {
                close(fd);
                fd = -1;
            }
        }
    }
    // The file's descriptor does not depend on the directory's, which is closed on success and
    // failure alike.
    close(dir_fd);
    return fd;
}

void CISVLog::Append(ISVLogFile &file, const char *title, std::string_view text)
{
    struct tm now;
    local_now(&now);
    if (text.size() > ISVLOG_TEXT_MAX) text = text.substr(0, ISVLOG_TEXT_MAX);
    char header[ISVLOG_HEADER_MAX + 1];
    int header_len = std::snprintf(header, sizeof header, "\n-----[%02d:%02d:%02d]-----<< %s >>--------------------\n",
                                   now.tm_hour, now.tm_min, now.tm_sec, title != nullptr ? title : "(null)");
    if (header_len < 0) return;
    // snprintf returns the length it wanted, not what it stored: a 600-character title gives more
    // than 511, while the buffer holds 511 characters and the terminator.
    if (static_cast<size_t>(header_len) > ISVLOG_HEADER_MAX) header_len = static_cast<int>(ISVLOG_HEADER_MAX);

    const int fd = fopen_at_avoiding_link(file);
    if (fd < 0) return;
    write_all(fd, header, static_cast<size_t>(header_len));
    write_all(fd, text.data(), text.size());
    close(fd);
}

// The lock keeps a message's header and text together and guards file_, whose number and identity
// the opening may change.
void CISVLog::Text(const char *title, std::string_view text)
{
    pthread_mutex_t *mutex = mutex_ok_ ? &mutex_ : nullptr;
    ht_cs_enter(mutex);
    Append(file_, title, text);
    ht_cs_leave(mutex);
}

void CISVLog::StaticText(const char *title, std::string_view text)
{
    // A fresh record has created unset, so each call makes a new file. No lock is needed for it,
    // as the exclusive creation settles clashes over the name.
    ISVLogFile file{};
    GenerateFilePath(file.path);
    Append(file, title, text);
}

namespace {

// Formats into a buffer one character longer than the longest text, so the cut happens here.
std::string_view format_text(char (&buffer)[ISVLOG_TEXT_MAX + 1], const char *format, va_list args)
{
    if (format == nullptr) return {};
    const int len = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (len < 0) return {};
    // The length is cut to what the buffer holds: a wanted length of 3000 gives 2047. The view
    // points into the caller's buffer and must not outlive it.
    return {buffer, std::min(static_cast<size_t>(len), ISVLOG_TEXT_MAX)};
}

} // namespace

void CISVLog::_MESSAGE_X(const char *title, const char *format, ...)
{
    char buffer[ISVLOG_TEXT_MAX + 1];
    va_list args;
    va_start(args, format);
    const std::string_view text = format_text(buffer, format, args);
    va_end(args);
    Text(title, text);
}

void CISVLog::_STATIC_MESSAGE_X(const char *title, const char *format, ...)
{
    char buffer[ISVLOG_TEXT_MAX + 1];
    va_list args;
    va_start(args, format);
    const std::string_view text = format_text(buffer, format, args);
    va_end(args);
    StaticText(title, text);
}
