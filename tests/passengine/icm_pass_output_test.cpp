// What the model check reads of the pass output's masks: whether a line the masks let through
// prints part of a dot's bits, against a dot-by-dot reading of the line.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "passengine/icm_engine.h"

namespace {

// A dot of `bits` bits (from the low bit of its byte) is split when some of its bits print and
// some do not.
bool splits_by_dot(const std::vector<uint8_t> &line, int bits)
{
    for (const uint8_t byte : line)
        for (int at = 0; at < 8; at += bits) {
            int set = 0;
            for (int b = at; b < at + bits; ++b) set += (byte >> b) & 1;
            if (set != 0 && set != bits) return true;
        }
    return false;
}

TEST(IcmNozzleLets, ALineSplitsADotWhereSomeOfItsBitsPrint)
{
    for (const int bits : {2, 4, 8}) {
        for (int width = 1; width <= 26; ++width) {
            SCOPED_TRACE(std::to_string(bits) + " bits a dot, " + std::to_string(width) + " bytes");
            // Whole dots, none or all, and one bit changed anywhere: the first or last byte of a
            // word, the bytes past the last whole word.
            std::vector<uint8_t> fills = {0x00, 0xFF};
            if (bits < 8) fills.push_back(bits == 2 ? 0xCC : 0xF0);
            for (const uint8_t fill : fills) {
                std::vector<uint8_t> line(size_t(width), fill);
                EXPECT_FALSE(irac::ICM_SplitsADot(line.data(), width, bits));
                for (int b = 0; b < width * 8; ++b) {
                    line[size_t(b / 8)] ^= uint8_t(1u << (b % 8));
                    EXPECT_TRUE(irac::ICM_SplitsADot(line.data(), width, bits)) << "bit " << b;
                    line[size_t(b / 8)] ^= uint8_t(1u << (b % 8));
                }
            }
            // Random lines of whole dots, some with one dot split.
            std::mt19937 rng(uint32_t(bits * 100 + width));
            for (int n = 0; n < 200; ++n) {
                std::vector<uint8_t> line(static_cast<size_t>(width));
                for (uint8_t &v : line)
                    for (int at = 0; at < 8; at += bits)
                        if (rng() & 1) v = uint8_t(v | (((1u << bits) - 1) << at));
                if (n % 2) line[rng() % size_t(width)] ^= uint8_t(1u << (rng() % 8));
                EXPECT_EQ(irac::ICM_SplitsADot(line.data(), width, bits), splits_by_dot(line, bits));
            }
        }
    }
}

} // namespace
