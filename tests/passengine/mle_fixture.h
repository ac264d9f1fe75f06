// The scheduler tests' fixture: a model resource opened through the parser
// and the scheduler made from it, small hand-made units, and the head table of
// every pass compared with a hand-derived table.
#ifndef QRELL_TESTS_PASSENGINE_MLE_FIXTURE_H
#define QRELL_TESTS_PASSENGINE_MLE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "passengine/mle_schedule.h"
#include "passengine/mle_scheduler.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"

namespace mletest {

using namespace irac;
using qrtest::Bytes;
using qrtest::LayerDesc;
using qrtest::ModelDesc;
using qrtest::UnitDesc;

class SchedulerTest : public ::testing::Test {
protected:
    int32_t open(const Bytes &model, uint32_t key = 0, int32_t source = 1, int16_t correction = 0)
    {
        stub.set_resource(IRAC_RESOURCE_MODEL, model);
        id = {key, source};
        int32_t st = RSC_Constructor(&parser, &id, services, 0);
        if (st == 0) st = MLE_Constructor(&mle, correction, &services, parser);
        return st;
    }
    int32_t page(int32_t length, const std::vector<uint8_t> &codes, int32_t *head_top = nullptr)
    {
        return MLE_StartPage(mle, length, static_cast<int16_t>(codes.size()), codes.data(), 0, head_top);
    }
    // Drops the scheduler and the parser, for a test that opens another model.
    void close()
    {
        MLE_Destructor(mle);
        RSC_Destructor(parser);
        mle = nullptr;
        parser = nullptr;
    }
    void TearDown() override
    {
        MLE_Destructor(mle);
        RSC_Destructor(parser);
        EXPECT_EQ(stub.live_blocks(), 0u);
        EXPECT_EQ(stub.double_frees(), 0);
    }
    qrtest::QrfStub stub;
    IracServices services = make_services(stub.common());
    EngineIdentifier id{};
    RscParser *parser = nullptr;
    MleScheduler *mle = nullptr;
};

inline LayerDesc layer(int16_t kind, std::vector<int16_t> feeds, int16_t first, int16_t end,
                       std::vector<int16_t> mask = {})
{
    LayerDesc l;
    l.kind = kind;
    l.ranges.assign(feeds.size(), {first, end});
    l.feeds = std::move(feeds);
    l.hpos = {1};
    l.hpos2 = {1};
    l.mask_index = std::move(mask);
    return l;
}

// One head of `nozzles`, one nozzle line of code 1, one mode under key 0 whose
// normal schedule is `unit`.
inline ModelDesc one_unit_model(int16_t nozzles, UnitDesc unit)
{
    ModelDesc m = ModelDesc::minimal();
    m.head_nozzles = {nozzles};
    m.modes[0].variant_mask = 0x1;
    m.modes[0].sources[0].unit_refs = {{1, 0}};
    unit.key1 = 1;
    m.units = {unit};
    return m;
}

inline UnitDesc weave(int16_t pitch, int16_t top, std::vector<int16_t> feeds, int16_t nozzles, int16_t overlap)
{
    UnitDesc u;
    u.pitch = pitch;
    u.top_offset = top;
    u.footer = {{1}, {0}, {0}, {0}};
    u.layers = {layer(1, feeds, 0, nozzles)};
    if (overlap > 0) {
        const std::vector<int16_t> mask(feeds.size(), 0);
        u.layers.push_back(layer(3, feeds, 0, overlap, mask));
        u.layers.push_back(layer(4, feeds, static_cast<int16_t>(nozzles - overlap), nozzles, mask));
    }
    return u;
}

// One-pass weave of 8 nozzles ending its normal section 8 rasters above the
// page end; a dummy-head layer continues the weave to the page end and a
// footer layer of feed 2 printing nozzles 0 to 3 starts 6 rasters above it.
inline UnitDesc footer_unit()
{
    UnitDesc u = weave(1, 0, {8}, 8, 0);
    u.layers[0].last_top = -8; // page end - 8
    LayerDesc dummy = layer(5, {8}, 0, 8);
    dummy.last_top = -1; // page end - 1
    LayerDesc footer = layer(2, {2}, 0, 4);
    footer.first_top = -6;
    footer.last_top = -1;
    u.layers.push_back(dummy);
    u.layers.push_back(footer);
    return u;
}

// The head table of one pass, nozzle by nozzle as digits (mask -1 as '-').
struct TableRow {
    int32_t head_top;
    const char *codes;
    const char *masks;
    const char *rows;
    int16_t used_first, used_end;
    int32_t pol_pass_no, pol_pass_no2;
    int16_t pol_parity;
};

inline void expect_head_tables(MleScheduler *m, const std::vector<TableRow> &expected)
{
    int32_t v_pos = 0;
    m->pass_index = 0; // as at a page start
    ASSERT_EQ(MLE_CreateSchedulingTable(m, 0, &v_pos), 0);
    ASSERT_EQ(MLE_TotalPasses(m), static_cast<int32_t>(expected.size()));
    const HeadTable &h = m->head_table;
    for (size_t pass = 0; pass < expected.size(); ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const TableRow &e = expected[pass];
        std::string codes, masks, rows;
        for (int32_t n = 0; n < m->schedule.nozzle_count; ++n) {
            codes += char('0' + h.nozzle_code[n]);
            masks += h.nozzle_mask[n] < 0 ? '-' : char('0' + h.nozzle_mask[n]);
            rows += char('0' + h.nozzle_row[n]);
        }
        EXPECT_EQ(h.pass_head_top, e.head_top);
        EXPECT_EQ(v_pos, e.head_top);
        EXPECT_EQ(codes, e.codes);
        EXPECT_EQ(masks, e.masks);
        EXPECT_EQ(rows, e.rows);
        EXPECT_EQ(h.used_first, e.used_first);
        EXPECT_EQ(h.used_end, e.used_end);
        EXPECT_EQ(h.pol_pass_no, e.pol_pass_no);
        EXPECT_EQ(h.pol_pass_no2, e.pol_pass_no2);
        EXPECT_EQ(h.pol_parity, e.pol_parity);
        uint8_t finished = 0;
        ASSERT_EQ(MLE_Next(m, &v_pos, &finished), 0);
        EXPECT_EQ(finished, pass + 1 == expected.size() ? 1 : 0);
    }
}

struct PassRow {
    int32_t head_top;
    int32_t step;
};

inline void expect_normal_passes(const MleScheduler &m, const std::vector<PassRow> &rows)
{
    const Schedule &s = m.schedule;
    ASSERT_EQ(s.normal_passes, static_cast<int32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(layer_head_top(*s.layer_1, s.layer_1->first_top, int64_t(i)), rows[i].head_top) << "pass " << i;
        EXPECT_EQ(layer_step(*s.layer_1, int64_t(i)), rows[i].step) << "pass " << i;
    }
}

} // namespace mletest

#endif
