/*
 * Turns one unpacked model resource into the records the engine's parts work from. RSC_Constructor
 * fetches the resource, allocates the records, runs a single ModelParse over the bytes and hands
 * the resource back. ModelParse takes one cursor through the sections in their stored order;
 * earlier sections decide the size and presence of later ones, so its steps cannot be reordered.
 * What it allocates is attached to the parser's records at once, so a failing step can simply
 * return and RSC_Destructor frees what exists. Callers then borrow records through the RSC_Get
 * functions or take table modules over through the RSC_Transfer functions.
 */
#include "passengine/rsc_parser.h"

#include <bit>
#include <initializer_list>

#include "core/byte_order.h"
#include "passengine/lnc_compensation.h"
#include "passengine/rdm_decoder.h"

namespace irac {
namespace {

// Leaves the calling function with the first nonzero status. These exits need no cleanup of their
// own, since partly filled records are freed through RSC_Destructor.
#define RSC_TRY(expr)                                                                                                  \
    do {                                                                                                               \
        const int32_t st_ = (expr);                                                                                    \
        if (st_ != 0) return st_;                                                                                      \
    } while (0)

// The parse counts positions from the container's first byte, so this header is part of the size
// given to the cursor.
constexpr uint64_t kHeaderBytes = 9;

// One parse of one model resource.  Every table is read only after its whole
// extent has been checked against the resource's size.
class ModelParse {
public:
    ModelParse(RscParser &p, const uint8_t *data, uint64_t size, int a, int b)
        : p_(p),
          s_(p.services),
          cur_(data, size),
          a_(a),
          b_(b),
          wide_(wide_key_gate(a, b)),
          geo_(geometry_gate(a, b)),
          unit_gate_(unit_flag_gate(a, b))
    {}

    int32_t run();

private:
    // Tables of fixed-width elements: checked, allocated, read.
    template <class T>
    int32_t table(T *&out, int64_t count, int32_t alloc_err)
    {
        // A negative count is malformed. Zero is valid and leaves the pointer as it was, so users
        // of a table have to go by its count.
        if (count < 0) return RSC_ERR_MALFORMED;
        if (count == 0) return 0;
        // Testing the extent first keeps a wild count from reaching the allocator: three 2-byte
        // elements need 6 bytes left.
        if (!cur_.has(static_cast<uint64_t>(count) * sizeof(T))) return RSC_ERR_MALFORMED;
        out = alloc_array<T>(s_, static_cast<uint64_t>(count));
        if (!out) return alloc_err;
        for (int64_t i = 0; i < count; ++i) out[i] = read<T>();
        return 0;
    }
    template <class T>
    T read()
    {
        // T has to be one, two or four bytes wide. Any other size would be read as four bytes and
        // disagree with the sizeof used for the extent in table.
        if constexpr (sizeof(T) == 1)
            return static_cast<T>(cur_.u8());
        else if constexpr (sizeof(T) == 2)
            return static_cast<T>(cur_.u16());
        else
            return static_cast<T>(cur_.u32());
    }
    // A negative count marks the cursor as failed but is still returned, so callers go through
    // checked() before they use it.
    int16_t count16()
    {
        const int16_t n = cur_.i16();
        if (n < 0) cur_.fail();
        return n;
    }
    // Reads report a short resource through the cursor's failed state, so a run of reads is tested
    // once at its end, before the values are relied on.
    int32_t checked() const { return cur_.failed() ? RSC_ERR_MALFORMED : 0; }
    // Directory keys and the command block's m_parameter take four bytes in a resource with wide
    // keys and one byte otherwise.
    uint32_t key() { return wide_ ? cur_.u32() : cur_.u8(); }
    // Per-source arrays: S entries, the one at the source rank is kept.
    int32_t per_source32()
    {
        // All entries are read whichever one is wanted, so that the cursor ends up behind the
        // array. With three sources and rank 1, 12 bytes are read and the second value is kept.
        // sources_ and rank_ must have been set by mode_block.
        int32_t kept = 0;
        for (int32_t i = 0; i < sources_; ++i) {
            const int32_t v = cur_.i32();
            if (i == rank_) kept = v;
        }
        return kept;
    }
    // Finds the block of `wanted` in a directory of count keys and lengths;
    // returns its start and the end of all blocks, or false.
    bool directory(int32_t count, uint32_t wanted, uint64_t *start, uint64_t *after_selected, uint64_t *lengths_after);

    int32_t model_header();
    int32_t feature_tables(uint16_t presence);
    int32_t loss_nozzle_model_section();
    // A loss-nozzle section cut short is a short resource like any other.
    int32_t lnc_section(int32_t st) { return st != 0 && cur_.failed() ? RSC_ERR_MALFORMED : st; }
    int32_t mode_block();
    int32_t mask_defs();
    int32_t mask_def_references() const;
    int32_t mode_features();
    int32_t colour_codes_to_tables();
    int32_t unit_references();
    int32_t mw_units();
    int32_t mw_unit_body(MwUnit &u);
    int32_t mw_layer(MwLayer &l);
    int32_t command_block();

    RscParser &p_;
    const IracServices &s_;
    ResourceCursor cur_;
    int a_, b_;
    bool wide_, geo_, unit_gate_;
    int16_t heads_ = 0, lines_ = 0; // H and N
    uint16_t geometry_flags_ = 0;
    // How many paper sources the mode stores values for, and the place of the selected one among
    // them. mode_block sets both; command_block still depends on them.
    int32_t sources_ = 0, rank_ = 0;
    // Bits 0 to 3 say which of the four variants have a unit reference. Bits 1 to 3 also announce
    // extra values in the mode block.
    uint16_t variant_mask_ = 0;
    // Start of the MW unit section, worked out by mode_block and used by mw_units.
    uint64_t mw_start_ = 0;
    // Unit references of the selected paper source, one slot per variant. unit_references fills
    // them and mw_units resolves them later.
    uint32_t ref_first_[4] = {}, ref_second_[4] = {};
};

// A directory holds all keys, then all lengths, then the blocks in the same order; the first entry
// with the wanted key counts. With lengths 10, 20 and 30 and the second key wanted, start lies 10
// bytes behind the directory, after_selected receives 20, the selected block's own length, and
// lengths_after receives 30. The cursor is left at the first block, not at the selected one.
bool ModelParse::directory(int32_t count, uint32_t wanted, uint64_t *start, uint64_t *after_selected,
                           uint64_t *lengths_after)
{
    if (count <= 0) return false;
    int32_t found = -1;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t k = key();
        if (found < 0 && k == wanted) found = i;
    }
    uint64_t offset = 0, selected = 0, rest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t len = cur_.u32();
        if (i < found) offset += len;
        if (i == found) selected = len;
        if (i > found) rest += len;
    }
    // A short resource and an unknown key both give false; callers tell them apart by asking
    // checked() afterwards.
    if (cur_.failed() || found < 0) return false;
    *start = cur_.pos() + offset;
    if (after_selected) *after_selected = selected;
    if (lengths_after) *lengths_after = rest;
    return true;
}

// Reads the fixed header fields and keeps the head and line counts that size later tables. The
// three Prepare calls pass these counts on and have to come before run and mode_features load data
// into the same modules.
int32_t ModelParse::model_header()
{
    IcmResourceData &icm = *p_.icm;
    MleResourceData &mle = *p_.mle;
    cur_.seek(16);
    icm.margin_unit = mle.margin_unit = cur_.i16();
    mle.auto_bottom_range = cur_.i32();
    heads_ = mle.head_count = cur_.i16();
    lines_ = mle.total_line_count = cur_.i16();
    mle.margin_top = cur_.i16();
    mle.margin_bottom = cur_.i16();
    RSC_TRY(checked());
    // The margins are divided by their unit; the head count shapes every
    // per-head table.
    if (icm.margin_unit <= 0 || heads_ < 1 || lines_ < 0) return RSC_ERR_MALFORMED;
    // When the resource has no such field the flags stay 0, and the Prepare calls below receive 0
    // for each of them.
    if (geo_) geometry_flags_ = cur_.u16();
    RSC_TRY(checked());
    RSC_TRY(YDS_PrepareBeforeLoadingResource(lines_, (geometry_flags_ >> 3) & 1, (geometry_flags_ >> 4) & 1, p_.yds));
    RSC_TRY(NLM_PrepareBeforeLoadingResource(heads_, lines_, (geometry_flags_ >> 5) & 1, p_.nlm));
    RSC_TRY(RLS_PrepareBeforeLoadingModelResource(lines_, (geometry_flags_ >> 5) & 1, p_.rls));
    return 0;
}

// All counts are stored first, then all tables in the same order. That order is the one of the
// statements, not of the bit numbers: the counts for bits 8 and 9 come before those for bits 5 and
// 6. A count whose bit is clear is not stored at all and stays 0.
int32_t ModelParse::feature_tables(uint16_t presence)
{
    IcmResourceData &icm = *p_.icm;
    // Bit 15 withdraws both rot_table counts and the hshift_table count, even where bits 3, 4 or 6
    // are set.
    const bool plain = !(presence & 0x8000);
    auto bit = [&](int b) { return (presence >> b) & 1; };
    int16_t n_grad = 0, n_r64 = 0, n_r32 = 0, n_rt64 = 0, n_rt32 = 0, n_thr = 0, n_pat = 0, n_gvo = 0, n_hs = 0;
    if (bit(0)) n_grad = count16();
    if (bit(1)) n_r64 = count16();
    if (bit(2)) n_r32 = count16();
    if (bit(3) && plain) n_rt64 = count16();
    if (bit(4) && plain) n_rt32 = count16();
    if (bit(8)) n_thr = count16();
    if (bit(9)) n_pat = count16();
    if (bit(5)) n_gvo = count16();
    if (bit(6) && plain) n_hs = count16();
    RSC_TRY(checked());

    // Level patterns are 64-bit, two words each.
    if (n_grad % 2) return RSC_ERR_MALFORMED;
    RSC_TRY(table(icm.grad_level_patterns, n_grad, RSC_ERR_FEATURE_TABLE));
    icm.grad_level_pattern_count = n_grad;
    RSC_TRY(table(icm.rot_pattern_64, n_r64, RSC_ERR_FEATURE_TABLE));
    icm.rot_pattern_64_count = n_r64;
    RSC_TRY(table(icm.rot_pattern_32, n_r32, RSC_ERR_FEATURE_TABLE));
    icm.rot_pattern_32_count = n_r32;
    RSC_TRY(table(icm.rot_table_64, n_rt64, RSC_ERR_FEATURE_TABLE));
    icm.rot_table_64_count = n_rt64;
    RSC_TRY(table(icm.rot_table_32, n_rt32, RSC_ERR_FEATURE_TABLE));
    icm.rot_table_32_count = n_rt32;

    if (n_thr > 0) {
        // A matrix takes at least two bytes, its width and height, which bounds the count before
        // memory is asked for.
        if (!cur_.has(uint64_t(n_thr) * 2)) return RSC_ERR_MALFORMED;
        icm.threshold_matrices = alloc_array<ThresholdMatrix>(s_, n_thr);
        if (!icm.threshold_matrices) return RSC_ERR_FEATURE_TABLE;
        // Set before the matrices are filled, so that free_icm also reaches the thresholds of a
        // list that was read only in part.
        icm.threshold_matrix_count = n_thr;
        for (int32_t i = 0; i < n_thr; ++i) {
            ThresholdMatrix &m = icm.threshold_matrices[i];
            m.width = cur_.s8();
            m.height = cur_.s8();
            // The mask rows walk the matrix: it must have a cell.
            if (m.width <= 0 || m.height <= 0) return RSC_ERR_MALFORMED;
            RSC_TRY(table(m.thresholds, int64_t(m.width) * m.height, RSC_ERR_FEATURE_TABLE));
        }
    }
    if (n_pat > 0) {
        if (!cur_.has(uint64_t(n_pat) * 3)) return RSC_ERR_MALFORMED;
        icm.pattern_sets = alloc_array<PatternSet>(s_, n_pat);
        if (!icm.pattern_sets) return RSC_ERR_FEATURE_TABLE;
        icm.pattern_set_count = n_pat;
        for (int32_t i = 0; i < n_pat; ++i) {
            PatternSet &e = icm.pattern_sets[i];
            uint8_t flag = 0;
            // Behind the unit gate a set begins with a flag byte and three bytes that are passed
            // over. Bit 0 of the flag announces one extra value per row after the rows.
            if (unit_gate_) {
                flag = cur_.u8();
                cur_.skip(3);
            }
            e.period = cur_.s8();
            e.row_count = cur_.i16();
            RSC_TRY(checked());
            // Mask rows repeat the set's rows with this period.
            if (e.period <= 0 || e.row_count < 0) return RSC_ERR_MALFORMED;
            // Each row has period elements: period 4 with 10 rows reads 40.
            RSC_TRY(table(e.rows, int64_t(e.period) * e.row_count, RSC_ERR_FEATURE_TABLE));
            if (flag & 1) RSC_TRY(table(e.extra, e.row_count, RSC_ERR_FEATURE_TABLE));
        }
    }
    RSC_TRY(table(icm.grad_variant_offsets, n_gvo, RSC_ERR_FEATURE_TABLE));
    icm.grad_variant_offset_count = n_gvo;
    RSC_TRY(table(icm.hshift_table, n_hs, RSC_ERR_FEATURE_TABLE));
    icm.hshift_table_count = n_hs;
    return checked();
}

int32_t ModelParse::loss_nozzle_model_section()
{
    return lnc_section(LNC_LoadModelResource(LNC_PMC, p_.icm->lnc_block, cur_, unit_gate_, s_));
}

// A definition is a kind and a value count, followed by the parts its kind bits call for, in the
// order values, matrix extra, range extra, set extra. Parts can occur together: kind 0x4040 has no
// values but both a matrix extra and a range extra.
int32_t ModelParse::mask_defs()
{
    IcmResourceData &icm = *p_.icm;
    const int16_t count = icm.mask_def_count;
    if (count == 0) return 0;
    if (!cur_.has(uint64_t(count) * 4)) return RSC_ERR_MALFORMED;
    icm.mask_defs = alloc_array<MaskDef>(s_, count);
    if (!icm.mask_defs) return RSC_ERR_MASK_DEFS;
    for (int32_t i = 0; i < count; ++i) {
        MaskDef &d = icm.mask_defs[i];
        d.mask_kind = cur_.i16();
        d.value_count = cur_.i16();
        RSC_TRY(checked());
        if (d.value_count < 0) return RSC_ERR_MALFORMED;
        // Values are stored only when bits 0x4, 0x8, 0x200 and 0x4000 are all clear. Otherwise
        // value_count is kept, but nothing is read for it.
        if ((d.mask_kind & 0x420C) == 0) RSC_TRY(table(d.values, d.value_count, RSC_ERR_MASK_DEFS));
        if (d.mask_kind & 0x40) {
            if (!cur_.has(4)) return RSC_ERR_MALFORMED;
            if (!(d.matrix_extra = alloc_array<MaskMatrixExtra>(s_, 1))) return RSC_ERR_MASK_DEFS;
            d.matrix_extra->row_bytes = cur_.i16();
            d.matrix_extra->matrix = cur_.u8();
            d.matrix_extra->step = cur_.s8();
        }
        if (d.mask_kind & 0x4000) RSC_TRY(table(d.range_extra, 3, RSC_ERR_MASK_DEFS));
        if (d.mask_kind & 0x200) {
            if (!cur_.has(3)) return RSC_ERR_MALFORMED;
            if (!(d.set_extra = alloc_array<MaskSetExtra>(s_, 1))) return RSC_ERR_SET_EXTRA;
            d.set_extra->row_bytes = cur_.i16();
            d.set_extra->set = cur_.u8();
        }
    }
    return checked();
}

// What the pass masks index with, checked once: the tables a definition
// names, its levels, and rows the masking reads four bytes at a time.
int32_t ModelParse::mask_def_references() const
{
    const IcmResourceData &icm = *p_.icm;
    // A level pattern takes two words, so 6 words make 3 levels. Single values must then lie in 0
    // to 2, while range_extra[1] and range_extra[2] may go up to 3.
    const int32_t levels = icm.grad_level_pattern_count / 2;
    for (int32_t i = 0; i < icm.mask_def_count; ++i) {
        const MaskDef &d = icm.mask_defs[i];
        const uint16_t kind = static_cast<uint16_t>(d.mask_kind);
        // The bit groups are tried in this order and the first match alone decides which checks
        // apply.
        if (kind & 0x3) {
            // values is unset when the kind excludes it or the count was 0. Such a definition
            // needs a range extra, since otherwise it would name no level.
            if (d.values) {
                for (int32_t k = 0; k < d.value_count; ++k)
                    if (d.values[k] < 0 || d.values[k] >= levels) return RSC_ERR_MALFORMED;
            } else if (!d.range_extra || levels < 1 || d.range_extra[1] > levels || d.range_extra[2] > levels) {
                return RSC_ERR_MALFORMED;
            }
        } else if (kind & 0xC) {
            if ((kind & 0x4) ? icm.rot_pattern_64_count < 2 : icm.rot_pattern_32_count < 2) return RSC_ERR_MALFORMED;
        } else if (kind & 0x40) {
            // mask_defs allocates this extra for the same kind bit, so the pointer is set here;
            // the same holds for set_extra below.
            const MaskMatrixExtra *x = d.matrix_extra;
            if (x->matrix >= icm.threshold_matrix_count || x->row_bytes <= 0 || x->row_bytes % 4 ||
                (!d.range_extra && !d.values))
                return RSC_ERR_MALFORMED;
            const ThresholdMatrix &m = icm.threshold_matrices[x->matrix];
            if (x->step > m.height || x->step < -m.height) return RSC_ERR_MALFORMED;
        } else if (kind & 0x200) {
            const MaskSetExtra *x = d.set_extra;
            if (x->set >= icm.pattern_set_count || x->row_bytes <= 0 || x->row_bytes % 4) return RSC_ERR_MALFORMED;
        }
    }
    return 0;
}

// Finds the block of the wanted mode, reads its header and per-source values, and leaves the
// optional tables to mode_features. feature_tables must have run before, because the mask
// definitions are checked against the tables it loaded.
int32_t ModelParse::mode_block()
{
    IcmResourceData &icm = *p_.icm;
    MleResourceData &mle = *p_.mle;
    RbmResourceData &rbm = *p_.rbm;
    // Mode directory.
    cur_.skip(4);
    const int16_t modes = cur_.i16();
    RSC_TRY(checked());
    uint64_t start = 0, length = 0, rest = 0;
    if (!directory(modes, p_.identifier->mode_key, &start, &length, &rest)) {
        // A failed cursor means a short resource; otherwise the directory was readable and lacks
        // the key.
        RSC_TRY(checked());
        return RSC_ERR_MODE_KEY;
    }
    if (!cur_.seek(start)) return RSC_ERR_MALFORMED;
    const uint64_t block_start = start;

    // Header.
    icm.horizontal_resolution = rbm.horizontal_resolution = cur_.i16();
    icm.vertical_resolution = mle.vertical_resolution = cur_.i16();
    icm.bits_per_dot = rbm.bits_per_dot = cur_.i16();
    icm.repeat_period = mle.repeat_period = cur_.i16();
    icm.overlap_count = rbm.overlap_count = mle.overlap_count = cur_.i16();
    mle.mode_flags2 = cur_.i32();
    icm.mask_def_count = cur_.i16();
    icm.colour_value_count = cur_.i16();
    const int16_t per_head = cur_.i16();
    mle.nozzle_line_count = icm.pol_colour_count = per_head;
    const uint16_t paper_mask = cur_.u16();
    variant_mask_ = cur_.u16();
    icm.pol_index_count = cur_.i16();
    RSC_TRY(checked());
    const uint32_t source = static_cast<uint32_t>(p_.identifier->paper_source);
    // The range test comes first and keeps the shift at 4 or less. A negative paper source becomes
    // a large unsigned value and is refused by the same test.
    if (source > 4 || !((paper_mask >> source) & 1)) return RSC_ERR_PAPER_SOURCE;
    sources_ = std::popcount(static_cast<unsigned>(paper_mask & 0x1F));
    // Counts the stored sources below the selected one. With paper_mask 0x16 and source 2, three
    // sources are stored and only source 1 lies below, so rank_ is 1 and the second entry of each
    // per-source array is kept.
    rank_ = std::popcount(static_cast<unsigned>(paper_mask & ((1u << source) - 1)));
    // Values the engine divides by, indexes with or counts with.
    if (icm.horizontal_resolution <= 0 || icm.vertical_resolution <= 0 ||
        (icm.bits_per_dot != 1 && icm.bits_per_dot != 2) || icm.repeat_period <= 0 || icm.overlap_count <= 0 ||
        icm.mask_def_count < 0 || icm.colour_value_count < 0 || per_head < 0 || icm.pol_index_count < 0)
        return RSC_ERR_MALFORMED;

    RSC_TRY(mask_defs());
    RSC_TRY(mask_def_references());
    RSC_TRY(table(icm.colour_values, icm.colour_value_count, RSC_ERR_COLOUR_VALUES));
    // These optional values are stored once for the block, not per paper source: one for bit 3,
    // and two if bit 1 or bit 2 is set.
    if (variant_mask_ & 0x8) mle.fixed_bottom = cur_.i32();
    if (variant_mask_ & 0x6) {
        icm.blank_skip_values[0] = cur_.i32();
        icm.blank_skip_values[1] = cur_.i32();
    }
    mle.head_top_position = per_source32();
    {
        int8_t kept = 0;
        for (int32_t i = 0; i < sources_; ++i) {
            const int8_t v = cur_.s8();
            if (i == rank_) kept = v;
        }
        mle.head_top_mode = kept;
    }
    icm.ignore_top = per_source32();
    icm.ignore_bottom = per_source32();
    mle.minimum_length = per_source32();
    mle.prebuffer_raster_position = per_source32();
    const uint32_t flags = static_cast<uint32_t>(per_source32());
    RSC_TRY(checked());
    // The flags of the selected paper source steer the rest of the block, as mode_features goes by
    // them to decide which optional tables to read.
    p_.mode_flags = icm.mode_flags = mle.mode_flags = flags;
    if (icm.ignore_top < 0 || icm.ignore_bottom < 0) return RSC_ERR_MALFORMED;

    RSC_TRY(mode_features());

    // The MW unit section begins after the last mode block; the blocks after
    // the selected one are stepped over by their stored lengths.
    RSC_TRY(checked());
    // A block must be exactly as long as its parse: a length that disagrees
    // means the resource does not describe itself consistently.
    if (cur_.pos() - block_start != length) return RSC_ERR_MALFORMED;
    // The cursor stands at the end of the selected block here, so adding the lengths of the later
    // blocks gives the end of them all.
    mw_start_ = cur_.pos() + rest;
    return 0;
}

// Reads the optional tables in the order they are stored, which does not follow the bit numbers,
// so the tests must stay in this sequence. It has to consume the block to its last byte, because
// mode_block compares the final position with the stored length.
int32_t ModelParse::mode_features()
{
    IcmResourceData &icm = *p_.icm;
    MleResourceData &mle = *p_.mle;
    const uint32_t flags = p_.mode_flags;
    const int16_t per_head = mle.nozzle_line_count;
    const bool split = flags & (1u << 9);

    // Nozzle-line colour codes: the first head's codes, then the other heads'.
    const int64_t pol_count = split ? per_head : int64_t(per_head) * heads_;
    if (!cur_.has(uint64_t(pol_count))) return RSC_ERR_MALFORMED;
    if (per_head > 0) {
        mle.nozzle_line_codes = alloc_array<uint8_t>(s_, per_head);
        if (!mle.nozzle_line_codes) return RSC_ERR_LINE_CODES;
        icm.pol_colours = alloc_array<uint8_t>(s_, uint64_t(pol_count));
        if (!icm.pol_colours) return RSC_ERR_LINE_CODES;
        cur_.bytes(icm.pol_colours, uint64_t(pol_count));
        for (int32_t i = 0; i < per_head; ++i) mle.nozzle_line_codes[i] = icm.pol_colours[i];
    }
    RSC_TRY(table(mle.nozzle_offset, per_head, RSC_ERR_NOZZLE_OFFSET));
    if (flags & (1u << 11)) {
        RSC_TRY(table(icm.similar4_table, 8, RSC_ERR_SIMILAR4));
        mle.similar4_flag = 1;
    }
    if (flags & (1u << 13)) {
        if (!cur_.has(4)) return RSC_ERR_MALFORMED;
        HshiftPassTable *t = icm.hshift_pass_table = alloc_array<HshiftPassTable>(s_, 1);
        if (!t) return RSC_ERR_HSHIFT_PASS;
        t->number = cur_.i16();
        t->count = cur_.i16();
        if (t->count <= 0) return RSC_ERR_MALFORMED; // the modulus of the pass number
        RSC_TRY(table(t->pass_counts, t->count, RSC_ERR_HSHIFT_PASS));
        // Holds overlap_count positions for each of the count entries: 3 entries with an overlap
        // of 4 read 12 values.
        RSC_TRY(table(t->positions, int64_t(t->count) * icm.overlap_count, RSC_ERR_HSHIFT_PASS));
    }
    if (flags & (1u << 10)) {
        if (!cur_.has(16)) return RSC_ERR_MALFORMED;
        ColourMonoParams *c = icm.colour_mono_params = alloc_array<ColourMonoParams>(s_, 1);
        if (!c) return RSC_ERR_COLOUR_MONO;
        for (int32_t &v : c->values) v = cur_.i32();
        c->value = cur_.i16();
        c->count = cur_.i16();
        if (c->count < 0) return RSC_ERR_MALFORMED;
        RSC_TRY(table(c->bytes, c->count, RSC_ERR_COLOUR_MONO));
    }
    if (split) {
        if (!cur_.has(3)) return RSC_ERR_MALFORMED;
        SplitTable *t = icm.split_table = alloc_array<SplitTable>(s_, 1);
        if (!t) return RSC_ERR_SPLIT;
        t->value = cur_.u8();
        t->split_count = cur_.i16();
        if (t->split_count <= 0) return RSC_ERR_MALFORMED; // the engine divides by it
        // One code for every head, nozzle line and split part: 2 heads, 4 lines and a split_count
        // of 2 read 16 codes.
        RSC_TRY(table(t->codes, int64_t(heads_) * per_head * t->split_count, RSC_ERR_SPLIT));
    }
    if (flags & (1u << 8)) {
        if (!cur_.has(4)) return RSC_ERR_MALFORMED;
        ArcTable *t = icm.arc_table = alloc_array<ArcTable>(s_, 1);
        if (!t) return RSC_ERR_ARC;
        t->denominator = cur_.i16();
        t->count = cur_.i16();
        // The denominator replaces the vertical resolution as the job's unit.
        // The corrections are taken in turn: an empty table would be divided by.
        if (t->denominator <= 0 || t->count <= 0) return RSC_ERR_MALFORMED;
        RSC_TRY(table(t->corrections, t->count, RSC_ERR_ARC));
    }
    if (flags & (1u << 6)) {
        if (!cur_.has(4)) return RSC_ERR_MALFORMED;
        LineSharingTable *t = mle.line_sharing_table = alloc_array<LineSharingTable>(s_, 1);
        if (!t) return RSC_ERR_LINE_SHARING;
        // Both records point to the same table. free_mle releases it and free_icm leaves it alone,
        // so it is freed once.
        icm.line_sharing_table = t;
        t->value = cur_.i16();
        t->count = cur_.i16();
        if (t->count < 0) return RSC_ERR_MALFORMED;
        RSC_TRY(table(t->mapped_codes, t->count, RSC_ERR_LINE_SHARING));
        RSC_TRY(table(t->plane_codes, t->count, RSC_ERR_LINE_SHARING));
        RSC_TRY(table(t->nozzle_shifts, t->count, RSC_ERR_LINE_SHARING));
    }
    // The switch and the line count are set before the load, and the stacked flag is asked for
    // only after the load has been checked.
    LHT_SetOnOff((flags >> 16) & 1, p_.lht);
    LHT_SetVirtualNozzleArrayNum(per_head, p_.lht);
    RSC_TRY(LHT_LoadFromResource(cur_, a_, b_, p_.lht));
    RSC_TRY(checked());
    icm.stacked_ht_flag = LHT_GetStackedHTEachNozzleLineFlag(p_.lht);
    SSS_SetOnOff((flags >> 17) & 1, p_.sss);
    RSC_TRY(SSS_LoadFromResource(cur_, p_.sss));
    RLS_SetArrayOfNozzleAreaOfDischargeTimingExistence((flags >> 18) & 1, p_.rls);
    RSC_TRY(RLS_LoadNozzleAreaOfEachDischargeTiming(cur_, p_.rls));
    RSC_TRY(checked());
    // Both unit sections go into the block that run allocates before it calls mode_block.
    if (flags & (1u << 19)) RSC_TRY(lnc_section(LNC_LoadUnitResource(LNC_PMC, icm.lnc_block, cur_, unit_gate_, s_)));
    if (flags & (1u << 21)) RSC_TRY(lnc_section(LNC_LoadUnitResource(LNC_CMS, icm.lnc_block, cur_, unit_gate_, s_)));
    if (flags & (1u << 5)) {
        mle.positioning_kind = cur_.u8();
        mle.positioning_enable = 1;
    } else {
        // Without a stored kind the value is 2, and positioning_enable is not set.
        mle.positioning_kind = 2;
    }
    int64_t index_values;
    // Without bit 7 the table is one row with a cell per mask definition, and the pol_index_count
    // read from the header is replaced. With bit 7 it has per_head rows of pol_index_count cells,
    // 12 for 4 lines and a count of 3. If bit 6 is set as well, the line sharing table's count
    // takes the place of per_head; that table was loaded above under the same bit.
    if (!(flags & (1u << 7))) {
        icm.pol_index_count = icm.mask_def_count;
        index_values = icm.mask_def_count;
    } else if (!(flags & (1u << 6))) {
        index_values = int64_t(per_head) * icm.pol_index_count;
    } else {
        index_values = int64_t(mle.line_sharing_table->count) * icm.pol_index_count;
    }
    RSC_TRY(table(icm.pol_index_table, index_values, RSC_ERR_POL_INDEX));
    // Every cell names a mask definition or none (-1).
    for (int64_t i = 0; i < index_values; ++i)
        if (icm.pol_index_table[i] < -1 || icm.pol_index_table[i] >= icm.mask_def_count) return RSC_ERR_POL_INDEX;
    mle.mask_switch_position = per_source32();
    mle.mask_switch_mode = per_source32();
    mle.mask_switch_offset = per_source32();
    RSC_TRY(checked());
    RSC_TRY(table(icm.use_head.values, heads_, RSC_ERR_USE_HEAD));
    icm.use_head.count = heads_;
    // A mode prints with at least one of its heads.
    bool used = heads_ == 0;
    for (int32_t h = 0; h < heads_; ++h) used = used || icm.use_head.values[h] > 0;
    if (!used) return RSC_ERR_USE_HEAD;
    mle.head_column_correction_enable = (flags >> 12) & 1;
    RSC_TRY(unit_references());
    return colour_codes_to_tables();
}

// References are stored source by source, and within a source only for variants whose mask bit is
// set. All are read to keep the cursor in step, but just those of the selected source are kept.
// Mask 0x5 with three sources and wide keys takes 3 * 2 * 8 = 48 bytes.
int32_t ModelParse::unit_references()
{
    for (int32_t src = 0; src < sources_; ++src) {
        for (int32_t j = 0; j < 4; ++j) {
            if (!((variant_mask_ >> j) & 1)) continue;
            const uint32_t first = cur_.u32();
            // Without wide keys the second word is 0 here and in mw_units, so pairs are told apart
            // by their first word alone.
            const uint32_t second = wide_ ? cur_.u32() : 0;
            if (src == rank_) {
                ref_first_[j] = first;
                ref_second_[j] = second;
            }
        }
    }
    return checked();
}

// Scales the head geometry of a split mode and passes the nozzle line colours on to the table
// modules. The scaling multiplies head_nozzles and head_overlap in place, so it must run only once
// per parse, after run has loaded them.
int32_t ModelParse::colour_codes_to_tables()
{
    IcmResourceData &icm = *p_.icm;
    MleResourceData &mle = *p_.mle;
    const int16_t per_head = mle.nozzle_line_count;
    if (icm.split_table) {
        const int32_t s = icm.split_table->split_count;
        for (int32_t h = 0; h < heads_; ++h) {
            const int32_t v = mle.head_nozzles[h] * s;
            // The result goes back into a 16-bit field: 400 nozzles with a split of 2 become 800,
            // but 20000 would become 40000 and are refused.
            if (v > INT16_MAX) return RSC_ERR_MALFORMED;
            mle.head_nozzles[h] = static_cast<int16_t>(v);
        }
        for (int32_t h = 0; h + 1 < heads_; ++h) {
            const int32_t v = mle.head_overlap[h] * s;
            if (v > INT16_MAX) return RSC_ERR_MALFORMED;
            mle.head_overlap[h] = static_cast<int16_t>(v);
        }
    }
    // Resources without the geometry section stop here; their modules are given no colour codes.
    if (!geo_) return 0;
    if (!icm.split_table) {
        const int32_t n = per_head * heads_;
        RSC_TRY(YDS_SetPrclColorCodeInOrderOfNozzleLine(n, icm.pol_colours, p_.yds));
        RSC_TRY(NLM_SetPrclColorCodeInOrderOfNozzleLine(n, icm.pol_colours, p_.nlm));
        RSC_TRY(RLS_SetPrclColorCodeInOrderOfNozzleLine(n, icm.pol_colours, p_.rls));
    } else {
        // pol_colours covers only the first head in a split mode, so the codes for the modules
        // come from the split table.
        const int32_t s = icm.split_table->split_count;
        const uint8_t *codes = icm.split_table->codes;
        RSC_TRY(YDS_SetPrclColorCodeInOrderOfNozzleLineForSplit(per_head, s, codes, p_.yds));
        RSC_TRY(NLM_SetPrclColorCodeInOrderOfNozzleLineForSplit(per_head, s, codes, p_.nlm));
        RSC_TRY(RLS_SetPrclColorCodeInOrderOfNozzleLineForSplit(per_head, s, codes, p_.rls));
    }
    return 0;
}

// A layer starts with 18 fixed bytes, followed by the tables they size. feeds, ranges and, if
// present, mask_index have step_count entries each and so can be indexed by the same step.
int32_t ModelParse::mw_layer(MwLayer &l)
{
    l.kind = cur_.i16();
    l.first_top = cur_.i32();
    l.last_top = cur_.i32();
    l.step_count = cur_.i16();
    l.hpos_count = cur_.i16();
    l.hpos2_count = cur_.i16();
    l.mask_index_given = cur_.i16();
    RSC_TRY(checked());
    if (l.step_count < 0 || l.hpos_count < 0 || l.hpos2_count < 0) return RSC_ERR_MALFORMED;
    RSC_TRY(table(l.feeds, l.step_count, RSC_ERR_LAYER_TABLE));
    if (l.step_count > 0) {
        if (!cur_.has(uint64_t(l.step_count) * 4)) return RSC_ERR_MALFORMED;
        l.ranges = alloc_array<MwRange>(s_, uint64_t(l.step_count));
        if (!l.ranges) return RSC_ERR_LAYER_TABLE;
        for (int32_t i = 0; i < l.step_count; ++i) {
            l.ranges[i].first = cur_.i16();
            l.ranges[i].end = cur_.i16();
        }
    }
    RSC_TRY(table(l.hpos, l.hpos_count, RSC_ERR_LAYER_TABLE));
    RSC_TRY(table(l.hpos2, l.hpos2_count, RSC_ERR_LAYER_TABLE));
    // mask_index_given serves as a switch only: any nonzero value means that step_count entries
    // follow.
    if (l.mask_index_given) RSC_TRY(table(l.mask_index, l.step_count, RSC_ERR_LAYER_TABLE));
    return checked();
}

// Reads one unit from the cursor's position: fixed fields, null passes, the row counts of the
// three phase tables, the layers, and only then the tables those row counts size. The layers lie
// between the counts and their tables, so the counts are checked and kept in the unit meanwhile.
int32_t ModelParse::mw_unit_body(MwUnit &u)
{
    u.pitch = cur_.i16();
    u.top_offset = cur_.i16();
    const int32_t layers = cur_.i32();
    u.tail_count = cur_.i16();
    u.unit_flags = cur_.u16();
    u.unit_flags2 = cur_.u16();
    const int32_t nulls = cur_.i32();
    RSC_TRY(checked());
    // The schedule divides by the pitch.
    if (u.pitch <= 0 || layers < 0 || u.tail_count < 0 || nulls < 0) return RSC_ERR_MALFORMED;
    RSC_TRY(table(u.null_pass_kinds, nulls, RSC_ERR_NULL_PASS));
    RSC_TRY(table(u.null_pass_numbers, nulls, RSC_ERR_NULL_PASS));
    u.null_pass_count = nulls;
    // Kind 10 counts towards ftrans and every other kind towards footer: kinds 10, 3, 10 give 2
    // and 1.
    for (int32_t i = 0; i < nulls; ++i) {
        if (u.null_pass_kinds[i] == 10)
            ++u.ftrans_null_count;
        else
            ++u.footer_null_count;
    }
    u.footer.rows = cur_.i16();
    u.ftrans.rows = cur_.i16();
    u.mw_sw.rows = cur_.i16();
    RSC_TRY(checked());
    if (u.footer.rows < 0 || u.ftrans.rows < 0 || u.mw_sw.rows < 0) return RSC_ERR_MALFORMED;
    if (layers > 0) {
        // Every layer takes at least 18 bytes.
        if (!cur_.has(uint64_t(layers) * 18)) return RSC_ERR_MALFORMED;
        u.layers = alloc_array<MwLayer>(s_, uint64_t(layers));
        if (!u.layers) return RSC_ERR_LAYER_ARRAY;
        // Set before the layers are read, so that free_unit can release the tables of those
        // already filled when a later one fails.
        u.layer_count = layers;
        for (int32_t i = 0; i < layers; ++i) RSC_TRY(mw_layer(u.layers[i]));
    }
    if (u.unit_flags & 0x40) {
        u.feed_bias = cur_.i16();
        // The second value needs bits 0x40, 0x20 and 0x01 together: unit_flags 0x61 stores both
        // values, 0x60 only feed_bias.
        if ((u.unit_flags & 0x21) == 0x21) u.ftrans_steps = cur_.i16();
    }
    RSC_TRY(table(u.tail_values, u.tail_count, RSC_ERR_UNIT_TABLE));
    // The tables are stored column by column, all four footer columns before those of ftrans.
    // mw_sw follows and has no relative column.
    for (PhaseTable4 *t : {&u.footer, &u.ftrans}) {
        RSC_TRY(table(t->span, t->rows, RSC_ERR_UNIT_TABLE));
        RSC_TRY(table(t->relative, t->rows, RSC_ERR_UNIT_TABLE));
        RSC_TRY(table(t->offset, t->rows, RSC_ERR_UNIT_TABLE));
        RSC_TRY(table(t->phase, t->rows, RSC_ERR_UNIT_TABLE));
    }
    RSC_TRY(table(u.mw_sw.span, u.mw_sw.rows, RSC_ERR_UNIT_TABLE));
    RSC_TRY(table(u.mw_sw.offset, u.mw_sw.rows, RSC_ERR_UNIT_TABLE));
    RSC_TRY(table(u.mw_sw.phase, u.mw_sw.rows, RSC_ERR_UNIT_TABLE));
    return checked();
}

// Loads each unit that the variants refer to once, however many of them share it, and records in
// mw_unit_index which unit a variant uses, or -1 for none. It needs the references and the section
// start left by mode_block, and it leaves the cursor behind the section, where command_block
// begins.
int32_t ModelParse::mw_units()
{
    MleResourceData &mle = *p_.mle;
    // Number the distinct references in variant order; a pair of two -1
    // words names no unit.
    uint32_t pair_first[4], pair_second[4];
    int16_t pairs = 0;
    for (int32_t j = 0; j < 4; ++j) {
        mle.mw_unit_index[j] = -1;
        if (!((variant_mask_ >> j) & 1)) continue;
        if (ref_first_[j] == 0xFFFFFFFFu && ref_second_[j] == 0xFFFFFFFFu) continue;
        // Variants 0 and 2 with equal pairs both get number 0, and a single unit is loaded for
        // them.
        int16_t number = -1;
        for (int16_t k = 0; k < pairs; ++k)
            if (pair_first[k] == ref_first_[j] && pair_second[k] == ref_second_[j]) number = k;
        if (number < 0) {
            number = pairs++;
            pair_first[number] = ref_first_[j];
            pair_second[number] = ref_second_[j];
        }
        mle.mw_unit_index[j] = number;
    }

    if (!cur_.seek(mw_start_)) return RSC_ERR_MALFORMED;
    const int16_t units = count16();
    RSC_TRY(checked());
    const uint64_t key_bytes = wide_ ? 8 : 4;
    if (!cur_.has(uint64_t(units) * (key_bytes + 4))) return RSC_ERR_MALFORMED;
    // The section is laid out as the count, all keys, all lengths, all bodies. Keeping the three
    // starts lets the key list be walked again for each pair.
    const uint64_t keys_at = cur_.pos();
    const uint64_t lengths_at = keys_at + uint64_t(units) * key_bytes;
    const uint64_t bodies_at = lengths_at + uint64_t(units) * 4;
    // Fetches a length by its absolute position, while the key loop below goes on reading keys in
    // sequence from the cursor.
    auto length_of = [&](int32_t i) { return uint64_t(cur_.at(lengths_at + uint64_t(i) * 4).u32()); };
    if (pairs > 0) {
        mle.mw_units = alloc_array<MwUnit>(s_, pairs);
        if (!mle.mw_units) return RSC_ERR_UNIT_LIST;
        mle.mw_unit_count = pairs;
    }
    for (int16_t k = 0; k < pairs; ++k) {
        // The last unit carrying the key is used.
        int32_t found = -1;
        uint64_t body = bodies_at, found_at = 0;
        cur_.seek(keys_at);
        // The loop does not stop at a match, because a later unit with the same key replaces an
        // earlier one; directory, in contrast, keeps the first.
        for (int32_t i = 0; i < units; ++i) {
            const uint32_t first = cur_.u32();
            const uint32_t second = wide_ ? cur_.u32() : 0;
            if (first == pair_first[k] && second == pair_second[k]) {
                found = i;
                found_at = body;
            }
            // Added after the comparison, so body is the start of unit i at the moment its key is
            // tested.
            body += length_of(i);
        }
        RSC_TRY(checked());
        if (found < 0) return RSC_ERR_UNIT_KEY;
        if (!cur_.seek(found_at)) return RSC_ERR_MALFORMED;
        RSC_TRY(mw_unit_body(mle.mw_units[k]));
    }
    // The end of the section is the sum of all stored lengths, whether or not a unit was used.
    uint64_t end = bodies_at;
    for (int32_t i = 0; i < units; ++i) end += length_of(i);
    if (!cur_.seek(end)) return RSC_ERR_MALFORMED;
    return 0;
}

// Command values have a directory of their own, searched with the same mode key as the mode block.
// The per-source value at its start is picked with the sources_ and rank_ that mode_block found,
// so this must run after it.
int32_t ModelParse::command_block()
{
    IcmResourceData &icm = *p_.icm;
    EscResourceData &esc = *p_.esc;
    const int16_t count = cur_.i16();
    RSC_TRY(checked());
    uint64_t start = 0;
    if (!directory(count, p_.identifier->mode_key, &start, nullptr, nullptr)) {
        RSC_TRY(checked());
        return RSC_ERR_COMMAND_KEY;
    }
    if (!cur_.seek(start)) return RSC_ERR_MALFORMED;
    icm.head_height = static_cast<uint32_t>(per_source32());
    esc.dot_size = cur_.u8();
    esc.m_parameter = key();
    esc.compression = cur_.s8();
    esc.f_length = cur_.i16();
    esc.base_resolution = cur_.i16();
    esc.horizontal_divisor = cur_.i16();
    esc.vertical_divisor = cur_.i16();
    p_.rbm->pass_horizontal_resolution = cur_.i16();
    esc.command_flags = cur_.u16();
    RSC_TRY(checked());
    // The ring depth, the two divisors and the pass resolution are divided by
    // or allocated with; f_length must fit its table.
    if (icm.head_height == 0 || icm.head_height > 0x10000 || esc.horizontal_divisor <= 0 || esc.vertical_divisor <= 0 ||
        p_.rbm->pass_horizontal_resolution <= 0 || esc.f_length < 0 || esc.f_length > 256)
        return RSC_ERR_MALFORMED;
    // ESC ( D carries each spacing as one byte of the unit: a quotient of 0 or
    // above 255 would state a spacing the printer cannot be told.
    for (int16_t divisor : {esc.vertical_divisor, esc.horizontal_divisor}) {
        // With a base_resolution of 1440 a divisor of 360 gives 4. A divisor of 2880 gives 0 and
        // one of 5 gives 288, and both are refused.
        const int32_t spacing = esc.base_resolution / divisor;
        if (spacing < 1 || spacing > 0xFF) return RSC_ERR_MALFORMED;
    }
    if (!cur_.bytes(esc.f_bytes, uint64_t(esc.f_length))) return RSC_ERR_MALFORMED;
    esc.bits_per_dot = static_cast<uint8_t>(icm.bits_per_dot);
    icm.multi_block_switch = (esc.command_flags >> 2) & 1;
    // Bit 0 announces a remap list: a count, all inputs, then all outputs. The extent check allows
    // for at least two bytes per entry before anything is allocated.
    if (esc.command_flags & 1) {
        const int16_t c = cur_.i16();
        RSC_TRY(checked());
        if (c < 0 || !cur_.has(uint64_t(c) * 2)) return RSC_ERR_MALFORMED;
        ColourRemap *r = esc.colour_remap = alloc_array<ColourRemap>(s_, 1);
        if (!r) return RSC_ERR_COLOUR_REMAP;
        r->count = c;
        RSC_TRY(table(r->input, c, RSC_ERR_COLOUR_REMAP));
        RSC_TRY(table(r->output, c, RSC_ERR_COLOUR_REMAP));
    }
    return checked();
}

// Runs the sections in stored order, each relying on what the ones before it left behind: heads_
// and lines_ from model_header size the tables here, the feature tables serve the checks in
// mode_block, and mw_units ends where command_block starts reading.
int32_t ModelParse::run()
{
    IcmResourceData &icm = *p_.icm;
    MleResourceData &mle = *p_.mle;
    RSC_TRY(model_header());
    const uint16_t presence = cur_.u16();
    cur_.skip(12);
    RSC_TRY(checked());

    RSC_TRY(table(mle.head_nozzles, heads_, RSC_ERR_HEAD_NOZZLES));
    // There is one overlap for each pair of neighbouring heads, so a single head has none stored.
    if (heads_ > 1) RSC_TRY(table(mle.head_overlap, heads_ - 1, RSC_ERR_HEAD_OVERLAP));
    RSC_TRY(table(mle.line_column, lines_, RSC_ERR_LINE_COLUMN));
    for (int32_t h = 0; h < heads_; ++h) {
        if (mle.head_nozzles[h] < 0) return RSC_ERR_MALFORMED;
        // A head without nozzles prints nothing.
        if (mle.head_nozzles[h] == 0) return RSC_ERR_HEAD_NOZZLES;
    }
    for (int32_t h = 0; h + 1 < heads_; ++h)
        if (mle.head_overlap[h] < 0) return RSC_ERR_MALFORMED;
    if (geo_) {
        // These loaders all advance the same cursor, so the order of the calls is the order of the
        // data. The head kinds are handed from one module to the other only after the reads have
        // been checked.
        RSC_TRY(YDS_LoadResolutionBetweenNozzles(cur_, p_.yds));
        RSC_TRY(YDS_LoadHeadColumnOfNozzleLine(cur_, p_.yds));
        RSC_TRY(NLM_LoadHeadKindOfNozzleLine(cur_, p_.nlm));
        RSC_TRY(checked());
        int16_t count = 0;
        uint8_t present = 0;
        const int16_t *kinds = NLM_GetHeadKindOfNozzleLinePointer(&count, &present, p_.nlm);
        RSC_TRY(RLS_CopyHeadKindOfNozzleLine(kinds, count, present, p_.rls));
    }

    RSC_TRY(feature_tables(presence));
    // Allocated even when bit 10 is clear, because mode_features may still load unit sections into
    // it.
    icm.lnc_block = alloc_array<LncBlock>(s_, 1);
    if (!icm.lnc_block) return RSC_ERR_LNC_BLOCK;
    if (presence & (1u << 10)) RSC_TRY(loss_nozzle_model_section());

    // A borrowed pointer: the record stays owned by the parser's mle, and free_icm does not
    // release it.
    icm.head_info = &mle;
    const int16_t changes = count16();
    RSC_TRY(checked());
    RSC_TRY(table(icm.ink_change_input, changes, RSC_ERR_INK_CHANGE));
    RSC_TRY(table(icm.ink_change_output, changes, RSC_ERR_INK_CHANGE));
    icm.ink_change_count = changes;

    RSC_TRY(mode_block());
    RSC_TRY(mw_units());
    return command_block();
}

// Frees the record and the tables it owns. Inner tables go before the arrays that hold their
// pointers, as these could not be reached afterwards. It also has to cope with a record that a
// failed parse left half filled, hence the null tests before the loops.
void free_icm(const IracServices &s, IcmResourceData *icm)
{
    if (!icm) return;
    if (icm->mask_defs) {
        for (int32_t i = 0; i < icm->mask_def_count; ++i) {
            MaskDef &d = icm->mask_defs[i];
            release(s, d.values);
            release(s, d.matrix_extra);
            release(s, d.range_extra);
            release(s, d.set_extra);
        }
    }
    release(s, icm->mask_defs);
    release(s, icm->grad_level_patterns);
    release(s, icm->rot_pattern_64);
    release(s, icm->rot_pattern_32);
    release(s, icm->rot_table_64);
    release(s, icm->rot_table_32);
    if (icm->threshold_matrices)
        for (int32_t i = 0; i < icm->threshold_matrix_count; ++i) release(s, icm->threshold_matrices[i].thresholds);
    release(s, icm->threshold_matrices);
    if (icm->pattern_sets)
        for (int32_t i = 0; i < icm->pattern_set_count; ++i) {
            release(s, icm->pattern_sets[i].rows);
            release(s, icm->pattern_sets[i].extra);
        }
    release(s, icm->pattern_sets);
    release(s, icm->grad_variant_offsets);
    release(s, icm->hshift_table);
    release(s, icm->rank_values);
    release(s, icm->colour_values);
    if (icm->hshift_pass_table) {
        release(s, icm->hshift_pass_table->pass_counts);
        release(s, icm->hshift_pass_table->positions);
    }
    release(s, icm->hshift_pass_table);
    if (icm->colour_mono_params) release(s, icm->colour_mono_params->bytes);
    release(s, icm->colour_mono_params);
    if (icm->split_table) release(s, icm->split_table->codes);
    release(s, icm->split_table);
    if (icm->arc_table) release(s, icm->arc_table->corrections);
    release(s, icm->arc_table);
    release(s, icm->similar4_table);
    release(s, icm->pol_colours);
    release(s, icm->ink_change_input);
    release(s, icm->ink_change_output);
    release(s, icm->pol_index_table);
    release(s, icm->use_head.values);
    // The memory inside the block has to go before the block itself.
    LNC_FreeResourceMemory(icm->lnc_block, s);
    release(s, icm->lnc_block);
    s.free(icm);
}

// Releases what a unit owns but not the unit itself, which is an element of the mw_units array
// that free_mle releases as a whole.
void free_unit(const IracServices &s, MwUnit &u)
{
    if (u.layers) {
        for (int32_t i = 0; i < u.layer_count; ++i) {
            MwLayer &l = u.layers[i];
            release(s, l.feeds);
            release(s, l.ranges);
            release(s, l.hpos);
            release(s, l.hpos2);
            release(s, l.mask_index);
        }
    }
    release(s, u.layers);
    release(s, u.tail_values);
    release(s, u.null_pass_kinds);
    release(s, u.null_pass_numbers);
    for (PhaseTable4 *t : {&u.footer, &u.ftrans}) {
        release(s, t->span);
        release(s, t->relative);
        release(s, t->offset);
        release(s, t->phase);
    }
    release(s, u.mw_sw.span);
    release(s, u.mw_sw.offset);
    release(s, u.mw_sw.phase);
}

// Counterpart of free_icm for the other large record. The line sharing table, which both records
// point to, is released here only.
void free_mle(const IracServices &s, MleResourceData *mle)
{
    if (!mle) return;
    release(s, mle->nozzle_line_codes);
    if (mle->mw_units)
        for (int32_t i = 0; i < mle->mw_unit_count; ++i) free_unit(s, mle->mw_units[i]);
    release(s, mle->mw_units);
    release(s, mle->head_nozzles);
    release(s, mle->head_overlap);
    release(s, mle->line_column);
    release(s, mle->nozzle_offset);
    if (mle->line_sharing_table) {
        release(s, mle->line_sharing_table->mapped_codes);
        release(s, mle->line_sharing_table->plane_codes);
        release(s, mle->line_sharing_table->nozzle_shifts);
    }
    release(s, mle->line_sharing_table);
    s.free(mle);
}

} // namespace

// Writes *out only on success; on failure the parts already built are freed and just the status
// comes back. The services are copied into the parser, while identifier is kept as a pointer to
// the caller's object.
int32_t RSC_Constructor(RscParser **out, const EngineIdentifier *identifier, const IracServices &services, uint32_t)
{
    RscParser *p = alloc_array<RscParser>(services, 1);
    if (!p) return RSC_ERR_PARSER;
    p->services = services;
    p->identifier = identifier;
    const IracServices &s = p->services;

    const auto *res = static_cast<const uint8_t *>(s.get_resource(s.model_resource_context, IRAC_RESOURCE_MODEL));
    // No resource was obtained, so this exit frees the parser and has nothing to hand back.
    if (!res) {
        RSC_Destructor(p);
        return RSC_ERR_MISSING;
    }
    int32_t st = 0;
    // The header says how long the decoded container is: 9 bytes and the
    // payload length, in 64-bit arithmetic so that it cannot wrap.
    const uint64_t payload = RDM_PayloadLength(res);
    const int16_t a = qr::LoadSignedLE16(res);
    const int16_t b = qr::LoadSignedLE16(res + 2);
    // The two leading words choose the layout gates of ModelParse and must not be negative. Byte 4
    // must be 0, the value IRAC_DecompressResource writes after unpacking, so a container that is
    // still packed is refused.
    if (a < 0 || b < 0)
        st = RSC_ERR_VERSION;
    else if (res[4] != 0)
        st = RSC_ERR_METHOD;
    if (st == 0) {
        p->icm = alloc_array<IcmResourceData>(s, 1);
        p->mle = alloc_array<MleResourceData>(s, 1);
        p->esc = alloc_array<EscResourceData>(s, 1);
        p->rbm = alloc_array<RbmResourceData>(s, 1);
        if (!p->icm || !p->mle || !p->esc || !p->rbm) st = RSC_ERR_RECORDS;
    }
    // The chain stops at the first allocation that fails, and whichever it was, the caller sees
    // one common status.
    if (st == 0 && (LHT_Allocate(&p->lht, s) || SSS_Allocate(&p->sss, s) || YDS_Allocate(&p->yds, s) ||
                    NLM_Allocate(&p->nlm, s) || RLS_Allocate(&p->rls, s)))
        st = RSC_ERR_TABLE_MODULES;
    if (st == 0) {
        ModelParse parse(*p, res, kHeaderBytes + payload, a, b);
        st = parse.run();
    }
    // Reached whether or not the steps above succeeded, so the resource is handed back exactly
    // once. The tables read by ModelParse are copies and do not point into it.
    s.free_resource(s.model_resource_context, const_cast<uint8_t *>(res));
    if (st != 0) {
        RSC_Destructor(p);
        return st;
    }
    *out = p;
    return 0;
}

// Frees the parser and whatever it still holds, and accepts null. It serves both as the normal end
// and as the cleanup of a constructor that failed halfway, so members may be unset.
void RSC_Destructor(RscParser *p)
{
    if (!p) return;
    // Taken as a copy, because the parser's own services lie inside the memory that the last call
    // frees.
    const IracServices s = p->services;
    free_icm(s, p->icm);
    free_mle(s, p->mle);
    if (p->esc) {
        if (p->esc->colour_remap) {
            release(s, p->esc->colour_remap->input);
            release(s, p->esc->colour_remap->output);
        }
        release(s, p->esc->colour_remap);
    }
    release(s, p->esc);
    release(s, p->rbm);
    // A module that was transferred has a null pointer here, so it stays with its new owner.
    LHT_Free(&p->lht, s);
    SSS_Free(&p->sss, s);
    YDS_Free(&p->yds, s);
    NLM_Free(&p->nlm, s);
    RLS_Free(&p->rls, s);
    s.free(p);
}

// This getter and the three after it only lend a record: the parser keeps ownership, and the
// pointer must not be used after RSC_Destructor.
int32_t RSC_GetICMResourceData(const RscParser *p, IcmResourceData **out)
{
    *out = p->icm;
    return 0;
}
int32_t RSC_GetMLEResourceData(const RscParser *p, MleResourceData **out)
{
    *out = p->mle;
    return 0;
}
int32_t RSC_GetESCResourceData(const RscParser *p, EscResourceData **out)
{
    *out = p->esc;
    return 0;
}
int32_t RSC_GetRBMResourceData(const RscParser *p, RbmResourceData **out)
{
    *out = p->rbm;
    return 0;
}

template <class T>
static int32_t transfer(T **out, T *&held)
{
    *out = held;
    // Clearing the parser's pointer keeps RSC_Destructor from freeing a record the caller now
    // owns. A second transfer of the same record therefore yields null, with status 0 as before.
    held = nullptr;
    return 0;
}

// Unlike the getters, the transfer functions pass ownership on: the caller has to free the module,
// and it may outlive the parser.
int32_t RSC_TransferLht(LhtRecord **out, RscParser *p)
{
    return transfer(out, p->lht);
}
int32_t RSC_TransferSss(SssRecord **out, RscParser *p)
{
    return transfer(out, p->sss);
}
int32_t RSC_TransferYds(YdsRecord **out, RscParser *p)
{
    return transfer(out, p->yds);
}
int32_t RSC_TransferNlm(NlmRecord **out, RscParser *p)
{
    return transfer(out, p->nlm);
}
int32_t RSC_TransferRls(RlsRecord **out, RscParser *p)
{
    return transfer(out, p->rls);
}

} // namespace irac
