// Dot counts of one kernel call in 16-bit lanes of one word, one lane per output code. Counting
// into dots[code] in memory makes every pixel wait for the previous pixel's store when codes
// repeat; a register does not. The caller flushes at least every kMaxPixels counted pixels.
#ifndef QRELL_HALFTONE_DOT_TALLY_H
#define QRELL_HALFTONE_DOT_TALLY_H

#include <cstdint>

class ZRKDotTally {
public:
    static constexpr int32_t kMaxPixels = 0xFFFF;

    explicit ZRKDotTally(int32_t *dots) : dots_(dots) {}
    // code: 0 to 3.
    void Add(uint32_t code)
    {
        // A table rather than a shift by the code: a variable shift costs several operations.
        static constexpr uint64_t kOne[4] = {1, uint64_t{1} << 16, uint64_t{1} << 32, uint64_t{1} << 48};
        packed_ += kOne[code];
    }
    void Flush()
    {
        for (int code = 0; code < 4; ++code) dots_[code] += static_cast<int32_t>((packed_ >> (16 * code)) & 0xFFFFu);
        packed_ = 0;
    }

private:
    int32_t *dots_;
    uint64_t packed_ = 0;
};

#endif
