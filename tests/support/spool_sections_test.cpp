/*
 * Checks that a packet stream and its written expectation render alike, and that malformed units
 * throw.
 */
#include "support/spool_sections.h"

#include <gtest/gtest.h>

TEST(SpoolSections, SplitsUnitsAndMarkers)
{
    // marker 9, flushed units of 2 and 1 bytes (joined), marker 10
    const qrtest::Bytes stream = qrtest::hex("00 00 09 00  02 80 1B 40  01 80 0C  00 00 0A 00");
    EXPECT_EQ("<9> 1B 40 0C <10>", qrtest::render(qrtest::split_packets(stream)));
    EXPECT_EQ("<9> 1B 40 0C <10>", qrtest::marked_wire("<9> 1B 40 0C <10>"));
    EXPECT_EQ("<1> 61 3C 62 <2>", qrtest::marked_wire("<1> \"a<b\" <2>"));
    // Header 5 is neither 32765 nor has its top bit set.
    EXPECT_THROW(qrtest::split_packets(qrtest::hex("05 00 01")), std::invalid_argument);
    // 0x8003 announces three bytes, but one follows.
    EXPECT_THROW(qrtest::split_packets(qrtest::hex("03 80 01")), std::invalid_argument);
}
