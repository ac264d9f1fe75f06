// Codes a decoded engine resource container into its packed form (method
// byte 1): LZ77 matches and literals under the adaptive canonical code that
// the engine's decoder rebuilds as it goes.  For the decoder's tests and for
// writing packed sample resources.
#ifndef QRELL_TEST_SUPPORT_CONTAINER_CODER_H
#define QRELL_TEST_SUPPORT_CONTAINER_CODER_H

#include "support/byte_writer.h"

namespace qrtest {

// `decoded` is a container with its 9-byte header (method byte 0) and its
// payload; the result carries the same header with method byte 1.
// use_matches = false codes literals only.
Bytes code_container(const Bytes& decoded, bool use_matches = true);

// A raw symbol stream (literals 0-255, 256 the end code, 257-391 matches with
// their extra bits given separately) for hand-made broken streams.
struct CodedSymbol {
    uint16_t symbol;
    uint32_t extra = 0;  // the extra bits of a match, distance first
    int extra_bits = 0;
};
Bytes code_symbols(const std::vector<CodedSymbol>& symbols);

}  // namespace qrtest

#endif
