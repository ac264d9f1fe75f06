/*
 * Creates one temporary file, replaces its contents for each input and unlinks it on destruction;
 * a failed create, open or write aborts the run.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

namespace qrfuzz {

InputFile::InputFile()
{
    // Memory-backed where the machine has it: the targets rewrite the file for every input.
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(dir) + "/qrfuzz-XXXXXX";
    // mkstemp replaces the X's in place, so path_ is taken only afterwards.
    const int fd = mkstemp(templ.data());
    if (fd < 0) fail("cannot create the input file");
    close(fd);
    path_ = templ;
}

InputFile::~InputFile()
{
    unlink(path_.c_str());
}

void InputFile::write(const uint8_t *data, size_t size)
{
    const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) fail("cannot open the input file");
    size_t done = 0;
    // A write may take fewer bytes than asked, so the loop continues from done.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) fail("cannot write the input file");
        done += static_cast<size_t>(n);
    }
    close(fd);
}

} // namespace qrfuzz
