// qrhost's PNM page reader over a file holding the input: the header (P5 or P6, comments, 8-bit
// samples), the check that the pixel data is as long as the header says, then every row, taken
// alternately as grey and as RGB as the print options may ask. A header that is accepted must
// describe rows the file holds: each row read has the page's width in the channels asked for, and
// none is missing.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "qrhost_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static qrfuzz::InputFile file;
    file.write(data, size);
    qrhost::PnmReader page;
    std::string error;
    if (!page.open(file.path(), &error)) {
        if (error.empty()) qrfuzz::fail("a refused page gave no reason");
        return 0;
    }
    if (page.width() < 1 || page.height() < 1 || (page.channels() != 1 && page.channels() != 3))
        qrfuzz::fail("an accepted header has no pixels");
    if (static_cast<uint64_t>(page.width()) * static_cast<uint64_t>(page.height()) * page.channels() > size)
        qrfuzz::fail("an accepted header needs more pixel data than the file holds");
    std::vector<uint8_t> row;
    for (long y = 0; y < page.height(); ++y) {
        const int channels = (y & 1) ? 3 : 1;
        if (!page.row(channels, row)) qrfuzz::fail("a row of an accepted page is missing");
        if (row.size() != static_cast<size_t>(page.width()) * channels) qrfuzz::fail("a row has the wrong length");
    }
    return 0;
}
