// A consistent set of halftone-library resources for one small print-mode table: the index table
// and, by id, the LUT, SML, rate, dither and configuration resources its rows name. Tests and the
// sample-model generator take it as a starting point and change single entries.
#ifndef QRELL_TEST_SUPPORT_ZRK_SAMPLE_RESOURCES_H
#define QRELL_TEST_SUPPORT_ZRK_SAMPLE_RESOURCES_H

#include <cstdint>
#include <map>

#include "support/byte_writer.h"
#include "support/zrk_index_writer.h"

namespace qrtest {

// Ids of the sample resources (the host's resource numbers).
enum ZrkSampleId : int32_t {
    kZrkSampleIndex = 0,
    kZrkSampleLut = 10,
    kZrkSampleLut2 = 11,
    kZrkSampleSml = 20,
    kZrkSampleSml2 = 21,
    kZrkSampleRate = 30,
    kZrkSampleRate2 = 31,
    kZrkSampleSwitch = 40,
    kZrkSamplePlainMatrix = 41,
    kZrkSampleUbecMatrix = 42,
    kZrkSampleOffset = 50,
    kZrkSampleConfig = 991,
};

// The request that matches the table's first row: colour set 1, two-bit output, ordered dither
// (Halftone position 3), media 1, 720 x 720, DocType 2. DocType 3 matches a row with another LUT,
// DocType 1 a row with another rate resource, DocType 4 two rows.
struct ZrkSampleRequest {
    int32_t color_set_id = 1, media = 1, doc_type = 2, sub_type = 0, halftone = 3, h_res = 720, v_res = 720,
            out_bit = 2;
};

ZrkIndexTable ZrkSampleIndexTable();
std::map<int32_t, Bytes> ZrkSampleResources();

} // namespace qrtest

#endif
