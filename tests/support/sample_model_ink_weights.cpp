/*
 * Builds the sample model's link tables, and the resource holding them, with heavier ink weights
 * appended.
 */
#include "support/sample_model_ink_weights.h"

#include "support/sample_model.h"
#include "support/sample_model_links.h"

namespace qrtest {

LinkTableSet sample_model_ink_weight_links()
{
    SampleLinkVariant v;
    // All twelve items share one type, so only their order assigns plane and dot size.
    for (const auto &ink : SampleInkWeights::kColour)
        for (const int16_t weight : ink) v.items_added.push_back({12901, weight});
    return sample_model_links(v);
}

Bytes sample_model_ink_weights_resource()
{
    return sample_model_resource(sample_model_ink_weight_links());
}

} // namespace qrtest
