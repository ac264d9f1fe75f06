/*
 * Checks the accessor that reads optional settings out of a versioned media record. A getter
 * returns 1 when the record is recent enough and the option's mask bit is set; otherwise it
 * returns 0 and gives the option's default. Init attaches the record, and Init with null detaches
 * it. Feeding adjustment and default duties belong to the accessor and not to the record: they are
 * combined with the record's values when these are read, and a default duty of 1024 leaves a host
 * duty unchanged.
 */
#include "core/media_opt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Zeroing the whole record first means that an option a test does not set reads as 0, whatever its
// mask bit says.
tagMEDIAOPT_8 record(uint16_t version, uint32_t field)
{
    tagMEDIAOPT_8 r;
    std::memset(&r, 0, sizeof(r));
    r.version = version;
    r.field = field;
    return r;
}

// One getter case: the record's version and mask, a setter for the option's value, and what the
// getter must answer.
struct GetterCase {
    // With present 0, value is the default the getter must still deliver, such as 99 for the
    // document type. An empty set leaves the record as record() made it.
    const char *name;
    uint16_t version;
    uint32_t field;
    std::function<void(tagMEDIAOPT_8 &)> set;
    std::function<int(const CMediaOpt &, int64_t &)> get;
    int present;
    int64_t value;
};

// Wraps a getter of any output type T, deduced from the member pointer, so that getters of
// different integer widths fit one table. Widening to int64_t keeps the sign, as the feeding
// offset of -12 needs.
template <typename T>
std::function<int(const CMediaOpt &, int64_t &)> getter(int (CMediaOpt::*fn)(T *) const)
{
    return [fn](const CMediaOpt &m, int64_t &out) {
        T v{};
        const int r = (m.*fn)(&v);
        out = v;
        return r;
    };
}

TEST(MediaOpt, GettersFollowVersionAndMask)
{
    const auto feed = [](tagMEDIAOPT_8 &r) { r.feeding_offset = -12; };
    const auto path = [](tagMEDIAOPT_8 &r) { r.path_delay_time = 30; };
    const auto thick = [](tagMEDIAOPT_8 &r) { r.paper_thickness = 25; };
    const auto vacuum = [](tagMEDIAOPT_8 &r) { r.vacuum_intensity = 3; };
    const auto cut = [](tagMEDIAOPT_8 &r) { r.cutting_adjustment = -70000; };
    const auto page_delay = [](tagMEDIAOPT_8 &r) { r.page_delay_time = 9; };
    const auto gap = [](tagMEDIAOPT_8 &r) { r.platen_gap_mode = 4; };
    const auto roller = [](tagMEDIAOPT_8 &r) { r.feed_roller_type = 2; };
    const auto dp_delay = [](tagMEDIAOPT_8 &r) { r.auto_dp_delay_time = 15; };
    const auto tension = [](tagMEDIAOPT_8 &r) { r.roll_tension_mode = 1; };
    const auto over = [](tagMEDIAOPT_8 &r) { r.num_overprint = 3; };
    const auto over0 = [](tagMEDIAOPT_8 &r) { r.num_overprint = 0; };
    const auto doc = [](tagMEDIAOPT_8 &r) { r.auto_dp_doc_type = 5; };
    const auto pmargin = [](tagMEDIAOPT_8 &r) { r.page_margin = 50; };
    const auto tmargin = [](tagMEDIAOPT_8 &r) { r.top_margin = 60; };
    const auto eject = [](tagMEDIAOPT_8 &r) { r.eject_roller = 1; };
    const auto user = [](tagMEDIAOPT_8 &r) { r.user_media_number = 77; };

    // Where an option appears with two versions, the rows sit on both sides of the version that
    // introduced it: the platen gap is refused in version 1 and given in version 2. Thickness
    // comes out in 0.01 mm, so 25 under the 0.1 mm bit gives 250. The 0.01 mm bit counts only from
    // version 8, where it wins over the other and leaves 25 as it is. An overprint count of 0 is
    // reported as absent even with its bit set.
    const GetterCase cases[] = {
        {"version", 3, 0, nullptr, getter(&CMediaOpt::Get_version), 1, 3},
        {"feed v1", 1, QR_MOF_FEED_OFFSET, feed, getter(&CMediaOpt::Get_feeding_offset), 1, -12},
        {"feed no mask", 8, QR_MOF_PATH_DELAY, feed, getter(&CMediaOpt::Get_feeding_offset), 0, 0},
        {"path", 1, QR_MOF_PATH_DELAY, path, getter(&CMediaOpt::Get_path_delay_time), 1, 30},
        {"thick 0.1mm", 1, QR_MOF_THICK_01, thick, getter(&CMediaOpt::Get_paper_thickness), 1, 250},
        {"thick both v8", 8, QR_MOF_THICK_01 | QR_MOF_THICK_001, thick, getter(&CMediaOpt::Get_paper_thickness), 1, 25},
        {"thick 0.01mm v7", 7, QR_MOF_THICK_001, thick, getter(&CMediaOpt::Get_paper_thickness), 0, 0},
        {"thick 0.01mm+0.1 v7", 7, QR_MOF_THICK_001 | QR_MOF_THICK_01, thick, getter(&CMediaOpt::Get_paper_thickness),
         1, 250},
        {"vacuum", 1, QR_MOF_VACUUM, vacuum, getter(&CMediaOpt::Get_vacuum_intensity), 1, 3},
        {"cut", 1, QR_MOF_CUT_ADJUST, cut, getter(&CMediaOpt::Get_cutting_adjustment), 1, -70000},
        {"page delay", 1, QR_MOF_PAGE_DELAY, page_delay, getter(&CMediaOpt::Get_page_delay_time), 1, 9},
        {"gap v1", 1, QR_MOF_PALATEN_GAP, gap, getter(&CMediaOpt::Get_platen_gap_mode), 0, 0},
        {"gap v2", 2, QR_MOF_PALATEN_GAP, gap, getter(&CMediaOpt::Get_platen_gap_mode), 1, 4},
        {"roller v2", 2, QR_MOF_FEED_ROLLER, roller, getter(&CMediaOpt::Get_feed_roller_type), 1, 2},
        {"dp delay v2", 2, QR_MOF_AUTO_DP_DELAY, dp_delay, getter(&CMediaOpt::Get_auto_dp_delay_time), 1, 15},
        {"tension v2", 2, QR_MOF_ROLL_TENSION, tension, getter(&CMediaOpt::Get_roll_tension_mode), 0, 0},
        {"tension v3", 3, QR_MOF_ROLL_TENSION, tension, getter(&CMediaOpt::Get_roll_tension_mode), 1, 1},
        {"overprint v3", 3, QR_MOF_OVERPRINT, over, getter(&CMediaOpt::Get_num_overprint), 0, 0},
        {"overprint v4", 4, QR_MOF_OVERPRINT, over, getter(&CMediaOpt::Get_num_overprint), 1, 3},
        {"overprint zero", 4, QR_MOF_OVERPRINT, over0, getter(&CMediaOpt::Get_num_overprint), 0, 0},
        {"doc v4", 4, QR_MOF_AUTO_DP_DOC, doc, getter(&CMediaOpt::Get_auto_dp_doc_type), 0, 99},
        {"doc v5", 5, QR_MOF_AUTO_DP_DOC, doc, getter(&CMediaOpt::Get_auto_dp_doc_type), 1, 5},
        {"page margin v6", 6, QR_MOF_PAGE_MARGIN, pmargin, getter(&CMediaOpt::Get_page_margin), 0, 0},
        {"page margin v7", 7, QR_MOF_PAGE_MARGIN, pmargin, getter(&CMediaOpt::Get_page_margin), 1, 50},
        {"top margin v7", 7, QR_MOF_TOP_MARGIN, tmargin, getter(&CMediaOpt::Get_top_margin), 1, 60},
        {"eject v7", 7, QR_MOF_EJECT_ROLLER, eject, getter(&CMediaOpt::Get_eject_roller), 1, 1},
        {"user media v7", 7, QR_MOF_USER_MEDIA_NUMBER, user, getter(&CMediaOpt::Get_user_media_number), 0, 0},
        {"user media v8", 8, QR_MOF_USER_MEDIA_NUMBER, user, getter(&CMediaOpt::Get_user_media_number), 1, 77},
        {"version 0 hides all", 0, 0xFFFFFFFFu, feed, getter(&CMediaOpt::Get_feeding_offset), 0, 0},
    };
    for (const GetterCase &c : cases) {
        tagMEDIAOPT_8 r = record(c.version, c.field);
        // The version row has no setter, and calling an empty std::function would throw.
        if (c.set) c.set(r);
        CMediaOpt m;
        m.Init(&r);
        int64_t value = -999;
        EXPECT_EQ(c.get(m, value), c.present) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(MediaOpt, WithoutRecordEveryGetterGivesItsDefault)
{
    CMediaOpt m;
    // All mask bits are set in the newest version used here, so anything left over from this
    // record would show up as a present option after the null Init.
    tagMEDIAOPT_8 r = record(8, 0xFFFFFFFFu);
    m.Init(&r);
    m.Init(nullptr); // a null record empties an initialised accessor
    EXPECT_EQ(m.IsInit(), 0);
    int32_t doc = 0;
    EXPECT_EQ(m.Get_auto_dp_doc_type(&doc), 0);
    EXPECT_EQ(doc, 99);
    // Starting from 7 shows that the getter writes its default of 0 even when it returns 0.
    uint16_t version = 7;
    EXPECT_EQ(m.Get_version(&version), 0);
    EXPECT_EQ(version, 0);
    int32_t duty = 0;
    EXPECT_EQ(m.Get_duty(4, &duty), 0);
    EXPECT_EQ(duty, 1024);
    int32_t duties[3] = {0, 0, 0};
    EXPECT_EQ(m.Get_duty_multi(3, duties), 0);
    EXPECT_EQ(duties[0], 1024);
    EXPECT_EQ(duties[2], 1024);
}

TEST(MediaOpt, FeedingOffsetAddsThePrintModeAdjustment)
{
    tagMEDIAOPT_8 r = record(1, QR_MOF_FEED_OFFSET);
    r.feeding_offset = 10;
    CMediaOpt m;
    // Set before any record is attached, so the sum 10 - 3 = 7 holds only if Init leaves the
    // adjustment in place.
    m.Set_feeding_offset_adjustment(-3);
    m.Init(&r); // Init keeps the adjustment
    int16_t v = 0;
    EXPECT_EQ(m.Get_feeding_offset(&v), 1);
    EXPECT_EQ(v, 7);
}

TEST(MediaOpt, DefaultDutiesScaleTheHostDuties)
{
    CMediaOpt m;
    // -1 stands for the neutral 1024, while 0 is a real default that brings its ink's duty to 0.
    // Only four inks are given, so the fifth keeps 1024.
    const int16_t defaults[] = {512, -1, 2048, 0};
    m.Set_duty_default_multi(defaults, 4);

    // Single duty: default duty 0 x duty / 1024.
    tagMEDIAOPT_8 single = record(1, QR_MOF_DUTY);
    single.duty = 1000;
    m.Init(&single);
    int32_t duty = 0;
    // With a single duty the ink count does not matter: only default 0 is applied, 512 x 1000 /
    // 1024 = 500. Averaging the four scaled duties would give 875.
    EXPECT_EQ(m.Get_duty(4, &duty), 1);
    EXPECT_EQ(duty, 500);
    int32_t values[5] = {};
    EXPECT_EQ(m.Get_duty_multi(5, values), 1);
    EXPECT_EQ(values[0], 500);  // 512 x 1000 / 1024
    EXPECT_EQ(values[1], 1000); // -1 stood for 1024
    EXPECT_EQ(values[2], 2000);
    EXPECT_EQ(values[3], 0);
    EXPECT_EQ(values[4], 1000); // untouched defaults are 1024

    // Per-ink duties win over the single duty in a version-8 record.
    tagMEDIAOPT_8 multi = record(8, QR_MOF_DUTY | QR_MOF_DUTY_MULTI);
    // The single duty of 1 is chosen to be noticeable: if it were used in place of the per-ink
    // duties, the results below would be close to 0.
    multi.duty = 1;
    const int32_t per_ink[] = {1023, 700, -300, 5};
    for (int i = 0; i < 4; ++i) multi.multi_duty[i] = per_ink[i];
    m.Init(&multi);
    EXPECT_EQ(m.Get_duty_multi(4, values), 1);
    EXPECT_EQ(values[0], 511); // 512 x 1023 / 1024 = 511.5, truncated
    EXPECT_EQ(values[1], 700);
    EXPECT_EQ(values[2], -600); // 2048 x -300 / 1024
    EXPECT_EQ(values[3], 0);
    // Average of the truncated terms: (511 + 700 - 600 + 0) / 4 = 152.75 -> 152.
    EXPECT_EQ(m.Get_duty(4, &duty), 1);
    EXPECT_EQ(duty, 152);

    // The per-ink bit in an older record is not honoured.
    multi.version = 7;
    // In version 7 the single duty of 1 is back in use, and 0.5 truncates to 0. The getter still
    // returns 1, because a duty is present.
    m.Init(&multi);
    EXPECT_EQ(m.Get_duty(4, &duty), 1);
    EXPECT_EQ(duty, 0); // 512 x 1 / 1024
}

TEST(MediaOpt, DutyCountsOutsideTheRecordStayInBounds)
{
    // The per-ink bit is enough by itself; the single-duty bit is not set.
    tagMEDIAOPT_8 multi = record(8, QR_MOF_DUTY_MULTI);
    for (int i = 0; i < 16; ++i) multi.multi_duty[i] = 2048;
    CMediaOpt m;
    m.Init(&multi);
    int32_t duty = -1;
    EXPECT_EQ(m.Get_duty(0, &duty), 0); // no inks: nothing to average, no division
    EXPECT_EQ(duty, 1024);
    EXPECT_EQ(m.Get_duty(-5, &duty), 0);
    // The divisor must be limited along with the sum: 16 x 2048 / 16 = 2048, whereas dividing by
    // the requested 40 would give 819.
    EXPECT_EQ(m.Get_duty(40, &duty), 1); // only the record's sixteen inks are averaged
    EXPECT_EQ(duty, 2048);
    // A count of 0 writes nothing, so a null output is accepted, and the answer is still 1 because
    // the record carries duties.
    EXPECT_EQ(m.Get_duty_multi(0, nullptr), 1);
    // Left uninitialised, so the getter has to fill all twenty entries. Those past the record's
    // sixteen get the neutral 1024, and the answer stays 1.
    int32_t values[20];
    EXPECT_EQ(m.Get_duty_multi(20, values), 1);
    EXPECT_EQ(values[15], 2048);
    EXPECT_EQ(values[16], 1024);
    EXPECT_EQ(values[19], 1024);
}

TEST(MediaOpt, SetDutyDefaultSetsAllSixteen)
{
    tagMEDIAOPT_8 multi = record(8, QR_MOF_DUTY_MULTI);
    for (int i = 0; i < 16; ++i) multi.multi_duty[i] = 1024;
    CMediaOpt m;
    m.Init(&multi);
    // Set after Init and still effective, so the scaling must not be fixed when the record is
    // attached. Each ink gives 256 x 1024 / 1024 = 256.
    m.Set_duty_default(256);
    int32_t values[16];
    EXPECT_EQ(m.Get_duty_multi(16, values), 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(values[i], 256) << i;
}

} // namespace
