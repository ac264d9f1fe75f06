#include "core/band_driver.h"

#include "core/intent_x.h"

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
