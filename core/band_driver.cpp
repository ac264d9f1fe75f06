/*
 * Makes the raster or page-language band driver for a page record; a test factory, once set,
 * replaces both.
 */
#include "core/band_driver.h"

#include "core/intent_x.h"
#include "core/intent_x_prcl3.h"

namespace {

BandDriverFactory g_test_factory = nullptr;

} // namespace

void SetBandDriverFactoryForTests(BandDriverFactory factory)
{
    g_test_factory = factory;
}

CBandDriver *CreateBandDriver(tagHTINITSTRUCT *record)
{
    if (g_test_factory != nullptr) return g_test_factory(record);
    return new CIntentX(record);
}

CBandDriver *CreatePageLanguageBandDriver(tagHTINITSTRUCT *record, int rotation, uint16_t overprints)
{
    // The factory receives the record alone, without rotation or overprints.
    if (g_test_factory != nullptr) return g_test_factory(record);
    return new CIntentX_PRCL3(record, rotation, overprints);
}
