// The sample model's page-language print modes: the colour and black modes of the sample model
// sent as image objects instead of rasters. The linked tables choose the image coding by the print
// structure's speed bit: the normal mode codes losslessly (RHV2), the high-speed mode as baseline
// JPEG. The page-printer back end needs nothing of the tables beyond the mode bit.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_PRCL3_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_PRCL3_H

#include <cstdint>

#include "qrell_records.h"
#include "support/link_table_writer.h"
#include "support/sample_model.h"

namespace qrtest {

struct SamplePageLanguage {
    // The print mode's compression word per coding, and the command builder it uses (the first
    // printer generation).
    static constexpr int kCompressionRaster = 0; // what a raster job reads (unused there)
    static constexpr int kCompressionRhv2 = 1;
    static constexpr int kCompressionJpeg = 2;
    static constexpr int kBuilderVariant = 0;
};

enum class SampleBackEnd { raster, page_language_rhv2, page_language_jpeg, page_printer };

// The compression table (link 29000) of the sample model.
void add_sample_model_prcl3_links(LinkTableSet &set);

// The print structure of a sample mode on a back end: the raster structure with the back end's
// mode bit, and for the page language the speed bit that picks the coding.
tagPRTSTRUCT3_12 sample_back_end_struct(const SampleResource::Mode &mode, const SampleResource::Resolution &res,
                                        SampleBackEnd back_end, tagMEDIAOPT_8 *media);

} // namespace qrtest

#endif
