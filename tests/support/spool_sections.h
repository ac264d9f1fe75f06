// Reads a packet-mode spool stream back into its section markers and data, and renders it as
// "<9> 1B 40 1B 40 <10>" so command sequences can be compared with expectations written the same way.
#ifndef QRELL_TEST_SUPPORT_SPOOL_SECTIONS_H
#define QRELL_TEST_SUPPORT_SPOOL_SECTIONS_H

#include <string>
#include <string_view>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

struct SpoolItem {
    int marker; // the section-marker code, or -1 for data
    Bytes data; // the data of consecutive units, joined
};

// Units: LE16 header 32765 (full unit of 32765 bytes), 0x8000 + n (flushed unit of n bytes), or 0
// followed by the LE16 marker code. Throws std::invalid_argument on a malformed stream.
std::vector<SpoolItem> split_packets(const Bytes &stream);

std::string render(const std::vector<SpoolItem> &items);

// Normalises an expectation: "<n>" markers between wire text (hex pairs and "quoted ASCII").
std::string marked_wire(std::string_view text);

} // namespace qrtest

#endif
