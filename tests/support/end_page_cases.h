// Table runner for the raster page-end sequences: each case sets up the example page, writes the
// page members the job object writes before the page end, and compares what was sent and the
// pending blank pages left afterwards.
#ifndef QRELL_TEST_SUPPORT_END_PAGE_CASES_H
#define QRELL_TEST_SUPPORT_END_PAGE_CASES_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/cmd_job.h"

namespace qrtest {

struct EndPageCase {
    const char *name;
    std::function<void(CmdJob &)> setup;
    int32_t abort, pages, first, last, skipped, page_mode;
    std::string expected;
    int32_t pending; // pending blank pages afterwards
};

template <class Gen>
void run_end_page_cases(const std::vector<EndPageCase> &cases)
{
    for (const EndPageCase &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        example_page(job);
        c.setup(job);
        auto g = make_raster<Gen>(job);
        g->abort_flag = c.abort;
        g->page_count = c.pages;
        g->first_raster = c.first;
        g->last_raster = c.last;
        g->skipped_amount = c.skipped;
        g->page_mode_flag = c.page_mode;
        g->SendEndPageCmd();
        EXPECT_EQ(marked_wire(c.expected), job.sent());
        EXPECT_EQ(c.pending, g->pending_blank_pages);
    }
}

} // namespace qrtest

#endif
