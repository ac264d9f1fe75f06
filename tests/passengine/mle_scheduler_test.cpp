// The pass scheduler's page start and the schedule builder: hand-derived
// schedules, the coverage of every sample print mode, and the refusals.
#include "passengine/mle_scheduler.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "passengine/mle_schedule.h"
#include "support/coverage_check.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"

using namespace irac;
using qrtest::Bytes;
using qrtest::LayerDesc;
using qrtest::ModelDesc;
using qrtest::UnitDesc;

namespace {

using R = qrtest::SampleResource;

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

LayerDesc layer(int16_t kind, std::vector<int16_t> feeds, int16_t first, int16_t end, std::vector<int16_t> mask = {})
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
ModelDesc one_unit_model(int16_t nozzles, UnitDesc unit)
{
    ModelDesc m = ModelDesc::minimal();
    m.head_nozzles = {nozzles};
    m.modes[0].variant_mask = 0x1;
    m.modes[0].sources[0].unit_refs = {{1, 0}};
    unit.key1 = 1;
    m.units = {unit};
    return m;
}

UnitDesc weave(int16_t pitch, int16_t top, std::vector<int16_t> feeds, int16_t nozzles, int16_t overlap)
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

// What each normal pass prints, marked as the head table marks the normal
// section (the layers in array order: the normal layer's range whole, the
// pass-cycle layer's through the first mask, the footer overlap layer's
// through the second), and clipped to the printed raster window.
void add_normal_section(const MleScheduler &m, qrtest::CoverageCheck &check)
{
    const Schedule &s = m.schedule;
    const MwLayer &l1 = *s.layer_1;
    const int32_t n = s.nozzle_count;
    for (int32_t pass = 0; pass < s.normal_passes; ++pass) {
        std::vector<uint8_t> code(size_t(n), 0);
        std::vector<int16_t> mask(size_t(n), -1);
        std::vector<int32_t> row(size_t(n), 0);
        for (int32_t i = 0; i < s.unit.layer_count; ++i) {
            const MwLayer &l = s.layer_array[i];
            const uint8_t c = l.kind == 1 ? 1 : l.kind == 3 ? 2 : l.kind == 4 ? 3 : 0;
            if (c == 0) continue;
            const int32_t step = layer_step(l, pass);
            const MwRange r = l.ranges[step];
            for (int32_t k = r.first; k < r.end; ++k) {
                code[size_t(k)] = c;
                row[size_t(k)] = k - r.first;
                if (l.mask_index_given) mask[size_t(k)] = l.mask_index[step];
            }
        }
        const int64_t top = layer_head_top(l1, l1.first_top, pass);
        for (int plane = 0; plane < m.plane_count; ++plane) {
            const int64_t base = top + m.used_line_offset[m.plane_line[plane]];
            for (int32_t k = 0; k < n; ++k) {
                const int64_t raster = base + int64_t(s.unit.pitch) * k;
                if (raster < s.first_print_raster || raster >= s.end_print_raster) continue;
                check.add_code(pass, plane, static_cast<int32_t>(raster), code[size_t(k)], mask[size_t(k)],
                               row[size_t(k)]);
            }
        }
    }
}

struct PassRow {
    int32_t head_top;
    int32_t step;
};

void expect_normal_passes(const MleScheduler &m, const std::vector<PassRow> &rows)
{
    const Schedule &s = m.schedule;
    ASSERT_EQ(s.normal_passes, static_cast<int32_t>(rows.size()));
    EXPECT_EQ(MLE_TotalPasses(&m), s.normal_passes);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(layer_head_top(*s.layer_1, s.layer_1->first_top, int64_t(i)), rows[i].head_top) << "pass " << i;
        EXPECT_EQ(layer_step(*s.layer_1, int64_t(i)), rows[i].step) << "pass " << i;
    }
}

} // namespace

// Two-pass interleaving, 8 nozzles, pitch 2, feeds 9 and 7: the passes of the
// two raster classes alternate, and the head starts one feed above the page so
// that the first odd rasters have their pass.  Page of 40 rasters.
TEST_F(SchedulerTest, TwoPassWeaveMatchesHandDerivedSchedule)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, weave(2, 9, {9, 7}, 8, 0)))), 0);
    int32_t head_top = -1;
    ASSERT_EQ(page(40, {1}, &head_top), 0);
    EXPECT_EQ(head_top, 0); // head_top_mode 0: the mode's head top position
    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
    const Schedule &s = mle->schedule;
    EXPECT_EQ(s.layer_1->first_top, -9); // raw 0 less the top offset
    EXPECT_EQ(s.layer_1->last_top, 39);  // raw 0: the last raster
    EXPECT_EQ(s.layer_1->cycle_feed, 16);
    EXPECT_EQ(s.nozzle_count, 8);
    expect_normal_passes(*mle, {{-9, 0}, {0, 1}, {7, 0}, {16, 1}, {23, 0}, {32, 1}, {39, 0}});
    EXPECT_EQ(s.first_upper_passes + s.second_upper_passes + s.mwsw_passes + s.ftrans_passes + s.footer_passes, 0);
    EXPECT_EQ(MLE_IsLastPass(mle), 0);

    // Evens: passes at 0, 16, 32; odds: passes at -9, 7, 23, 39.
    qrtest::CoverageCheck check(1, 40);
    add_normal_section(*mle, check);
    EXPECT_TRUE(check.faults().empty()) << check.faults()[0];

    // A page of one raster: the pass above the page and the one on raster 0.
    MLE_EndPage(mle);
    ASSERT_EQ(page(1, {1}), 0);
    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
    expect_normal_passes(*mle, {{-9, 0}, {0, 1}});
}

// The same weave with 2 overlap nozzles: the class spacing shrinks to
// 2 x (8 - 2) = 12 (feeds 7 and 5); nozzles 6 and 7 of a pass share rasters
// with nozzles 0 and 1 of the next pass of its class through the two masks.
// The head starts 7 + 2 x 2 rasters up, so the first passes' shared top rows
// lie above the page.  Page of 30 rasters.
TEST_F(SchedulerTest, OverlapWeaveMatchesHandDerivedSchedule)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, weave(2, 11, {7, 5}, 8, 2)))), 0);
    ASSERT_EQ(page(30, {1}), 0);
    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
    const Schedule &s = mle->schedule;
    EXPECT_EQ(s.layer_1->first_top, -11);
    EXPECT_EQ(s.layer_1->last_top, 29);
    EXPECT_EQ(s.layer_3->first_top, -11);
    EXPECT_EQ(s.layer_4->last_top, 29);
    EXPECT_EQ(s.pass_cycle, 2); // the next pass of the same class and offset
    expect_normal_passes(*mle, {{-11, 0}, {-4, 1}, {1, 0}, {8, 1}, {13, 0}, {20, 1}, {25, 0}});

    // Rasters 1 and 3: pass -11 nozzles 6 and 7 (second mask) with pass 1
    // nozzles 0 and 1 (first mask); 8 and 10: pass -4 with pass 8; 13 and 15:
    // pass 1 with pass 13; 25 and 27: pass 13 with pass 25.
    qrtest::CoverageCheck check(1, 30);
    add_normal_section(*mle, check);
    EXPECT_TRUE(check.faults().empty()) << check.faults()[0];
}

// Every sample print mode, on pages of 1 and 7 rasters, one head height and a
// few thousand rasters: each raster of each plane printed exactly once.
TEST_F(SchedulerTest, SampleModesCoverEveryRasterOnce)
{
    const Bytes model = qrtest::sample_engine_model();
    for (const R::Mode &mode : R::kModes)
        for (size_t r = 0; r < std::size(R::kResolutions); ++r)
            for (int speed : R::kHighSpeedValues)
                for (int32_t length : {1, 7, R::kHeadNozzles, 3001}) {
                    const uint32_t key = R::engine_key(mode.engine_key_0, R::kResolutions[r].engine_key_1, speed);
                    SCOPED_TRACE(testing::Message()
                                 << "mode key " << std::hex << key << std::dec << " length " << length);
                    MleScheduler *previous = mle;
                    RscParser *previous_parser = parser;
                    MLE_Destructor(previous);
                    RSC_Destructor(previous_parser);
                    mle = nullptr;
                    parser = nullptr;
                    ASSERT_EQ(open(model, key, R::kPaperSources[0]), 0);
                    std::vector<uint8_t> codes;
                    for (int p = 0; p < mode.planes; ++p) codes.push_back(R::kLineCodes[p]);
                    ASSERT_EQ(page(length, codes), 0);
                    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
                    const R::Weave &w = R::kWeaves[R::weave_of(static_cast<int>(r), speed)];
                    EXPECT_EQ(mle->schedule.unit.pitch, w.passes);
                    qrtest::CoverageCheck check(mode.planes, length);
                    add_normal_section(*mle, check);
                    const auto faults = check.faults();
                    EXPECT_TRUE(faults.empty()) << faults[0];
                    MLE_EndPage(mle);
                }
}

// The coverage check itself catches a raster printed twice, a mask pair of
// two different mask rows, a half-printed raster and a raster below the page.
TEST(CoverageCheckTest, ReportsEveryKindOfFault)
{
    qrtest::CoverageCheck good(1, 3);
    good.add(0, 0, 0, qrtest::Print::whole);
    good.add(0, 0, 1, qrtest::Print::second_mask, 4, 1);
    good.add(1, 0, 1, qrtest::Print::first_mask, 4, 1);
    good.add(1, 0, 2, qrtest::Print::whole);
    EXPECT_TRUE(good.faults().empty());

    qrtest::CoverageCheck bad(1, 4);
    bad.add(0, 0, 0, qrtest::Print::whole);
    bad.add(1, 0, 0, qrtest::Print::whole);             // twice
    bad.add(0, 0, 1, qrtest::Print::second_mask, 4, 0); // rows differ
    bad.add(1, 0, 1, qrtest::Print::first_mask, 4, 1);
    bad.add(0, 0, 2, qrtest::Print::first_mask, 4, 0); // half
    bad.add(0, 0, 4, qrtest::Print::whole);            // below the page
    EXPECT_EQ(bad.faults().size(), 5u);                // rasters 0, 1, 2, 3 (none) and 4
}
