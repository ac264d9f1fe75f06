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
    // The monochrome-photo mode's own resources.
    kZrkSamplePhotoLut = 12,
    kZrkSamplePhotoSml = 22,
    kZrkSamplePhotoSwitch = 43,
    kZrkSamplePhotoMatrix = 44,
    kZrkSamplePhotoOffset = 51,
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

// A monochrome-photo mode (DocType 7, "MonoPhoto") of colour set 3: six inks, output codes
// 1, 2, 3, 0, 4, 5 on LUT planes 0, 2, 4, 5, 1, 3. Its LUT's photo block has 256 points whose value
// at point i on plane p is ZrkSamplePhotoValue(i, p); its SML gives every ink the sample rates
// (level x 15/4, x 10/4, x 5/4, rounded down) and weights 1, 2, 4; all inks share one 16 x 4 matrix.
struct ZrkSamplePhotoRequest : ZrkSampleRequest {
    ZrkSamplePhotoRequest()
    {
        color_set_id = 3;
        doc_type = 7;
    }
};

// i x {256, 192, 160, 128, 96, 96}[p]: the level in bits 8 to 15, the fraction in bits 0 to 7.
// Planes 4 and 5 carry the same values.
int32_t ZrkSamplePhotoValue(int point, int plane);
// The sample resources with the photo mode's row and resources added.
std::map<int32_t, Bytes> ZrkSamplePhotoResources();

} // namespace qrtest

#endif
