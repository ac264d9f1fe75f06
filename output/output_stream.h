// COutputStream: the byte and bit writer of the band JPEG encoder.
//
// Bytes go into the caller's current buffer until it holds `capacity` bytes; everything after that
// is queued, in stream order, in a fixed spill array and becomes the front of the next buffer given
// to InitStream. Nothing is ever written past the caller's capacity and nothing is dropped: a byte
// that finds the spill array full is refused with ERR 2.
#ifndef QRELL_OUTPUT_OUTPUT_STREAM_H
#define QRELL_OUTPUT_OUTPUT_STREAM_H

#include <cstdint>

// Failures of the JPEG encoder and of its output stream.
enum ERR {
    ERR_INVALID_ARGUMENT = 1,
    ERR_SPILL_FULL = 2,
    ERR_ROWS_MISSING = 3,
    ERR_ROWS_PENDING = 4,
};

class COutputStream {
public:
    static constexpr int kSpillSize = 9216;

    COutputStream() = default;
    virtual ~COutputStream() = default;
    COutputStream(const COutputStream &) = delete;
    COutputStream &operator=(const COutputStream &) = delete;

    // The bit stream runs on across buffers: pending bits stay pending.
    void InitStream(unsigned char *buffer, int capacity);
    void SetByte(unsigned char b)
    {
        if (count_ < capacity_) {
            buffer_[count_++] = b;
            return;
        }
        Spill(b);
    }
    // Appends the n (0..32) low bits of `bits`, most significant first, stuffing 00 after every FF.
    void SetData(uint32_t bits, int n)
    {
        acc_ = (acc_ << n) | (bits & ((uint64_t{1} << n) - 1));
        nbits_ += n;
        while (nbits_ >= 8) {
            nbits_ -= 8;
            const auto b = static_cast<unsigned char>(acc_ >> nbits_);
            SetByte(b);
            if (b == 0xFF) SetByte(0x00);
        }
        acc_ &= (uint64_t{1} << nbits_) - 1;
    }
    void CopyByte(const void *src, int n);
    // Ends the scan: pads pending bits with 1-bits, then EOI.
    void SetDataAll();
    // Moves the last n bytes of the buffer back to the front of the spill queue.
    void TakeBack(int n);

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    bool Full() const { return count_ >= capacity_; }
    int SpillCount() const { return spill_count_; }
    int PendingBits() const { return nbits_; }

private:
    void Spill(unsigned char b);

    unsigned char *buffer_ = nullptr;
    int count_ = 0;
    // 64 bits: up to 7 pending bits plus a 32-bit code word never overflow it.
    uint64_t acc_ = 0;
    int nbits_ = 0;
    int capacity_ = 0;
    int spill_count_ = 0;
    unsigned char spill_[kSpillSize] = {};
};

#endif // QRELL_OUTPUT_OUTPUT_STREAM_H
