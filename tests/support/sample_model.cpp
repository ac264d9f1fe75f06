#include "support/sample_model.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/link_table_writer.h"
#include "support/model_resource_writer.h"
#include "support/res_container_writer.h"
#include "support/sample_model_8ink.h"
#include "support/sample_model_footer.h"
#include "support/sample_model_ftrans_masks.h"
#include "support/sample_model_grad_lines.h"
#include "support/sample_model_arc.h"
#include "support/sample_model_hpass.h"
#include "support/sample_model_mask_shift.h"
#include "support/sample_model_sharing.h"
#include "support/sample_model_split_ink.h"
#include "support/sample_model_passforms.h"
#include "support/sample_model_hshift.h"
#include "support/sample_model_masks.h"
#include "support/sample_model_mwsw.h"
#include "support/zrk_index_writer.h"
#include "support/zrk_dither_writer.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sml_writer.h"

namespace qrtest {

namespace {

using R = SampleResource;

template <size_t N>
std::vector<std::string> names(const char *const (&list)[N])
{
    return std::vector<std::string>(list, list + N);
}

// Paper sources of the model as the mode block's source mask.
uint16_t paper_source_mask()
{
    uint16_t mask = 0;
    for (int source : R::kPaperSources) mask = static_cast<uint16_t>(mask | 1u << source);
    return mask;
}

// The MW unit of a weave. The head starts above the page: the first pass of every raster class
// lies above the page top, and the overlap rows of those first passes print only above it.
UnitDesc weave_unit(int index)
{
    const R::Weave &w = R::kWeaves[index];
    const std::vector<int16_t> feeds(w.feeds, w.feeds + w.passes);
    int top = w.passes * w.overlap;
    for (int i = 0; i + 1 < w.passes; ++i) top += w.feeds[i];
    UnitDesc u;
    u.key1 = R::weave_unit_key(index);
    u.pitch = static_cast<int16_t>(w.passes);
    u.top_offset = static_cast<int16_t>(top);
    u.footer = {{1}, {0}, {0}, {0}}; // one phase row: the page end needs no footer passes
    auto layer = [&](int16_t kind, int first, int end, bool masked) {
        LayerDesc l;
        l.kind = kind;
        l.feeds = feeds;
        l.ranges.assign(feeds.size(), {static_cast<int16_t>(first), static_cast<int16_t>(end)});
        l.hpos = {1};
        l.hpos2 = {1};
        if (masked) l.mask_index.assign(feeds.size(), 0);
        return l;
    };
    u.layers.push_back(layer(1, 0, R::kHeadNozzles, false));
    if (w.overlap > 0) {
        u.layers.push_back(layer(3, 0, w.overlap, true));                                 // first mask
        u.layers.push_back(layer(4, R::kHeadNozzles - w.overlap, R::kHeadNozzles, true)); // second mask
    }
    return u;
}

// The pass mask of an overlapping weave, one definition with one row per overlap nozzle. The
// first mask lets through what the upper pass of a shared raster prints, the second mask (its
// complement) what the lower pass prints.
//   alternate dots: a pattern set whose rows alternate the even and the odd dots;
//   ordered dither: rows of rising levels over the 4 x 4 ordered-dither matrix;
//   rotated bytes: a 64-bit start pattern of alternating 0xF0/0x0F bytes, rotated by twice the
//   generated 31-value rotation sequence: even amounts keep the two bits of a dot together.
MaskDefDesc mask_def(R::Mask mask, int rows)
{
    MaskDefDesc d;
    switch (mask) {
    case R::Mask::alternate_dots:
        d.kind = 0x200;
        d.value_count = static_cast<int16_t>(rows);
        d.set_value = 8; // row bytes
        d.set_b = 0;     // pattern set 0
        break;
    case R::Mask::ordered_dither:
        d.kind = 0x40 | 0x4000;
        d.value_count = static_cast<int16_t>(rows);
        d.matrix_value = 16; // row bytes
        d.matrix_a = 0;      // threshold matrix 0
        d.matrix_b = 1;      // one matrix row down after every matrix width
        d.range = {0, 0, 255};
        break;
    default:
        d.kind = 0x8;
        d.value_count = static_cast<int16_t>(rows);
        break;
    }
    return d;
}

// The model-level tables the masks read: one pattern set of 2 x 4 rows, the 4 x 4 ordered-dither
// matrix and the rotation start pattern.
void mask_tables(ModelDesc &m)
{
    m.presence = static_cast<uint16_t>(m.presence | 0x0004 | 0x0100 | 0x0200);
    m.rot_pattern_32 = {0xF00FF00Fu, 0x0FF00FF0u};
    const int bayer4[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    Bytes thresholds;
    for (int v : bayer4) thresholds.push_back(static_cast<uint8_t>(v * 16 + 8));
    m.threshold_matrices = {{{4, 4}, thresholds}};
    ModelDesc::PatternSetDesc set;
    set.period = 1;
    set.row_count = 8;
    set.rows = {0xAA, 0x55, 0xAA, 0x55, 0x55, 0xAA, 0x55, 0xAA}; // first-mask rows, then their complements
    m.pattern_sets = {set};
}

// One mode block: the one head with all its nozzle lines and the unit of its weave; no optional
// feature is on.
ModeDesc engine_mode(uint32_t key, const R::Resolution &res, int weave)
{
    ModeDesc d;
    d.key = key;
    d.horizontal_resolution = static_cast<int16_t>(res.x);
    d.vertical_resolution = static_cast<int16_t>(res.y);
    d.bits_per_dot = static_cast<int16_t>(SampleModel::kOutputBits);
    d.nozzle_lines = static_cast<int16_t>(R::kNozzleLines);
    d.paper_mask = paper_source_mask();
    d.sources.assign(std::size(R::kPaperSources), PerSourceDesc{});
    d.pol_colours.assign(std::begin(R::kLineCodes), std::end(R::kLineCodes));
    d.nozzle_offset.assign(R::kNozzleLines, 0);
    d.use_head = {1};
    d.variant_mask = 0x1; // the normal schedule only
    for (PerSourceDesc &source : d.sources) {
        source.head_top_position = R::kHeadTopPosition;
        source.unit_refs = {{R::weave_unit_key(weave), 0}};
        // A page ended early is shortened to its printed lines; the engine refuses that without a
        // minimum length.
        source.minimum_length = R::kMinimumPageLength;
    }
    const R::Weave &w = R::kWeaves[weave];
    if (w.mask != R::Mask::none) {
        d.mask_defs = {mask_def(w.mask, w.overlap)};
        d.pol_index_table = {0}; // mask index 0 is the one definition
    }
    return d;
}

CommandDesc engine_command(uint32_t key, const R::Resolution &res, int weave)
{
    CommandDesc c;
    c.key = key;
    c.head_height.assign(std::size(R::kPaperSources), static_cast<uint32_t>(R::head_span(R::kWeaves[weave])));
    c.dot_size = static_cast<uint8_t>(SampleModel::kOutputBits);
    // ESC ( D tells the printer the spacing of a raster's dots and of the head's nozzle rows in
    // units of 1 / kBaseResolution inch; the divisors name them as dots and rows per inch. The
    // nozzles of a weave lie `passes` rasters apart.
    c.base_resolution = static_cast<int16_t>(R::kBaseResolution);
    c.horizontal_divisor = static_cast<int16_t>(res.x);
    c.vertical_divisor = static_cast<int16_t>(res.y / R::kWeaves[weave].passes);
    c.pass_horizontal_resolution = static_cast<int16_t>(res.x);
    return c;
}

ZrkClut colour_clut()
{
    // RGB in, CMYK out: the complement of each channel with its grey part moved to black.
    const std::vector<uint8_t> grid = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    const R::Mode &colour = R::kModes[0];
    ZrkClut c;
    c.dim = 3;
    c.unit = colour.planes;
    c.inks.assign(colour.halftone_inks, colour.halftone_inks + colour.planes);
    c.grid_pos = {grid};
    for (uint8_t r : grid)
        for (uint8_t g : grid)
            for (uint8_t b : grid) {
                const int cyan = 255 - r, magenta = 255 - g, yellow = 255 - b;
                const int black = std::min({cyan, magenta, yellow});
                for (int v : {cyan - black, magenta - black, yellow - black, black})
                    c.nodes.push_back(static_cast<uint8_t>(v));
            }
    return c;
}

ZrkMlut mono_lut()
{
    ZrkMlut m;
    m.grid_pos = {0, 64, 128, 192, 255};
    for (uint8_t level : m.grid_pos) m.nodes.push_back(static_cast<uint8_t>(255 - level));
    return m;
}

} // namespace

Bytes sample_engine_model()
{
    return write_model_resource(sample_engine_model_desc());
}

ModelDesc sample_engine_model_desc()
{
    ModelDesc m = ModelDesc::minimal();
    m.margin_unit = static_cast<int16_t>(R::kBaseResolution);
    m.head_nozzles = {static_cast<int16_t>(R::kHeadNozzles)};
    m.line_column.clear();
    for (int line = 0; line < R::kNozzleLines; ++line) m.line_column.push_back(static_cast<int16_t>(line));
    m.ink_change_input.clear();
    m.ink_change_output.clear();
    for (const R::InkChange &c : R::kInkChange) {
        m.ink_change_input.push_back(c.halftone_ink);
        m.ink_change_output.push_back(c.printer_code);
    }
    for (uint8_t ink : SampleEightInk::kExtraInks) {
        m.ink_change_input.push_back(ink);
        m.ink_change_output.push_back(ink);
    }

    m.modes.clear();
    m.commands.clear();
    for (const R::Mode &mode : R::kModes)
        for (size_t r = 0; r < std::size(R::kResolutions); ++r)
            for (int speed : R::kHighSpeedValues) {
                const R::Resolution &res = R::kResolutions[r];
                const uint32_t key = R::engine_key(mode.engine_key_0, res.engine_key_1, speed);
                m.modes.push_back(engine_mode(key, res, R::weave_of(static_cast<int>(r), speed)));
                m.commands.push_back(engine_command(key, res, R::weave_of(static_cast<int>(r), speed)));
            }
    // The eight-ink mode: the same head and weaves with eight nozzle lines.
    for (size_t r = 0; r < std::size(R::kResolutions); ++r)
        for (int speed : R::kHighSpeedValues) {
            const R::Resolution &res = R::kResolutions[r];
            const uint32_t key = R::engine_key(SampleEightInk::kEngineKey, res.engine_key_1, speed);
            ModeDesc mode = engine_mode(key, res, R::weave_of(static_cast<int>(r), speed));
            mode.nozzle_lines = SampleEightInk::kPlanes;
            mode.pol_colours.assign(std::begin(SampleEightInk::kInks), std::end(SampleEightInk::kInks));
            mode.nozzle_offset.assign(SampleEightInk::kPlanes, 0);
            m.modes.push_back(mode);
            m.commands.push_back(engine_command(key, res, R::weave_of(static_cast<int>(r), speed)));
        }
    for (size_t w = 0; w < std::size(R::kWeaves); ++w) m.units.push_back(weave_unit(static_cast<int>(w)));
    add_horizontal_pass_mode(m);
    add_arc_mode(m);
    add_line_sharing_mode(m);
    add_mask_shift_mode(m);
    add_split_ink_mode(m);
    add_footer_mode(m);
    add_pass_form_modes(m);
    // Engine-only modes of the horizontal-shift table and of further pass-mask kinds.
    add_horizontal_shift_mode(m);
    add_pass_mask_modes(m);
    add_mwsw_modes(m);
    mask_tables(m);
    // F-trans masks, after the pattern set they add to.
    add_ftrans_mask_modes(m);
    add_gradation_lines_mode(m);
    // The compensation's sections: the model section, and per mode both unit sections.
    const bool gate = (m.version_a == 1 && m.version_b > 3) || m.version_a > 1;
    m.presence = static_cast<uint16_t>(m.presence | 0x0400);
    m.loss_nozzle_model = write_loss_nozzle_model(sample_loss_nozzle_model(), gate);
    for (ModeDesc &mode : m.modes) {
        // (A split mode's head has its nozzles times the split count.)
        const Bytes kinds(size_t(R::kHeadNozzles) * size_t(mode.split_count) * size_t(mode.nozzle_lines), 1);
        for (PerSourceDesc &source : mode.sources) source.mode_flags |= (1u << 19) | (1u << 21);
        mode.lnc_unit_first = write_lnc_unit_first(R::kComplementUnitValue, kinds, gate);
        mode.lnc_unit_second = write_mask_strength_unit(
            Bytes(std::begin(R::kMaskStrengthThresholds), std::end(R::kMaskStrengthThresholds)),
            Bytes(std::begin(R::kMaskStrengthTypes), std::end(R::kMaskStrengthTypes)));
    }
    return m;
}

LossNozzleModelDesc sample_loss_nozzle_model()
{
    // Set h - 1 serves a raster covered by h passes: its tables have 2^h
    // history rows (bit set: that pass loses the dot, the first pass in the
    // highest bit) of h columns, one value v per pass.  The complement table
    // has c = 4 rows for each of the d = 3 cases (outside a head overlap, the
    // head and its partner inside one); a pass prints its raster through row
    // 2v + 1 on an even raster and 2v on an odd one: v = 0 prints nothing,
    // v = 1 every dot (inside an overlap the two heads share the dots).  A
    // pass that loses the dot thus gives its dots to the pass that does not.
    LossNozzleModelDesc d;
    PmcSetDesc one;
    one.rows_a = 2;
    one.cols_a = 1;
    one.tables_a = {{1, 0}};
    PmcSetDesc two;
    two.rows_a = two.rows_b = 4;
    two.cols_a = two.cols_b = 2;
    const std::vector<int16_t> share = {1, 0, 1, 0, 0, 1, 0, 0};
    two.tables_a = {share, share};
    two.tables_b = {share, share};
    d.sets = {one, two};
    d.width = 1;
    d.c = 4;
    d.d = 3;
    d.table = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xCC, 0xCC, 0x00, 0x00, 0x33, 0x33};
    return d;
}

ModelDesc sample_engine_model_desc_without_compensation()
{
    ModelDesc m = sample_engine_model_desc();
    m.presence = static_cast<uint16_t>(m.presence & ~0x0400);
    m.loss_nozzle_model.clear();
    for (ModeDesc &mode : m.modes) {
        for (PerSourceDesc &source : mode.sources) source.mode_flags &= ~((1u << 19) | (1u << 21));
        mode.lnc_unit_first.clear();
        mode.lnc_unit_second.clear();
    }
    return m;
}

namespace {

// The sample model with one more layer on weave 1: a copy of its first-mask layer of `kind`, on
// nozzles 60 to 70 of the passes whose tops lie from `first_top` to `last_top`.
ModelDesc sample_model_with_layer(int16_t kind, int32_t first_top, int32_t last_top)
{
    ModelDesc desc = sample_engine_model_desc();
    for (UnitDesc &u : desc.units) {
        if (u.key1 != SampleResource::weave_unit_key(1)) continue;
        for (const LayerDesc &l : u.layers)
            if (l.kind == 3) {
                LayerDesc extra = l;
                extra.kind = kind;
                extra.first_top = first_top;
                extra.last_top = last_top;
                for (auto &range : extra.ranges) range = {60, 70};
                u.layers.push_back(extra);
                return desc;
            }
    }
    throw std::logic_error("the sample model's weave 1 has no first-mask layer");
}

} // namespace

ModelDesc sample_late_layer_model_desc()
{
    return sample_model_with_layer(13, 3000, 3700);
}

// Less than a feed apart: one pass.
ModelDesc sample_end_layer_model_desc()
{
    return sample_model_with_layer(14, 1900, 1990);
}

Bytes sample_index_table()
{
    ZrkIndexTable t;
    t.comment = "sample model print modes";
    t.columns = {"CMM-ID", "SMB-ID", "INK-ID", "ubec_dither", "ubec_vinfo", "ink_set", "Halftone",
                 "media",  "H-RES",  "V-RES",  "DocType",     "subType",    "OUT_BIT"};
    t.halftone_names = names(R::kHalftoneNames);
    t.media_lines = {names(R::kMediaNames)[0] + " " + SampleEightInk::kMediaName};
    t.doc_color = names(R::kColourDocTypes);
    t.doc_mono = names(R::kMonoDocTypes);
    // Resource ids of a row: LUT, SML, rate, dither switch, dither offset.
    using Ids = std::array<int, 5>;
    constexpr Ids plain = {R::kLutId, R::kSmlId, R::kRateId, R::kDitherSwitchId, R::kDitherOffsetId};
    using E = SampleEightInk;
    constexpr Ids eight = {E::kLutId, E::kSmlId, E::kRateId, E::kDitherSwitchId, E::kDitherOffsetId};
    auto rows = [&t](const Ids &ids, bool colour, const char *media) {
        for (int halftone : R::kIndexHalftoneTypes)
            for (const R::Resolution &res : R::kResolutions)
                t.row({{"CMM-ID", std::to_string(ids[0])},
                       {"SMB-ID", std::to_string(ids[1])},
                       {"INK-ID", std::to_string(ids[2])},
                       {"ubec_dither", std::to_string(ids[3])},
                       {"ubec_vinfo", std::to_string(ids[4])},
                       {"ink_set", std::to_string(R::kBlackInkCode)},
                       {"Halftone", R::kHalftoneNames[halftone]},
                       {"media", media},
                       {"H-RES", std::to_string(res.x)},
                       {"V-RES", std::to_string(res.y)},
                       {"DocType", colour ? R::kColourDocTypes[R::kDocType] : R::kMonoDocTypes[R::kDocType]},
                       {"subType", std::to_string(R::kSubType)},
                       {"OUT_BIT", std::to_string(SampleModel::kOutputBits)}});
    };
    for (const R::Mode &mode : R::kModes) rows(plain, mode.colour, R::kMediaNames[SampleModel::kMediaIndex]);
    // The eight-ink medium: colour on its own resources, black as on plain paper.
    rows(eight, true, E::kMediaName);
    rows(plain, false, E::kMediaName);
    return WriteZrkIndexTable(t);
}

Bytes sample_lut_resource()
{
    ZrkLutResource r;
    r.add(ZrkClutBlock(colour_clut())).add(ZrkMlutBlock(mono_lut()));
    // Linear double gamma for both tables, and the gamma the colour adjustments start from.
    r.add(ZrkDbgBlock("cdbg", 100, 100)).add(ZrkDbgBlock("mdbg", 100, 100)).add(ZrkGamaBlock(220));
    return WriteZrkLutResource(r);
}

// ---- Halftone-library dot-size and dither resources ----

namespace {

// Every ink code a sample mode prints, once each.
std::vector<int> sample_ink_codes()
{
    std::vector<int> codes;
    for (const R::Mode &mode : R::kModes)
        for (int p = 0; p < mode.planes; ++p)
            if (std::find(codes.begin(), codes.end(), mode.halftone_inks[p]) == codes.end())
                codes.push_back(mode.halftone_inks[p]);
    return codes;
}

// The 8 x 8 ordered-dither (Bayer) pattern.
int bayer8(int x, int y)
{
    int v = 0;
    for (int bit = 0; bit < 3; ++bit) {
        const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
        v |= ((xb ^ yb) << (2 * (2 - bit) + 1)) | (yb << (2 * (2 - bit)));
    }
    return v;
}

} // namespace

Bytes sample_sml_resource()
{
    return sample_sml_resource_for(sample_ink_codes());
}

Bytes sample_sml_resource_for(const std::vector<int> &ink_codes)
{
    // Three dot sizes per ink. The coverage grows by 16 per input level (4080 at level 255) and
    // is laid down by small dots first, then medium, then large, each taking up to a third.
    constexpr int kThird = 1360;
    ZrkSml sml;
    sml.grad = 256;
    for (int code : ink_codes) {
        ZrkSmlInk ink;
        ink.code = code;
        ink.weights_x10 = {10, 20, 40};
        ink.rates.assign(3, std::vector<uint16_t>(256));
        for (int level = 0; level < 256; ++level) {
            const int coverage = 16 * level;
            for (int d = 0; d < 3; ++d)
                ink.rates[d][level] = static_cast<uint16_t>(std::clamp(coverage - d * kThird, 0, kThird));
        }
        sml.inks.push_back(ink);
    }
    return WriteZrkSml(sml);
}

Bytes sample_rate_resource()
{
    return sample_rate_resource_for(sample_ink_codes());
}

Bytes sample_rate_resource_for(const std::vector<int> &ink_codes)
{
    // No gain correction: every dot size's line maps 128 to 128.
    ZrkRate rate;
    rate.columns = 3;
    for (int code : ink_codes)
        rate.entries.push_back({code, {{0, 128, 255, 128}, {0, 128, 255, 128}, {0, 128, 255, 128}}});
    return WriteZrkRate(rate);
}

Bytes sample_dither_switch()
{
    return sample_dither_switch_for(R::kNozzleLines);
}

Bytes sample_dither_switch_for(int inks)
{
    // One print area; every dither-off position uses the one matrix.
    ZrkDitherSwitch sw;
    sw.areas = {std::vector<uint16_t>(size_t(inks), static_cast<uint16_t>(R::kDitherMatrixId))};
    return WriteZrkDitherSwitch(sw);
}

Bytes sample_dither_matrix()
{
    // The 8 x 8 Bayer pattern on the 12-bit scale, each threshold in the middle of its step.
    ZrkPlainMatrix m;
    m.width = 8;
    m.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) m.values.push_back(static_cast<uint16_t>(bayer8(x, y) * 64 + 32));
    return WriteZrkPlainMatrix(m);
}

Bytes sample_dither_offset()
{
    return sample_dither_offset_for(R::kNozzleLines);
}

Bytes sample_dither_offset_for(int inks)
{
    // Every ink starts its matrix at the page origin.
    ZrkDitherOffset o;
    o.entries.assign(size_t(inks), {0, 1, 0, 0, 1, 0});
    return WriteZrkDitherOffset(o);
}

Bytes sample_correction_config()
{
    // Empty name tables and no records: a print mode asking for its corrections finds none.
    ZrkCfg cfg;
    cfg.version = 2;
    return WriteZrkCfg(cfg);
}

Bytes sample_stream_resource()
{
    StreamResourceDesc d;
    d.unit_lines = R::kStreamUnitLines;
    d.compression = R::kStreamCompression;
    for (const R::InkChange &k : R::kInkChange)
        d.inks.push_back({static_cast<int8_t>(k.halftone_ink), static_cast<int8_t>(k.printer_code)});
    for (const R::InkChange &k : R::kInkChange)
        d.inks.push_back({static_cast<int8_t>(k.halftone_ink | R::kStreamLayerBit),
                          static_cast<int8_t>(k.printer_code | R::kStreamLayerBit)});
    for (uint8_t ink : SampleEightInk::kExtraInks)
        for (int layer : {0, int(R::kStreamLayerBit)})
            d.inks.push_back({static_cast<int8_t>(ink | layer), static_cast<int8_t>(ink | layer)});
    return write_stream_resource(d);
}

Bytes sample_model_resource()
{
    return sample_model_resource(sample_model_links());
}

Bytes sample_model_resource(const LinkTableSet &links)
{
    return sample_model_resource(links, sample_engine_model());
}

Bytes sample_model_resource(const LinkTableSet &links, const Bytes &engine_model)
{
    ResContainerWriter writer;
    links.add_to(writer);
    writer.add(R::kEngineType, R::kEngineModelEntry, engine_model);
    writer.add(R::kEngineType, R::kEngineStreamEntry, sample_stream_resource());
    writer.add(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kIndexTableId, sample_index_table());
    writer.add(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kLutId, sample_lut_resource());
    writer.add(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kSmlId, sample_sml_resource());
    writer.add(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kRateId, sample_rate_resource());
    writer.add(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kDitherSwitchId, sample_dither_switch());
    writer.add(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kDitherMatrixId, sample_dither_matrix());
    writer.add(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kDitherOffsetId, sample_dither_offset());
    writer.add(R::kHalftoneLibraryType, R::kHalftoneLibraryEntryBase + R::kCorrectionConfigId,
               sample_correction_config());
    for (const SampleEntry &e : sample_8ink_resources()) writer.add(R::kHalftoneLibraryType, e.entry, e.bytes);
    return writer.build();
}

tagPRTSTRUCT3_12 sample_print_struct(const R::Mode &mode, const R::Resolution &res, bool high_speed,
                                     tagMEDIAOPT_8 *media)
{
    tagPRTSTRUCT3_12 ps;
    std::memset(&ps, 0, sizeof(ps));
    ps.version = 12;
    ps.src_format = mode.colour ? 1 : 0;
    ps.prt_format = mode.prt_format;
    ps.lut_format = ps.prt_format;
    ps.src_resolution = {300, 300};
    ps.prt_resolution = {res.x, res.y};
    ps.mw_type = high_speed ? res.mw_type : res.mw_type & ~QR_MWT_HS;
    ps.media_type = res.media_code / 10;
    ps.bit_p_color = SampleModel::kOutputBits;
    ps.ex_option = QR_EXO_DM | QR_EXO_BS | QR_EXO_NJ;
    ps.paper_ID = SampleModel::kPapers[0].paper_ID;
    ps.bin_ID = 530;
    ps.head_ID = -1;
    ps.lpMediaOpt = media;
    return ps;
}

const std::string &sample_model_file_at_dot_scale(int dot_scale)
{
    const auto model = [](int scale) {
        SampleLinkVariant v;
        if (scale != 1) v.items_added = {{12850, scale}};
        return sample_model_resource(sample_model_links(v));
    };
    static const TempFile one(model(1)), two(model(2));
    return dot_scale == 1 ? one.path() : two.path();
}

} // namespace qrtest
