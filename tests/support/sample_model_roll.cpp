/*
 * Builds a one-row link table keyed on the paper id, with no catch-all row, as a chain item.
 */
#include "support/sample_model_roll.h"

namespace qrtest {

namespace {

constexpr uint16_t KEY_PAPER = 2;

} // namespace

LinkTableSet::ChainItem sample_roll_paper_item(LinkTableSet &set)
{
    LinkMultiKey roll{{KEY_PAPER}, {10101}, {{{static_cast<uint16_t>(SampleRoll::kPaperId)}, {1}}}};
    return set.branch(set.multi_key(roll));
}

} // namespace qrtest
