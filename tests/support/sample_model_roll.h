// The sample model's roll paper: a paper id of its own on which the raster engine feeds the paper
// as a roll (top_margin_enable 1 gives the engine's roll paper source, whose page runs on past its
// length), so a job in continuous mode (ex_option BR) prints its pages one after another without a
// form feed. Every other paper keeps the values of the medium's table.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_ROLL_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_ROLL_H

#include "support/link_table_writer.h"

namespace qrtest {

struct SampleRoll {
    static constexpr int kPaperId = 2; // no sheet of the sample model has it
};

// The first entry of the medium's shared-values chain (link 20050): top_margin_enable 1 on the roll
// paper, nothing on any other (the chain's next entry gives the values then).
LinkTableSet::ChainItem sample_roll_paper_item(LinkTableSet &set);

} // namespace qrtest

#endif
