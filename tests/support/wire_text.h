// Printer bytes written the way the command tables write them: hex pairs and "quoted ASCII",
// e.g. wire("\"SN\" 03 00 00 01 07"). Blanks between tokens are skipped; blanks inside quotes count.
#ifndef QRELL_TEST_SUPPORT_WIRE_TEXT_H
#define QRELL_TEST_SUPPORT_WIRE_TEXT_H

#include <string_view>

#include "tests/support/byte_writer.h"

namespace qrtest {

Bytes wire(std::string_view text);

} // namespace qrtest

#endif
