/*
 * Turns the mask definitions of a resource into pairs of bit rows and ANDs mask rows onto raster
 * bytes. Building runs in stages: a CRPM table maps a pass row and a colour column to an entry
 * number, entries in use are marked, F-trans rows are merged or extended, and then one generator
 * per kind fills the rows. The results live in a MaskSet, which owns them until PMM_Free.
 * PMM_Alloc_POLMaskPattern must run before PMM_ReAlloc_POLMaskPattern, which does nothing without
 * the CRPM header. Word masks take a separate path: PMM_Alloc_POLMaskWork makes them and
 * PMM_ShiftPOLMaskPattern turns them per sub-raster.
 */
#include "passengine/pmm_masks.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "passengine/icm_engine.h"
#include "passengine/mle_queries.h"
#include "passengine/rbm_buffer.h"

namespace irac {
namespace {

using U64 = uint64_t;

// Bits pushed out on the right come back on the left. Zero is handled apart because the left shift
// would then be by 64, which is undefined for a 64-bit value.
U64 rotr64(U64 v, int32_t s)
{
    s &= 63;
    return s == 0 ? v : (v >> s) | (v << (64 - s));
}

// An entry is two consecutive 32-bit words with the high half first, so entry 3 is read from words
// 6 and 7.
U64 pattern64(const uint32_t *words, int32_t entry)
{
    return U64(words[2 * entry]) << 32 | words[2 * entry + 1];
}

// Writing byte by byte fixes the order on any host: the top bit of the value becomes the top bit
// of the first byte, which keeps a rotation continuous across byte borders.
void store_be64(uint8_t *p, U64 v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

// The C++ remainder takes the sign of the dividend, so a negative one is lifted by m: -8 modulo 64
// gives 56. The modulus must be positive.
int32_t nonneg_mod(int64_t a, int64_t m)
{
    const int64_t r = a % m;
    return static_cast<int32_t>(r < 0 ? r + m : r);
}

// Which generator a definition takes: the first kind test that holds.
enum class Kind { gradation, rotation, matrix, set, word, none };

// A definition may carry several kind bits, so the order of the tests decides which generator
// wins. The unsigned cast keeps a set top bit from spreading into the upper half of the int.
Kind kind_of(int16_t raw)
{
    const uint16_t k = static_cast<uint16_t>(raw);
    if (k & PMM_KIND_GRADATION) return Kind::gradation;
    if (k & PMM_KIND_ROTATION) return Kind::rotation;
    if (k & PMM_KIND_MATRIX) return Kind::matrix;
    if (k & PMM_KIND_SET) return Kind::set;
    if (k & PMM_KIND_WORD) return Kind::word;
    return Kind::none;
}

bool uses_shift(int16_t kind)
{
    return static_cast<uint16_t>(kind) & (PMM_KIND_SHIFT_SIGN | PMM_KIND_SHIFT_2000);
}

// The level of row k of n from a (low, high) range.
int32_t range_level(const int16_t *range, int32_t k, int32_t n)
{
    // Slot 0 of the range is not read here. With low 10, high 13 and n = 4, d is 4 and rows 0 to 3
    // get q = 1, 2, 3, 4, hence levels 11, 12, 13 and 13. The last row has q equal to d, and
    // without the special case it would land one above the high end. n must not be zero.
    const int32_t lo = range[1], hi = range[2];
    const int32_t d = hi - lo + 1;
    const int32_t q = d * (k + 1) / n;
    return q == d ? hi : lo + q;
}

// The pointers are borrowed, either from the resource or from the tables the MaskSet keeps, so
// nothing is released through this struct.
struct Tables {
    const uint8_t *rot64;
    int32_t rot64_count;
    const uint8_t *rot32;
    int32_t rot32_count;
};

// The resource's rotation table, or the one generated for the modulus when
// the resource has none.
int32_t rotation_table(const uint8_t *given, int16_t count, bool needed, uint8_t *&made, int32_t modulus, int32_t code,
                       const IracServices &s, const uint8_t **table, int32_t *length)
{
    *table = given;
    *length = count;
    // A table that is not needed is passed on as given, possibly with length 0, since no generator
    // will index it.
    if (!needed || count > 0) return 0;
    if (!made) {
        // The generated table leaves out zero, hence modulus - 1 entries: 63 or 31. It is stored
        // in the MaskSet through the reference, so later rebuilds find it and do not make it
        // again.
        made = alloc_array<uint8_t>(s, modulus - 1);
        if (!made) return code;
        PMM_MakeRotationTable(made, modulus);
    }
    *table = made;
    *length = modulus - 1;
    return 0;
}

int32_t rotation_tables(MaskSet &set, const IcmResourceData &r, bool need64, bool need32, const IracServices &s,
                        Tables *t)
{
    if (int32_t st = rotation_table(r.rot_table_64, r.rot_table_64_count, need64, set.made_rot_table_64, 64,
                                    PMM_ERR_ROT_TABLE_64, s, &t->rot64, &t->rot64_count))
        return st;
    return rotation_table(r.rot_table_32, r.rot_table_32_count, need32, set.made_rot_table_32, 32, PMM_ERR_ROT_TABLE_32,
                          s, &t->rot32, &t->rot32_count);
}

// If one of the two allocations fails, the other stays in the entry, where free_entries finds it
// later; the generators therefore return the error without any cleanup.
int32_t alloc_masks(MaskEntry &e, uint64_t bytes, const IracServices &s, int32_t code)
{
    e.first_mask = alloc_array<uint8_t>(s, bytes);
    e.second_mask = alloc_array<uint8_t>(s, bytes);
    return e.first_mask && e.second_mask ? 0 : code;
}

// Each row starts from the pattern of its level and holds eight 64-bit groups, each one the
// previous group rotated further, so the shifts add up along the row. The second mask is the
// bitwise complement. Bit 0 of the kind picks the 64 table with single steps; otherwise the 32
// table is used with doubled, hence even, shifts.
int32_t make_gradation(MaskEntry &e, const MaskDef &d, int32_t n, const IcmResourceData &r, const Tables &t,
                       const IracServices &s)
{
    const bool bit0 = d.mask_kind & 1;
    const uint8_t *table = bit0 ? t.rot64 : t.rot32;
    const int32_t len = bit0 ? t.rot64_count : t.rot32_count;
    const int32_t mult = bit0 ? 1 : 2;
    // A mode without variant offsets has one variant of offset 0.
    const int32_t variants = r.grad_variant_offset_count > 0 ? r.grad_variant_offset_count : 1;
    e.row_bytes = 64;
    e.rows = n;
    e.variant_bytes = n * 64;
    if (int32_t st = alloc_masks(e, uint64_t(variants) * n * 64, s, PMM_ERR_GRADATION_ROWS)) return st;
    for (int32_t v = 0; v < variants; ++v) {
        const int32_t offset = r.grad_variant_offset_count > 0 ? r.grad_variant_offsets[v] : 0;
        // The table position runs on from row to row but restarts for each variant, so variants
        // differ by their offset alone.
        int32_t index = 0;
        for (int32_t m = 0; m < n; ++m) {
            int32_t entry;
            if (d.values) {
                entry = d.values[m];
            } else {
                const int32_t level = range_level(d.range_extra, m, n);
                // Levels count from 1 while patterns count from 0: level 1 takes pattern 0, and
                // level 0 is folded onto it as well instead of indexing before the table.
                entry = level < 1 ? 0 : level - 1;
            }
            U64 value = pattern64(r.grad_level_patterns, entry);
            uint8_t *first = e.first_mask + (size_t(v) * n + m) * 64;
            uint8_t *second = e.second_mask + (size_t(v) * n + m) * 64;
            for (int32_t g = 0; g < 8; ++g) {
                // The table is walked cyclically. An offset may push the sum below zero: table
                // value 5 with offset -9 and mult 2 gives -8, which becomes a right rotation by
                // 56.
                const int32_t shift = nonneg_mod((int32_t(table[index++ % len]) + offset) * mult, 64);
                value = rotr64(value, shift);
                store_be64(first + 8 * g, value);
                store_be64(second + 8 * g, ~value);
            }
        }
    }
    return 0;
}

// All rows are windows into one sequence in which each value is the previous one rotated by the
// next table entry. Bit 2 of the kind chooses between the 64 and the 32 table, and the latter
// again works with doubled shifts.
int32_t make_rotation(MaskEntry &e, const MaskDef &d, int32_t n, const IcmResourceData &r, const Tables &t,
                      const IracServices &s)
{
    const bool bit2 = d.mask_kind & 4;
    const uint8_t *table = bit2 ? t.rot64 : t.rot32;
    const int32_t len = bit2 ? t.rot64_count : t.rot32_count;
    const int32_t mult = bit2 ? 1 : 2, modulus = bit2 ? 64 : 32;
    int32_t sum = 0;
    for (int32_t i = 0; i < len; ++i) sum += table[i];
    const int32_t rest = sum % modulus;
    // The sequence repeats once the table has been walked often enough for the total rotation to
    // be a multiple of the modulus. The generated 32 table sums to 496, which leaves 16; gcd(16,
    // 32) is 16, so two walks are needed and the period is 31 * 2 = 62.
    const int32_t period = len * (rest == 0 ? 1 : modulus / std::gcd(rest, modulus));
    e.row_bytes = 64;
    // Rows past the period would repeat earlier ones, so they are not stored. An entry can thus
    // hold fewer rows than asked for, and readers must wrap the row number at e.rows, as
    // PMM_GetPOLMaskGrad does.
    e.rows = n < period ? n : period;
    e.variant_bytes = e.rows * 64;
    if (int32_t st = alloc_masks(e, uint64_t(e.rows) * 64, s, PMM_ERR_ROTATION_ROWS)) return st;
    // Row r, group g is V_(r + 180 g): the sequence runs 1260 values past the rows.
    const int32_t count = e.rows + 1260;
    U64 *seq = alloc_array<U64>(s, count);
    if (!seq) return PMM_ERR_ROTATION_ROWS;
    U64 v = pattern64(bit2 ? r.rot_pattern_64 : r.rot_pattern_32, 0);
    for (int32_t k = 0; k < count; ++k) {
        v = rotr64(v, (int32_t(table[k % len]) * mult) % 64);
        seq[k] = v;
    }
    for (int32_t row = 0; row < e.rows; ++row)
        for (int32_t g = 0; g < 8; ++g) {
            store_be64(e.first_mask + size_t(row) * 64 + 8 * g, seq[row + 180 * g]);
            store_be64(e.second_mask + size_t(row) * 64 + 8 * g, ~seq[row + 180 * g]);
        }
    s.free(seq);
    return 0;
}

// Each row is a threshold pattern drawn by d_mask at the row's own level. The definition must have
// its matrix_extra, which supplies the row width, the matrix number and the row step.
int32_t make_matrix(MaskEntry &e, const MaskDef &d, int32_t n, const IcmResourceData &r, const IracServices &s)
{
    const MaskMatrixExtra &x = *d.matrix_extra;
    e.row_bytes = x.row_bytes;
    e.rows = n;
    e.variant_bytes = n * x.row_bytes;
    if (int32_t st = alloc_masks(e, uint64_t(n) * x.row_bytes, s, PMM_ERR_THRESHOLD_ROWS)) return st;
    const ThresholdMatrix &m = r.threshold_matrices[x.matrix];
    // The row width is given in bytes while d_mask counts dots: 64 bytes at 2 bits per dot are 256
    // dots.
    const int32_t pixels = x.row_bytes * 8 / r.bits_per_dot;
    for (int32_t k = 0; k < n; ++k) {
        int32_t level;
        // A range takes precedence over explicit values here, the reverse of make_gradation. Range
        // levels are raised to at least 1, while an explicit value is cut to its low byte and may
        // be 0.
        if (d.range_extra) {
            level = range_level(d.range_extra, k, n);
            if (level < 1) level = 1;
        } else {
            level = static_cast<uint8_t>(d.values[k]);
        }
        d_mask(r.bits_per_dot, k, pixels, n, level, m, x.step, e.first_mask + size_t(k) * x.row_bytes,
               e.second_mask + size_t(k) * x.row_bytes);
    }
    return 0;
}

// The rows are copied from a stored pattern set instead of being computed. The upper half of the
// set feeds the second mask, so the two masks need not be complements of each other.
int32_t make_set(MaskEntry &e, const MaskDef &d, int32_t n, const IcmResourceData &r, const IracServices &s)
{
    const MaskSetExtra &x = *d.set_extra;
    const PatternSet &p = r.pattern_sets[x.set];
    // Both halves must hold n rows. With 10 rows and n = 4, the first mask takes rows 0 to 3 and
    // the second rows 5 to 8.
    if (p.row_count < 2 * n) return PMM_ERR_PATTERN_SET_SHORT;
    e.row_bytes = x.row_bytes;
    e.rows = n;
    e.variant_bytes = n * x.row_bytes;
    if (int32_t st = alloc_masks(e, uint64_t(n) * x.row_bytes, s, PMM_ERR_PATTERN_SET_ROWS)) return st;
    const int32_t period = p.period;
    for (int32_t k = 0; k < n; ++k)
        for (int32_t half = 0; half < 2; ++half) {
            const uint8_t *src = p.rows + size_t(half ? p.row_count / 2 + k : k) * period;
            uint8_t *dst = (half ? e.second_mask : e.first_mask) + size_t(k) * x.row_bytes;
            for (int32_t i = 0; i < x.row_bytes; ++i) {
                if (r.bits_per_dot == 1) {
                    dst[i] = src[i % period];
                } else {
                    uint8_t pair[2];
                    // At more than one bit per dot each source byte yields two output bytes, so
                    // output byte 5 is the second half of source byte 2, and the pattern repeats
                    // after 2 * period bytes.
                    PMM_Expand_BitFlagTwice(src[(i / 2) % period], pair);
                    dst[i] = pair[i % 2];
                }
            }
        }
    return 0;
}

// The row count of an entry whose definition leaves it to the schedule: the
// overlap length of the F-trans pass whose mask index is the CRPM row that
// names the entry, the F-trans row first, then the rows after the index table.
int32_t ftrans_rows(const CrpmTable &c, const MleScheduler *mle, int32_t index_rows, int32_t entry)
{
    const int32_t f = MLE_GetFtransCalcPOLIndex(mle);
    if (f < 0) return 0;
    // The bounds test lets callers pass a row that the current table does not have; such a row
    // names nothing.
    auto names = [&](int32_t row) {
        if (row < 0 || row >= c.crpm_rows) return false;
        for (int32_t i = 0; i < c.crpm_cols; ++i)
            if (c.crpm_table[row * c.crpm_cols + i] == entry) return true;
        return false;
    };
    if (names(f)) return MLE_GetFtransCalcPOL(mle, static_cast<int16_t>(f));
    for (int32_t row = index_rows; row < c.crpm_rows; ++row)
        if (names(row)) return MLE_GetFtransCalcPOL(mle, static_cast<int16_t>(row));
    return 0;
}

} // namespace
} // namespace irac

namespace irac {
namespace {

// Tells whether two definitions of equal mask_kind yield the same rows; the caller compares the
// kinds and row counts. Gradation and matrix definitions match by range only, so those with
// explicit values are never merged. The remaining kinds have no parameters to compare here.
bool same_parameters(const MaskDef &a, const MaskDef &b)
{
    switch (kind_of(a.mask_kind)) {
    case Kind::gradation:
        return a.range_extra && b.range_extra && a.range_extra[1] == b.range_extra[1] &&
               a.range_extra[2] == b.range_extra[2];
    case Kind::matrix:
        return a.range_extra && b.range_extra && a.range_extra[1] == b.range_extra[1] &&
               a.range_extra[2] == b.range_extra[2] && a.matrix_extra && b.matrix_extra &&
               a.matrix_extra->matrix == b.matrix_extra->matrix && a.matrix_extra->step == b.matrix_extra->step;
    case Kind::set:
        return a.set_extra && b.set_extra && a.set_extra->set == b.set_extra->set &&
               a.set_extra->row_bytes == b.set_extra->row_bytes;
    default: return true;
    }
}

// Returns a reference so that ftrans_entries can rewrite the table in place. The table is stored
// row by row, and no bounds are checked.
int16_t &cell(CrpmTable &c, int32_t row, int32_t col)
{
    return c.crpm_table[row * c.crpm_cols + col];
}

// Bit 7 of the mode flags asks for one CRPM column per output plane; without it a single column
// serves every plane.
bool per_colour(const IcmInstance &inst)
{
    return inst.icm_resource->mode_flags & (1u << 7);
}

int32_t find_code(const uint8_t *list, int32_t len, uint8_t code)
{
    for (int32_t j = 0; j < len; ++j)
        if (list[j] == code) return j;
    return -1;
}

// Sizes and fills the CRPM table. The first pol_index_count rows copy the resource, and when the
// F-trans row is valid one more row is added for each F-trans pass after the first: 6 index rows
// and 3 passes make 8 rows.
int32_t alloc_crpm_table(IcmInstance &inst, MleScheduler *mle, const IracServices &s)
{
    const IcmResourceData &r = *inst.icm_resource;
    CrpmTable &c = *inst.masks.crpm;
    const bool colour = per_colour(inst);
    const int32_t cols = colour && inst.out_plane_count > 0 ? inst.out_plane_count : 1;
    const int32_t ftrans = MLE_GetFtransCalcPassNum(mle);
    const int32_t f = MLE_GetFtransCalcPOLIndex(mle);
    const bool calc = ftrans >= 1 && f >= 0 && f < r.pol_index_count;
    const int32_t rows = r.pol_index_count + (calc ? ftrans - 1 : 0);
    int16_t *table = alloc_array<int16_t>(s, uint64_t(rows) * cols);
    if (!table) return PMM_ERR_CRPM_TABLE;
    // -1 means no mask. The added rows keep it until ftrans_entries fills them.
    for (int32_t i = 0; i < rows * cols; ++i) table[i] = -1;
    if (colour) {
        const bool sharing = inst.feature[6] && r.line_sharing_table;
        // The columns of pol_index_table follow the order of this list, so the list and its length
        // have to be chosen together; len is also the row stride of the copy below.
        const uint8_t *list = sharing ? r.line_sharing_table->mapped_codes : r.pol_colours;
        const int32_t len = sharing ? r.line_sharing_table->count : r.pol_colour_count;
        for (int32_t i = 0; i < cols; ++i) {
            // A colour missing from the list has no mask.
            const int32_t j = find_code(list, len, inst.plane_codes[i]);
            if (j < 0) continue;
            for (int32_t k = 0; k < r.pol_index_count; ++k) table[k * cols + i] = r.pol_index_table[k * len + j];
        }
    } else {
        for (int32_t k = 0; k < r.pol_index_count; ++k) table[k] = r.pol_index_table[k];
    }
    int32_t extra = 0;
    if (calc) {
        // A column counts as repeated when its entry turns up again further right, so cols -
        // repeated is the number of distinct entries. For a row 4, 7, 4, 4 two columns are
        // repeated and two entries remain; with 3 passes that reserves 2 * 2 = 4 extra entries.
        int32_t repeated = 0;
        for (int32_t i = 0; i < cols; ++i)
            for (int32_t j = i + 1; j < cols; ++j)
                if (table[f * cols + i] == table[f * cols + j]) {
                    ++repeated;
                    break;
                }
        MLE_SetFtransCalcPOLIndex(mle, r.pol_index_count);
        if (ftrans >= 2) extra = (ftrans - 1) * (cols - repeated);
    }
    // The old table is released only after the new one is complete, so a failed allocation above
    // leaves the earlier table in place.
    release(s, c.crpm_table);
    c.crpm_table = table;
    c.crpm_rows = static_cast<int16_t>(rows);
    c.crpm_cols = static_cast<int16_t>(cols);
    c.crpm_extra = static_cast<int16_t>(extra);
    return 0;
}

// Entry i belongs to definition i, followed by crpm_extra spare entries for later F-trans passes.
// A def_index of -1 marks an entry as unused, and make_patterns then builds nothing for it.
int32_t alloc_entries(IcmInstance &inst, MleScheduler *mle, const IracServices &s)
{
    const IcmResourceData &r = *inst.icm_resource;
    MaskSet &set = inst.masks;
    CrpmTable &c = *set.crpm;
    const int32_t count = r.mask_def_count + c.crpm_extra;
    // At least one element is requested, so that an empty set is not taken for a failed
    // allocation.
    MaskEntry *e = alloc_array<MaskEntry>(s, count > 0 ? count : 1);
    if (!e) return PMM_ERR_ENTRIES;
    for (int32_t i = 0; i < count; ++i) e[i].def_index = e[i].rows = -1;
    set.dispol_entries = e;
    set.entry_count = count;
    for (int32_t k = 0; k < r.pol_index_count && k < c.crpm_rows; ++k) {
        // Definitions named only by rows the scheduler does not find stay unmarked, which saves
        // building their rows.
        if (!MLE_FindPOLIndex(mle, static_cast<int16_t>(k))) continue;
        for (int32_t i = 0; i < c.crpm_cols; ++i) {
            const int32_t n = cell(c, k, i);
            if (n >= 0 && n < r.mask_def_count) e[n].def_index = static_cast<int16_t>(n);
        }
    }
    return 0;
}

// Entries of the F-trans row that equal an earlier definition of the pass's
// overlap length are merged into it; the rows of the later F-trans passes get
// entries of their own for every definition that takes its row count from the
// pass (set aside after the definitions, `crpm_extra` of them).
void ftrans_entries(IcmInstance &inst, MleScheduler *mle)
{
    const IcmResourceData &r = *inst.icm_resource;
    MaskSet &set = inst.masks;
    CrpmTable &c = *set.crpm;
    const int32_t f = MLE_GetFtransCalcPOLIndex(mle);
    if (f < 0 || f >= r.pol_index_count || f >= c.crpm_rows) return;
    const int32_t g = MLE_GetFtransCalcPOL(mle, static_cast<int16_t>(f));
    const int32_t extra_rows = c.crpm_rows - r.pol_index_count;
    const int32_t per_row = extra_rows > 0 ? c.crpm_extra / extra_rows : 0;
    int32_t distinct = 0;
    for (int32_t i = 0; i < c.crpm_cols; ++i) {
        int32_t e = cell(c, f, i);
        // Each distinct entry is handled once, at its first column; the loops below carry the
        // result to the other columns that share it.
        bool earlier = false;
        for (int32_t j = 0; j < i; ++j) earlier = earlier || cell(c, f, j) == e;
        if (earlier || e < 0 || e >= r.mask_def_count) continue;
        const MaskDef &de = r.mask_defs[e];
        for (int32_t k = 0; k < r.mask_def_count; ++k) {
            const MaskDef &dk = r.mask_defs[k];
            // A merge partner must itself be in use and have exactly the pass's overlap length as
            // its fixed row count. The search may also meet e itself, which ends it without a
            // change.
            if (set.dispol_entries[k].def_index == -1 || dk.value_count != g || dk.mask_kind != de.mask_kind ||
                !same_parameters(dk, de))
                continue;
            if (k != e) {
                for (int32_t j = i; j < c.crpm_cols; ++j)
                    if (cell(c, f, j) == e) cell(c, f, j) = static_cast<int16_t>(k);
                set.dispol_entries[e].def_index = -1;
                e = k;
            }
            break;
        }
        for (int32_t row = 0; row < extra_rows; ++row) {
            int32_t entry = e;
            // Definitions with a fixed row count are shared by all passes. One with count 0 needs
            // rows of a different length per pass, so it gets a spare entry: with 20 definitions
            // and per_row 2, row 1 and distinct 1 give entry 20 + 2 + 1 = 23. The per_row test
            // keeps the number inside the reserved range.
            if (r.mask_defs[e].value_count == 0 && distinct < per_row) {
                entry = r.mask_def_count + row * per_row + distinct;
                set.dispol_entries[entry].def_index = static_cast<int16_t>(e);
            }
            for (int32_t j = i; j < c.crpm_cols; ++j)
                if (cell(c, f, j) == e) cell(c, r.pol_index_count + row, j) = static_cast<int16_t>(entry);
        }
        ++distinct;
    }
}

// Runs over the entries twice: first to learn which helper tables the used definitions need, then
// to fill each entry, from the previous build if it fits or else with the generator of its kind.
// An error leaves the entries built so far in the set.
int32_t make_patterns(IcmInstance &inst, MleScheduler *mle, MaskEntry *old, int32_t old_count, const IracServices &s)
{
    const IcmResourceData &r = *inst.icm_resource;
    MaskSet &set = inst.masks;
    bool need64 = false, need32 = false, shift = false;
    for (int32_t i = 0; i < set.entry_count; ++i) {
        const int32_t d = set.dispol_entries[i].def_index;
        if (d < 0) continue;
        const int16_t k = r.mask_defs[d].mask_kind;
        const Kind kind = kind_of(k);
        need64 = need64 || (kind == Kind::gradation && (k & 1)) || (kind == Kind::rotation && (k & 4));
        need32 = need32 || (kind == Kind::gradation && !(k & 1)) || (kind == Kind::rotation && !(k & 4));
        shift = shift || uses_shift(k);
    }
    if (!r.hshift_table && shift && !set.made_hshift_table) {
        set.made_hshift_table = alloc_array<int8_t>(s, 32);
        if (!set.made_hshift_table) return PMM_ERR_HSHIFT_TABLE;
        PMM_MakeHshiftTable(set.made_hshift_table);
    }
    Tables t{};
    if (int32_t st = rotation_tables(set, r, need64, need32, s, &t)) return st;
    for (int32_t i = 0; i < set.entry_count; ++i) {
        MaskEntry &e = set.dispol_entries[i];
        if (e.def_index < 0) continue;
        const MaskDef &d = r.mask_defs[e.def_index];
        int32_t n = d.value_count;
        // A count of 0 in the definition means the schedule decides. If no F-trans row names the
        // entry either, it stays without rows.
        if (n == 0) n = ftrans_rows(*set.crpm, mle, r.pol_index_count, i);
        if (n <= 0) continue;
        bool reused = false;
        for (int32_t j = 0; j < old_count && !reused; ++j) {
            MaskEntry &o = old[j];
            // Rows depend on the definition alone unless the schedule sets their number, in which
            // case the old row count must match too. A rotation entry cut to its period fails that
            // test and is generated again.
            if (o.def_index != e.def_index || (d.value_count == 0 && o.rows != n) || !o.first_mask) continue;
            e = o;
            // Clearing the mask pointers hands the rows to the new entry; otherwise free_entries
            // on the old array would release rows that are now in use.
            o.first_mask = o.second_mask = nullptr;
            reused = true;
        }
        if (reused) continue;
        e.entry_flags = d.mask_kind;
        int32_t st = 0;
        switch (kind_of(d.mask_kind)) {
        case Kind::gradation: st = make_gradation(e, d, n, r, t, s); break;
        case Kind::rotation: st = make_rotation(e, d, n, r, t, s); break;
        case Kind::matrix: st = make_matrix(e, d, n, r, s); break;
        case Kind::set: st = make_set(e, d, n, r, s); break;
        default: break; // word patterns and kinds without rows
        }
        if (st) return st;
    }
    return 0;
}

void free_entries(MaskEntry *&entries, int32_t count, const IracServices &s)
{
    if (!entries) return;
    for (int32_t i = 0; i < count; ++i) {
        release(s, entries[i].first_mask);
        release(s, entries[i].second_mask);
        release(s, entries[i].first_grade);
        release(s, entries[i].second_grade);
    }
    release(s, entries);
}

// The old entries are set aside so that make_patterns can take over their rows, and what is left
// of them is freed on success and failure alike. The order matters: the table fixes crpm_extra
// before the entries are counted, and merging comes before generation so that dropped entries cost
// nothing.
int32_t build(IcmInstance &inst, MleScheduler *mle, const IracServices &s)
{
    MaskSet &set = inst.masks;
    MaskEntry *old = set.dispol_entries;
    const int32_t old_count = set.entry_count;
    set.dispol_entries = nullptr;
    set.entry_count = 0;
    int32_t st = alloc_crpm_table(inst, mle, s);
    if (st == 0) st = alloc_entries(inst, mle, s);
    if (st == 0) ftrans_entries(inst, mle);
    if (st == 0) st = make_patterns(inst, mle, old, old_count, s);
    free_entries(old, old_count, s);
    return st;
}

// Fills a head by slot table of shift values. Rank values take precedence over colour values, and
// both repeat their last one beyond the end: rank 5 with 4 values uses value 3, and head 5 with 3
// value rows uses row 2. Columns past slot_cols stay zero from the memset.
void fill_colour_table(IcmInstance &inst, MleScheduler *mle)
{
    const IcmResourceData &r = *inst.icm_resource;
    MaskSet &set = inst.masks;
    const int32_t rows = set.colour_table_dims[0], cols = set.colour_table_dims[1];
    std::memset(set.colour_table, 0, size_t(rows) * cols);
    const int32_t len = r.pol_colour_count;
    const int32_t value_rows = len > 0 ? r.colour_value_count / len : 0;
    for (int32_t i = 0; i < cols && i < inst.slot_cols; ++i)
        for (int32_t j = 0; j < rows; ++j) {
            int8_t v = 0;
            if (r.rank_value_count > 0) {
                const int32_t rank = MLE_GetIndexNozzle(mle, static_cast<int16_t>(i));
                v = static_cast<int8_t>(r.rank_values[rank < r.rank_value_count ? rank : r.rank_value_count - 1]);
            } else if (value_rows > 0) {
                // A colour missing from the list shifts nothing.
                const int32_t col = find_code(r.pol_colours, len, inst.head_codes[i]);
                if (col >= 0)
                    v = static_cast<int8_t>(r.colour_values[(j < value_rows ? j : value_rows - 1) * len + col]);
            }
            set.colour_table[j * cols + i] = v;
        }
}

// ANDs the source with a mask that repeats every m.length bytes, beginning at m.start. Single
// bytes are handled until the mask position is a multiple of 4, then whole words. The length must
// be a multiple of 4, or the word loop would step over the wrap point. From start 62 of 64, two
// single bytes lead to position 0.
void mask_bytes(const uint8_t *src, int32_t n, const MaskSlot &m, uint8_t *dst)
{
    int32_t pos = m.start, i = 0;
    const int32_t len = m.length;
    while (i < n && (pos & 3)) {
        dst[i] = static_cast<uint8_t>(src[i] & m.mask[pos]);
        ++i;
        if (++pos == len) pos = 0;
    }
    for (; i + 4 <= n; i += 4) {
        uint32_t a, b;
        // memcpy allows source and target at any alignment, and because the AND works bit by bit,
        // the host's byte order has no effect.
        std::memcpy(&a, src + i, 4);
        std::memcpy(&b, m.mask + pos, 4);
        a &= b;
        std::memcpy(dst + i, &a, 4);
        pos += 4;
        if (pos == len) pos = 0;
    }
    for (; i < n; ++i) {
        dst[i] = static_cast<uint8_t>(src[i] & m.mask[pos]);
        if (++pos == len) pos = 0;
    }
}

} // namespace

// The recurrence visits each residue once for the moduli used here, 32 and 64, so skipping zero
// yields exactly modulus - 1 entries, the size the caller allocates. For 32 it starts at 31 and
// gives 26, 25 and so on.
void PMM_MakeRotationTable(uint8_t *out, int32_t modulus)
{
    int32_t m = modulus - 1, j = 0;
    for (int32_t draw = 0; draw < modulus; ++draw) {
        m = (13 * m + 7) % modulus;
        if (m != 0) out[j++] = static_cast<uint8_t>(m);
    }
}

// Uses the same recurrence modulo 32 but keeps zero, so the 32 entries are a permutation of 0 to
// 31.
void PMM_MakeHshiftTable(int8_t *out)
{
    int32_t m = 31;
    for (int32_t j = 0; j < 32; ++j) {
        m = (13 * m + 7) % 32;
        out[j] = static_cast<int8_t>(m);
    }
}

// Doubles each bit, high nibble into out[0] and low nibble into out[1]: 0xB2 becomes 0xCF and
// 0x0C.
void PMM_Expand_BitFlagTwice(uint8_t in, uint8_t *out)
{
    for (int half = 0; half < 2; ++half) {
        uint8_t v = 0;
        for (int b = 0; b < 4; ++b)
            if (in & (0x80 >> (4 * half + b))) v = static_cast<uint8_t>(v | (0xC0 >> (2 * b)));
        out[half] = v;
    }
}

// Compares a threshold row with the level, dot by dot. Rows up to the middle count from the top,
// later ones from the bottom: of 10 rows, rows 3 and 7 share threshold row 3. The lower test is
// mirrored, so level 100 above (th < 100) and level 155 below (th >= 100) select exactly opposite
// dots.
void d_mask(int32_t bits, int32_t k, int32_t pixels, int32_t rows, int32_t level, const ThresholdMatrix &m,
            int32_t step, uint8_t *first, uint8_t *second)
{
    const int32_t w = m.width, h = m.height;
    const bool upper = k <= rows / 2;
    int32_t row = upper ? k % h : (rows - k) % h;
    const int32_t dot = bits == 1 ? 1 : 3;
    uint32_t acc = 0;
    int32_t filled = 0, out = 0, col = 0;
    for (int32_t x = 0; x < pixels; ++x) {
        const int32_t th = m.thresholds[row * w + col];
        const bool hit = upper ? th < level : th >= 255 - level;
        acc = acc << bits | (hit ? dot : 0);
        filled += bits;
        // Bits are collected until a byte is full, so bits must divide 8, and a partly filled last
        // byte would not be written.
        if (filled == 8) {
            first[out] = static_cast<uint8_t>(acc);
            second[out] = static_cast<uint8_t>(~acc);
            ++out;
            acc = 0;
            filled = 0;
        }
        if (++col == w) {
            col = 0;
            // After each matrix width the pattern moves by step rows, which staggers the tiles. A
            // single correction is enough as long as step lies between -h and h.
            row += step;
            if (row >= h)
                row -= h;
            else if (row < 0)
                row += h;
        }
    }
}

// Looks for the first word definition and spreads its level over all four bytes of every word, so
// 0x33 becomes 0x33333333. Having no such definition is no error and allocates nothing, while more
// than one row is refused. word_levels only points at the definition's values.
int32_t PMM_Alloc_POLMaskWork(MaskSet *set, int16_t def_count, const MaskDef *defs, int16_t word_count,
                              const IracServices &s)
{
    for (int32_t i = 0; i < def_count; ++i)
        if (defs[i].mask_kind & PMM_KIND_WORD) {
            set->word_levels = defs[i].values;
            set->word_rows = defs[i].value_count;
            break;
        }
    if (set->word_rows > 1) return PMM_ERR_WORD_ROWS;
    if (set->word_rows != 1 || !set->word_levels) return 0;
    set->pol_words = alloc_array<uint32_t>(s, word_count);
    set->pol_words_inverse = alloc_array<uint32_t>(s, word_count);
    set->word_inverse = alloc_array<int16_t>(s, 1);
    if (!set->pol_words || !set->pol_words_inverse || !set->word_inverse) return PMM_ERR_WORD_WORK;
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(set->word_levels[0]));
    const uint32_t word = v | v << 8 | v << 16 | v << 24;
    for (int32_t i = 0; i < word_count; ++i) {
        set->pol_words[i] = word;
        set->pol_words_inverse[i] = ~word;
    }
    set->word_inverse[0] = static_cast<int16_t>(~v);
    return 0;
}

void PMM_ShiftPOLMaskPattern(MaskSet *set, int16_t n, int16_t bits, int16_t repeat, int32_t c)
{
    if (!set->pol_words || repeat <= 0) return;
    // The base word is read before the loop overwrites word 0. A second call would therefore start
    // from the word the first one left there.
    const uint32_t w = set->pol_words[0];
    // Word i masks sub-raster i, and turns by as many bits as the sub-raster's
    // dots were moved, so every dot meets the mask bit it meets without the
    // offset.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t s = rbm_sub_raster_place(bits, repeat, n, c, i).bits & 31;
        const uint32_t v = s == 0 ? w : (w >> s) | (w << (32 - s));
        set->pol_words[i] = v;
        set->pol_words_inverse[i] = ~v;
    }
}

// Sets up what is known at this point. With one column per plane, or with feature 6 for the colour
// table, the sizes are left to PMM_ReAlloc_POLMaskPattern, and only the empty CRPM header is made
// here.
int32_t PMM_Alloc_POLMaskPattern(IcmInstance *inst, MleScheduler *mle, const IracServices &s)
{
    const IcmResourceData &r = *inst->icm_resource;
    MaskSet &set = inst->masks;
    if (r.pol_index_count == 0) return 0;
    for (int32_t i = 0; i < r.mask_def_count; ++i)
        if (uses_shift(r.mask_defs[i].mask_kind)) set.needs_colour_table = 1;
    if (set.needs_colour_table && !inst->feature[6]) {
        set.colour_table = alloc_array<int8_t>(s, uint64_t(inst->head_count) * inst->head_code_count);
        if (!set.colour_table) return PMM_ERR_COLOUR_TABLE;
        set.colour_table_dims[0] = inst->head_count;
        set.colour_table_dims[1] = inst->head_code_count;
    }
    set.crpm = alloc_array<CrpmTable>(s, 1);
    if (!set.crpm) return PMM_ERR_CRPM_HEADER;
    if (per_colour(*inst)) return 0;
    return build(*inst, mle, s);
}

// Refreshes the set once the scheduler holds the passes. The colour table is refilled on each
// call, while the masks are rebuilt only if they depend on the planes or on F-trans passes;
// otherwise those from the first build stand.
int32_t PMM_ReAlloc_POLMaskPattern(IcmInstance *inst, MleScheduler *mle, const IracServices &s)
{
    const IcmResourceData &r = *inst->icm_resource;
    MaskSet &set = inst->masks;
    if (r.pol_index_count == 0 || !set.crpm) return 0;
    if (set.needs_colour_table) {
        if (inst->feature[6]) {
            release(s, set.colour_table);
            set.colour_table = alloc_array<int8_t>(s, uint64_t(inst->head_count) * inst->head_code_count);
            if (!set.colour_table) return PMM_ERR_COLOUR_TABLE;
            set.colour_table_dims[0] = inst->head_count;
            set.colour_table_dims[1] = inst->head_code_count;
        }
        if (set.colour_table) fill_colour_table(*inst, mle);
    }
    if (!per_colour(*inst) && MLE_GetFtransCalcPassNum(mle) == 0) return 0;
    return build(*inst, mle, s);
}

// The arrays inside the CRPM header go before the header itself. word_levels is left alone because
// it belongs to the mask definitions, and the MaskSet itself stays with the caller.
void PMM_Free(MaskSet *set, const IracServices &s)
{
    free_entries(set->dispol_entries, set->entry_count, s);
    set->entry_count = 0;
    if (set->crpm) {
        release(s, set->crpm->crpm_table);
        release(s, set->crpm->crpm_row_shift);
    }
    release(s, set->crpm);
    release(s, set->colour_table);
    release(s, set->pol_words);
    release(s, set->pol_words_inverse);
    release(s, set->word_inverse);
    release(s, set->made_rot_table_64);
    release(s, set->made_rot_table_32);
    release(s, set->made_hshift_table);
}

// Feeds the contents of the masks, not their addresses, into the hash, so two sets with equal rows
// and tables add the same values.
void PMM_AddMaskKey(MleKeyHash &h, const MaskSet &set, const IcmResourceData &r)
{
    h.add(set.word_rows).add(set.word_levels, set.word_rows).add(set.word_inverse, 1);
    h.add(set.pol_words, r.overlap_count).add(set.pol_words_inverse, r.overlap_count);
    // -1 keeps a set without an entry array distinct from one with zero entries.
    h.add(set.dispol_entries ? set.entry_count : -1);
    for (int32_t i = 0; set.dispol_entries && i < set.entry_count; ++i) {
        const MaskEntry &e = set.dispol_entries[i];
        h.add(e.def_index).add(e.entry_flags).add(e.row_bytes).add(e.rows).add(e.variant_bytes);
        // A gradation entry holds its rows once for every variant.
        const bool graded = kind_of(e.entry_flags) == Kind::gradation;
        // variant_bytes covers one variant, so a gradation entry is hashed over all of them, with
        // at least one as in make_gradation. The product is taken in 64 bits.
        const int64_t bytes =
            int64_t(e.variant_bytes) * (graded ? std::max<int32_t>(r.grad_variant_offset_count, 1) : 1);
        h.add(e.first_mask, bytes).add(e.second_mask, bytes);
    }
    const CrpmTable *c = set.crpm;
    h.add(c != nullptr);
    if (c) h.add(c->crpm_extra).add(c->crpm_cols).add(c->crpm_table, int64_t(c->crpm_rows) * c->crpm_cols);
    h.add(set.needs_colour_table).add(set.colour_table_dims[1]);
    h.add(set.colour_table, int64_t(set.colour_table_dims[0]) * set.colour_table_dims[1]);
    h.add(set.made_hshift_table, 32);
}

void PMM_Masking_RasterData_pol(const uint8_t *src, int32_t n, const MaskSet *set, uint8_t *dst)
{
    mask_bytes(src, n, set->mask_slot[0], dst);
}

// The two masks have their own start and length and so wrap at different points, which is why this
// goes byte by byte.
void PMM_Masking_RasterData_polpol(const uint8_t *src, int32_t n, const MaskSet *set, uint8_t *dst)
{
    const MaskSlot &a = set->mask_slot[0], &b = set->mask_slot[1];
    int32_t pa = a.start, pb = b.start;
    for (int32_t i = 0; i < n; ++i) {
        dst[i] = static_cast<uint8_t>(src[i] & a.mask[pa] & b.mask[pb]);
        if (++pa == a.length) pa = 0;
        if (++pb == b.length) pb = 0;
    }
}

// Returns the matching flag bits themselves, so the result is to be tested against zero and not
// compared with 1.
int32_t PMM_CheckKindPOLMaskPatternExists(int16_t kind)
{
    return kind & PMM_KIND_ROWS;
}

int32_t PMM_CheckKindGradationDispersionPOL(int16_t kind)
{
    return (kind & PMM_KIND_GRADATION) ? 1 : 0;
}

int32_t PMM_CountPOLMaskSetNum(const MaskSet *)
{
    return -1;
}

// Reports a nozzle's code and, where one exists, the grade of its mask row. Every early return of
// 0 leaves grade untouched, so the caller must preset it. A nozzle outside the head's range is an
// error and sets neither.
int32_t PMM_GetPOLMaskGrad(MleScheduler *mle, const MaskSet *set, int16_t plane, int16_t head, int16_t x, uint8_t *code,
                           uint8_t *grade)
{
    NozzleInfo *ni = nullptr;
    MLE_GetNozzleInfo(mle, head, plane, &ni);
    if (x < ni->first_nozzle || x >= ni->end_nozzle) return PMM_ERR_NOZZLE;
    const int32_t i = x - ni->first_nozzle;
    *code = ni->codes[i];
    // The top bit of the code is ignored. Codes 2 and 3 stand for the first and the second mask;
    // other codes have no grade.
    const uint8_t c = *code & 0x7F;
    if (c != 2 && c != 3) return 0;
    const CrpmTable *crpm = set->crpm;
    int32_t mask = ni->masks[i], row = ni->offsets[i];
    bool second = c == 3;
    // Inside an overlap the overlap's own mask replaces the nozzle's, and the row counts from the
    // start of the overlap. The side then decides the mask, upper the first and lower the second,
    // whatever the code said; the upper range wins if both apply.
    if (x >= ni->upper_overlap_first && x < ni->upper_overlap_end && ni->upper_overlap_masks) {
        mask = ni->upper_overlap_masks[x - ni->upper_overlap_first];
        row = x - ni->upper_overlap_first;
        second = false;
    } else if (x >= ni->lower_overlap_first && x < ni->lower_overlap_end && ni->lower_overlap_masks) {
        mask = ni->lower_overlap_masks[x - ni->lower_overlap_first];
        row = x - ni->lower_overlap_first;
        second = true;
    }
    if (!crpm || mask < 0 || mask >= crpm->crpm_rows) return 0;
    // The modulo lets a table with one column serve every plane, while a table with a column per
    // plane is indexed directly.
    const int32_t e = crpm->crpm_table[mask * crpm->crpm_cols + plane % crpm->crpm_cols];
    if (e < 0 || e >= set->entry_count) return 0;
    const MaskEntry &entry = set->dispol_entries[e];
    if (entry.rows <= 0) return 0;
    const uint8_t *grades = second ? entry.second_grade : entry.first_grade;
    // The second rows of a pattern set are aligned to its end when the head's overlap is shorter:
    // with 20 rows and a count of 12, row 0 becomes row 8 and row 11 becomes row 19.
    if (second && (entry.entry_flags & PMM_KIND_SET) && ni->head_pol_count > 0)
        row += entry.rows > ni->head_pol_count ? entry.rows - ni->head_pol_count : 0;
    row %= entry.rows;
    // The grade arrays are filled only when the compensation is used.
    if (grades) *grade = grades[row];
    return 0;
}

} // namespace irac
