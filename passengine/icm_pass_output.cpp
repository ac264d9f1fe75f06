// The pass output: one pass as blocks of raster commands, per slot column and
// head one raster graphic with one masked line per nozzle.
#include <algorithm>
#include <cstring>
#include <climits>
#include <numeric>

#include "passengine/icm_engine.h"
#include "passengine/mle_coverage.h"
#include "passengine/mle_queries.h"
#include "passengine/pmc_complement.h"

namespace irac {
namespace {

int32_t floor_mod32(int64_t a, int64_t m)
{
    const int64_t r = a % m;
    return static_cast<int32_t>(r < 0 ? r + m : r);
}

// Everything one pass needs, looked up once.
struct Pass {
    IcmInstance *inst;
    const IcmResourceData *r;
    MleScheduler *mle;
    RbmBuffer *rb;
    QrcEncoder *enc;
    MaskSet *set;
    int32_t d;      // split divisor
    bool kind2;     // split table kind 2: rows and gradation follow the split phase
    bool multi;     // 14-byte raster heads
    bool coded;     // coded blocks
    int32_t repeat; // the raster buffer's repeat count
    // The loss-nozzle compensation, when a host runs it: the complement table
    // whose rows the complement entries name.
    bool running;    // the compensation runs: its pass ring moves on after the pass
    bool complement; // its pass-mask complement is on
    const uint8_t *complement_table;
    int32_t complement_width, complement_rows;
};

// A nozzle the complement entries leave alone keeps this value.
constexpr int32_t kNoComplement = INT32_MIN;

int32_t raster_of(const NozzleInfo &ni, int32_t k)
{
    return static_cast<int32_t>(ni.first_raster + (int64_t(ni.yds_shift) + k) * ni.pitch);
}

int16_t layer_of(const NozzleInfo &ni, int32_t i)
{
    return ni.lht_indexes ? ni.lht_indexes[i] : 0;
}

// The slot row's plane and source, or false for an empty row.
bool row_plane(const IcmInstance *inst, int32_t row, int32_t c, int16_t *p, int16_t *q)
{
    const int32_t at = row * inst->slot_cols + c;
    *p = inst->slot_planes[at];
    *q = inst->slot_sources[at];
    return *p != -1;
}

// The slot column of plane p, or -1.
int32_t column_of(const IcmInstance &inst, int16_t plane)
{
    for (int32_t c = 0; c < inst.slot_cols; ++c)
        for (int32_t row = 0; row < inst.slot_rows; ++row) {
            int16_t p, q;
            if (row_plane(&inst, row, c, &p, &q) && p == plane) return c;
        }
    return -1;
}

void grad_variant(const Pass &ps, int32_t c, int32_t offset)
{
    const int32_t v = ps.r->grad_variant_offset_count;
    if (v > 1)
        ps.set->grad_variant =
            static_cast<int16_t>(std::min(MLE_GetIndexNozzle(ps.mle, static_cast<int16_t>(c)) + offset, v - 1));
}

struct Blank {
    bool blank = true;
    bool held = true;   // every raster the block prints is still in the raster ring
    bool placed = true; // every row that prints has a sub-raster at its offset
    int32_t first, trailing;
    int16_t sub = 0;
};

Blank blank_test(const Pass &ps, int32_t c, int32_t h)
{
    const IcmInstance *inst = ps.inst;
    Blank b;
    b.first = b.trailing = inst->sub_line_bytes;
    // The ring holds the last head_height rasters stored.
    const int64_t held_from = int64_t(inst->stored) - inst->head_height;
    for (int32_t row = 0; row < inst->slot_rows; ++row) {
        int16_t p, q;
        if (!row_plane(inst, row, c, &p, &q)) continue;
        NozzleInfo *ni = nullptr;
        MLE_GetNozzleInfo(ps.mle, static_cast<int16_t>(h), p, &ni);
        b.sub = static_cast<int16_t>(ni->hpos - 1);
        const bool placed = b.sub >= 0 && b.sub < ps.r->overlap_count;
        for (int32_t k = ni->first_nozzle; k < ni->end_nozzle; ++k) {
            const int32_t i = k - ni->first_nozzle;
            if (!ni->codes[i]) continue;
            b.placed = b.placed && placed;
            const int32_t raster = raster_of(*ni, k);
            if (raster < held_from || raster >= inst->stored) b.held = false;
            int32_t f = 0, t = 0;
            if (RBM_GetSpacesize(ps.rb, raster, q, layer_of(*ni, i), b.sub, &f, &t)) {
                b.blank = false;
                b.first = std::min(b.first, f);
                b.trailing = std::min(b.trailing, t);
            }
        }
    }
    return b;
}

int32_t calc_hpos(const Pass &ps, int32_t sub, int32_t top)
{
    int64_t x = RBM_GetLeftOffset(ps.rb);
    if (top > 0) x += int64_t(top) * 8 / ps.r->bits_per_dot;
    const HshiftPassTable *t = ps.r->hshift_pass_table;
    if (!ps.inst->feature[13] || !t || !ps.inst->hshift || sub < 0 || sub >= ps.r->overlap_count)
        return static_cast<int32_t>(x + sub);
    const int32_t i = ps.inst->hshift->index;
    return static_cast<int32_t>(x * t->number / ps.r->horizontal_resolution +
                                t->positions[sub + ps.r->overlap_count * i]);
}

// Whether nozzle k lies in a zone two heads share, where the head-overlap masks apply.
bool in_overlap(const NozzleInfo &ni, int32_t k)
{
    const bool upper = k >= ni.upper_overlap_first && k < ni.upper_overlap_end && ni.upper_overlap_masks;
    const bool lower = k >= ni.lower_overlap_first && k < ni.lower_overlap_end && ni.lower_overlap_masks;
    return upper || lower;
}

// The first nozzle past k, a nozzle outside the shared zones, that has a pass mask or lies in a
// shared zone (or the line's end): those between print their lines without a mask, as k does.
int32_t plain_to(const NozzleInfo &ni, int32_t k)
{
    int32_t to = ni.end_nozzle;
    if (ni.upper_overlap_masks && ni.upper_overlap_first > k) to = std::min<int32_t>(to, ni.upper_overlap_first);
    if (ni.lower_overlap_masks && ni.lower_overlap_first > k) to = std::min<int32_t>(to, ni.lower_overlap_first);
    int32_t e = k + 1;
    for (const uint8_t *code = ni.codes + (e - ni.first_nozzle); e < to && (*code == 0 || (*code & 0x7F) == 1);
         ++e, ++code) {
    }
    return e;
}

// Whether nozzle k (entry i) will likely print its line as the estimate reads
// it: sub-raster 0, no pass mask, no head-overlap mask, no compensation.  Only
// a guess for what is worth keeping in the line store; a wrong one costs time.
bool sent_as_read(const Pass &ps, const NozzleInfo &ni, int32_t i, int32_t k)
{
    const int32_t x = ni.codes[i] & 0x7F;
    if (ni.hpos != 1 || ps.complement || x == 2 || x == 3 || x == 5 || x == 6 || x == 7) return false;
    return !in_overlap(ni, k);
}

// The estimate keeps the lines it codes in the encoder's line store while the
// block still looks like going out coded, so that a line sent as it was read
// is coded once.
bool rle_choice(const Pass &ps, int32_t c, int32_t h, int32_t n_h, int32_t start, int32_t width)
{
    QRC_ClearLineStore(ps.enc);
    if (ps.r->overlap_count >= 2 || ps.multi) return true;
    const IcmInstance *inst = ps.inst;
    const int64_t budget = int64_t(n_h) * width;
    int64_t z = -1, sum = 0;
    auto null_size = [&]() {
        if (z < 0) z = QRC_ClacRunLengthEncodingSize(ps.enc, inst->repeat_work + start, width);
        return z;
    };
    int32_t k = 0;
    for (int32_t row = 0; row < inst->slot_rows; ++row) {
        int16_t p, q;
        if (!row_plane(inst, row, c, &p, &q)) continue;
        NozzleInfo *ni = nullptr;
        MLE_GetNozzleInfo(ps.mle, static_cast<int16_t>(h), p, &ni);
        if (k < ni->first_nozzle) {
            sum += (ni->first_nozzle - k) * null_size();
            k = ni->first_nozzle;
        }
        if (ni->first_nozzle >= ni->end_nozzle) continue;
        if (sum > budget) return false;
        for (int32_t n = ni->first_nozzle; n < ni->end_nozzle; ++n) {
            const int32_t i = n - ni->first_nozzle;
            uint8_t *line = nullptr;
            if (ni->codes[i] && RBM_GetRasterdata(ps.rb, raster_of(*ni, n), q, layer_of(*ni, i), 0, &line))
                sum += sum <= int64_t(k) * width && sent_as_read(ps, *ni, i, n)
                           ? QRC_StoreLineSize(ps.enc, n, line + start, width)
                           : QRC_ClacRunLengthEncodingSize(ps.enc, line + start, width);
            else
                sum += null_size();
            ++k;
            if (n + 1 < ni->end_nozzle && sum > budget) return false;
        }
    }
    if (k < n_h) sum += (n_h - k) * null_size();
    return sum <= budget;
}

// The mask entry of a mask index for plane p: null where the CRPM cell is
// open, the index lies outside the table or the entry has no rows.
const MaskEntry *entry_of(const Pass &ps, int32_t mask, int16_t p, int16_t *kind)
{
    const CrpmTable *c = ps.set->crpm;
    *kind = 0;
    if (!c || !c->crpm_table || mask < 0 || mask >= c->crpm_rows) return nullptr;
    const int32_t e = c->crpm_table[c->crpm_cols * mask + p % c->crpm_cols];
    if (e < 0 || e >= ps.set->entry_count) return nullptr;
    const MaskEntry &entry = ps.set->dispol_entries[e];
    if (entry.def_index < 0) return nullptr;
    *kind = ps.r->mask_defs[entry.def_index].mask_kind;
    return &entry;
}

// The row offset a code 2 or 3 share of nozzle entry i prints through: a set kind's second half
// starts past the rows the head's first half has not used.
int64_t share_row_offset(const NozzleInfo &ni, int32_t i, const MaskEntry &e, int16_t f, bool first)
{
    int64_t m = ni.offsets[i];
    if (!first && (f & PMM_KIND_SET) && ni.head_pol_count > 0 && ni.head_pol_count < e.rows)
        m += e.rows - ni.head_pol_count;
    return m;
}

bool row_mask(const Pass &ps, const MaskEntry *e, int16_t f, int64_t m, bool first, int32_t v, int32_t top,
              MaskSlot *slot)
{
    if (!e || e->rows <= 0 || !e->first_mask) return false;
    if (ps.kind2) m /= ps.d;
    const int32_t row = floor_mod32(m, e->rows);
    const uint8_t *base = first ? e->first_mask : e->second_mask;
    slot->mask = base + size_t(row) * e->row_bytes +
                 ((f & PMM_KIND_GRADATION) ? size_t(ps.set->grad_variant) * e->variant_bytes : 0);
    slot->length = e->row_bytes;
    slot->start = static_cast<int16_t>(floor_mod32(int64_t(top) / ps.repeat + v, e->row_bytes));
    return true;
}

bool word_mask(const Pass &ps, bool inverse, int32_t hpos, MaskSlot *slot)
{
    const uint32_t *words = inverse ? ps.set->pol_words_inverse : ps.set->pol_words;
    if (!words || hpos < 1 || hpos > ps.r->overlap_count) return false;
    slot->mask = reinterpret_cast<const uint8_t *>(words + (hpos - 1));
    slot->length = 4;
    slot->start = 0;
    return true;
}

void mask_shifts(const Pass &ps, int32_t c, int32_t g)
{
    MaskSet &set = *ps.set;
    if (!set.colour_table) return;
    const int8_t *table = ps.r->hshift_table ? ps.r->hshift_table : set.made_hshift_table;
    const int32_t len = ps.r->hshift_table ? ps.r->hshift_table_count : 32;
    if (!table || len <= 0 || g < 0 || g >= set.colour_table_dims[0] || c >= set.colour_table_dims[1]) return;
    int32_t p1 = 0, p2 = 0;
    MLE_GetPOLPassNo(ps.mle, &p1, &p2);
    const int32_t e = set.colour_table[g * set.colour_table_dims[1] + c];
    set.hshift[0] = static_cast<int16_t>(4 * table[floor_mod32(int64_t(p1) + e, len)]);
    set.hshift[1] = static_cast<int16_t>(4 * table[floor_mod32(e, len)]);
    set.hshift[2] = static_cast<int16_t>(4 * table[floor_mod32(int64_t(p2) + e, len)]);
    set.hshift[3] = set.hshift[1];
}

int32_t shift_of(const MaskSet &set, int16_t f, bool first)
{
    if (f & PMM_KIND_SHIFT_SIGN) return set.hshift[first ? 0 : 2];
    if (f & PMM_KIND_SHIFT_2000) return set.hshift[first ? 1 : 3];
    return 0;
}

} // namespace

int32_t ICM_PrintingRows(void *ctx, int16_t head, int16_t plane, MlePlaneRows *out)
{
    IcmInstance &inst = *static_cast<IcmInstance *>(ctx);
    const IcmResourceData &r = *inst.icm_resource;
    const SplitTable *split = inst.feature[9] ? r.split_table : nullptr;
    *out = MlePlaneRows{1, 1, 0, plane, 0, 0, {}, -1 - plane, -1};
    const int32_t d = split ? split->split_count : 1;
    if (d < 1 || d > 31 || head < 0 || head >= inst.head_count) return -1;
    const int32_t c = column_of(inst, plane);
    if (c < 0) return -1;
    out->tag = c;
    out->block = head * inst.slot_cols + c;
    // The 14-byte raster head names the head it fires (h + 1), the 9-byte one only the colour.
    const int32_t named = r.multi_block_switch ? (head + 1) << 8 : 0;
    // Without a split table a block goes out under its column's code for its head.
    out->sent_as[0] = named | inst.head_codes[(inst.head_code_count > inst.slot_cols ? head : 0) * inst.slot_cols + c];
    // Planes that took their code from one entry of the ink-change table carry one ink of the
    // host's; any other plane is an ink of its own.
    out->asked = plane >= 0 && plane < kIcmInkPlanes ? inst.plane_entries[plane] : -1 - plane;
    int16_t source = -1;
    for (int32_t row = 0; row < inst.slot_rows; ++row) {
        int16_t p, q;
        if (row_plane(&inst, row, c, &p, &q) && p == plane) source = q;
    }
    // The rows of a column send the head's nozzles in turn: a row's nozzles that an earlier row of
    // the column sent are not sent again. Rows of one source print the same dots on one line.
    bool before = true;
    for (int32_t row = 0; row < inst.slot_rows; ++row) {
        int16_t p, q;
        if (!row_plane(&inst, row, c, &p, &q)) continue;
        if (q == source) {
            out->group = std::min<int32_t>(out->group, p);
            ++out->planes;
        }
        if (p == plane) before = false;
        if (!before) continue;
        NozzleInfo *ni = nullptr;
        MLE_GetNozzleInfo(inst.scheduler, head, p, &ni);
        out->from = std::max<int32_t>({out->from, ni->first_nozzle, ni->end_nozzle});
    }
    if (!split) return 0;
    out->rows = d;
    // The output loop sends no block for a row of code 0xFF.
    const int32_t base = (head * r.pol_colour_count + split->slot_columns[c]) * d;
    out->printing = 0;
    for (int32_t s = 0; s < d; ++s) {
        out->sent_as[s] = named | split->codes[base + s];
        if (split->codes[base + s] != 0xFF) out->printing |= 1 << s;
    }
    return 0;
}

namespace {

// The masks of nozzle k (entry i) of plane p; returns the mask state.
int32_t set_masks(const Pass &ps, const NozzleInfo &ni, int32_t i, int32_t k, int16_t p, int32_t top, bool skip_overlap)
{
    MaskSet &set = *ps.set;
    const int32_t x = ni.codes[i] & 0x7F;
    int32_t state = 0;
    int16_t f = 0;
    const MaskEntry *e = (x == 2 || x == 3 || x == 6 || x == 7) ? entry_of(ps, ni.masks[i], p, &f) : nullptr;
    MaskSlot &s0 = set.mask_slot[0];
    const bool rows = f & PMM_KIND_ROWS, rows_4f = f & 0x4F;
    switch (x) {
    case 1: break;
    case 2:
    case 3: {
        const bool first = x == 2;
        if (rows) {
            const int64_t m = share_row_offset(ni, i, *e, f, first);
            state = row_mask(ps, e, f, m, first, shift_of(set, f, first), top, &s0) ? 2 : 0;
        } else if (f & 0x10) {
            state = word_mask(ps, ni.pol_parity != 0, ni.hpos, &s0) ? 1 : 0;
        } else if (f & 0x20) {
            state = word_mask(ps, !first, ni.hpos, &s0) ? 1 : 0;
        }
        break;
    }
    case 5: state = word_mask(ps, ni.hpos != ni.hpos2, ni.hpos, &s0) ? 1 : 0; break;
    case 6:
    case 7: {
        const bool first = x == 6;
        if (rows_4f)
            state = row_mask(ps, e, f, ni.offsets[i], first, shift_of(set, f, first), top, &s0) ? 2 : 0;
        else
            state = word_mask(ps, !first, ni.hpos, &s0) ? 1 : 0;
        break;
    }
    default: break;
    }
    if (x != 1) ps.inst->mask_fn = PMM_Masking_RasterData_pol;
    // The complement prints this raster with this head alone: its partner's nozzle is lost.
    if (skip_overlap) return state;

    // Head overlap zones.
    const bool upper = k >= ni.upper_overlap_first && k < ni.upper_overlap_end && ni.upper_overlap_masks;
    const bool lower = !upper && k >= ni.lower_overlap_first && k < ni.lower_overlap_end && ni.lower_overlap_masks;
    if (!upper && !lower) return state;
    const int32_t j = k - (upper ? ni.upper_overlap_first : ni.lower_overlap_first);
    int16_t g = 0;
    const MaskEntry *oe = entry_of(ps, upper ? ni.upper_overlap_masks[j] : ni.lower_overlap_masks[j], p, &g);
    MaskSlot &slot = set.mask_slot[state == 0 ? 0 : 1];
    if (g & PMM_KIND_ROWS) {
        const int32_t v = (g & PMM_KIND_SHIFT_SIGN) ? set.hshift[0] : (g & PMM_KIND_SHIFT_2000) ? set.hshift[1] : 0;
        if (row_mask(ps, oe, g, j, upper, v, top, &slot)) state = state == 0 ? 2 : state == 1 ? 4 : 5;
    } else if (g & PMM_KIND_WORD) {
        if (word_mask(ps, !upper, ni.hpos, &slot)) state = state == 0 ? 1 : state == 1 ? 3 : 4;
    }
    ps.inst->mask_fn = state > 2 ? PMM_Masking_RasterData_polpol : PMM_Masking_RasterData_pol;
    return state;
}

} // namespace

bool ICM_SplitsADot(const uint8_t *lets, int32_t width, int32_t bits)
{
    // A dot's bits are not all equal where some bit of it differs from the one above it.  Each
    // 64-bit word is read at once; the bit above a dot's top bit lies in the next dot, and is
    // left out.
    const uint64_t within = bits == 2 ? 0x5555555555555555u : bits == 4 ? 0x7777777777777777u : 0x7F7F7F7F7F7F7F7Fu;
    uint64_t differ = 0;
    int32_t b = 0;
    for (; b + 8 <= width; b += 8) {
        uint64_t v;
        std::memcpy(&v, lets + b, 8);
        differ |= v ^ (v >> 1);
    }
    if (b < width) {
        uint64_t v = 0;
        std::memcpy(&v, lets + b, size_t(width - b));
        differ |= v ^ (v >> 1);
    }
    return (differ & within) != 0;
}

namespace {

// What a nozzle that takes a mask lets through (ICM_NozzleLets), `c` its plane's slot column.
[[gnu::noinline]] int32_t masked_lets(IcmInstance &inst, int32_t c, int16_t plane, const NozzleInfo &ni, int32_t i,
                                      int32_t k, uint8_t *lets, int32_t width)
{
    const IcmResourceData &r = *inst.icm_resource;
    const SplitTable *split = inst.feature[9] ? r.split_table : nullptr;
    Pass ps{};
    ps.inst = &inst;
    ps.r = &r;
    ps.mle = inst.scheduler;
    ps.set = &inst.masks;
    ps.d = split ? split->split_count : 1;
    ps.kind2 = split && split->value == 2;
    ps.repeat = inst.repeat > 0 ? inst.repeat : 1;
    // Which masks the nozzle takes does not follow the shifts or the gradation variant, only
    // what they let through: a nozzle that takes none prints its line whole.  The output loop
    // sets both again before it masks a line, as below.
    if (set_masks(ps, ni, i, k, plane, 0, false) == 0) return kMleLetsWhole;
    // As the output loop sets them for the nozzle's column, sub-block and head.
    grad_variant(ps, c, ps.kind2 ? ps.d - 1 - floor_mod32(k, ps.d) : 0);
    mask_shifts(ps, c, ni.heads[i]);
    std::memset(lets, 0xFF, size_t(width));
    // The masks line up with the line's bytes wherever its blank start is cut.
    set_masks(ps, ni, i, k, plane, 0, false);
    inst.mask_fn(lets, width, ps.set, lets);
    // A dot is printed by one nozzle whole: masks that let part of its bits through print it by two.
    const int32_t bits = r.bits_per_dot;
    if (bits != 2 && bits != 4 && bits != 8) return 0;
    return ICM_SplitsADot(lets, width, bits) ? 1 : 0;
}

} // namespace

int32_t ICM_NozzleLets(void *ctx, int16_t head, int16_t plane, const MlePlaneRows *rows, const NozzleInfo *ni,
                       int32_t i, int32_t k, uint8_t *lets, int32_t width, int32_t *whole_to)
{
    IcmInstance &inst = *static_cast<IcmInstance *>(ctx);
    // The plane's slot column, as ICM_PrintingRows found it for these rows.
    const int32_t c = rows ? rows->tag : -1;
    if (c < 0 || c >= inst.slot_cols || head < 0 || head >= inst.head_count) return -1;
    const SplitTable *split = inst.feature[9] ? inst.icm_resource->split_table : nullptr;
    if (split && split->split_count < 1) return -1;
    // Most nozzles print without a mask: no pass mask, outside the zones two heads share.
    if ((ni->codes[i] & 0x7F) == 1 && !in_overlap(*ni, k)) {
        // So do the nozzles after it, up to the next one with a pass mask or the next shared zone.
        if (whole_to) *whole_to = plain_to(*ni, k);
        return kMleLetsWhole;
    }
    return masked_lets(inst, c, plane, *ni, i, k, lets, width);
}

int32_t ICM_MaskPasses(const IcmInstance *inst)
{
    // The shifts index their table by the pass numbers, modulo its length (mask_shifts).
    if (!inst->masks.colour_table) return 0;
    const int32_t len = inst->icm_resource->hshift_table ? inst->icm_resource->hshift_table_count : 32;
    return len > 0 ? len : 0;
}

int32_t ICM_JudgedWidth(const IcmInstance *inst)
{
    // Every mask repeats across the line with its row's bytes (the word masks with 4): one period
    // of them all shows every position, unless the line is shorter.
    constexpr int64_t kLongest = 1 << 9;
    const MaskSet &set = inst->masks;
    int64_t period = 4;
    for (int32_t e = 0; e < set.entry_count && period <= kLongest; ++e) {
        const int64_t n = set.dispol_entries[e].row_bytes;
        if (n > 0) period = period / std::gcd(period, n) * n;
    }
    const int64_t line = inst->sub_line_bytes;
    return static_cast<int32_t>(std::max<int64_t>(0, std::min({period, line, kLongest})));
}

void ICM_CoverageKey(IcmInstance *inst, IcmVerdictKey *out)
{
    const IcmResourceData &r = *inst->icm_resource;
    MleCoverageKey k{};
    MLE_CoverageKey(inst->scheduler, &k);
    MleKeyHash model, mode, planes, masks;
    model.add(k.model).add(r.bits_per_dot).add(r.overlap_count).add(r.multi_block_switch).add(r.stacked_ht_flag);
    model.add(r.pol_colour_count).add(r.grad_variant_offset_count).add(r.hshift_table, r.hshift_table_count);
    for (int32_t i = 0; r.mask_defs && i < r.mask_def_count; ++i) model.add(r.mask_defs[i].mask_kind);
    if (const SplitTable *t = r.split_table)
        model.add(t->value).add(t->codes, int64_t(r.head_info->head_count) * r.pol_colour_count * t->split_count);
    mode.add(inst->identifier.mode_key).add(r.mode_flags).add(inst->feature, 16);
    planes.add(k.planes).add(inst->plane_codes, inst->out_plane_count).add(inst->plane_entries, kIcmInkPlanes);
    planes.add(inst->slot_planes, int64_t(inst->slot_rows) * inst->slot_cols);
    planes.add(inst->slot_sources, int64_t(inst->slot_rows) * inst->slot_cols).add(inst->slot_cols);
    planes.add(inst->head_count).add(inst->head_codes, inst->head_code_count);
    if (const SplitTable *t = r.split_table) planes.add(t->slot_columns, 32);
    PMM_AddMaskKey(masks, inst->masks, r);
    masks.add(inst->repeat);
    *out = IcmVerdictKey{
        model.value(),  mode.value(),  inst->identifier.paper_source, k.schedule,           k.length,
        planes.value(), masks.value(), ICM_JudgedWidth(inst),         ICM_MaskPasses(inst), inst->coverage_walk};
}

bool ICM_SameVerdictKey(const IcmVerdictKey &a, const IcmVerdictKey &b)
{
    bool same = a.model == b.model;
    same = same && a.mode == b.mode;
    same = same && a.paper_source == b.paper_source;
    same = same && a.schedule == b.schedule;
    same = same && a.length == b.length;
    same = same && a.planes == b.planes;
    same = same && a.masks == b.masks;
    same = same && a.width == b.width;
    same = same && a.mask_passes == b.mask_passes;
    same = same && a.walk == b.walk;
    return same;
}

namespace {

// The compensation's view of row (h, p) of the pass for sub-block s: per
// head-local nozzle the value a complement entry gave it (kNoComplement for
// none) and whether its head-overlap mask is skipped.  Null arrays when the
// compensation has no entry for the plane's ink.  In split-ink mode the
// compensation counts the nozzles of each colour of a line on their own (real
// nozzle i of the sub-block's colour is head-local nozzle s + D i); the
// sub-block's code is that colour.  The compensation's queries reuse the
// scheduler's nozzle record, so the caller asks for it again afterwards.
int32_t complement_row(const Pass &ps, int32_t h, int16_t p, int32_t n_h, int32_t s, uint8_t code,
                       const int32_t **values, const uint8_t **skip)
{
    IcmInstance *inst = ps.inst;
    *values = nullptr;
    *skip = nullptr;
    const CcmnArea *a = inst->lnc->common;
    const int16_t ink = CCMN_InkOfPlane(a, p);
    const bool split = a->split != 0;
    uint8_t colour = code;
    if (ink < 0 || (!split && !CCMN_InkColourOnHead(a, ink, static_cast<int16_t>(h), &colour))) return 0;
    if (n_h > inst->complement_nozzles) return PMC_ERR_WORK;
    // The sub-block's nozzles k = s + D i, i < real: real nozzle i of the colour.
    const int32_t d = split ? ps.d : 1;
    const int32_t from = split ? s : 0;
    const int32_t real = d > 0 ? (n_h - from + d - 1) / d : 0;
    NozzleInfo *ni = nullptr;
    MLE_GetNozzleInfo(ps.mle, static_cast<int16_t>(h), p, &ni);
    const int32_t first = ni->first_nozzle, end = std::min<int32_t>(ni->end_nozzle, n_h);
    const int32_t zones[2][2] = {{ni->upper_overlap_first, ni->upper_overlap_end},
                                 {ni->lower_overlap_first, ni->lower_overlap_end}};
    for (int32_t i = 0; i < real; ++i) {
        const int32_t k = from + d * i;
        inst->complement_codes[i] = k >= first && k < end ? ni->codes[k - first] : 0;
        inst->complement_values[i] = kNoComplement;
    }
    if (int32_t st = LNC_UpdatePassMaskInfo(inst->lnc, ps.mle, ink, static_cast<int16_t>(h), static_cast<int16_t>(real),
                                            colour, inst->complement_codes, inst->complement_values))
        return st;
    // Back to head-local nozzles: k = from + d i >= i, so going down no value
    // is overwritten before it is moved.
    for (int32_t i = real - 1; i >= 0 && d > 1; --i) inst->complement_values[from + d * i] = inst->complement_values[i];
    for (int32_t k = 0; k < n_h; ++k) inst->complement_skip[k] = 0;
    for (const auto &zone : zones)
        for (int32_t k = std::max(zone[0], first); k < std::min(zone[1], end); ++k) {
            if ((k - from) % d != 0) continue;
            const int32_t st = LNC_IsSkipOlMaskProc(inst->lnc, ps.mle, ink, static_cast<int16_t>(h),
                                                    static_cast<int16_t>((k - from) / d), colour);
            if (st < 0 || st > 1) return st;
            inst->complement_skip[k] = static_cast<uint8_t>(st);
        }
    *values = inst->complement_values;
    *skip = inst->complement_skip;
    return 0;
}

// A nozzle that a complement entry rewrote prints its raster through row
// `value` of the complement table instead of its pass masks (the table's rows
// share each raster out among the passes that cover it, lost nozzles
// included); a row outside the table prints nothing.
const uint8_t *complement_line(const Pass &ps, const uint8_t *src, int32_t width, int32_t top, int32_t value)
{
    if (!ps.complement_table || ps.complement_width <= 0 || value < 0 || value >= ps.complement_rows) return nullptr;
    const int32_t w = ps.complement_width;
    const uint8_t *row = ps.complement_table + size_t(value) * w;
    uint8_t *dst = ps.inst->line_work;
    int32_t pos = floor_mod32(int64_t(top) / ps.repeat, w);
    for (int32_t i = 0; i < width; ++i) {
        dst[i] = static_cast<uint8_t>(src[i] & row[pos]);
        if (++pos == w) pos = 0;
    }
    return dst;
}

// The lines of one (sub-)block; `line` takes a data line or null for a null
// line, and the head-local nozzle of the line.
template <class Line>
int32_t block_lines(const Pass &ps, int32_t c, int32_t h, int32_t n_h, int32_t s, uint8_t code, int32_t start,
                    int32_t width, int32_t top, Line line)
{
    IcmInstance *inst = ps.inst;
    int32_t k = s;
    for (int32_t row = 0; row < inst->slot_rows; ++row) {
        int16_t p, q;
        if (!row_plane(inst, row, c, &p, &q)) continue;
        const int32_t *complement = nullptr;
        const uint8_t *skip = nullptr;
        if (ps.complement)
            if (int32_t st = complement_row(ps, h, p, n_h, s, code, &complement, &skip)) return st;
        NozzleInfo *ni = nullptr;
        MLE_GetNozzleInfo(ps.mle, static_cast<int16_t>(h), p, &ni);
        for (; k < ni->first_nozzle; k += ps.d)
            if (int32_t st = line(nullptr, k)) return st;
        for (; k < ni->end_nozzle; k += ps.d) {
            const int32_t i = k - ni->first_nozzle;
            uint8_t *data = nullptr;
            int32_t st;
            if (ni->codes[i] && RBM_GetRasterdata(ps.rb, raster_of(*ni, k), q, layer_of(*ni, i), ni->hpos - 1, &data)) {
                if (complement && k < n_h && complement[k] != kNoComplement) {
                    st = line(complement_line(ps, data + start, width, top, complement[k]), k);
                    if (st) return st;
                    continue;
                }
                mask_shifts(ps, c, ni->heads[i]);
                if (set_masks(ps, *ni, i, k, p, top, skip && k < n_h && skip[k]) == 0) {
                    st = line(data + start, k);
                } else {
                    inst->mask_fn(data + start, width, ps.set, inst->line_work);
                    st = line(inst->line_work, k);
                }
            } else {
                st = line(nullptr, k);
            }
            if (st) return st;
        }
    }
    for (; k < n_h; k += ps.d)
        if (int32_t st = line(nullptr, k)) return st;
    return 0;
}

int32_t send_block(const Pass &ps, int32_t c, int32_t h, uint8_t code, int32_t s, int32_t start, int32_t width,
                   int32_t top, bool rle)
{
    IcmInstance *inst = ps.inst;
    const int32_t n_h = ps.r->head_info->head_nozzles[h];
    const int32_t lines = n_h / ps.d;
    if (ps.coded) {
        int64_t sum = 0;
        int32_t st = block_lines(ps, c, h, n_h, s, code, start, width, top, [&](const uint8_t *line, int32_t) {
            const int32_t n =
                line ? QRC_EncodeRastergraphics(ps.enc, line, width) : QRC_EncodeNullRastergraphics(ps.enc, width);
            if (n < 0) return static_cast<int32_t>(QRC_ERR_BEYOND_BUFFER);
            sum += n;
            return 0;
        });
        if (st == 0)
            st = QRC_SendRasterImage_head_multi(ps.enc, static_cast<uint8_t>(h + 1), code, width,
                                                static_cast<int32_t>(sum), lines, 1);
        if (st) {
            // Nothing of a failed block goes out: its coded lines are dropped, so that the
            // buffer starts empty for the next block.
            ps.enc->coded_fill = 0;
            return st;
        }
        return QRC_SendRasterImage_data_multi(ps.enc, nullptr);
    }
    int32_t st = ps.multi ? QRC_SendRasterImage_head_multi(ps.enc, static_cast<uint8_t>(h + 1), code, width,
                                                           width * lines, lines, 0)
                          : QRC_SendRasterImage_head(ps.enc, code, width, lines, rle ? 1 : 0, inst->repeat_work);
    if (st) return st;
    return block_lines(ps, c, h, n_h, s, code, start, width, top, [&](const uint8_t *line, int32_t k) {
        if (ps.multi) return QRC_SendRasterImage_data_multi(ps.enc, line ? line : inst->repeat_work);
        return line ? QRC_SendRasterImage_data_stored(ps.enc, k, line)
                    : QRC_SendRasterImage_data(ps.enc, inst->repeat_work, 1);
    });
}

// The compensation's search over the coming passes, before the pass's own
// head table is built (the search walks the head table over those passes).
int32_t complement_start(IcmInstance *inst, Pass &ps)
{
    if (!LNC_IsRunning(inst->lnc)) return 0;
    const IcmResourceData &r = *inst->icm_resource;
    if (!inst->complement_codes) {
        int32_t n = 0;
        for (int32_t h = 0; h < inst->head_count; ++h) n = std::max<int32_t>(n, r.head_info->head_nozzles[h]);
        const IracServices &s = inst->services;
        inst->complement_codes = alloc_array<uint8_t>(s, uint64_t(n));
        inst->complement_values = alloc_array<int32_t>(s, uint64_t(n));
        inst->complement_skip = alloc_array<uint8_t>(s, uint64_t(n));
        if (!inst->complement_codes || !inst->complement_values || !inst->complement_skip) {
            release(s, inst->complement_codes);
            release(s, inst->complement_values);
            release(s, inst->complement_skip);
            return PMC_ERR_WORK;
        }
        inst->complement_nozzles = n;
    }
    if (int32_t st = LNC_Proc(inst->lnc, r.lnc_block, inst->scheduler)) return st;
    ps.running = true;
    ps.complement = PMC_GetOnOff(inst->lnc->pmc) != 0;
    int32_t size = 0;
    LNC_GetPOLMaskTable(inst->lnc, r.lnc_block, &size, &ps.complement_width, &ps.complement_rows, &ps.complement_table);
    return 0;
}

} // namespace

int32_t ICM_SendPass(IcmInstance *inst)
{
    Pass ps{};
    if (int32_t st = complement_start(inst, ps)) return st;
    if (int32_t st = MLE_MakeHeadTable(inst->scheduler)) return st;
    const IcmResourceData &r = *inst->icm_resource;
    const SplitTable *split = inst->feature[9] ? r.split_table : nullptr;
    ps.inst = inst;
    ps.r = &r;
    ps.mle = inst->scheduler;
    ps.rb = inst->raster_buffer;
    ps.enc = inst->encoder;
    ps.set = &inst->masks;
    ps.d = split ? split->split_count : 1;
    ps.kind2 = split && split->value == 2;
    ps.multi = r.multi_block_switch != 0;
    ps.coded = ps.multi && QRC_CheckCompress(inst->encoder);
    ps.repeat = inst->repeat > 0 ? inst->repeat : 1;
    bool moved = false;
    for (int32_t c = 0; c < inst->slot_cols; ++c) {
        if (!ps.kind2) grad_variant(ps, c, 0);
        for (int32_t h = 0; h < inst->head_count; ++h) {
            const Blank b = blank_test(ps, c, h);
            // A raster not yet stored, or overwritten by one a ring length
            // below it, would print another raster's dots: the model's
            // geometry does not fit its head height.
            if (!b.held) return RSC_ERR_MALFORMED;
            // A head the pass gives no sub-raster to print from (no layer set its offset, or one
            // past the mode's sub-rasters) would lose its rasters' dots as blank lines.
            if (!b.placed) return MLE_ERR_UNIT;
            if (b.blank) continue;
            if (!moved) {
                if (int32_t st = QRC_SendVPos(inst->encoder, MLE_GetVPos(inst->scheduler))) return st;
                moved = true;
            }
            const int32_t top = RBM_CalcRasterTop(inst->raster_buffer, b.first);
            const int32_t hx = calc_hpos(ps, b.sub, top);
            int32_t start = 0, width = 0;
            if (int32_t st = RBM_CalcRasterGraphicsWidth(inst->raster_buffer, top, b.trailing, &start, &width))
                return st;
            if (width & 1) {
                // The line work buffer and the raster lines keep a guard for this byte.
                inst->line_work[width] = 0;
                ++width;
            }
            const bool rle = !ps.multi && rle_choice(ps, c, h, r.head_info->head_nozzles[h], start, width);
            for (int32_t s = 0; s < ps.d; ++s) {
                uint8_t code;
                if (split) {
                    const int32_t base = (h * r.pol_colour_count + split->slot_columns[c]) * ps.d;
                    code = split->codes[base + s];
                } else {
                    code = inst->head_codes[(inst->head_code_count > inst->slot_cols ? h : 0) * inst->slot_cols + c];
                }
                if (ps.kind2) grad_variant(ps, c, ps.d - 1 - s);
                if (split && code == 0xFF) continue;
                int32_t st = QRC_SendHPos(inst->encoder, hx);
                if (st == 0) st = send_block(ps, c, h, code, s, start, width, top, rle);
                if (st == 0) st = QRC_SendCR(inst->encoder);
                if (st) return st;
            }
        }
    }
    if (ps.running) LNC_Next(inst->lnc, inst->scheduler);
    return 0;
}

void ICM_Masking_RasterData_similar4color1(const uint8_t *, int32_t, const MaskSet *, uint8_t *) {}
void ICM_Masking_RasterData_similar4color2(const uint8_t *, int32_t, const MaskSet *, uint8_t *) {}
void ICM_Masking_RasterData_similar4color3(const uint8_t *, int32_t, const MaskSet *, uint8_t *) {}

} // namespace irac
