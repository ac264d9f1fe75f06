/*
 * Moves bytes between the caller's buffer and the spill queue so that the stream order survives a
 * change of buffer.
 */
#include "output/output_stream.h"

#include <algorithm>
#include <cstring>

void COutputStream::InitStream(unsigned char *buffer, int capacity)
{
    buffer_ = buffer;
    capacity_ = buffer != nullptr ? std::max(capacity, 0) : 0;
    // Queued bytes go first: with 100 queued and a capacity of 60, the buffer starts full and 40
    // stay queued.
    count_ = std::min(spill_count_, capacity_);
    if (count_ > 0) {
        std::memcpy(buffer_, spill_, static_cast<size_t>(count_));
        spill_count_ -= count_;
        std::memmove(spill_, spill_ + count_, static_cast<size_t>(spill_count_));
    }
}

void COutputStream::Spill(unsigned char b)
{
    if (spill_count_ >= kSpillSize) throw ERR_SPILL_FULL;
    spill_[spill_count_++] = b;
}

void COutputStream::CopyByte(const void *src, int n)
{
    const auto *p = static_cast<const unsigned char *>(src);
    for (int i = 0; i < n; ++i) SetByte(p[i]);
}

void COutputStream::SetDataAll()
{
    // At least one bit is pending here, so the seven 1-bits of 0x7F are enough.
    if (nbits_ > 0) SetData(0x7F, 8 - nbits_);
    SetByte(0xFF);
    SetByte(0xD9);
}

void COutputStream::TakeBack(int n)
{
    if (n <= 0) return;
    if (n > count_ || spill_count_ + n > kSpillSize) throw ERR_SPILL_FULL;
    // The queue shifts first, since the bytes taken back precede it in the stream.
    std::memmove(spill_ + n, spill_, static_cast<size_t>(spill_count_));
    std::memcpy(spill_, buffer_ + count_ - n, static_cast<size_t>(n));
    spill_count_ += n;
    count_ -= n;
}
