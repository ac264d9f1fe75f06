#include "core/engine_errors.h"

#include <gtest/gtest.h>

namespace {

// The engine API and the hosts' logs see these exact texts. The throwers' own tests pin the ones they
// can reach; allocation failures and the page-language builder's text are only reachable here.
TEST(EngineErrors, ExactTexts)
{
    const struct {
        const char *constant, *text;
    } cases[] = {
        {ENGINE_ILLEGAL_PARAMETER, "Illegal Parameter Exception"},
        {ENGINE_LOAD_RESOURCE, "Load Resource Exception"},
        {ENGINE_MEMORY_ALLOCATION, "Memory Allocation Exception"},
        {ENGINE_SPOOLER, "Spooler Exception"},
        {ENGINE_HT, "HT Exception"},
    };
    for (const auto &c : cases) EXPECT_STREQ(c.text, c.constant);
}

} // namespace
