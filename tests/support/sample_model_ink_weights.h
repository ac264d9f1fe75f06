// The sample model with ink weights that make a page's ink amount more than 0. The sample model's
// own weights (1, 2 and 4 for the small, medium and large dot of every ink) against dot counts in
// thousands leave the amount of any page a test prints at 0. Here the weights are items added at
// the end of the print modes' item list (link 21000), so that they replace the modes' own: per ink,
// small, medium, large. The black mode's one ink reads the list again for every triple and ends
// with the last one's.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_INK_WEIGHTS_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_INK_WEIGHTS_H

#include <cstdint>

#include "support/byte_writer.h"
#include "support/link_table_writer.h"

namespace qrtest {

struct SampleInkWeights {
    // Per plane of the colour mode (cyan, magenta, yellow, black) and dot size. Item values above
    // 20000 are links to further tables, so no weight is.
    static constexpr int16_t kColour[4][3] = {
        {6000, 11000, 17000}, {5000, 10000, 16000}, {4000, 9000, 15000}, {7000, 12000, 19000}};
    // The black mode's one plane.
    static constexpr const int16_t (&kBlack)[3] = kColour[3];
};

LinkTableSet sample_model_ink_weight_links();
// The whole sample model resource file with those tables.
Bytes sample_model_ink_weights_resource();

} // namespace qrtest

#endif
