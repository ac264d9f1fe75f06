// Streams of two jobs compared byte for byte: the engine sets the printer's clock from the wall
// clock, which may pass a second between two jobs, so the time of every remote-mode clock command
// ("TI", eight bytes) is zeroed first.
#ifndef QRELL_TEST_SUPPORT_STREAM_CLOCK_H
#define QRELL_TEST_SUPPORT_STREAM_CLOCK_H

#include "support/byte_writer.h"

namespace qrtest {

Bytes WithoutClock(Bytes stream);

} // namespace qrtest

#endif
