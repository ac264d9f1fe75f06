// The RHV2 object writer over any lines: an object of each codec type in buffers of exactly the
// sizes the size functions give, decoded again by the library's decoder and by the independent
// decoder to the same pixels. Input: the codec type, the width (LE16, from 1 to 2048), the line
// count (1 to 16) and the extra bytes between lines (0 to 7), then the pixels (zeros where the
// input ends).
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "support/rhv2_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const char *failed = qrtest::Rhv2ObjectRoundTrip(data, size)) qrfuzz::fail(failed);
    return 0;
}
