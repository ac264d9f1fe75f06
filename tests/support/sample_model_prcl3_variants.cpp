/*
 * Derives the compression table's variant rows from one list, so an entry added there gets its row
 * too, prints charts on those variants and expands chart pixels to RGB.
 */
#include "support/sample_model_prcl3_variants.h"

namespace qrtest {

namespace {

// Key ids of the two mode bits (mw_type 0x8 and 0x400) and the page-language bit.
constexpr uint16_t KEY_MODE_BIT_3 = 52;
constexpr uint16_t KEY_MODE_BIT_10 = 57;
constexpr uint16_t KEY_PAGE_LANGUAGE_ON = 1;

} // namespace

const std::vector<PageLanguageVariant> &page_language_variants()
{
    // Each entry needs its own pair of mode bits: these give (1,0), (0,1) and (1,1), leaving (0,0)
    // to the plain modes.
    static const std::vector<PageLanguageVariant> all = {
        {"Jpeg12DefaultWords", QR_MWT_NK, -1, -1, true, false},
        {"Jpeg12SecondBuilder", QR_MWT_SP2, 0, 2, true, true},
        {"Rhv2SecondBuilder", QR_MWT_NK | QR_MWT_SP2, 1, 2, false, true},
    };
    return all;
}

std::vector<uint16_t> page_language_variant_keys()
{
    return {KEY_MODE_BIT_3, KEY_MODE_BIT_10};
}

std::vector<LinkMultiKey::Row> page_language_variant_rows()
{
    std::vector<LinkMultiKey::Row> rows;
    for (const PageLanguageVariant &v : page_language_variants()) {
        const uint16_t bit3 = (v.mw_type & QR_MWT_NK) != 0 ? 1 : 0;
        const uint16_t bit10 = (v.mw_type & QR_MWT_SP2) != 0 ? 1 : 0;
        // The values follow the table's key order: page language, speed, then the order of
        // page_language_variant_keys().
        rows.push_back({{KEY_PAGE_LANGUAGE_ON, kLinkAnyKey, bit3, bit10}, {v.compression, v.builder_variant}});
    }
    return rows;
}

ChartRun print_page_language_variant(const std::string &resource, const Chart &chart, const PageLanguageVariant &v,
                                     int mode)
{
    ChartJob job;
    job.resource = resource;
    job.mode = mode;
    // This back end sets the page-language bit the variant rows require; its speed bit is
    // irrelevant because they accept either.
    job.back_end = SampleBackEnd::page_language_rhv2;
    job.mw_type = v.mw_type;
    return print_chart_through_engine(chart, job);
}

Bytes chart_as_rgb(const Chart &chart)
{
    Bytes rgb;
    rgb.reserve(static_cast<size_t>(chart.width) * chart.height * 3);
    // At x = 2 a three-channel row gives bytes 6, 7 and 8, a grey one byte 2 three times.
    for (int y = 0; y < chart.height; ++y)
        for (int x = 0; x < chart.width; ++x)
            for (int k = 0; k < 3; ++k) rgb.push_back(chart.row(y)[x * chart.channels + (chart.channels == 3 ? k : 0)]);
    return rgb;
}

} // namespace qrtest
