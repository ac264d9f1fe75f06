#include "passengine/rsc_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "passengine/pmc_complement.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"

using namespace irac;
using qrtest::Bytes;
using qrtest::ModelDesc;

namespace {

struct Parsed {
    int32_t status = -1;
    RscParser *parser = nullptr;
};

class RscParserTest : public ::testing::Test {
protected:
    Parsed parse(const Bytes &resource, uint32_t key = 0, int32_t source = 1)
    {
        stub.set_resource(IRAC_RESOURCE_MODEL, resource);
        id.mode_key = key;
        id.paper_source = source;
        Parsed p;
        p.status = RSC_Constructor(&p.parser, &id, make_services(stub.common()), 0);
        return p;
    }
    void expect_clean()
    {
        EXPECT_EQ(stub.live_blocks(), 0u);
        EXPECT_EQ(stub.double_frees(), 0);
        EXPECT_EQ(stub.resources_out(), 0u);
    }
    qrtest::QrfStub stub;
    EngineIdentifier id{};
};

// A model that exercises most optional sections: two heads, split-free
// nozzle-line codes, geometry tables, feature tables, a loss-nozzle model
// section, two paper sources, units, layers and a colour remap.
ModelDesc rich_model()
{
    ModelDesc m;
    m.version_a = 1;
    m.version_b = 4;
    m.margin_unit = 720;
    m.auto_bottom_range = 1234;
    m.margin_top = 72;
    m.margin_bottom = 144;
    m.head_nozzles = {180, 90};
    m.head_overlap = {8};
    m.line_column = {0, 1, 2, 3};
    m.geometry_flags = 0x38;
    m.yds_resolution = 360;
    m.head_columns = {0, 0, 1, 1};
    m.head_kinds = {1, 2, 1, 2};
    m.presence = 0x0001 | 0x0008 | 0x0100 | 0x0200 | 0x0400;
    m.grad_level_patterns = {0x11223344, 0x55667788};
    m.rot_table_64 = {7, 8, 9};
    m.threshold_matrices = {{{2, 2}, {1, 2, 3, 4}}};
    ModelDesc::PatternSetDesc ps;
    ps.flag = 1;
    ps.period = 2;
    ps.row_count = 3;
    ps.rows = {1, 2, 3, 4, 5, 6};
    ps.extra = {9, 9, 9};
    m.pattern_sets = {ps};
    // flags (bit 0), 3 reserved, one set: a 1x2 table A, an empty B part; then
    // w = 2, c = 1, d = 1 and a 2-byte table.
    m.loss_nozzle_model = qrtest::hex("01 000000 01 0100 0200 01 0500 0600 0000 0000 00 02 0100 01 AA BB");
    m.ink_change_input = {1, 2};
    m.ink_change_output = {5, 6};
    qrtest::ModeDesc &mode = m.modes[0];
    mode.key = 0x21;
    mode.bits_per_dot = 2;
    mode.overlap_count = 2;
    mode.nozzle_lines = 2;
    mode.paper_mask = 0x06; // sources 1 and 2
    mode.variant_mask = 0x3;
    mode.pol_index_count = 1;
    qrtest::MaskDefDesc plain_def, extra_def;
    plain_def.values = {3, 4};
    extra_def.kind = 0x40 | 0x200 | 0x4000; // values not written; matrix, range and set extras
    extra_def.value_count = 5;
    extra_def.matrix_value = 8;
    extra_def.matrix_a = 0;
    extra_def.matrix_b = -2; // a signed row step
    extra_def.range = {0, 10, 200};
    extra_def.set_value = 9;
    extra_def.set_b = 3;
    mode.mask_defs = {plain_def, extra_def};
    mode.colour_values = {0x10, 0x20};
    mode.blank_skip = {11, 12};
    qrtest::PerSourceDesc s1, s2;
    s1.ignore_top = 10;
    s2.ignore_top = 20;
    s1.head_top_mode = -1;
    s2.head_top_mode = -2;
    s1.minimum_length = 100;
    s2.minimum_length = 200;
    const uint32_t flags = (1u << 7) | (1u << 16) | (1u << 17) | (1u << 18) | (1u << 19) | (1u << 21) | (1u << 5);
    s1.mode_flags = s2.mode_flags = flags;
    s1.unit_refs = {{1, 0}, {1, 0}};
    s2.unit_refs = {{2, 0}, {0xFFFFFFFF, 0xFFFFFFFF}};
    mode.sources = {s1, s2};
    mode.pol_colours = {1, 2, 3, 4}; // L = 2 codes per head, two heads
    mode.nozzle_offset = {0, 4};
    mode.lht_layers = 2;
    mode.lht_boundaries = {{0, 3}, {0, 5}};
    mode.lht_indexes = {{5, 7}, {6, 8}};
    mode.lht_stacked = 1;
    mode.sss_resolution = 720;
    mode.sss_shifts = {3, -3, 5};
    mode.rls_areas = {{0, 1}, {1}};
    mode.lnc_unit_first = qrtest::hex("07 0300 01 02 03");
    mode.lnc_unit_second = qrtest::hex("01 000000 02 0A 0B 01 02"); // flag bit 0: two thresholds, two types
    mode.positioning_kind = 4;
    mode.pol_index_table = {1, -1}; // L x pol_index_count
    mode.use_head = {1, -1};
    qrtest::UnitDesc u1;
    u1.key1 = 1;
    u1.pitch = 2;
    u1.flags = 0x40 | 0x21;
    u1.feed_bias = 3;
    u1.ftrans_steps = 4;
    u1.null_passes = {{10, 5}, {3, 6}, {10, 7}};
    u1.tail = {8, 9};
    u1.footer = {{1}, {2}, {3}, {4}};
    u1.mw_sw = {{5, 6}, {}, {7, 8}, {9, 10}};
    qrtest::LayerDesc layer;
    layer.kind = 1;
    layer.first_top = -5;
    layer.last_top = 500;
    layer.feeds = {10, 20};
    layer.ranges = {{0, 90}, {90, 180}};
    layer.hpos = {1};
    layer.mask_index = {3, 4};
    u1.layers = {layer};
    qrtest::UnitDesc u2 = u1;
    u2.key1 = 2;
    u2.pitch = 7;
    qrtest::UnitDesc unused;
    unused.key1 = 99;
    m.units = {unused, u1, u2};
    qrtest::CommandDesc c;
    c.head_height = {180, 360};
    c.dot_size = 0x10;
    c.m_parameter = 0x01020304;
    c.compression = 1;
    c.f_bytes = {0xA, 0xB, 0xC};
    c.pass_horizontal_resolution = 180;
    c.horizontal_divisor = 180; // ESC ( D: dots 8 / 1440 inch apart
    c.vertical_divisor = 360;   // nozzle rows 4 / 1440 inch apart
    c.command_flags = 0x4;
    c.remap_in = {1, 2};
    c.remap_out = {3, 4};
    c.key = 0x21;
    m.commands = {c};
    return m;
}

} // namespace

TEST_F(RscParserTest, MinimalModelParsesIntoRecords)
{
    ModelDesc m = ModelDesc::minimal();
    m.margin_top = 36;
    Parsed p = parse(qrtest::write_model_resource(m));
    ASSERT_EQ(p.status, 0);
    IcmResourceData *icm = nullptr;
    MleResourceData *mle = nullptr;
    EscResourceData *esc = nullptr;
    RbmResourceData *rbm = nullptr;
    RSC_GetICMResourceData(p.parser, &icm);
    RSC_GetMLEResourceData(p.parser, &mle);
    RSC_GetESCResourceData(p.parser, &esc);
    RSC_GetRBMResourceData(p.parser, &rbm);
    EXPECT_EQ(icm->margin_unit, 360);
    EXPECT_EQ(mle->margin_top, 36);
    EXPECT_EQ(mle->head_count, 1);
    EXPECT_EQ(mle->head_nozzles[0], 180);
    EXPECT_EQ(mle->head_overlap, nullptr);
    EXPECT_EQ(icm->head_height, 180u);
    EXPECT_EQ(icm->use_head.count, 1);
    EXPECT_EQ(icm->use_head.values[0], 1);
    EXPECT_EQ(mle->positioning_kind, 2); // absent: kind 2
    EXPECT_EQ(mle->mw_unit_count, 0);
    for (int16_t i : mle->mw_unit_index) EXPECT_EQ(i, -1);
    EXPECT_EQ(icm->pol_index_count, 0); // bit 7 clear: replaced by the mask count
    EXPECT_EQ(rbm->pass_horizontal_resolution, 360);
    EXPECT_EQ(esc->compression, 1);
    EXPECT_EQ(esc->colour_remap, nullptr);
    EXPECT_EQ(stub.resources_out(), 0u); // released before the constructor returns
    RSC_Destructor(p.parser);
    expect_clean();
}

TEST_F(RscParserTest, RichModelSelectsSourceAndUnits)
{
    Parsed p = parse(qrtest::write_model_resource(rich_model()), 0x21, 2);
    ASSERT_EQ(p.status, 0);
    const IcmResourceData &icm = *p.parser->icm;
    const MleResourceData &mle = *p.parser->mle;
    const EscResourceData &esc = *p.parser->esc;
    // Paper source 2 with sources 1 and 2 supported: the second entries.
    EXPECT_EQ(icm.ignore_top, 20);
    EXPECT_EQ(mle.head_top_mode, -2);
    EXPECT_EQ(mle.minimum_length, 200);
    EXPECT_EQ(icm.head_height, 360u);
    // Source 2 names unit 2 for variant 0 and no unit for variant 1.
    EXPECT_EQ(mle.mw_unit_count, 1);
    EXPECT_EQ(mle.mw_unit_index[0], 0);
    EXPECT_EQ(mle.mw_unit_index[1], -1);
    EXPECT_EQ(mle.mw_units[0].pitch, 7);
    const MwUnit &u = mle.mw_units[0];
    EXPECT_EQ(u.ftrans_null_count, 2);
    EXPECT_EQ(u.footer_null_count, 1);
    EXPECT_EQ(u.feed_bias, 3);
    EXPECT_EQ(u.ftrans_steps, 4);
    ASSERT_EQ(u.layer_count, 1);
    EXPECT_EQ(u.layers[0].first_top, -5);
    EXPECT_EQ(u.layers[0].ranges[1].end, 180);
    EXPECT_EQ(u.layers[0].mask_index[1], 4);
    EXPECT_EQ(u.tail_values[1], 9);
    EXPECT_EQ(u.mw_sw.rows, 2);
    EXPECT_EQ(u.mw_sw.phase[1], 10);
    // Feature tables and mask definitions.
    EXPECT_EQ(icm.grad_level_patterns[0], 0x11223344u);
    EXPECT_EQ(icm.rot_table_64[2], 9);
    EXPECT_EQ(icm.threshold_matrices[0].thresholds[3], 4);
    EXPECT_EQ(icm.pattern_sets[0].extra[2], 9);
    // The loss-nozzle sections, loaded into the compensation's records.
    const irac::PmcResource &pmc = *icm.lnc_block->complement;
    ASSERT_EQ(pmc.set_count, 1);
    EXPECT_EQ(pmc.sets[0].rows_a, 1);
    EXPECT_EQ(pmc.sets[0].cols_a, 2);
    ASSERT_EQ(pmc.sets[0].count_a, 1);
    EXPECT_EQ(pmc.sets[0].tables_a[0][1], 6);
    EXPECT_EQ(pmc.sets[0].count_b, 0);
    EXPECT_EQ(pmc.width, 2);
    EXPECT_EQ(pmc.rows, 1);
    EXPECT_EQ(pmc.table[1], 0xBB);
    EXPECT_EQ(pmc.unit_value, 7);
    ASSERT_EQ(pmc.unit_length, 3);
    EXPECT_EQ(pmc.unit_table[2], 3);
    const irac::CmsUnitTable &cms = *icm.lnc_block->mask_strength;
    ASSERT_EQ(cms.count, 2);
    EXPECT_EQ(cms.thresholds[1], 0x0B);
    EXPECT_EQ(cms.types[1], 2);
    ASSERT_EQ(icm.mask_def_count, 2);
    EXPECT_EQ(icm.mask_defs[0].values[1], 4);
    EXPECT_EQ(icm.mask_defs[1].values, nullptr);
    EXPECT_EQ(icm.mask_defs[1].matrix_extra->step, -2);
    EXPECT_EQ(icm.mask_defs[1].range_extra[2], 200);
    EXPECT_EQ(icm.mask_defs[1].set_extra->set, 3);
    EXPECT_EQ(icm.blank_skip_values[1], 12);
    EXPECT_EQ(icm.pol_index_count, 1);
    EXPECT_EQ(icm.pol_index_table[1], -1);
    EXPECT_EQ(icm.use_head.values[1], -1);
    EXPECT_EQ(icm.stacked_ht_flag, 1);
    EXPECT_EQ(mle.positioning_enable, 1);
    EXPECT_EQ(mle.positioning_kind, 4);
    EXPECT_EQ(icm.multi_block_switch, 1);
    // Command block.
    EXPECT_EQ(esc.m_parameter, 0x01020304u);
    EXPECT_EQ(esc.f_length, 3);
    EXPECT_EQ(esc.f_bytes[2], 0xC);
    EXPECT_EQ(esc.bits_per_dot, 2);
    ASSERT_NE(esc.colour_remap, nullptr);
    EXPECT_EQ(esc.colour_remap->output[1], 4);
    // Nozzle-line tables: codes in reverse order, the head kinds copied.
    EXPECT_EQ(p.parser->nlm->colour_codes[0], 4);
    EXPECT_EQ(p.parser->nlm->colour_codes[3], 1);
    EXPECT_EQ(p.parser->rls->kind2_count, 2);
    EXPECT_EQ(p.parser->rls->area_count, 2);
    EXPECT_EQ(p.parser->yds->head_columns[2], 1);
    EXPECT_EQ(p.parser->yds->valid, 1);
    EXPECT_EQ(p.parser->sss->count, 3);
    EXPECT_EQ(p.parser->lht->indexes[1][1], 8);
    RSC_Destructor(p.parser);
    expect_clean();
}

TEST_F(RscParserTest, VariantsWithTheSameUnitShareIt)
{
    Parsed p = parse(qrtest::write_model_resource(rich_model()), 0x21, 1);
    ASSERT_EQ(p.status, 0);
    const MleResourceData &mle = *p.parser->mle;
    EXPECT_EQ(mle.mw_unit_count, 1);
    EXPECT_EQ(mle.mw_unit_index[0], 0);
    EXPECT_EQ(mle.mw_unit_index[1], 0);
    EXPECT_EQ(mle.mw_units[0].pitch, 2);
    EXPECT_EQ(p.parser->icm->ignore_top, 10);
    RSC_Destructor(p.parser);
    expect_clean();
}

TEST_F(RscParserTest, SplitFormMultipliesNozzleCounts)
{
    ModelDesc m = ModelDesc::minimal();
    m.head_nozzles = {90, 90};
    m.head_overlap = {4};
    m.line_column = {0, 1, 2, 3};
    m.geometry_flags = 0x08;
    m.yds_resolution = 100;
    qrtest::ModeDesc &mode = m.modes[0];
    mode.nozzle_lines = 2;
    mode.sources[0].mode_flags = 1u << 9;
    mode.pol_colours = {1, 2}; // only L codes with bit 9
    mode.nozzle_offset = {0, 0};
    mode.split_count = 2;
    mode.split_codes = {0xa, 0xb, 0xc, 0xd, 0, 0, 0, 0}; // H x L x s
    mode.use_head = {1, 1};
    Parsed p = parse(qrtest::write_model_resource(m));
    ASSERT_EQ(p.status, 0);
    const MleResourceData &mle = *p.parser->mle;
    EXPECT_EQ(mle.head_nozzles[0], 180);
    EXPECT_EQ(mle.head_nozzles[1], 180);
    EXPECT_EQ(mle.head_overlap[0], 8);
    // Groups of s codes in reverse group order: a b | c d -> c d a b.
    const uint8_t *codes = p.parser->nlm->colour_codes;
    EXPECT_EQ(codes[0], 0xc);
    EXPECT_EQ(codes[1], 0xd);
    EXPECT_EQ(codes[2], 0xa);
    EXPECT_EQ(codes[3], 0xb);
    EXPECT_EQ(p.parser->yds->working_resolution, 200);
    RSC_Destructor(p.parser);
    expect_clean();
}

TEST_F(RscParserTest, VersionGatesChangeTheLayout)
{
    struct Case {
        int16_t a, b;
    };
    for (Case c : {Case{1, 0}, Case{1, 2}, Case{1, 3}, Case{1, 4}, Case{2, 0}}) {
        ModelDesc m = rich_model();
        m.version_a = c.a;
        m.version_b = c.b;
        // One-byte keys below the wide-key gate.
        const bool wide = (c.a == 1 && c.b > 1) || c.a > 1;
        m.commands[0].m_parameter = wide ? 0x01020304 : 0x44;
        const bool gated = (c.a == 1 && c.b > 3) || c.a > 1;
        if (!gated) {
            // The loss-nozzle sections change their layout below the unit-flag gate.
            m.loss_nozzle_model = qrtest::hex("01 0100 0200 01 0500 0600 0000 0000 00 02 0100 AA BB");
            m.modes[0].lnc_unit_first = qrtest::hex("07 00 0300 01 02 03");
        }
        // Without the wide-key gate the second key word counts as 0.
        if (!wide) m.modes[0].sources[1].unit_refs[1] = {2, 0};
        Parsed p = parse(qrtest::write_model_resource(m), 0x21, 2);
        ASSERT_EQ(p.status, 0) << c.a << "." << c.b;
        EXPECT_EQ(p.parser->esc->m_parameter, wide ? 0x01020304u : 0x44u);
        const bool geometry = (c.a == 1 && c.b > 2) || c.a > 1;
        EXPECT_EQ(p.parser->icm->stacked_ht_flag, geometry ? 1 : 0);
        EXPECT_EQ(p.parser->yds->valid, geometry ? 1 : 0);
        EXPECT_EQ(p.parser->icm->lnc_block->complement->unit_length, 3);
        EXPECT_EQ(p.parser->icm->lnc_block->complement->unit_table[0], 1);
        EXPECT_EQ(p.parser->icm->lnc_block->complement->table[0], 0xAA);
        RSC_Destructor(p.parser);
        expect_clean();
    }
}

namespace {

// The smallest model resource of version 1.1 or 1.2, typed byte by byte so
// that the key widths are pinned apart from the resource writer: one head,
// one nozzle line, one mode (paper source 1) naming one MW unit, one command
// block.  Version 1.2 opens the wide-key gate: four-byte mode and command
// keys, a second unit key word and a four-byte ESC ( m parameter.
Bytes hand_written_model(bool wide, const char *unit_second_word = "09 00 00 00")
{
    std::string text;
    text += wide ? "01 00 02 00 00 00 C8 00 00 "          // A 1, B 2, plain; L = 200 in the order b5 b6 b7 b8
                 : "01 00 01 00 00 00 B7 00 00 ";         // A 1, B 1, plain; L = 183
    text += "AB B0 A0 00 00 00 00 ";                      // payload magic, 4 bytes not read
    text += "68 01 00 00 00 00 01 00 01 00 00 00 00 00 "; // margin unit 360, H 1, N 1
    text += "00 00 00 00 00 00 00 00 00 00 00 00 00 00 "; // presence 0, 12 bytes not read
    text += "B4 00 00 00 ";                               // 180 nozzles, line column 0
    text += "00 00 ";                                     // no ink change
    // Mode directory: 4 bytes not read, one mode, its key and block length.
    text += wide ? "00 00 00 00 01 00 21 56 34 12 4B 00 00 00 " // key 0x12345621, 75 bytes
                 : "00 00 00 00 01 00 21 47 00 00 00 ";         // key 0x21, 71 bytes
    // Mode block header: 360 x 360 dpi, 1 bit, repeat 1, overlap 1, no
    // masks, no colour values, L 1, paper source 1, schedule variant 0.
    text += "68 01 68 01 01 00 01 00 01 00 00 00 00 00 00 00 00 00 01 00 02 00 01 00 00 00 ";
    text += "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "; // per-source values
    text += "01 00 00 ";                                        // colour code 1, nozzle offset 0
    text += "00 00 00 00 00 00 00 00 00 00 00 00 ";             // mask switch values
    text += "01 ";                                              // use head
    text += wide ? "05 00 00 00 09 00 00 00 " : "05 00 00 00 "; // unit reference (5, 9) or 5
    // MW units: one unit with its key, a 24-byte body of pitch 7.
    text += "01 00 05 00 00 00 ";
    if (wide) text += std::string(unit_second_word) + " ";
    text += "18 00 00 00 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    // Command directory and block: head height 180, dot size 0x10, ESC ( m
    // parameter, compression 1, no ESC ( f, ESC ( D unit 1440 with 720 dots
    // and 360 nozzle rows per inch, pass resolution 360.
    text += wide ? "01 00 21 56 34 12 16 00 00 00 B4 00 00 00 10 44 33 22 11 01 "
                 : "01 00 21 13 00 00 00 B4 00 00 00 10 44 01 ";
    text += "00 00 A0 05 D0 02 68 01 68 01 00 00";
    return qrtest::hex(text);
}

} // namespace

TEST_F(RscParserTest, VersionOnePointTwoHasWideKeys)
{
    // The wide-key gate is (A = 1 and B > 1) or A > 1: version 1.2 carries
    // four-byte keys, version 1.1 one-byte keys.
    struct Case {
        const char *name;
        bool wide;
        uint32_t key;
        uint32_t m_parameter;
    };
    for (const Case &c : {Case{"1.1", false, 0x21, 0x44}, Case{"1.2", true, 0x12345621, 0x11223344}}) {
        const Bytes r = hand_written_model(c.wide);
        ASSERT_EQ(r.size(), c.wide ? 209u : 192u) << c.name; // 9 + L
        Parsed p = parse(r, c.key, 1);
        ASSERT_EQ(p.status, 0) << c.name;
        EXPECT_EQ(p.parser->esc->m_parameter, c.m_parameter) << c.name;
        EXPECT_EQ(p.parser->esc->dot_size, 0x10) << c.name;
        EXPECT_EQ(p.parser->esc->base_resolution, 1440) << c.name;
        EXPECT_EQ(p.parser->esc->horizontal_divisor, 720) << c.name;
        EXPECT_EQ(p.parser->esc->vertical_divisor, 360) << c.name;
        ASSERT_EQ(p.parser->mle->mw_unit_count, 1) << c.name;
        EXPECT_EQ(p.parser->mle->mw_units[0].pitch, 7) << c.name;
        RSC_Destructor(p.parser);
        expect_clean();
    }
    // Each layout under the other version: the mode key is read with the
    // other width and is not found.
    Bytes narrow_as_wide = hand_written_model(false), wide_as_narrow = hand_written_model(true);
    narrow_as_wide[2] = 2;
    wide_as_narrow[2] = 1;
    EXPECT_EQ(parse(narrow_as_wide, 0x21, 1).status, 165);
    expect_clean();
    EXPECT_EQ(parse(wide_as_narrow, 0x12345621, 1).status, 165);
    expect_clean();
    // Under the gate the unit's second key word is compared too.
    EXPECT_EQ(parse(hand_written_model(true, "08 00 00 00"), 0x12345621, 1).status, 176);
    expect_clean();
}

TEST_F(RscParserTest, EscDSpacingsFromOneToAByteAreKept)
{
    // The quotients ESC ( D sends are 1 to 255; the edges are kept as read.
    struct Case {
        int16_t base, horizontal, vertical;
    };
    for (const Case &c : {Case{1440, 1440, 1440}, Case{1530, 6, 6}, Case{1200, 600, 300}}) {
        ModelDesc m = ModelDesc::minimal();
        m.commands[0].base_resolution = c.base;
        m.commands[0].horizontal_divisor = c.horizontal;
        m.commands[0].vertical_divisor = c.vertical;
        Parsed p = parse(qrtest::write_model_resource(m), 0, 1);
        ASSERT_EQ(p.status, 0) << c.base << " " << c.horizontal;
        EXPECT_EQ(p.parser->esc->base_resolution, c.base);
        EXPECT_EQ(p.parser->esc->horizontal_divisor, c.horizontal);
        EXPECT_EQ(p.parser->esc->vertical_divisor, c.vertical);
        RSC_Destructor(p.parser);
        expect_clean();
    }
}

TEST_F(RscParserTest, PresenceBit15SuppressesItsTables)
{
    ModelDesc m = ModelDesc::minimal();
    m.presence = 0x8000 | 0x8 | 0x10 | 0x40;
    m.rot_table_64 = {1, 2}; // not written: bit 15 suppresses them
    Parsed p = parse(qrtest::write_model_resource(m));
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.parser->icm->rot_table_64_count, 0);
    EXPECT_EQ(p.parser->icm->hshift_table, nullptr);
    RSC_Destructor(p.parser);
    expect_clean();
}

TEST_F(RscParserTest, BrokenResourcesAreRefused)
{
    struct Case {
        const char *name;
        void (*edit)(ModelDesc &);
        uint32_t key;
        int32_t source;
        int32_t status;
    };
    const Case cases[] = {
        {"mode key missing", [](ModelDesc &) {}, 0x22, 2, RSC_ERR_MODE_KEY},
        {"no mode", [](ModelDesc &m) { m.modes.clear(); }, 0x21, 2, RSC_ERR_MODE_KEY},
        {"source not in mask", [](ModelDesc &) {}, 0x21, 3, RSC_ERR_PAPER_SOURCE},
        {"source above 4", [](ModelDesc &) {}, 0x21, 7, RSC_ERR_PAPER_SOURCE},
        {"command key missing", [](ModelDesc &m) { m.commands[0].key = 0x22; }, 0x21, 2, RSC_ERR_COMMAND_KEY},
        {"unit key missing", [](ModelDesc &m) { m.units.pop_back(); }, 0x21, 2, RSC_ERR_UNIT_KEY},
        {"block length too long", [](ModelDesc &m) { m.modes[0].length_adjust = 2; }, 0x21, 2, RSC_ERR_MALFORMED},
        {"negative version", [](ModelDesc &m) { m.version_b = -1; }, 0x21, 2, RSC_ERR_VERSION},
        {"margin unit 0", [](ModelDesc &m) { m.margin_unit = 0; }, 0x21, 2, RSC_ERR_MALFORMED},
        {"no head",
         [](ModelDesc &m) {
             m.head_nozzles.clear();
             m.head_overlap.clear();
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"f_length 257",
         [](ModelDesc &m) {
             m.commands[0].f_length = 257;
             m.commands[0].f_bytes.resize(257);
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"horizontal divisor 0", [](ModelDesc &m) { m.commands[0].horizontal_divisor = 0; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        {"vertical divisor 0", [](ModelDesc &m) { m.commands[0].vertical_divisor = 0; }, 0x21, 2, RSC_ERR_MALFORMED},
        // ESC ( D sends base / divisor as one byte: 1440 / 5 = 288, 1440 / 1441 = 0.
        {"dot spacing above a byte", [](ModelDesc &m) { m.commands[0].horizontal_divisor = 5; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        {"nozzle spacing above a byte", [](ModelDesc &m) { m.commands[0].vertical_divisor = 5; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        {"dot spacing 0", [](ModelDesc &m) { m.commands[0].horizontal_divisor = 1441; }, 0x21, 2, RSC_ERR_MALFORMED},
        {"nozzle spacing 0", [](ModelDesc &m) { m.commands[0].vertical_divisor = 1441; }, 0x21, 2, RSC_ERR_MALFORMED},
        {"negative ESC ( D unit", [](ModelDesc &m) { m.commands[0].base_resolution = -1440; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        {"pass resolution 0", [](ModelDesc &m) { m.commands[0].pass_horizontal_resolution = 0; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        {"head height 0",
         [](ModelDesc &m) {
             m.commands[0].head_height = {180, 0};
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"pitch 0", [](ModelDesc &m) { m.units[2].pitch = 0; }, 0x21, 2, RSC_ERR_MALFORMED},
        {"bits per dot 3", [](ModelDesc &m) { m.modes[0].bits_per_dot = 3; }, 0x21, 2, RSC_ERR_MALFORMED},
        {"overlap 0", [](ModelDesc &m) { m.modes[0].overlap_count = 0; }, 0x21, 2, RSC_ERR_MALFORMED},
        {"vertical resolution 0", [](ModelDesc &m) { m.modes[0].vertical_resolution = 0; }, 0x21, 2, RSC_ERR_MALFORMED},
        {"negative ignore_top", [](ModelDesc &m) { m.modes[0].sources[1].ignore_top = -1; }, 0x21, 2, 104},
        {"negative ignore_bottom", [](ModelDesc &m) { m.modes[0].sources[1].ignore_bottom = -1; }, 0x21, 2, 104},
        {"negative mask value count", [](ModelDesc &m) { m.modes[0].mask_defs[1].value_count = -1; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        // Values the engine divides by or indexes with.
        {"ARC table without corrections",
         [](ModelDesc &m) {
             m.modes[0].sources[1].mode_flags |= 1u << 8;
             m.modes[0].arc_corrections.clear();
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"threshold matrix 0 x 0",
         [](ModelDesc &m) {
             m.threshold_matrices = {{{0, 0}, {}}};
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"pattern-set period 0",
         [](ModelDesc &m) {
             m.pattern_sets[0].period = 0;
             m.pattern_sets[0].rows.clear();
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"odd count of level words",
         [](ModelDesc &m) {
             m.grad_level_patterns = {1, 2, 3};
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"matrix number beyond the matrices", [](ModelDesc &m) { m.modes[0].mask_defs[1].matrix_a = 1; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        {"matrix row of 6 bytes", [](ModelDesc &m) { m.modes[0].mask_defs[1].matrix_value = 6; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        {"matrix step beyond the matrix", [](ModelDesc &m) { m.modes[0].mask_defs[1].matrix_b = 3; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        {"pattern-set number beyond the sets",
         [](ModelDesc &m) {
             m.modes[0].mask_defs[1].kind = 0x200;
             m.modes[0].mask_defs[1].set_value = 8;
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"pattern-set row of 2 bytes",
         [](ModelDesc &m) {
             m.modes[0].mask_defs[1].kind = 0x200;
             m.modes[0].mask_defs[1].set_b = 0;
             m.modes[0].mask_defs[1].set_value = 2;
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"gradation level beyond the patterns",
         [](ModelDesc &m) {
             m.modes[0].mask_defs[0].kind = 0x1;
             m.modes[0].mask_defs[0].values = {0, 1};
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"gradation range beyond the patterns",
         [](ModelDesc &m) {
             m.modes[0].mask_defs[1].kind = 0x1 | 0x4000;
             m.modes[0].mask_defs[1].range = {0, 0, 2};
         },
         0x21, 2, RSC_ERR_MALFORMED},
        {"rotation without its start pattern", [](ModelDesc &m) { m.modes[0].mask_defs[0].kind = 0x4; }, 0x21, 2,
         RSC_ERR_MALFORMED},
        {"mask index table naming no definition",
         [](ModelDesc &m) {
             m.modes[0].pol_index_table = {1, 2};
         },
         0x21, 2, RSC_ERR_POL_INDEX},
    };
    for (const Case &c : cases) {
        ModelDesc m = rich_model();
        c.edit(m);
        Parsed p = parse(qrtest::write_model_resource(m), c.key, c.source);
        EXPECT_EQ(p.status, c.status) << c.name;
        EXPECT_EQ(p.parser, nullptr) << c.name;
        expect_clean();
    }
}

TEST_F(RscParserTest, WrongBlockLengthMovesTheUnitSection)
{
    // The block after the selected one is stored two bytes short, so the
    // unit section is looked for two bytes early: its unit count is read from
    // the block's last two bytes (the zero mask switch offset's high byte
    // and a use value of 0), and the real unit count then stands where the
    // command directory's count should be.
    struct Case {
        const char *name;
        bool names_a_unit;
        int32_t status;
    };
    for (const Case &c :
         {Case{"the selected mode names a unit", true, 176}, Case{"the selected mode names no unit", false, 184}}) {
        ModelDesc m = ModelDesc::minimal();
        m.modes[0].key = 0x21;
        m.commands[0].key = 0x21;
        if (c.names_a_unit) {
            m.modes[0].variant_mask = 0x1;
            m.modes[0].sources[0].unit_refs = {{1, 0}};
            qrtest::UnitDesc u;
            u.key1 = 1;
            m.units = {u};
        }
        qrtest::ModeDesc second = ModelDesc::minimal().modes[0];
        second.key = 0x30;
        second.use_head = {0};
        second.length_adjust = -2;
        m.modes.push_back(second);
        Parsed p = parse(qrtest::write_model_resource(m), 0x21, 1);
        EXPECT_EQ(p.status, c.status) << c.name;
        EXPECT_EQ(p.parser, nullptr) << c.name;
        expect_clean();
        // Stored right, the same model parses.
        m.modes[1].length_adjust = 0;
        Parsed ok = parse(qrtest::write_model_resource(m), 0x21, 1);
        EXPECT_EQ(ok.status, 0) << c.name;
        RSC_Destructor(ok.parser);
        expect_clean();
    }
}

TEST_F(RscParserTest, MethodByteAndMissingResource)
{
    Bytes r = qrtest::write_model_resource(ModelDesc::minimal());
    r[4] = 1;
    EXPECT_EQ(parse(r).status, RSC_ERR_METHOD);
    expect_clean();
    stub.remove_resource(IRAC_RESOURCE_MODEL);
    Parsed p;
    EXPECT_EQ(RSC_Constructor(&p.parser, &id, make_services(stub.common()), 0), RSC_ERR_MISSING);
    expect_clean();
}

TEST_F(RscParserTest, EveryTruncationIsRefusedWithoutReadingPastTheEnd)
{
    const Bytes full = qrtest::write_model_resource(rich_model());
    Parsed whole = parse(full, 0x21, 2);
    ASSERT_EQ(whole.status, 0);
    RSC_Destructor(whole.parser);
    // The rich model ends with its command block, so every cut removes bytes
    // the parse needs.
    for (size_t total = 16; total < full.size(); ++total) {
        Parsed p = parse(qrtest::truncated_container(full, total), 0x21, 2);
        EXPECT_EQ(p.status, RSC_ERR_MALFORMED) << total;
        if (p.status == 0) RSC_Destructor(p.parser);
        expect_clean();
    }
}

TEST_F(RscParserTest, AllocationFailureAtEveryStepLeavesNothing)
{
    // The rich model's allocations in parse order, each with the status its
    // failure reports.
    struct Step {
        int32_t status;
        int count;
        const char *what;
    };
    const Step steps[] = {
        {101, 1, "parser record"},
        {102, 4, "ICM, MLE, ESC and RBM records"},
        {106, 5, "LHT, SSS, YDS, NLM and RLS records"},
        {971, 1, "YDS head columns"},
        {977, 1, "YDS colour codes"},
        {981, 1, "NLM head kinds"},
        {984, 1, "NLM colour codes"},
        {991, 1, "RLS head kinds"},
        {995, 1, "RLS colour codes"},
        {116, 1, "head_nozzles"},
        {117, 1, "head_overlap"},
        {112, 1, "line_column"},
        {994, 1, "RLS kind-2 line list"},
        {115, 7, "feature tables: patterns, rotation table, matrix list and thresholds, pattern set list, rows, extra"},
        {118, 1, "lnc_block"},
        {951, 5, "loss-nozzle model section: record, set list, table list, its table, complement table"},
        {122, 2, "ink-change input and output codes"},
        {151, 4, "mask definitions, the first one's values, the second one's matrix and range extras"},
        {154, 1, "the second definition's set extra"},
        {150, 1, "colour_values"},
        {136, 2, "nozzle_line_codes and pol_colours"},
        {137, 1, "nozzle_offset"},
        {902, 1, "LHT boundary list"},
        {904, 1, "LHT index list"},
        {903, 1, "LHT boundaries of line 0"},
        {905, 1, "LHT indexes of line 0"},
        {903, 1, "LHT boundaries of line 1"},
        {905, 1, "LHT indexes of line 1"},
        {922, 1, "SSS shift table"},
        {992, 1, "RLS areas"},
        {993, 2, "RLS area lists"},
        {951, 1, "first loss-nozzle unit section"},
        {946, 3, "second loss-nozzle unit section: record, thresholds, types"},
        {153, 1, "pol_index_table"},
        {159, 1, "use_head"},
        {172, 1, "MW unit list"},
        {177, 2, "null-pass kinds and numbers"},
        {173, 1, "layer array"},
        {175, 4, "layer feeds, ranges, hpos, mask_index"},
        {174, 8, "tail values, four footer columns, three MW/SW columns"},
        {183, 3, "colour remap, its input and output codes"},
    };
    std::vector<std::pair<int32_t, const char *>> expected;
    for (const Step &st : steps)
        for (int i = 0; i < st.count; ++i) expected.emplace_back(st.status, st.what);

    const Bytes full = qrtest::write_model_resource(rich_model());
    Parsed ok = parse(full, 0x21, 2);
    ASSERT_EQ(ok.status, 0);
    RSC_Destructor(ok.parser);
    ASSERT_EQ(stub.allocations(), static_cast<long>(expected.size()));
    for (size_t n = 1; n <= expected.size(); ++n) {
        qrtest::QrfStub local;
        local.set_resource(IRAC_RESOURCE_MODEL, full);
        local.fail_alloc_at(static_cast<long>(n));
        RscParser *parser = nullptr;
        const int32_t st = RSC_Constructor(&parser, &id, make_services(local.common()), 0);
        EXPECT_EQ(st, expected[n - 1].first) << "allocation " << n << ": " << expected[n - 1].second;
        EXPECT_EQ(parser, nullptr) << n;
        EXPECT_EQ(local.live_blocks(), 0u) << n;
        EXPECT_EQ(local.double_frees(), 0) << n;
        EXPECT_EQ(local.resources_out(), 0u) << n;
    }
}

TEST_F(RscParserTest, MutatedResourcesNeverReadOutOfBounds)
{
    // Random byte changes anywhere after the container header: each resource
    // parses or is refused, under the sanitizer, with nothing left allocated.
    const Bytes full = qrtest::write_model_resource(rich_model());
    std::mt19937 rng(99);
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes r = full;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c) {
            const size_t at = 9 + rng() % (r.size() - 9);
            r[at] = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
        }
        Parsed p = parse(r, 0x21, 2);
        if (p.status == 0) RSC_Destructor(p.parser);
        ASSERT_EQ(stub.live_blocks(), 0u) << trial;
        ASSERT_EQ(stub.resources_out(), 0u) << trial;
    }
}
