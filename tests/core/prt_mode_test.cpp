/*
 * Resolves print modes from a host print structure and a set of in-memory link tables, then checks
 * the resulting record, the key sets, the page refresh and the copied host data. A test takes the
 * sample model or a MiniModel with a few items changed, adjusts the host structure and hands both
 * to the fixture's build(). That call loads the tables, constructs the mode and returns the thrown
 * text, or "" on success. A test therefore has to look at that text before it reads mode_, which
 * is null after a refusal. Each build replaces the mode and tables of the one before it.
 */
#include "core/prt_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/debug_callback.h"
#include "core/engine_errors.h"
#include "support/link_table_writer.h"
#include "support/sample_model_links.h"

namespace {

using qrtest::LinkTableSet;
using qrtest::SampleModel;
using Pairs = std::vector<std::pair<int, int>>;

// The print structure the host API makes for media type 1 (codes 12, 13, 14) or the eight-ink media
// type 422 (codes 4222, 4223, 4224) with high speed off.
tagPRTSTRUCT3_12 host_print_struct(bool colour, int media_code, int paper_ID, tagMEDIAOPT_8 *media)
{
    // Zeroing first leaves the fields not set below at zero, among them ex_option2 and the cut,
    // trim and job pointers, so a test opts in to each of them by hand.
    tagPRTSTRUCT3_12 ps;
    std::memset(&ps, 0, sizeof(ps));
    ps.version = 12;
    ps.src_format = colour ? 1 : 0;
    // For 101 the number of planes comes from the model's tables, since CPrtMode::GetNumPlane
    // gives 0 for it; see PlaneCount.
    ps.prt_format = colour ? 101 : 0;
    ps.lut_format = ps.prt_format;
    ps.src_resolution = {300, 300};
    struct Row {
        int code, x, y;
        uint32_t mw;
    };
    const Row rows[] = {{12, 600, 600, 4},   {13, 600, 1200, 4},   {14, 1200, 1200, 5},
                        {4222, 600, 600, 4}, {4223, 600, 1200, 4}, {4224, 1200, 1200, 5}};
    // A media code that matches no row leaves the print resolution and mw_type at zero, so new
    // codes need a row here.
    for (const Row &r : rows) {
        if (r.code == media_code) {
            ps.prt_resolution = {r.x, r.y};
            // The mask keeps high speed off whatever the row holds; the engine key check for 0 in
            // SampleColourModeResolves relies on it.
            ps.mw_type = r.mw & ~QR_MWT_HS;
        }
    }
    // The last digit of the code picks the resolution and the rest is the media type: 13 / 10 = 1
    // and 4224 / 10 = 422.
    ps.media_type = media_code / 10;
    ps.bit_p_color = 2;
    ps.ex_option = QR_EXO_DM | QR_EXO_BS | QR_EXO_NJ;
    ps.paper_ID = paper_ID;
    ps.bin_ID = 530;
    ps.head_ID = -1;
    // The structure holds just the pointer, so the caller's media options must stay alive as long
    // as the structure is used.
    ps.lpMediaOpt = media;
    return ps;
}

tagMEDIAOPT_8 host_media_options()
{
    tagMEDIAOPT_8 m;
    std::memset(&m, 0, sizeof(m));
    m.version = 8;
    m.field = QR_MOF_DUTY_MULTI;
    // 1024 is the neutral duty: PageRefreshFallsBackToDefaults expects it where a page table has a
    // negative or missing value.
    for (int32_t &d : m.multi_duty) d = 1024;
    return m;
}

// A small model whose tables are plain chains of items, for tests that change one value.
struct MiniModel {
    Pairs media_base{{10100, 0}};
    // 10000 gives the media index, without which the mode is refused, and 10002 the media id,
    // which KeySetPerLink reads back as 7.
    Pairs media{{10000, 5}, {10002, 7}};
    // 11001 to 11003 are required. 11006 and 11008 are single bytes of cmd_flags_c: 0x40 in 11006
    // sets bit 30, and 0x80 in 11008 sets 0x8000. 11016 becomes colour_type_alt and 11031 the
    // plane count for format 101.
    Pairs resolution{{11001, 1}, {11002, 0}, {11003, 0}, {11004, 0}, {11005, 0}, {11006, 0},
                     {11007, 0}, {11008, 0}, {11009, 0}, {11016, 1}, {11031, 4}};
    // 12003 has to be present. Tests append their own items after these four, so the appended ones
    // end the chain.
    Pairs items{{12000, 1}, {12001, 0}, {12002, 0}, {12003, 0}};
    // Colour prints find their resolution table at this link. MonoModeDerivation moves it to 20520
    // for a black print, and another test moves it to 20540 to make the table impossible to find.
    uint16_t resolution_link = 20500;
    // Chains beyond the four basic ones, such as the paper tables from 25000, the SN04 block at
    // 26000 and the page tables at 29500 and 30000.
    std::vector<std::pair<uint16_t, Pairs>> extra;

    // Makes a fresh set on each call and leaves the model as it is, so one model can be copied,
    // changed and built again.
    LinkTableSet build() const
    {
        LinkTableSet set;
        const auto chain = [&set](uint16_t id, const Pairs &pairs) {
            // An empty list writes no chain at all, which is how a test takes a whole table away:
            // it clears the list.
            if (pairs.empty()) return;
            std::vector<LinkTableSet::ChainItem> c;
            for (const auto &[t, v] : pairs) c.push_back(LinkTableSet::item(t, v));
            set.chain(id, c);
        };
        chain(20050, media_base);
        chain(20000, media);
        chain(resolution_link, resolution);
        chain(21000, items);
        for (const auto &[id, pairs] : extra) chain(id, pairs);
        return set;
    }
};

// The debug callback takes no context argument, so the bytes it captures have to go to a global.
std::vector<uint8_t> g_debug_record;
int32_t capture(int32_t code, int32_t size, void *data)
{
    // Other debug codes and empty data are ignored, so they cannot overwrite a captured print mode
    // record. The bytes are copied, which lets the test compare them after the callback has
    // returned.
    if (code == DEBUG_PRINT_MODE && data != nullptr && size > 0)
        g_debug_record.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    return 0;
}

class PrtModeTest : public ::testing::Test {
protected:
    // The callback is global to the process, so it is taken out after each test; otherwise capture
    // would go on running in later ones.
    void TearDown() override { _DEBUG_SET_FUNCTION(nullptr); }

    // Builds the print mode over the tables; the thrown text, or "" on success.
    std::string build(const LinkTableSet &set, const tagPRTSTRUCT3_12 &ps)
    {
        // The old mode is destroyed while its tables are still loaded. It also leaves mode_ null
        // if the constructor below throws, so a refused build cannot be mistaken for the previous
        // mode.
        mode_.reset();
        loaded_.reset(); // its end unloads the file, so it goes before the next one loads
        loaded_ = std::make_unique<qrtest::LoadedLinkTables>(set);
        try {
            // The mode gets pointers to the caller's structure and to the fixture's reader. Just
            // thrown const char* texts are turned into a return value; an exception of another
            // type passes through and fails the test.
            mode_ = std::make_unique<CPrtMode>(&ps, &dll_);
            return "";
        } catch (const char *text) {
            return text;
        }
    }
    std::string build(const MiniModel &model, const tagPRTSTRUCT3_12 &ps) { return build(model.build(), ps); }

    // Members are destroyed in reverse order: the mode goes first, then the loaded tables, the
    // reader and these media options. Keep mode_ last when adding members.
    tagMEDIAOPT_8 media_ = host_media_options();
    CLinkRscDLL dll_{nullptr, 0};
    std::unique_ptr<qrtest::LoadedLinkTables> loaded_;
    std::unique_ptr<CPrtMode> mode_;
};

TEST_F(PrtModeTest, SampleColourModeResolves)
{
    // The callback has to be in place before build(), because the record is reported while the
    // mode is being constructed.
    _DEBUG_SET_FUNCTION(capture);
    const tagPRTSTRUCT3_12 ps = host_print_struct(true, 13, 9, &media_);
    ASSERT_EQ("", build(qrtest::sample_model_links(), ps));
    const tagPRTINFOSTRUCT &p = mode_->prt_info();
    EXPECT_EQ(4, p.num_planes);
    EXPECT_EQ(1, p.colour_type_alt);
    EXPECT_EQ(1, p.colour_mode);
    EXPECT_EQ(0, p.media_index);
    EXPECT_EQ(1, p.media_id);
    EXPECT_EQ(9, p.paper_id);
    EXPECT_EQ(0x8005, p.cmd_flags_a);
    EXPECT_EQ(0x0128, p.cmd_flags_b);
    EXPECT_EQ(0x08008004u, p.cmd_flags_c);
    EXPECT_EQ(-1, p.mono_mode);
    EXPECT_EQ(2, p.output_bits);
    EXPECT_EQ(3, p.halftone_type_override);
    // Engine key: colour, 600 x 1200, high speed off, 0.
    EXPECT_EQ(1, p.engine_key_0);
    EXPECT_EQ(1, p.engine_key_1);
    EXPECT_EQ(0, p.engine_key_2);
    EXPECT_EQ(0, p.engine_key_3);
    EXPECT_EQ(1, p.hres_multiplier);
    EXPECT_EQ(7, p.pixel_layout); // the job widens RGB to RGBX before the colour path
    EXPECT_EQ(0, p.attribute_flags);
    EXPECT_EQ(4, p.dot_colour_count);
    EXPECT_EQ(4, p.dot_colour_index[3]);
    // Slots past dot_colour_count hold -1, while unused ink weight rows below hold 0, so the two
    // tables mark their unused ends differently.
    EXPECT_EQ(-1, p.dot_colour_index[4]);
    for (int ink = 0; ink < 4; ++ink) {
        EXPECT_EQ(1, p.ink_weight[ink][0]);
        EXPECT_EQ(4, p.ink_weight[ink][2]);
    }
    EXPECT_EQ(0, p.ink_weight[4][0]);
    EXPECT_EQ(0, p.mech_seq[0].code);
    EXPECT_EQ(1, p.mech_seq[0].value);
    EXPECT_EQ(8, p.mech_seq[1].code);
    EXPECT_EQ(2, p.mech_seq[1].value);
    // A code of -1 marks the first unused entry. The code cannot be 0 for this, since 0 is a real
    // code in the first entry.
    EXPECT_EQ(-1, p.mech_seq[2].code);
    EXPECT_EQ(30, p.dry_time[0].time);
    EXPECT_EQ(60, p.one_head_feed);
    EXPECT_EQ(1, p.jx_gate_01);
    EXPECT_EQ(1, p.jx_gate_dots);
    EXPECT_EQ(-1, p.jx_gate_length);
    EXPECT_EQ(-1, p.prcl2_class);
    EXPECT_EQ(0, p.compression);
    EXPECT_EQ(-1, p.page_halftone_type);
    EXPECT_EQ(600, p.margin_unit);
    EXPECT_EQ(530, p.bin_id);
    EXPECT_EQ(1, p.upper_skip); // BR clear
    EXPECT_EQ(1, p.ex_option_bit[31]);
    EXPECT_EQ(0, p.mw_type_bit[2]);

    // The resolved record goes to the debug callback whole.
    ASSERT_EQ(1340u, g_debug_record.size());
    // The comparison covers the whole structure byte for byte, so it must come before
    // RefreshInitPage, which rewrites page fields in this same record.
    EXPECT_EQ(0, std::memcmp(g_debug_record.data(), &p, sizeof(p)));

    mode_->RefreshInitPage(4);
    EXPECT_EQ(0, mode_->prt_info().image_type);
    EXPECT_EQ(-1, mode_->prt_info().page_colour_correction);
    int32_t duty = 0;
    EXPECT_EQ(1, mode_->media_opt().Get_duty(4, &duty));
    EXPECT_EQ(1024, duty);
}

TEST_F(PrtModeTest, SampleBlackModeResolves)
{
    const tagPRTSTRUCT3_12 ps = host_print_struct(false, 14, 257, &media_);
    ASSERT_EQ("", build(qrtest::sample_model_links(), ps));
    const tagPRTINFOSTRUCT &p = mode_->prt_info();
    EXPECT_EQ(1, p.num_planes);
    EXPECT_EQ(0, p.colour_type_alt);
    EXPECT_EQ(0, p.colour_mode);
    // Differs from the colour mode's 0x08008004 in bit 19 alone.
    EXPECT_EQ(0x08088004u, p.cmd_flags_c);
    EXPECT_EQ(2, p.engine_key_0);
    EXPECT_EQ(2, p.engine_key_1); // 1200 x 1200
    EXPECT_EQ(0, p.pixel_layout);
    EXPECT_EQ(1, p.dot_colour_count);
    EXPECT_EQ(1, p.dot_colour_index[0]);
    EXPECT_EQ(2, p.ink_weight[0][1]);
    EXPECT_EQ(0, p.ink_weight[1][0]);
    // Host paper 257 becomes printer paper 20, the same mapping SamplePageSizes checks for a
    // colour print.
    EXPECT_EQ(20, p.paper_id);
    EXPECT_EQ(0, p.mw_single); // MW set but the mode is not a single-pass one
}

// Colour on the eight-ink medium: colour set 9 with eight planes, its own media index and id and
// engine key, eight dot colours with their weights, RGBX rows as for four inks.
TEST_F(PrtModeTest, SampleEightInkModeResolves)
{
    const tagPRTSTRUCT3_12 ps = host_print_struct(true, 4224, 9, &media_);
    ASSERT_EQ("", build(qrtest::sample_model_links(), ps));
    const tagPRTINFOSTRUCT &p = mode_->prt_info();
    EXPECT_EQ(8, p.num_planes);
    EXPECT_EQ(9, p.colour_type_alt);
    EXPECT_EQ(1, p.media_index);
    EXPECT_EQ(2, p.media_id);
    EXPECT_EQ(3, p.engine_key_0);
    EXPECT_EQ(2, p.engine_key_1); // 1200 x 1200
    EXPECT_EQ(7, p.pixel_layout);
    EXPECT_EQ(8, p.dot_colour_count);
    EXPECT_EQ(8, p.dot_colour_index[7]);
    EXPECT_EQ(-1, p.dot_colour_index[8]);
    EXPECT_EQ(1, p.ink_weight[7][0]);
    EXPECT_EQ(4, p.ink_weight[7][2]);
    EXPECT_EQ(0, p.ink_weight[8][0]);
    EXPECT_EQ(60, p.one_head_feed); // the items after the dot colours are read as for four inks

    // Black on the same medium prints the black mode.
    const tagPRTSTRUCT3_12 black = host_print_struct(false, 4222, 9, &media_);
    ASSERT_EQ("", build(qrtest::sample_model_links(), black));
    EXPECT_EQ(1, mode_->prt_info().num_planes);
    // The same engine key as the black mode on media type 1, although media_index still names the
    // eight-ink medium.
    EXPECT_EQ(2, mode_->prt_info().engine_key_0);
    EXPECT_EQ(1, mode_->prt_info().media_index);
}

TEST_F(PrtModeTest, SamplePageSizes)
{
    // (host paper id, printer paper id); custom sizes and ids of 10000 and more read as 256.
    const struct {
        // The last three rows give 0. 256 and 12345 are custom sizes by the rule above; 611 is
        // below 10000 and still gives 0, so a result of 0 does not by itself mean a custom size.
        int paper_ID, paper_id;
    } cases[] = {{9, 9}, {8, 8}, {257, 20}, {606, 21}, {605, 22}, {1, 1}, {5, 5}, {256, 0}, {12345, 0}, {611, 0}};
    for (const auto &c : cases) {
        const tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, c.paper_ID, &media_);
        ASSERT_EQ("", build(qrtest::sample_model_links(), ps)) << c.paper_ID;
        EXPECT_EQ(c.paper_id, mode_->prt_info().paper_id) << c.paper_ID;
    }
}

TEST_F(PrtModeTest, ForbiddenOptionCombinations)
{
    const struct {
        const char *name;
        // Flags are added to, or taken from, a base that the "plain" row shows to be accepted, so
        // a refusal comes from the changed flags. The "alone" rows show that the flag itself is
        // allowed and that the pair is what gets refused.
        uint32_t mw_add, ex_add, ex_remove;
        bool accepted;
    } cases[] = {
        {"plain", 0, 0, 0, true},
        {"CLAT without CL", QR_MWT_CLAT, 0, 0, false},
        {"CLFL without CL", QR_MWT_CLFL, 0, 0, false},
        {"CL with CLAT and CLFL", QR_MWT_CL | QR_MWT_CLAT | QR_MWT_CLFL, 0, 0, true},
        {"MPHXHPAT without MPHX", QR_MWT_MPHXHPAT, 0, 0, false},
        {"DP with AD", 0, QR_EXO_DP | QR_EXO_AD, 0, false},
        {"DP with FD", 0, QR_EXO_DP | QR_EXO_FD, 0, false},
        {"DP alone", 0, QR_EXO_DP, 0, true},
        {"AD with FD", 0, QR_EXO_AD | QR_EXO_FD, 0, false},
        {"AD alone", 0, QR_EXO_AD, 0, true},
        {"SI with FA", 0, QR_EXO_SI | QR_EXO_FA, 0, false},
        {"BR with BL", 0, QR_EXO_BR | QR_EXO_BL, 0, false},
        {"BR alone", 0, QR_EXO_BR, 0, true},
        {"DM clear", 0, 0, QR_EXO_DM, false},
    };
    for (const auto &c : cases) {
        tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 9, &media_);
        ps.mw_type |= c.mw_add;
        // Removal is applied after adding, so a flag named in both columns would end up clear. The
        // base options hold DM, which is why the last row has to remove it.
        ps.ex_option = (ps.ex_option | c.ex_add) & ~c.ex_remove;
        EXPECT_EQ(c.accepted ? "" : ENGINE_ILLEGAL_PARAMETER, build(MiniModel{}, ps)) << c.name;
    }
}

TEST_F(PrtModeTest, PlaneCount)
{
    const struct {
        int prt_format;
        // -1 leaves the item out of the table. Format 101 needs both items: with 11016 but no
        // 11031, or 11031 but no 11016, it is refused. Formats 9 and 16 do without 11031 and take
        // their own counts, 8 and 10. A stored count of 0 is refused even for format 3, whose own
        // count is 6.
        int colour_type_alt, plane_key;
        int planes; // 0: refused
    } cases[] = {
        {101, 1, 4, 4},  {101, 1, 16, 16}, {101, -1, 4, 0},
        {101, 1, -1, 0}, {9, -1, -1, 8},   {5, -1, -1, 0}, // format 5 without a plane count
        {16, 1, -1, 10}, {3, 1, 0, 0},
    };
    for (const auto &c : cases) {
        MiniModel model;
        model.resolution = {{11001, 1}, {11002, 0}, {11003, 0}, {11004, 0}, {11005, 0},
                            {11006, 0}, {11007, 0}, {11008, 0}, {11009, 0}};
        if (c.colour_type_alt != -1) model.resolution.push_back({11016, c.colour_type_alt});
        if (c.plane_key != -1) model.resolution.push_back({11031, c.plane_key});
        tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 9, &media_);
        // Replaces the format after the structure is filled, so lut_format stays at 101 in each
        // row.
        ps.prt_format = c.prt_format;
        const std::string thrown = build(model, ps);
        if (c.planes == 0) {
            EXPECT_EQ(ENGINE_ILLEGAL_PARAMETER, thrown) << c.prt_format << "/" << c.plane_key;
        } else {
            ASSERT_EQ("", thrown) << c.prt_format << "/" << c.plane_key;
            EXPECT_EQ(c.planes, mode_->prt_info().num_planes);
        }
    }
    // Indexed by format, 0 to 16. Format 5 has the count 0, which is why the table above expects
    // it to be refused.
    const int planes[] = {1, 4, 3, 6, 7, 0, 7, 7, 6, 8, 8, 6, 7, 6, 8, 8, 10};
    for (int f = 0; f < 17; ++f) EXPECT_EQ(planes[f], CPrtMode::GetNumPlane(f)) << f;
    // Numbers outside 0 to 16 give 0 and do not throw, 101 included.
    EXPECT_EQ(0, CPrtMode::GetNumPlane(17));
    EXPECT_EQ(0, CPrtMode::GetNumPlane(-1));
    EXPECT_EQ(0, CPrtMode::GetNumPlane(101));
}

TEST_F(PrtModeTest, RequiredTablesAndValues)
{
    // Both helpers take their list by value and return the changed copy, so they can be nested. To
    // replace a value, drop the type first and then add it, so that the table keeps one entry of
    // that type.
    const auto drop = [](Pairs pairs, int type) {
        std::erase_if(pairs, [type](const auto &p) { return p.first == type; });
        return pairs;
    };
    const auto with = [](Pairs pairs, int type, int value) {
        pairs.push_back({type, value});
        return pairs;
    };
    const MiniModel base;
    struct Case {
        const char *name;
        MiniModel model;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of the base model, so it differs from a working model
    // just by its own change.
    const auto add = [&cases, &base](const char *name, auto change) {
        MiniModel m = base;
        change(m);
        cases.push_back({name, m});
    };
    add("no 20050", [](MiniModel &m) { m.media_base.clear(); });
    // Here the table exists but holds a different item, unlike the case before, where the table
    // itself is gone. The two are separate failures with the same text.
    add("10100 missing", [](MiniModel &m) { m.media_base = {{10101, 1}}; });
    add("no 20000", [](MiniModel &m) { m.media.clear(); });
    add("media index missing", [&](MiniModel &m) { m.media = drop(m.media, 10000); });
    add("no resolution table", [](MiniModel &m) { m.resolution_link = 20540; });
    add("11001 missing", [&](MiniModel &m) { m.resolution = drop(m.resolution, 11001); });
    add("11002 missing", [&](MiniModel &m) { m.resolution = drop(m.resolution, 11002); });
    add("11003 missing", [&](MiniModel &m) { m.resolution = drop(m.resolution, 11003); });
    // Double width, item 11022, does not go with a multiplier of 2 in 11026. The model at the end
    // of this test has the same 11022 with a multiplier of 1 and is accepted.
    add("double width with multiplier 2",
        [&](MiniModel &m) { m.resolution = with(with(m.resolution, 11022, 1), 11026, 2); });
    // PlaneCount accepts 16 and this case refuses 17, so the limit is checked on both sides. The
    // text here is the load error, not the illegal parameter that a count of 0 gives.
    add("plane count above the record's 16",
        [&](MiniModel &m) { m.resolution = with(drop(m.resolution, 11031), 11031, 17); });
    add("no 21000", [](MiniModel &m) { m.items.clear(); });
    add("12003 missing", [&](MiniModel &m) { m.items = drop(m.items, 12003); });
    add("paper table asked for but missing", [&](MiniModel &m) {
        m.resolution = with(drop(m.resolution, 11008), 11008, 0x80); // Fc 0x8000
    });
    for (const Case &c : cases)
        EXPECT_EQ(ENGINE_LOAD_RESOURCE, build(c.model, host_print_struct(true, 12, 9, &media_))) << c.name;

    MiniModel ok = base;
    ok.resolution = with(with(ok.resolution, 11022, 1), 11026, 1);
    ASSERT_EQ("", build(ok, host_print_struct(true, 12, 9, &media_)));
    EXPECT_EQ(1, mode_->prt_info().hres_double);
}

TEST_F(PrtModeTest, MonoModeDerivation)
{
    // (key 11017, Fb low byte, Fc byte 2, prt_format) -> mono_mode
    const struct {
        // If item 11017 is present its value is the result, as in the first row. Without it the
        // flags decide: 1 in fb gives 1, 0x04 in the Fc byte gives 1, and 0x08 or 0x10 gives 2.
        // 0x02 or no flag leaves -1. The Fc byte is item 11008, bits 8 to 15.
        int key, fb, fc_byte2, prt_format, mono;
    } cases[] = {
        {3, 0, 0, 101, 3},     {-1, 1, 0, 101, 1},     {-1, 0, 0x04, 0, 1}, {-1, 0, 0x08, 101, 2},
        {-1, 0, 0x10, 101, 2}, {-1, 0, 0x02, 101, -1}, {-1, 0, 0, 101, -1},
    };
    for (const auto &c : cases) {
        MiniModel m;
        m.resolution = {{11001, 1}, {11002, 0},          {11003, 0}, {11004, 0}, {11005, c.fb}, {11006, 0},
                        {11007, 0}, {11008, c.fc_byte2}, {11009, 0}, {11016, 1}, {11031, 4}};
        if (c.key != -1) m.resolution.push_back({11017, c.key});
        // A black print looks for its resolution table at 20520, so the same items are put there;
        // left at 20500 they would not be found and the build would fail.
        if (c.prt_format == 0) m.resolution_link = 20520;
        tagPRTSTRUCT3_12 ps = host_print_struct(c.prt_format != 0, 12, 9, &media_);
        // Fc bits 11 and 12 also ask for the paper tables.
        m.extra = {{25000, {{20000, 1}}},
                   {25020, {{20001, 1}}},
                   {25040, {{20002, 1}}},
                   {25060, {{20003, 1}}},
                   {26000, {{22000, 1}}}};
        // The row with 0x10 sets Fc 0x1000, which asks for the SN04 block, and that block cannot
        // be built without the length in 12601. Rows that do not ask for it take the items without
        // harm.
        m.items.insert(m.items.end(), {{12600, 4}, {12601, 4}});
        ASSERT_EQ("", build(m, ps)) << c.key << "/" << c.fc_byte2;
        EXPECT_EQ(c.mono, mode_->prt_info().mono_mode) << c.key << "/" << c.fb << "/" << c.fc_byte2;
    }
}

TEST_F(PrtModeTest, ItemWalk)
{
    MiniModel m;
    // The order matters, because some items claim the ones after them. 12220 = 3 covers the next
    // three items, where 12221 + i fills byte i and the unrelated 9999 fills nothing. 12800 = 2
    // works the same way with 12801 + i. 12901 = 10 is the first ink weight, and the eleven items
    // after it give the rest in sequence, three to an ink.
    m.items.insert(m.items.end(),
                   {
                       {12004, 60},  {12005, -1},    {12006, 120},  {12007, 30}, // margins in 1/600 inch
                       {12100, 600}, {12101, 7},     {12102, 5},    {12103, 9},    {12200, 1},     {12201, 20},
                       {12200, 64},  {12201, 40},    {12210, 0x12}, {12211, 0x34}, {12220, 3},     {12223, 0xAB},
                       {9999, 1},    {12221, 0x1CD}, // 3 items: two set bytes
                       {12240, 2},   {12241, 3},     {12245, 11},   {12246, 12},   {12250, 5},     {12251, 6},
                       {12304, 77},  {12500, 0x84},  {12501, 3},    {12300, 1},    {12600, 4},     {12601, 10},
                       {12602, 8},   {12700, 0x102}, {12708, 2},    {12800, 2},    {12802, 0x103}, {12801, 2},
                       {12850, 3},   {12901, 10},    {1, 11},       {2, 12},       {3, 20},        {4, 21},
                       {5, 22},      {6, 30},        {7, 31},       {8, 32},       {9, 40},        {10, 41},
                       {11, 42},     {13002, 254},
                   });
    tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 9, &media_);
    ps.ex_option |= QR_EXO_T4;
    // Horizontal and vertical resolutions differ, as do source and print, so a mix-up of any of
    // them would change an expected value below. T4 is set because without it the top and bottom
    // margins stay 0.
    ps.src_resolution = {300, 600};
    ps.prt_resolution = {600, 1200};
    ASSERT_EQ("", build(m, ps));
    const tagPRTINFOSTRUCT &p = mode_->prt_info();
    EXPECT_EQ(600, p.margin_unit);
    EXPECT_EQ(60, p.border_margin.top);   // 60 x 600 / 600
    EXPECT_EQ(0, p.border_margin.bottom); // negative (only -1 is not a link)
    EXPECT_EQ(60, p.border_margin.left);  // 120 x 300 / 600
    EXPECT_EQ(15, p.border_margin.right);
    // This length uses the vertical print resolution, 1200, whereas the margins above use the
    // source resolution.
    EXPECT_EQ(1200, p.rsc_12100); // 600 x 1200 / 600
    EXPECT_EQ(7, p.one_head_feed);
    EXPECT_EQ(5, p.ink_value);
    EXPECT_EQ(9, p.rsc_12103);
    EXPECT_EQ(1, p.dry_time[0].kind);
    EXPECT_EQ(40, p.dry_time[1].time);
    EXPECT_EQ(-1, p.dry_time[2].kind);
    EXPECT_EQ(0x1234, p.trim_banner);
    EXPECT_EQ(3, p.custom_mode_length);
    // The value 0x1CD is cut to its low byte, 0xCD. Byte 1 further down keeps 0xFF, because the
    // second of the three claimed items was 9999 and set nothing.
    EXPECT_EQ(0xCD, p.custom_mode[0]);
    EXPECT_EQ(0xAB, p.custom_mode[2]);
    EXPECT_EQ(0xFF, p.custom_mode[1]);
    EXPECT_EQ(2, p.paper_path);
    EXPECT_EQ(3, p.paper_path_value);
    EXPECT_EQ(11, p.rsc_12245);
    EXPECT_EQ(12, p.user_media_sub);
    EXPECT_EQ(5, p.user_settings[0].index);
    EXPECT_EQ(6, p.user_settings[0].value);
    // One counter for both kinds of mechanical entries.
    EXPECT_EQ(129, p.mech_seq[0].code);
    // Item 12304 carries just a value, and its code, 129, follows from the item type. The 12500
    // and 12501 pair gives its code directly, and 12300 stands for code 0. Entries are stored in
    // the order in which the walk meets them.
    EXPECT_EQ(77, p.mech_seq[0].value);
    EXPECT_EQ(0x84, p.mech_seq[1].code);
    EXPECT_EQ(3, p.mech_seq[1].value);
    EXPECT_EQ(0, p.mech_seq[2].code);
    EXPECT_EQ(1, p.mech_seq[2].value);
    EXPECT_EQ(4, p.sn04_code);
    EXPECT_EQ(10, p.sn04_length);
    EXPECT_EQ(8, p.rsc_12602);
    EXPECT_EQ(2, p.data_proc[0]); // the low byte
    EXPECT_EQ(2, p.data_proc[8]);
    EXPECT_EQ(0xFF, p.data_proc[1]);
    // The entries arrived in the order 12802, 12801, so it is the type that chooses the slot:
    // 0x103 gives 3 in slot 1 and 2 goes to slot 0.
    EXPECT_EQ(2, p.dot_colour_count);
    EXPECT_EQ(3, p.dot_colour_index[1]);
    EXPECT_EQ(2, p.dot_colour_index[0]);
    EXPECT_EQ(3, p.dot_scale);
    const int weights[4][3] = {{10, 11, 12}, {20, 21, 22}, {30, 31, 32}, {40, 41, 42}};
    for (int i = 0; i < 4; ++i)
        for (int s = 0; s < 3; ++s) EXPECT_EQ(weights[i][s], p.ink_weight[i][s]) << i << "," << s;
    EXPECT_EQ(0, p.page_length_extra_next); // cleared: no top-margin adjustment
}

TEST_F(PrtModeTest, ItemWalkEdgesAndHostileCounts)
{
    const struct {
        const char *name;
        Pairs tail;
        bool accepted;
    } cases[] = {
        {"12200 as the last item", {{12200, 1}}, false},
        {"12200 followed by another type", {{12200, 1}, {12211, 1}}, false},
        {"12210 alone", {{12210, 1}}, false},
        {"12240 alone", {{12240, 1}}, false},
        {"12250 alone", {{12250, 1}}, false},
        {"12500 alone", {{12500, 1}}, false},
        {"negative ink value", {{12102, -1}}, false},
        {"custom mode of 8", {{12220, 8}}, true},
        {"custom mode of 9", {{12220, 9}}, false},
        {"custom mode past the end", {{12220, 5}, {12221, 1}}, true},
        {"16 dot colours", {{12800, 16}}, true},
        {"17 dot colours", {{12800, 17}}, false},
        {"SN04 length 300", {{12601, 300}}, true},
        {"SN04 length 301", {{12601, 301}}, false},
        {"SN04 length 1", {{12601, 1}}, false},
        {"ink weights cut short", {{12901, 1}, {5, 2}}, true},
    };
    for (const auto &c : cases) {
        MiniModel m;
        // The tail ends the chain, so an item that needs a partner, such as 12200 with 12201,
        // finds nothing after it. Counted runs are less strict: 12220 = 8 with nothing behind it
        // is accepted, and just the count is checked against its limit.
        m.items.insert(m.items.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(c.accepted ? "" : ENGINE_LOAD_RESOURCE, build(m, host_print_struct(true, 12, 9, &media_))) << c.name;
    }
    // 16 entries fit each table; a 17th is refused.
    for (const auto &[first, second] :
         std::vector<std::pair<int, int>>{{12200, 12201}, {12250, 12251}, {12500, 12501}}) {
        // Each entry takes two items, so 16 entries are 32 items. The same limit holds for the
        // three pair types.
        for (int n : {16, 17}) {
            MiniModel m;
            for (int i = 0; i < n; ++i) m.items.insert(m.items.end(), {{first, i}, {second, i}});
            const std::string thrown = build(m, host_print_struct(true, 12, 9, &media_));
            EXPECT_EQ(n == 16 ? "" : ENGINE_LOAD_RESOURCE, thrown) << first << " x " << n;
        }
    }
    MiniModel mech;
    // The entries are spread over 12300 to 12304, at most four of one type, so what gets refused
    // is the total of 17 and not the number of any one type.
    for (int i = 0; i < 17; ++i) mech.items.push_back({12300 + i % 5, i});
    EXPECT_EQ(ENGINE_LOAD_RESOURCE, build(mech, host_print_struct(true, 12, 9, &media_)));

    MiniModel cut;
    // The second item has type 5 but lands in weight [0][1], because the weights are filled by
    // position and not by type. The chain ends there, so [0][2] keeps 0.
    cut.items.insert(cut.items.end(), {{12901, 1}, {5, 2}});
    ASSERT_EQ("", build(cut, host_print_struct(true, 12, 9, &media_)));
    EXPECT_EQ(1, mode_->prt_info().ink_weight[0][0]);
    EXPECT_EQ(2, mode_->prt_info().ink_weight[0][1]);
    EXPECT_EQ(0, mode_->prt_info().ink_weight[0][2]);
}

TEST_F(PrtModeTest, OptionBitsSteerTheWalk)
{
    // 12602 follows SI and FA; margins need T4 (top, bottom) or T4/TB (left, right).
    const struct {
        uint32_t ex;
        int rsc_12602, top, left;
    } cases[] = {
        {0, 8, 0, 0}, {QR_EXO_SI, 0, 0, 0}, {QR_EXO_FA, 1, 0, 0}, {QR_EXO_TB, 8, 0, 50}, {QR_EXO_T4, 8, 50, 50},
    };
    for (const auto &c : cases) {
        MiniModel m;
        // With a source of 300 the margin unit is 600, so a margin that is read becomes 100 x 300
        // / 600 = 50, and one that is not read stays 0.
        m.items.insert(m.items.end(), {{12602, 8}, {12004, 100}, {12006, 100}});
        tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 9, &media_);
        ps.ex_option |= c.ex;
        ASSERT_EQ("", build(m, ps));
        EXPECT_EQ(c.rsc_12602, mode_->prt_info().rsc_12602) << c.ex;
        EXPECT_EQ(c.top, mode_->prt_info().border_margin.top) << c.ex;
        EXPECT_EQ(c.left, mode_->prt_info().border_margin.left) << c.ex;
    }
}

TEST_F(PrtModeTest, MarginUnitFollowsTheSourceResolution)
{
    const struct {
        // 360 and 720 get a unit of 360, the others 600. A source of 0 also gets 600 even though 0
        // divides evenly by 360, so a bare remainder test would not be enough.
        int y, unit;
    } cases[] = {{300, 600}, {600, 600}, {150, 600}, {360, 360}, {720, 360}, {0, 600}};
    for (const auto &c : cases) {
        tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 9, &media_);
        ps.src_resolution.y = c.y;
        ASSERT_EQ("", build(MiniModel{}, ps));
        EXPECT_EQ(c.unit, mode_->prt_info().margin_unit) << c.y;
    }
}

TEST_F(PrtModeTest, SN04BlockAndChecksum)
{
    MiniModel m;
    m.resolution = {{11001, 1}, {11002, 0},    {11003, 0}, {11004, 0}, {11005, 0}, {11006, 0},
                    {11007, 0}, {11008, 0x10}, {11009, 0}, {11016, 1}, {11031, 4}}; // Fc 0x1000
    // The length goes last because the final case drops it with pop_back. Of the 10 bytes, 0 to 7
    // are data and 8 and 9 hold their sum, low byte first: 0x30C is stored as 0C 03. Byte 10 lies
    // past the length and keeps 0xFF.
    m.items.insert(m.items.end(), {{12600, 0x44}, {12601, 10}});
    // The SN04 block 26000 must stay the last chain, because the refusal cases below replace
    // extra.back(). In the block, 21000 gives two bytes, low byte first (01 02), 22002 gives one
    // byte cut from 0x103 to 03, and 23002 gives 04 05 at bytes 3 and 4.
    m.extra = {{25000, {{20000, 3}, {20003, 6}}},
               {25020, {{20001, 4}}},
               {25040, {{20002, 5}}},
               // bytes 0-1: 0x0201; byte 2: 0x03; bytes 3-4: 0x0504 (23002); byte 7: 0xFF
               {26000, {{21000, 0x0201}, {22002, 0x103}, {23002, 0x0504}, {22007, 0xFF}}}};
    ASSERT_EQ("", build(m, host_print_struct(true, 12, 9, &media_)));
    const tagPRTINFOSTRUCT &p = mode_->prt_info();
    EXPECT_EQ(6, p.rsc_20003); // from 25000, so 25060 was not needed
    EXPECT_EQ(4, p.rsc_20001);
    // Bytes 5 and 6 keep 0xFF; the sum of bytes 0-7 is 01+02+03+04+05+FF+FF+FF = 0x30C.
    EXPECT_EQ(qrtest::to_hex(qrtest::hex("01 02 03 04 05 FF FF FF 0C 03 FF")), qrtest::to_hex(p.sn04_data, 11));

    const struct {
        const char *name;
        Pairs block;
    } refused[] = {
        {"value -1", {{21000, -1}}},
        {"type outside the block", {{21050, 1}}},
        {"position 0 of the odd words", {{23000, 1}}},
        {"position 26 of the odd words", {{23026, 1}}},
    };
    for (const auto &r : refused) {
        MiniModel bad = m;
        // Each case replaces the whole block and leaves the length and the paper tables valid, so
        // the refusal comes from that one entry.
        bad.extra.back().second = r.block;
        EXPECT_EQ(ENGINE_LOAD_RESOURCE, build(bad, host_print_struct(true, 12, 9, &media_))) << r.name;
    }
    MiniModel no_length = m;
    no_length.items.pop_back();
    EXPECT_EQ(ENGINE_LOAD_RESOURCE, build(no_length, host_print_struct(true, 12, 9, &media_)));
}

TEST_F(PrtModeTest, TopMarginAdjustment)
{
    // ex_option2 bit 6 asks for the adjustment; cmd_flags_c bit 30 lets the model carry it.
    MiniModel m;
    // 0x40 in item 11006 sets bit 30 of cmd_flags_c. The MiniModel default of 0 there is what the
    // last build of this test uses for a model that cannot adjust.
    m.resolution = {{11001, 1}, {11002, 0}, {11003, 0}, {11004, 0}, {11005, 0}, {11006, 0x40},
                    {11007, 0}, {11008, 0}, {11009, 0}, {11016, 1}, {11031, 4}};
    m.items.insert(m.items.end(), {{13000, 127}, {13002, 254}});
    const struct {
        const char *name;
        uint32_t ex;
        // With AC clear the adjustment turns on BR and SP although the host did not ask for them.
        // closing is 1 just where the adjustment itself switched SP on: it is 0 when the host had
        // already set SP, and 0 when AC stands alone and SP stays off. extra_next is 300 with AC
        // clear and 0 with AC set.
        int br, sp, closing, extra_next, upper_skip;
    } cases[] = {
        {"AC clear", 0, 1, 1, 1, 300, 1}, // the upper skip follows the host's BR, before the change
        {"AC clear, SP on", QR_EXO_SP, 1, 1, 0, 300, 1},
        {"AC and BR", QR_EXO_AC | QR_EXO_BR, 1, 1, 1, 0, 0},
        {"AC only", QR_EXO_AC, 0, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 9, &media_);
        ps.ex_option2 = 0x40;
        ps.ex_option |= c.ex;
        ASSERT_EQ("", build(m, ps)) << c.name;
        const tagPRTINFOSTRUCT &p = mode_->prt_info();
        EXPECT_EQ(1, p.top_margin_adjust) << c.name;
        EXPECT_EQ(127, p.top_margin_base) << c.name;
        EXPECT_EQ(150, p.page_length_extra) << c.name; // 127 x 300 / 254
        EXPECT_EQ(c.extra_next, p.page_length_extra_next) << c.name;
        EXPECT_EQ(c.br, p.ex_option_bit[0]) << c.name;
        EXPECT_EQ(c.sp, p.ex_option_bit[11]) << c.name;
        EXPECT_EQ(c.closing, p.closing_band) << c.name;
        EXPECT_EQ(c.upper_skip, p.upper_skip) << c.name;
    }
    // Item 13000 = 0 ends the adjustment; without bit 30 it never starts.
    MiniModel zero = m;
    // back() is the 13002 entry, so this chain holds 13000 twice, first 127 and then 0, and has no
    // 13002.
    zero.items.back() = {13000, 0};
    tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 9, &media_);
    ps.ex_option2 = 0x40;
    ASSERT_EQ("", build(zero, ps));
    EXPECT_EQ(0, mode_->prt_info().top_margin_adjust);
    EXPECT_EQ(0, mode_->prt_info().ex_option_bit[0]);
    // The structure still asks for the adjustment through ex_option2, so it is the clear bit 30 in
    // the plain model that keeps it off.
    ASSERT_EQ("", build(MiniModel{}, ps));
    EXPECT_EQ(0, mode_->prt_info().top_margin_adjust);
    EXPECT_EQ(0, mode_->prt_info().closing_band);
}

TEST_F(PrtModeTest, KeySetPerLink)
{
    tagJOBDATA_6 job;
    std::memset(&job, 0, sizeof(job));
    uint8_t ink_set[] = {7, 8, 9};
    job.version = 6;
    job.lpInkSetData = ink_set;
    job.NumInkSetData = 3;
    tagMEDIAOPT_8 media = host_media_options();
    media.version = 8;
    media.field |= QR_MOF_CUT_ADJUST | QR_MOF_PAGE_MARGIN;
    media.cutting_adjustment = 42;
    media.page_margin = 5;
    tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 10001, &media);
    ps.lpJobData = &job;
    ps.ex_option |= QR_EXO_QR | QR_EXO_T4 | QR_EXO_AD;
    MiniModel m;
    // Item 10102 is not needed to build a mode; it is added here so that key 56 has a value to
    // show.
    m.media_base.push_back({10102, 33});
    ASSERT_EQ("", build(m, ps));
    ink_set[0] = 99; // the model keeps its own copy

    CLRKeySet keys;
    // 20001 is a link the mode has no key set for, and the return value of 0 says so; the links
    // below return 1.
    EXPECT_EQ(0, mode_->SetLRKeySetValue(&keys, 20001));
    ASSERT_EQ(1, mode_->SetLRKeySetValue(&keys, 20500));
    EXPECT_EQ(101, keys.Get(0));
    EXPECT_EQ(256, keys.Get(2)); // paper ids of 10000 and more
    EXPECT_EQ(42, keys.Get(15));
    EXPECT_EQ(7, keys.Get(16));
    EXPECT_EQ(9, keys.Get(18));
    // Three bytes of ink data fill keys 16 to 18, and the key after them stays at -1.
    EXPECT_EQ(-1, keys.Get(19));
    EXPECT_EQ(1, keys.Get(14)); // T4
    EXPECT_EQ(2, keys.Get(25)); // QR with T4
    EXPECT_EQ(2, keys.Get(27)); // AD
    EXPECT_EQ(5, keys.Get(63));
    EXPECT_EQ(33, keys.Get(56)); // resolution links only
    EXPECT_EQ(5, keys.Get(57));
    EXPECT_EQ(-1, keys.Get(23)); // 21000 and the paper group only
    EXPECT_EQ(-1, keys.Get(65));
    ASSERT_EQ(1, mode_->SetLRKeySetValue(&keys, 21000));
    EXPECT_EQ(0, keys.Get(23));
    // The same key set object is used for each link. Key 56 held 33 for link 20500 and is -1 now,
    // so a call does not leave keys of an earlier link behind.
    EXPECT_EQ(-1, keys.Get(56));
    EXPECT_EQ(-1, keys.Get(44));
    ASSERT_EQ(1, mode_->SetLRKeySetValue(&keys, 26000));
    EXPECT_EQ(7, keys.Get(44)); // media id
    EXPECT_EQ(1, keys.Get(43)); // colour mode
    // The argument is kept by the mode and comes back as key 65 for the page link 29500.
    mode_->RefreshInitPage(12);
    ASSERT_EQ(1, mode_->SetLRKeySetValue(&keys, 29500));
    EXPECT_EQ(12, keys.Get(65));
    EXPECT_EQ(-1, keys.Get(64));
    EXPECT_EQ(7, mode_->job_data()->lpInkSetData[0]);
    EXPECT_EQ(0, mode_->job_data()->lpInkSetData[3]); // zero-terminated copy
}

TEST_F(PrtModeTest, PageRefreshFallsBackToDefaults)
{
    MiniModel m;
    m.resolution.push_back({11023, 512}); // default duties of the mode
    // The table at 29500 carries the page's colour correction, halftone type and image type in
    // 30000 to 30002. The table at 30000 carries the duties, where 31000 + i is the duty of ink i.
    m.extra = {{29500, {{30000, 6}, {30001, 5}, {30002, 2}}}, {30000, {{31000, 100}, {31001, -1}}}};
    ASSERT_EQ("", build(m, host_print_struct(true, 12, 9, &media_)));
    int32_t duties[5] = {};
    // Before the first page refresh the mode's own 512 comes back, although the host's options
    // hold 1024 for each duty.
    mode_->media_opt().Get_duty_multi(5, duties);
    EXPECT_EQ(512, duties[0]);
    mode_->RefreshInitPage(4);
    EXPECT_EQ(6, mode_->prt_info().page_colour_correction);
    EXPECT_EQ(5, mode_->prt_info().page_halftone_type);
    EXPECT_EQ(2, mode_->prt_info().image_type);
    mode_->media_opt().Get_duty_multi(5, duties);
    EXPECT_EQ(100, duties[0]);
    EXPECT_EQ(1024, duties[1]); // negative duties stand for 1024
    EXPECT_EQ(1024, duties[2]); // so do missing keys
    EXPECT_EQ(512, duties[4]);  // beyond the table's four: the mode's default

    // Without the per-page tables: -1 and neutral duties.
    ASSERT_EQ("", build(MiniModel{}, host_print_struct(true, 12, 9, &media_)));
    // These two values are planted so that the -1 and 1024 checked below have to come from the
    // refresh itself and cannot be left over from construction.
    mode_->prt_info().image_type = 3;
    mode_->media_opt().Set_duty_default(7);
    mode_->RefreshInitPage(4);
    EXPECT_EQ(-1, mode_->prt_info().image_type);
    mode_->media_opt().Get_duty_multi(4, duties);
    EXPECT_EQ(1024, duties[3]);
}

TEST_F(PrtModeTest, CopiesOfTheHostRecords)
{
    tagCUTCMD cut{1, 2, 30, 40};
    tagTRIMINFO trim{0, 0, {1, 2}, {3, 4}, {5, 6}};
    char owner[] = "owner-name";
    tagJOBDATA_6 job;
    std::memset(&job, 0, sizeof(job));
    job.version = 6;
    job.lpszOwnerName = owner;
    job.OwnerNameSize = 5; // only the first five characters belong to the name
    uint8_t hdd[] = {1, 2};
    job.lpHDDOption = hdd;
    job.NumHDDOption = 2;
    tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 9, &media_);
    ps.lpCutCmdData = &cut;
    ps.lpTrimInfo = &trim;
    ps.lpJobData = &job;
    ASSERT_EQ("", build(MiniModel{}, ps));
    // Overwriting the caller's buffer after the build shows that the mode reads its own copy. The
    // terminator is left in place.
    std::memset(owner, 'x', sizeof(owner) - 1);
    ASSERT_NE(nullptr, mode_->cut_cmd());
    EXPECT_EQ(40, mode_->cut_cmd()->bottom);
    ASSERT_NE(nullptr, mode_->trim_info());
    EXPECT_EQ(0, mode_->trim_info()->layout_offset.x); // version 0: values not copied
    EXPECT_STREQ("owner", mode_->job_data()->lpszOwnerName);
    EXPECT_EQ(5, mode_->job_data()->OwnerNameSize);
    EXPECT_EQ(2, mode_->job_data()->lpHDDOption[1]);
    // The source array has just two bytes, so this index is valid in the copy alone, where a zero
    // follows the data.
    EXPECT_EQ(0, mode_->job_data()->lpHDDOption[2]);
    EXPECT_EQ(nullptr, mode_->job_data()->lpszDocName);

    // ps still points to this trim record, so the new version takes effect at the next build. From
    // version 1 the values are copied, and the layout offset is the last pair, {5, 6}.
    trim.version = 1;
    ASSERT_EQ("", build(MiniModel{}, ps));
    EXPECT_EQ(6, mode_->trim_info()->layout_offset.y);
    // A null record is allowed and is reported as null by its accessor; the mode does not make an
    // empty one in its place.
    ps.lpCutCmdData = nullptr;
    ps.lpTrimInfo = nullptr;
    ps.lpJobData = nullptr;
    ASSERT_EQ("", build(MiniModel{}, ps));
    EXPECT_EQ(nullptr, mode_->cut_cmd());
    EXPECT_EQ(nullptr, mode_->trim_info());
    EXPECT_EQ(nullptr, mode_->job_data());
}

} // namespace

namespace {

// Works without the fixture because it needs readers of both types and a null print structure,
// which build() cannot pass.
TEST(PrtModeReader, OnlyTheLinkedResourceReaderResolvesTables)
{
    // The tables stay loaded for all four calls, so the two load errors below come from the reader
    // and not from missing tables.
    const qrtest::LoadedLinkTables loaded(qrtest::sample_model_links());
    tagMEDIAOPT_8 media = host_media_options();
    const tagPRTSTRUCT3_12 ps = host_print_struct(true, 12, 9, &media);
    const auto thrown = [](const tagPRTSTRUCT3_12 *record, CRscDLL *reader) -> std::string {
        try {
            const CPrtMode mode(record, reader);
            return "";
        } catch (const char *text) {
            return text;
        }
    };
    CRscDLL plain(nullptr, 0);
    CLinkRscDLL links(nullptr, 0);
    // The full text is written out here, whereas the other tests compare with the engine's named
    // constants, so a change of wording shows up in this test.
    EXPECT_EQ("Load Resource Exception", thrown(&ps, &plain));
    EXPECT_EQ("Load Resource Exception", thrown(&ps, nullptr));
    EXPECT_EQ("", thrown(&ps, &links));
    // The reader is the one accepted just before, so the illegal parameter text comes from the
    // null structure alone.
    EXPECT_EQ("Illegal Parameter Exception", thrown(nullptr, &links));
}

} // namespace
