// The sample model's further page-language print modes: the default twelve-bit JPEG sender, which a
// print mode gets with the compression word -1 (the value of a mode that names none) or 0, and the
// second command builder (the quality command with the photo block, image objects with a format
// field, no tone-table header). The compression table picks them by two mode bits of the print
// structure that nothing else of the sample model reads; without them the modes are those of
// sample_model_prcl3.h.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_PRCL3_VARIANTS_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_PRCL3_VARIANTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "qrell_records.h"
#include "support/byte_writer.h"
#include "support/engine_chart.h"
#include "support/link_table_writer.h"
#include "support/sample_chart.h"

namespace qrtest {

struct PageLanguageVariant {
    const char *name;
    uint32_t mw_type; // added to a page-language print structure
    int compression;  // the print mode's words the table gives
    int builder_variant;
    bool twelve_bit;     // the sender codes JPEG with twelve-bit samples
    bool second_builder; // CPRCL3V1_2
};

// Default twelve-bit sender with the builder words -1, twelve-bit sender (compression 0) on the second
// builder, and lossless RHV2 on the second builder.
const std::vector<PageLanguageVariant> &page_language_variants();

// The compression table's key ids after the back-end and speed keys, and its rows for the
// variants (they go before the rows of the plain modes).
std::vector<uint16_t> page_language_variant_keys();
std::vector<LinkMultiKey::Row> page_language_variant_rows();

// The chart printed as one page through the engine API on a variant (mode: SampleResource::kModes
// index), and the chart's pixels as RGB (grey repeated), as a JPEG page reads them.
ChartRun print_page_language_variant(const std::string &resource, const Chart &chart, const PageLanguageVariant &v,
                                     int mode);
Bytes chart_as_rgb(const Chart &chart);

} // namespace qrtest

#endif
