// Shared pieces of the fuzz targets: a copy of the input in a block of exactly its size (so that a
// read one byte past the end shows under AddressSanitizer), a reader of the small values some
// targets take from the front of their input, and a file that holds the input for the readers that
// take a path.
#ifndef QRELL_TESTS_FUZZ_FUZZ_SUPPORT_H
#define QRELL_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace qrfuzz {

// Stops the run with a message: a property the target checks does not hold.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz property violated: %s\n", what);
    std::abort();
}

class Exact {
public:
    // Zero-filled when data is null.
    Exact(const uint8_t *data, size_t size) : block_(new uint8_t[size]()), size_(size)
    {
        if (data != nullptr && size != 0) std::memcpy(block_.get(), data, size);
    }
    const uint8_t *data() const { return block_.get(); }
    uint8_t *data() { return block_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> block_;
    size_t size_;
};

// Takes little-endian values from the front of the input; past its end every value is 0.
class Front {
public:
    Front(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return size_ > used_ ? data_[used_++] : (used_ = size_, 0); }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    const uint8_t *rest() const { return data_ + used_; }
    size_t rest_size() const { return size_ - used_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t used_ = 0;
};

// One file per process, rewritten with every input and removed at exit.
class InputFile {
public:
    InputFile();
    ~InputFile();
    const char *path() const { return path_.c_str(); }
    void write(const uint8_t *data, size_t size);

private:
    std::string path_;
};

} // namespace qrfuzz

#endif
