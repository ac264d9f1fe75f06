// The RHV2 object writer's round trip over one input of its fuzz target (tests/fuzz/rhv2_fuzz.cpp
// describes the layout): the block of lines is coded into buffers of exactly the sizes the size
// functions give, then decoded by the library's decoder and by the independent decoder, which
// must both give back the source lines. The fuzz target and the replay of its seeds share it.
#ifndef QRELL_TEST_SUPPORT_RHV2_ROUND_TRIP_H
#define QRELL_TEST_SUPPORT_RHV2_ROUND_TRIP_H

#include <cstddef>
#include <cstdint>

namespace qrtest {

// Null when every step holds, else what failed.
const char *Rhv2ObjectRoundTrip(const uint8_t *data, size_t size);

} // namespace qrtest

#endif
