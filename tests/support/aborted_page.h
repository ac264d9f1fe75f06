// What a page-language stream holds after a page ended with bAbort: one entry into the page
// language, one page, closed by the terminate command, and no image object after that command.
// Shared by the end-to-end tests of aborted sheets and rolls.
#ifndef QRELL_TEST_SUPPORT_ABORTED_PAGE_H
#define QRELL_TEST_SUPPORT_ABORTED_PAGE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "support/byte_writer.h"
#include "support/prcl3_decoder.h"

namespace qrtest {

// Decodes `stream` into `decoder` and checks the shape above; `bottom` receives the page row just
// below the lowest image row sent (0 when the check fails).
inline void expect_aborted_page(const Bytes &stream, Prcl3Decoder &decoder, uint32_t *bottom)
{
    *bottom = 0;
    ASSERT_TRUE(decoder.decode(stream)) << decoder.error();
    EXPECT_EQ(decoder.page_language_entries(), 1);
    ASSERT_EQ(decoder.pages().size(), 1u);
    const Prcl3Page &page = decoder.pages()[0];
    EXPECT_TRUE(page.terminated);
    const std::vector<Prcl3Command> &commands = decoder.prcl3();
    const auto term =
        std::find_if(commands.begin(), commands.end(), [](const Prcl3Command &k) { return k.name == "term"; });
    ASSERT_NE(term, commands.end());
    EXPECT_TRUE(std::none_of(term, commands.end(), [](const Prcl3Command &k) { return k.name == "mkim"; }));
    for (const Prcl3Object &o : page.objects) *bottom = std::max(*bottom, o.data_y + o.rows);
}

} // namespace qrtest

#endif
