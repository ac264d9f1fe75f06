// The page-level coverage check: every (plane, raster) of a page is printed
// exactly once, by one nozzle printing its raster whole or by two nozzles of
// two passes that share it through the first and the second mask of one mask
// entry (same mask index, same mask row), and nothing is printed outside the
// page.  The scheduler tests feed it from the schedule, the pass-output tests
// from the head tables the output loop reads.
#ifndef QRELL_TEST_SUPPORT_COVERAGE_CHECK_H
#define QRELL_TEST_SUPPORT_COVERAGE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace irac {
struct MleScheduler;
}

namespace qrtest {

enum class Print : uint8_t { whole, first_mask, second_mask };

// With horizontal passes (`sub_rasters` above 1) every sub-raster of a raster
// is covered on its own: a pass prints the sub-raster of its offset.
class CoverageCheck {
public:
    CoverageCheck(int planes, int32_t page_length, int sub_rasters = 1);

    // One nozzle of one pass printing one raster (sub-raster `sub`) of one plane.
    void add(int32_t pass, int plane, int32_t raster, Print how, int16_t mask = -1, int32_t row = 0, int sub = 0);
    // The same from a head-table nozzle code (1 whole, 2 and 6 first mask,
    // 3 and 7 second mask); codes that print nothing are ignored.
    void add_code(int32_t pass, int plane, int32_t raster, uint8_t code, int16_t mask, int32_t row, int sub = 0);

    // One line per fault, at most `limit` of them; empty when the page is
    // covered exactly.
    std::vector<std::string> faults(size_t limit = 10) const;

private:
    struct Mark {
        int32_t pass;
        Print how;
        int16_t mask;
        int32_t row;
    };
    int planes_;
    int32_t page_length_;
    int subs_;
    std::vector<std::vector<Mark>> marks_; // (plane * subs + sub) * page_length + raster
    std::vector<std::string> outside_;
};

// Walks every pass of the scheduler's page as the engine does (the schedule
// of the variant with the head table of pass 0, then MLE_Next to the end) and
// adds what the nozzle-info query answers for every head and plane, each
// nozzle on the sub-raster of its pass's horizontal offset.  Empty
// when the walk went through, else what stopped it.
std::string add_pass_walk(irac::MleScheduler *mle, CoverageCheck &check, int32_t variant = 0);

} // namespace qrtest

#endif
