/*
 * Scans its own copy of the stream bytewise and blanks what follows each clock header.
 */
#include "support/stream_clock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qrtest {

Bytes WithoutClock(Bytes stream)
{
    static constexpr uint8_t kClock[] = {'T', 'I', 8, 0};
    // A command short of its twelve bytes stays untouched.
    for (size_t i = 0; i + sizeof kClock + 8 <= stream.size(); ++i)
        if (std::memcmp(stream.data() + i, kClock, sizeof kClock) == 0)
            std::fill_n(stream.begin() + static_cast<std::ptrdiff_t>(i + sizeof kClock), 8, uint8_t{0});
    return stream;
}

} // namespace qrtest
