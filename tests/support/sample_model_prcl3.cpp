/*
 * Builds the link table that turns a print structure's mode and speed bits into a compression word
 * and a builder variant, and the print structures that carry those bits. The two must agree, since
 * the bits set for a back end decide which row its job meets.
 */
#include "support/sample_model_prcl3.h"

#include "support/sample_model_prcl3_variants.h"

namespace qrtest {

namespace {

// Key ids: the page-language mode bit and the speed bit of the print structure.
constexpr uint16_t KEY_PAGE_LANGUAGE = 66;
constexpr uint16_t KEY_HIGH_SPEED = 9;

} // namespace

void add_sample_model_prcl3_links(LinkTableSet &set)
{
    using P = SamplePageLanguage;
    LinkMultiKey table{{KEY_PAGE_LANGUAGE, KEY_HIGH_SPEED}, {29000, 29001}, {}};
    for (uint16_t key : page_language_variant_keys()) table.key_ids.push_back(key);
    const auto row = [&](uint16_t page_language, uint16_t speed, int compression) {
        LinkMultiKey::Row r{{page_language, speed}, {compression, P::kBuilderVariant}};
        // Wildcards in the variant columns let a plain row fit a structure with variant bits too,
        // so the variant rows have to precede the page-language rows.
        r.keys.resize(table.key_ids.size(), kLinkAnyKey);
        return r;
    };
    table.rows.push_back(row(0, kLinkAnyKey, P::kCompressionRaster));
    for (const LinkMultiKey::Row &r : page_language_variant_rows()) table.rows.push_back(r);
    table.rows.push_back(row(1, 0, P::kCompressionRhv2));
    table.rows.push_back(row(1, 1, P::kCompressionJpeg));
    set.chain(29000, {set.branch(set.multi_key(table))});
}

tagPRTSTRUCT3_12 sample_back_end_struct(const SampleResource::Mode &mode, const SampleResource::Resolution &res,
                                        SampleBackEnd back_end, tagMEDIAOPT_8 *media)
{
    // Speed 0 leads to the RHV2 row and speed 1 to the JPEG row; the raster row ignores speed.
    const bool high_speed = back_end != SampleBackEnd::page_language_rhv2;
    tagPRTSTRUCT3_12 ps = sample_print_struct(mode, res, high_speed, media);
    if (back_end == SampleBackEnd::page_language_rhv2 || back_end == SampleBackEnd::page_language_jpeg)
        ps.mw_type |= QR_MWT_L3;
    if (back_end == SampleBackEnd::page_printer) ps.mw_type |= QR_MWT_QRC;
    return ps;
}

} // namespace qrtest
