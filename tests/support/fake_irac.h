// A fake raster pass engine behind the engine binding: records every call and the records handed
// over, and answers with results and values chosen by the test.
#ifndef QRELL_TEST_SUPPORT_FAKE_IRAC_H
#define QRELL_TEST_SUPPORT_FAKE_IRAC_H

#include <cstdint>
#include <string>
#include <vector>

#include "irac.h"

namespace qrtest {

class FakeIrac {
public:
    // Installs itself behind every engine binding made while it lives (one at a time).
    FakeIrac();
    ~FakeIrac();
    FakeIrac(const FakeIrac &) = delete;
    FakeIrac &operator=(const FakeIrac &) = delete;

    // Results of the entry points (engine codes; 0 = success). A null handle gives the engine's
    // own null-handle codes regardless.
    int32_t start_job_result = 0;
    int32_t start_page_result = 0;
    int32_t end_page_result = 0;
    int32_t draw_result = 0;
    int32_t get_value_result = 0;
    int32_t set_value_result = 0;

    // What IRAC_StartJob writes into the value record.
    IRACS_VALUE value_to_report{-3, 7};
    // Id 6: written only when set.
    bool report_minimum_length = true;
    int32_t minimum_length = 480;
    // Id 7: a null position pointer when empty.
    std::vector<int32_t> switching_positions;
    // Id 8.
    std::vector<int8_t> use_values{1, 0, 1};
    IRACS_USE_HEAD use_head{}; // the engine-owned record handed out

    // Resource decoding: the size query's result and size, the decoder's result and fill byte.
    int32_t size_result = 0;
    uint32_t decoded_size = 0;
    int32_t decompress_result = 0;
    uint8_t decoded_fill = 0xA5;

    // Recorded.
    std::vector<std::string> calls;
    IRACS_IDENTIFIER identifier{};
    IRACS_PRINTDATA_INFO print_data{};
    IRACS_OPTION option{};
    int8_t pixel_shift[32] = {};
    QRF_COMMON services{};
    int32_t left_offset = 0;
    int8_t colours[32] = {};
    struct Draw {
        std::vector<uint8_t *> lines;
        uint32_t stride;
        int16_t count;
        int32_t first;
    };
    std::vector<Draw> draws;
    std::vector<std::pair<int32_t, int32_t>> set_values; // id, value
    std::vector<int32_t> value_ids;                      // ids asked of IRAC_GetValue
    const void *decompress_services = nullptr;
    void *decompress_reserved = nullptr;

    // The handle the fake hands out.
    IRAC_INSTANCE_DEF *handle() { return reinterpret_cast<IRAC_INSTANCE_DEF *>(&handle_storage_); }
    int count(const std::string &name) const;

private:
    int handle_storage_ = 0;
};

} // namespace qrtest

#endif
