// A fake band driver behind the job object: records every call with its arguments, answers with
// results chosen by the test and adds chosen dot counts. Installs itself as the band-driver factory
// while it lives; each driver the job makes is one FakeBandDriver::Driver that reports to it.
#ifndef QRELL_TEST_SUPPORT_FAKE_BAND_DRIVER_H
#define QRELL_TEST_SUPPORT_FAKE_BAND_DRIVER_H

#include <string>
#include <vector>

#include "core/band_driver.h"

namespace qrtest {

class FakeBandDriver {
public:
    FakeBandDriver();
    ~FakeBandDriver();
    FakeBandDriver(const FakeBandDriver &) = delete;
    FakeBandDriver &operator=(const FakeBandDriver &) = delete;

    // Answers.
    int reset_page_result = 1; // 0 makes the job rebuild the driver
    int start_page_result = 0;
    int band_result = 0;
    int end_page_result = 0;
    int empty_page_result = 0; // of EmptyPageEndOut and EmptyPageEndFlush
    int dot_count_result = 0;
    int colour_result = 0;
    // Thrown by the construction when set (an integer code, or a text when throw_text).
    int throw_code = 0;
    bool throw_text = false;
    int first_line = 0;
    int last_line = 0;
    // Added to both arrays per plane at every GetDotCount.
    std::vector<tagSMLDATA> dots;

    // Recorded.
    std::vector<std::string> calls;
    int made = 0;
    int deleted = 0;
    tagHTINITSTRUCT record{}; // as given to the last construction or ResetPage
    struct Band {
        tagRECT clip;
        tagRECT rect;
        int32_t width_bytes;
        std::vector<uint8_t> first_row;
        uint32_t frame;
        bool with_extra;
        std::vector<uint8_t> attribute_first_row; // empty without an attribute band
    };
    std::vector<Band> bands;
    std::vector<int> page_lengths;
    int count(const std::string &name) const;

    class Driver;

private:
    static CBandDriver *Make(tagHTINITSTRUCT *record);
};

} // namespace qrtest

#endif
