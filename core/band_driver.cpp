#include "core/band_driver.h"

#include "core/engine_errors.h"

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
    // The halftone front is not part of the library yet: a page cannot be halftoned.
    throw ENGINE_ILLEGAL_PARAMETER;
}
