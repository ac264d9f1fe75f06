#include "support/sample_model_prcl3.h"

namespace qrtest {

namespace {

// Key ids: the page-language mode bit and the speed bit of the print structure.
constexpr uint16_t KEY_PAGE_LANGUAGE = 66;
constexpr uint16_t KEY_HIGH_SPEED = 9;

} // namespace

void add_sample_model_prcl3_links(LinkTableSet &set)
{
    using P = SamplePageLanguage;
    set.chain(29000, {set.branch(set.multi_key({
                         {KEY_PAGE_LANGUAGE, KEY_HIGH_SPEED},
                         {29000, 29001},
                         {{{0, kLinkAnyKey}, {P::kCompressionRaster, P::kBuilderVariant}},
                          {{1, 0}, {P::kCompressionRhv2, P::kBuilderVariant}},
                          {{1, 1}, {P::kCompressionJpeg, P::kBuilderVariant}}},
                     }))});
}

tagPRTSTRUCT3_12 sample_back_end_struct(const SampleResource::Mode &mode, const SampleResource::Resolution &res,
                                        SampleBackEnd back_end, tagMEDIAOPT_8 *media)
{
    const bool high_speed = back_end != SampleBackEnd::page_language_rhv2;
    tagPRTSTRUCT3_12 ps = sample_print_struct(mode, res, high_speed, media);
    if (back_end == SampleBackEnd::page_language_rhv2 || back_end == SampleBackEnd::page_language_jpeg)
        ps.mw_type |= QR_MWT_L3;
    if (back_end == SampleBackEnd::page_printer) ps.mw_type |= QR_MWT_QRC;
    return ps;
}

} // namespace qrtest
