// Writes a minimal page-language job around image objects whose data chunks the caller provides:
// the mode switch, one page command with a print area, per object its make-object, proceed and
// data commands (the last chunk with status 1), the end of page and the document end. For tests
// of the page-language decoder; the fixtures that check the command layouts themselves are typed
// byte by byte in the tests.
#ifndef QRELL_TEST_SUPPORT_PRCL3_JOB_WRITER_H
#define QRELL_TEST_SUPPORT_PRCL3_JOB_WRITER_H

#include <cstdint>
#include <vector>

#include "support/byte_writer.h"
#include "support/prcl3_decoder.h"

namespace qrtest {

struct Prcl3ObjectInput {
    uint32_t x = 0, y = 0, width = 0, height = 0, data_y = 0; // mkim X, Y, W, H, J
    std::vector<Bytes> chunks;
};

Bytes Prcl3Job(uint32_t areaWidth, uint32_t areaHeight, const std::vector<Prcl3ObjectInput> &objects);

// The largest difference between the first three bytes of each source pixel (width x height pixels
// of bpp bytes, rows stride bytes apart) and the RGB page pixels from (x0, y0) on.
int Prcl3WorstDifference(const Prcl3Page &page, uint32_t x0, uint32_t y0, const Bytes &pixels, int width, int height,
                         int stride, int bpp);

} // namespace qrtest

#endif
