#include "passengine/icm_engine.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "passengine/mle_coverage.h"
#include "passengine/mle_queries.h"

namespace irac {
namespace {

bool job_open(const IcmInstance *inst)
{
    return inst->state == 1 || inst->state == 2;
}

void copy_features(IcmInstance *inst)
{
    const uint32_t flags = inst->icm_resource->mode_flags;
    for (int bit = 0; bit < 16; ++bit) inst->feature[bit] = static_cast<uint8_t>((flags >> bit) & 1);
    if (inst->bottom_off) inst->feature[1] = 0;
}

// Does any unit of the mode print through a pass mask?
bool schedules_masks(const MleResourceData &r)
{
    for (int32_t u = 0; u < r.mw_unit_count && r.mw_units; ++u)
        for (int32_t i = 0; i < r.mw_units[u].layer_count && r.mw_units[u].layers; ++i)
            if (r.mw_units[u].layers[i].mask_index_given) return true;
    return false;
}

// Every mask index a step prints through names a row of the mode's mask index
// table: any other gives no mask, and both passes of a shared raster print it
// whole.
bool mask_indexes_in_table(const MleResourceData &r, int32_t rows)
{
    for (int32_t u = 0; u < r.mw_unit_count && r.mw_units; ++u)
        for (int32_t i = 0; i < r.mw_units[u].layer_count && r.mw_units[u].layers; ++i) {
            const MwLayer &l = r.mw_units[u].layers[i];
            if (!l.mask_index_given || !l.mask_index || !l.ranges) continue;
            for (int32_t s = 0; s < l.step_count; ++s)
                if (l.ranges[s].end > l.ranges[s].first && (l.mask_index[s] < 0 || l.mask_index[s] >= rows))
                    return false;
        }
    return true;
}

// Every feed of the mode's units still moves the paper forward once the ARC
// table has converted it and added any of its corrections.
bool arc_feeds_forward(const MleResourceData &r, const ArcTable &t, int32_t resolution)
{
    for (int32_t u = 0; u < r.mw_unit_count && r.mw_units; ++u)
        for (int32_t i = 0; i < r.mw_units[u].layer_count && r.mw_units[u].layers; ++i) {
            const MwLayer &l = r.mw_units[u].layers[i];
            for (int32_t s = 0; s < l.step_count && l.feeds; ++s) {
                if (l.feeds[s] <= 0) continue; // refused with the unit
                const int64_t x = int64_t(t.denominator) * l.feeds[s] / resolution;
                for (int32_t c = 0; c < t.count; ++c)
                    if (x + t.corrections[c] <= 0) return false;
            }
        }
    return true;
}

int32_t largest_head(const MleResourceData &r)
{
    int32_t m = 0;
    for (int32_t h = 0; h < r.head_count; ++h) m = r.head_nozzles[h] > m ? r.head_nozzles[h] : m;
    return m;
}

int32_t split_count(const IcmInstance *inst)
{
    const SplitTable *t = inst->icm_resource->split_table;
    return inst->feature[9] && t ? t->split_count : 1;
}

template <class T>
int32_t alloc_block(const IracServices &s, T *&p, int32_t code)
{
    p = alloc_array<T>(s, 1);
    return p ? 0 : code;
}

int32_t job_tables(IcmInstance *inst)
{
    const IracServices &s = inst->services;
    const IcmResourceData &r = *inst->icm_resource;
    inst->out_plane_count = r.stacked_ht_flag ? r.ink_change_count : inst->print_data.plane_count;
    inst->plane_codes = alloc_array<uint8_t>(s, inst->out_plane_count);
    if (!inst->plane_codes) return ICM_ERR_PLANE_CODES;
    if (inst->feature[6]) return 0;
    inst->slot_rows = 1;
    inst->head_count = r.head_info->head_count;
    inst->slot_cols = inst->out_plane_count;
    inst->slot_planes = alloc_array<int16_t>(s, inst->slot_cols);
    inst->slot_sources = alloc_array<int16_t>(s, inst->slot_cols);
    if (!inst->slot_planes || !inst->slot_sources) return ICM_ERR_SLOT_TABLES;
    inst->head_code_count =
        static_cast<int16_t>(inst->feature[9] ? inst->slot_cols : inst->head_count * inst->slot_cols);
    inst->head_codes = alloc_array<uint8_t>(s, inst->head_code_count);
    return inst->head_codes ? 0 : ICM_ERR_HEAD_CODES;
}

int32_t job_modules(IcmInstance *inst)
{
    const IracServices &s = inst->services;
    const IcmResourceData &r = *inst->icm_resource;
    int32_t st = MLE_Constructor(&inst->scheduler, inst->option.head_correction, &inst->services, inst->parser);
    if (st) return st;
    // A nozzle that prints through a mask needs the mode's mask index table.
    if (r.pol_index_count == 0 && schedules_masks(*r.head_info)) return RSC_ERR_POL_INDEX;
    if (!mask_indexes_in_table(*r.head_info, r.pol_index_count)) return RSC_ERR_POL_INDEX;
    if (inst->feature[8] && r.arc_table && !arc_feeds_forward(*r.head_info, *r.arc_table, r.vertical_resolution))
        return RSC_ERR_ARC;
    inst->head_height = r.head_height;
    if (inst->bottom_off) inst->head_height = static_cast<uint32_t>(MLE_GetHeadheight(inst->scheduler));
    const int32_t span = MLE_GetPassSpan(inst->scheduler);
    // The raster ring must hold every raster a pass prints, or a pass would
    // print rasters the ring has already overwritten.
    if (inst->head_height > INT32_MAX || static_cast<int32_t>(inst->head_height) < span) return RSC_ERR_MALFORMED;
    const int32_t heads = largest_head(*r.head_info);
    const int32_t blocks = r.multi_block_switch ? heads / split_count(inst) : 1;
    const int32_t nozzle_max = heads > 1 ? heads : 1;
    st = PMM_Alloc_POLMaskWork(&inst->masks, r.mask_def_count, r.mask_defs, r.overlap_count, s);
    if (st == 0) st = PMM_Alloc_POLMaskPattern(inst, inst->scheduler, s);
    if (st == 0)
        st = RBM_Constructor(&inst->raster_buffer, inst->print_data.line_bytes, inst->print_data.plane_count,
                             inst->print_data.layer_count, static_cast<int32_t>(inst->head_height), inst->parser,
                             &inst->sub_line_bytes, s);
    if (st) return st;
    inst->repeat = RBM_GetRepeatNum(inst->raster_buffer);
    // Both work buffers reach one guard past a padded graphic.
    const int64_t line = int64_t(inst->sub_line_bytes) + kIcmLineGuard;
    inst->line_work = alloc_array<uint8_t>(s, line);
    if (!inst->line_work) return ICM_ERR_LINE_WORK;
    inst->repeat_work = alloc_array<uint8_t>(s, uint64_t(inst->repeat) * line);
    if (!inst->repeat_work) return ICM_ERR_REPEAT_WORK;
    st = QRC_Constructor(&inst->encoder, s, inst->parser, static_cast<int32_t>(line), static_cast<int16_t>(blocks),
                         nozzle_max);
    // The line form estimates a block's coded size before it sends the block, unless every head codes.
    if (st == 0 && !r.multi_block_switch && r.overlap_count < 2)
        st = QRC_MakeLineStore(inst->encoder, nozzle_max, static_cast<int32_t>(line));
    return st;
}

// ARC step: the feed to a new head position through the ARC table.  A move
// down the page that the table turns into none or a move back is refused.
int32_t arc_step(IcmInstance *inst, int32_t v)
{
    ArcBlock &b = *inst->arc;
    const ArcTable &t = *inst->icm_resource->arc_table;
    const int64_t d = int64_t(v) - b.last_position;
    const int64_t den = inst->icm_resource->vertical_resolution;
    const int64_t ad = int64_t(t.denominator) * d;
    int64_t x = b.count > 0 ? ad / den : (ad + den - 1) / den;
    if (t.count > 0) x += t.corrections[b.count % t.count];
    if (d > 0 && x <= 0) return RSC_ERR_ARC;
    QRC_Set_arc_vpos(inst->encoder, static_cast<int32_t>(x));
    b.last_position = v;
    ++b.count;
    return 0;
}

void fail_page(IcmInstance *inst, int32_t state)
{
    MLE_EndPage(inst->scheduler);
    inst->state = state;
}

int32_t find_input(const IcmResourceData &r, uint8_t code, int32_t from)
{
    for (int32_t k = from; k < r.ink_change_count; ++k)
        if (r.ink_change_input[k] == code) return k;
    return -1;
}

int32_t output_planes(IcmInstance *inst, const int8_t *ink_codes)
{
    const IcmResourceData &r = *inst->icm_resource;
    int32_t j = 0;
    const int32_t slots = inst->slot_rows * inst->slot_cols;
    for (int32_t p = 0; p < kIcmInkPlanes; ++p) inst->plane_entries[p] = -1 - p;
    for (int32_t i = 0; i < inst->print_data.plane_count; ++i) {
        const uint8_t code = static_cast<uint8_t>(ink_codes[i]);
        const int32_t k = find_input(r, code, 0);
        if (k < 0 || j >= inst->out_plane_count) return ICM_ERR_INK_CHANGE;
        inst->plane_codes[j] = r.ink_change_output[k];
        if (j < kIcmInkPlanes) inst->plane_entries[j] = k;
        if (!r.stacked_ht_flag) {
            ++j;
            continue;
        }
        // Two output planes per input plane: both must fit the plane and slot tables.
        const int32_t k2 = find_input(r, code, k + 1);
        if (k2 < 0 || j + 1 >= inst->out_plane_count) return ICM_ERR_INK_CHANGE;
        inst->plane_codes[j + 1] = r.ink_change_output[k2];
        if (j + 1 < kIcmInkPlanes) inst->plane_entries[j + 1] = k2;
        for (int32_t t = 0; t < 2; ++t)
            if (inst->slot_planes && j + t < slots) {
                inst->slot_planes[j + t] = static_cast<int16_t>(j + t);
                inst->slot_sources[j + t] = static_cast<int16_t>(i);
            }
        j += 2;
    }
    return 0;
}

int32_t sharing_slots(IcmInstance *inst)
{
    const IracServices &s = inst->services;
    const IcmResourceData &r = *inst->icm_resource;
    const LineSharingTable *t = r.line_sharing_table;
    const int32_t n = t ? t->count : 0;
    inst->head_count = r.head_info->head_count;
    // With the stacked ink change every input plane gave two output planes,
    // plane p coming from input plane p / 2: all of them are placed, each
    // reading its own input plane (counting only the first plane_count
    // output planes, and taking plane p's data from input plane p, would drop
    // the second half of the inks and print the rest from the wrong planes).
    const bool stacked = r.stacked_ht_flag != 0;
    inst->out_plane_count =
        static_cast<int16_t>(stacked ? std::min<int32_t>(r.ink_change_count, 2 * inst->print_data.plane_count)
                                     : inst->print_data.plane_count);
    inst->slot_rows = static_cast<int16_t>(t ? t->value : 0);
    int32_t cols = 0;
    for (int32_t p = 0; p < inst->out_plane_count; ++p)
        for (int32_t k = 0; k < n; ++k)
            if (t->mapped_codes[k] == inst->plane_codes[p]) {
                ++cols;
                break;
            }
    inst->slot_cols = static_cast<int16_t>(cols);
    release(s, inst->slot_planes);
    release(s, inst->slot_sources);
    release(s, inst->head_codes);
    const int32_t cells = inst->slot_rows * inst->slot_cols;
    inst->slot_planes = alloc_array<int16_t>(s, cells > 0 ? cells : 1);
    inst->slot_sources = alloc_array<int16_t>(s, cells > 0 ? cells : 1);
    if (!inst->slot_planes || !inst->slot_sources) return ICM_ERR_SLOT_TABLES;
    for (int32_t i = 0; i < cells; ++i) inst->slot_planes[i] = inst->slot_sources[i] = -1;
    inst->head_code_count =
        static_cast<int16_t>(inst->feature[9] ? inst->slot_cols : inst->head_count * inst->slot_cols);
    inst->head_codes = alloc_array<uint8_t>(s, inst->head_code_count > 0 ? inst->head_code_count : 1);
    if (!inst->head_codes) return ICM_ERR_HEAD_CODES;
    int16_t order[32 * 32] = {};
    int32_t opened = 0;
    for (int32_t p = 0; p < inst->out_plane_count; ++p) {
        int32_t k = 0;
        while (k < n && t->plane_codes[k] != inst->plane_codes[p]) ++k;
        if (k >= n) return ICM_ERR_LINE_SHARING;
        int32_t c = 0;
        while (c < opened && inst->head_codes[c] != t->mapped_codes[k]) ++c;
        if (c == opened) {
            // A group present only through member codes opens a column beyond
            // those counted: that plane is not placed.
            if (opened >= inst->slot_cols) continue;
            inst->head_codes[opened++] = inst->plane_codes[p];
        }
        for (int32_t row = 0; row < inst->slot_rows; ++row) {
            const int32_t at = row * inst->slot_cols + c;
            if (inst->slot_planes[at] != -1) continue;
            inst->slot_planes[at] = static_cast<int16_t>(p);
            inst->slot_sources[at] = static_cast<int16_t>(stacked ? p / 2 : p);
            if (at < 32 * 32) order[at] = t->nozzle_shifts[k];
            break;
        }
    }
    for (int32_t c = 0; c < inst->slot_cols; ++c)
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (int32_t row = 0; row + 1 < inst->slot_rows; ++row) {
                const int32_t a = row * inst->slot_cols + c, b = a + inst->slot_cols;
                if (inst->slot_planes[b] == -1 || a >= 32 * 32 || b >= 32 * 32) break;
                if (order[a] > order[b]) {
                    std::swap(order[a], order[b]);
                    std::swap(inst->slot_planes[a], inst->slot_planes[b]);
                    std::swap(inst->slot_sources[a], inst->slot_sources[b]);
                    swapped = true;
                }
            }
        }
    return 0;
}

int32_t page_slots(IcmInstance *inst)
{
    const IcmResourceData &r = *inst->icm_resource;
    if (inst->feature[6]) {
        if (int32_t st = sharing_slots(inst)) return st;
    } else {
        for (int32_t c = 0; c < inst->slot_cols; ++c) {
            if (!r.stacked_ht_flag) inst->slot_planes[c] = inst->slot_sources[c] = static_cast<int16_t>(c);
            inst->head_codes[c] = inst->plane_codes[c];
        }
    }
    const int32_t len = r.pol_colour_count;
    if (inst->head_code_count > inst->slot_cols)
        for (int32_t c = 0; c < inst->slot_cols; ++c) {
            int32_t k = 0;
            while (k < len && r.pol_colours[k] != inst->head_codes[c]) ++k;
            if (k == len) continue;
            for (int32_t h = 1; h < inst->head_count; ++h)
                inst->head_codes[h * inst->slot_cols + c] = r.pol_colours[h * len + k];
        }
    if (inst->feature[9] && r.split_table)
        for (int32_t c = 0; c < inst->slot_cols; ++c) {
            int32_t k = 0;
            while (k < len && r.pol_colours[k] != inst->head_codes[c]) ++k;
            if (k == len || c >= 32) return ICM_ERR_SPLIT_COLUMN;
            r.split_table->slot_columns[c] = static_cast<int16_t>(k);
        }
    return 0;
}

// The page's coverage walk, or the verdict of one of the job's last walks that
// passed where this one would read all it read: a job's pages are mostly one
// page again, each of the same schedules, that of its start and those of the
// lengths set before its first pass (kIcmKeptVerdicts).  A refusal is not kept
// (it ends the job's pages, and a failed allocation is no verdict).
int32_t judge_coverage(IcmInstance *inst)
{
    IcmVerdictKey key{};
    ICM_CoverageKey(inst, &key);
    for (int32_t i = 0; i < kIcmKeptVerdicts; ++i)
        if ((inst->verdict_kept >> i & 1) && ICM_SameVerdictKey(key, inst->verdict_keys[i])) {
            inst->verdict_used[i] = ++inst->verdict_clock;
            return 0;
        }
    ++inst->coverage_walks;
    const int32_t st =
        MLE_CheckPageCoverage(inst->scheduler, ICM_NozzleLets, ICM_PrintingRows, inst, ICM_JudgedWidth(inst),
                              ICM_MaskPasses(inst), inst->coverage_walk, &inst->coverage_stats);
    if (st == 0) {
        // An empty place, or the key longest unused.
        int32_t at = 0;
        for (int32_t i = 0; i < kIcmKeptVerdicts; ++i) {
            if (!(inst->verdict_kept >> i & 1)) {
                at = i;
                break;
            }
            if (inst->verdict_used[i] < inst->verdict_used[at]) at = i;
        }
        inst->verdict_keys[at] = key;
        inst->verdict_kept = static_cast<uint8_t>(inst->verdict_kept | 1u << at);
        inst->verdict_used[at] = ++inst->verdict_clock;
    }
    return st;
}

// A roll page whose end has not come: it grows with its data until the page
// end call.
bool roll_open(const IcmInstance *inst)
{
    return inst->identifier.paper_source == 3 && inst->state == 2;
}

// Builds an open roll page's schedule for a length roll_lookahead below its
// rasters (as far as a page may grow), when the page has grown past half of the
// lookahead of the length it was built for, or `starting` (the page's start).
// The scheduler stays on its pass, and *v_pos gets that pass's position: the
// passes before it, all far above both ends, are the same in both schedules.
// Any length that far serves, so one whose end sections the unit cannot place
// there (a footer mode's lengths on its feed's grid, say) gives way to the next
// ones.
//
// The schedule's passes are judged as they print on a roll that ends anywhere
// above the rasters judged, before any pass prints below them: at the page's
// start only as far as its length, which costs what a sheet of it does (most
// roll pages end there); once the data passes that, as far as the page may
// grow before its schedule is built again.
int32_t roll_schedule(IcmInstance *inst, bool starting, int32_t *v_pos)
{
    const int64_t most = int64_t(INT_MAX) - inst->icm_resource->ignore_top;
    const int64_t ahead = inst->roll_lookahead;
    int64_t length = std::min(int64_t(inst->page_rasters) + ahead, most);
    *v_pos = inst->vpos;
    const bool build = starting || (length != inst->schedule_length &&
                                    int64_t(inst->schedule_length) - inst->page_rasters < ahead / 2);
    int32_t st = 0;
    if (build) {
        for (int32_t tries = 1;; ++tries, ++length) {
            st = MLE_ChangeVorlaneLogic(inst->scheduler, -1, static_cast<int32_t>(length), v_pos);
            const bool placed = st != MLE_ERR_ANCHOR && st != MLE_ERR_NO_DUMMY_HEAD && st != MLE_ERR_UNIT;
            if (placed || tries == kIcmRollLengthTries || length == most) break;
        }
        if (st == 0) {
            inst->schedule_length = static_cast<int32_t>(length);
            inst->roll_judged = 0;
            st = MLE_CheckSectionOrder(inst->scheduler);
        }
        if (st == 0) st = PMM_ReAlloc_POLMaskPattern(inst, inst->scheduler, inst->services);
    }
    if (st == 0 && (build || inst->roll_judged < inst->page_rasters)) {
        const int64_t reach = starting
                                  ? inst->page_rasters
                                  : std::max<int64_t>(inst->page_rasters, int64_t(inst->schedule_length) - ahead / 2);
        MLE_SetNotPrintRaster(inst->scheduler, -1, static_cast<int32_t>(reach));
        st = judge_coverage(inst);
        MLE_SetNotPrintRaster(inst->scheduler, -1, inst->schedule_length);
        if (st == 0) inst->roll_judged = static_cast<int32_t>(reach);
    }
    return st;
}

// The roll page has grown since the scheduler last heard of it.  *moved when
// the scheduler's pass stands lower than before: the pass loop waits for it.
int32_t roll_grown(IcmInstance *inst, bool *moved)
{
    inst->page_extended = 0;
    int32_t p = 0;
    if (int32_t st = roll_schedule(inst, false, &p)) return st;
    *moved = inst->vpos < p;
    if (p < inst->vpos) return ICM_ERR_VORLANE;
    if (*moved) {
        inst->vpos = p;
        ICM_Updata_Bufferingarea(inst);
    }
    return 0;
}

int32_t store_blank(IcmInstance *inst)
{
    RBM_SetBlankRasterdata(inst->raster_buffer, inst->stored);
    ++inst->stored;
    return ICM_Draw_Rasterdata(inst);
}

} // namespace

int32_t ICM_StartJob(IcmInstance **out, const EngineIdentifier &id, const EnginePrintData &pd, const EngineOption &opt,
                     EngineValue *value, const IracServices &s)
{
    if (static_cast<uint32_t>(id.paper_source) > 4 || pd.page_length < 1 || pd.plane_count < 1 || pd.plane_count > 32 ||
        opt.head_correction < -128 || opt.head_correction > 127 || pd.line_bytes < 1)
        return ICM_ERR_PRINT_DATA;
    // A missing shift table cannot be checked: it is refused like a bad one.
    if (!opt.pixel_shift) return ICM_ERR_PIXEL_SHIFT;
    for (int32_t i = 0; i < pd.plane_count; ++i)
        if (opt.pixel_shift[i] < -16 || opt.pixel_shift[i] > 16) return ICM_ERR_PIXEL_SHIFT;

    IcmInstance *inst = alloc_array<IcmInstance>(s, 1);
    if (!inst) return ICM_ERR_INSTANCE;
    inst->services = s;
    inst->coverage_walk = MleWalk::periodic;
    inst->roll_lookahead = kIcmRollLookahead;
    inst->identifier = id;
    inst->print_data = pd;
    inst->option = opt;
    inst->state = 1;
    int32_t st = LNC_Allocate(&inst->lnc, &inst->services);
    if (st == 0) st = RSC_Constructor(&inst->parser, &inst->identifier, inst->services, opt.flags);
    if (st == 0) st = RSC_GetICMResourceData(inst->parser, &inst->icm_resource);
    if (st == 0) {
        inst->bottom_off = (opt.flags & 0x2) && (inst->icm_resource->mode_flags & 0x2) ? 1 : 0;
        copy_features(inst);
        if (inst->feature[0]) st = alloc_block(s, inst->skip_block, ICM_ERR_SKIP_BLOCK);
        if (st == 0 && inst->feature[10]) st = alloc_block(s, inst->colour_mono, ICM_ERR_COLOUR_MONO_BLOCK);
        if (st == 0 && inst->feature[1]) st = alloc_block(s, inst->bottom, ICM_ERR_BOTTOM_BLOCK);
        if (st == 0 && inst->feature[13]) st = alloc_block(s, inst->hshift, ICM_ERR_HSHIFT_BLOCK);
        if (st == 0 && inst->feature[8]) st = alloc_block(s, inst->arc, ICM_ERR_ARC_BLOCK);
    }
    if (st == 0) st = RSC_TransferSss(&inst->sss, inst->parser);
    if (st == 0) st = job_tables(inst);
    if (st == 0) st = job_modules(inst);
    if (st != 0) {
        ICM_EndJob(inst);
        return st;
    }
    const IcmResourceData &r = *inst->icm_resource;
    // The denominator and the margin unit were checked positive by the parser.
    inst->vertical_denominator = inst->feature[8] && r.arc_table ? r.arc_table->denominator : r.vertical_resolution;
    const MleResourceData &mle = *r.head_info;
    inst->off_area_top = static_cast<int16_t>(int32_t(inst->vertical_denominator) * mle.margin_top / r.margin_unit);
    inst->off_area_bottom =
        static_cast<int16_t>(int32_t(inst->vertical_denominator) * mle.margin_bottom / r.margin_unit);
    value->vertical_denominator = inst->vertical_denominator;
    value->off_area_top = inst->off_area_top;
    value->off_area_bottom = inst->off_area_bottom;
    *out = inst;
    return 0;
}

int32_t ICM_StartPage(IcmInstance *inst, int32_t left_offset, const int8_t *ink_codes)
{
    if (inst->state != 1) return ICM_ERR_PAGE_START_ORDER;
    inst->state = 2;
    if (!ink_codes || left_offset < 0) {
        inst->state = 4;
        return ICM_ERR_PAGE_START;
    }
    const IcmResourceData &r = *inst->icm_resource;
    copy_features(inst);
    inst->esc_d_pending = inst->feature[2];
    int32_t st = output_planes(inst, ink_codes);
    if (st == 0) st = page_slots(inst);
    if (st != 0) {
        inst->state = 4;
        return st;
    }
    inst->stored = inst->next_input = 0;
    const int64_t rasters = int64_t(inst->print_data.page_length) - r.ignore_top - r.ignore_bottom;
    inst->page_rasters = static_cast<int32_t>(rasters < 0 ? 0 : rasters);
    inst->pass_count = 0;
    inst->page_extended = inst->finished = 0;
    inst->switch_write = inst->switch_read = 0;
    for (ColourMonoSwitch &w : inst->switches) {
        w.switch_position = INT_MAX;
        w.search_from = 0;
    }
    const int16_t planes = r.stacked_ht_flag ? r.ink_change_count : inst->print_data.plane_count;
    int32_t start = 0;
    st = MLE_StartPage(inst->scheduler, inst->page_rasters, planes, inst->plane_codes, 0, &start);
    if (st != 0) {
        inst->state = 4;
        return st;
    }
    inst->page_start_position = start;
    inst->schedule_length = inst->page_rasters;
    inst->roll_judged = 0;
    if (roll_open(inst)) {
        // A roll page prints the passes of a page that goes on until its end
        // comes, never a sheet's end sections: its schedule is built and judged
        // as such, whether a sheet of its length could end there or not.
        st = roll_schedule(inst, true, &inst->vpos);
    } else {
        st = MLE_CreateSchedulingTable(inst->scheduler, 0, &inst->vpos);
        if (st == 0) st = MLE_CheckSectionOrder(inst->scheduler);
        if (st == 0) st = PMM_ReAlloc_POLMaskPattern(inst, inst->scheduler, inst->services);
        if (st == 0) st = judge_coverage(inst);
    }
    if (st != 0) {
        fail_page(inst, 4);
        return st;
    }
    ICM_Updata_Bufferingarea(inst);
    if (inst->hshift) *inst->hshift = HshiftBlock{};
    if (inst->feature[1] && inst->bottom) {
        inst->bottom->armed = 1;
        st = MLE_GetAutoBottomRange(inst->scheduler, &inst->bottom->start, &inst->bottom->length);
        if (st != 0) {
            fail_page(inst, 4);
            return st;
        }
    }
    int32_t shift = 0;
    RBM_StartPage(inst->raster_buffer, left_offset, 0, 0, 0, 0, &shift);
    if (shift != 0 && inst->masks.word_rows == 1)
        PMM_ShiftPOLMaskPattern(&inst->masks, r.overlap_count, r.bits_per_dot, inst->repeat, shift);
    QRC_StartPage(inst->encoder, start);
    if (inst->feature[8] && inst->arc && r.arc_table) {
        inst->arc->count = 0;
        inst->arc->last_position = start;
        if ((st = arc_step(inst, MLE_GetVPos(inst->scheduler))) != 0) {
            fail_page(inst, 4);
            return st;
        }
    }
    // The page-start commands go out with every page; ESC ( d joins them only
    // for paper source 2 with the option asking for it.
    uint8_t with_d = 0;
    if (inst->esc_d_pending && inst->identifier.paper_source == 2 && (inst->option.flags & 0x1)) {
        inst->esc_d_pending = 0;
        with_d = 1;
    }
    st = QRC_SendInitializeCommand(inst->encoder, inst->vpos, with_d);
    if (st != 0) fail_page(inst, 4);
    return st;
}

int32_t ICM_DrawData(IcmInstance *inst, const EngineRasterData &band)
{
    if (inst->state != 2) return ICM_ERR_BAND_ORDER;
    const IcmResourceData &r = *inst->icm_resource;
    const int64_t f = band.first_raster, c = band.count, n = inst->next_input;
    if (!band.lines || c < 1 || c > 2 || f < n) {
        inst->state = 3;
        return ICM_ERR_BAND;
    }
    const int64_t top = r.ignore_top;
    if (inst->identifier.paper_source == 3) {
        if (f + c > inst->page_rasters) {
            const int64_t len = int64_t(inst->print_data.page_length) - r.ignore_top - r.ignore_bottom;
            if (len > 0 && len < int64_t(INT_MAX) - f - c - top) {
                inst->page_rasters = static_cast<int32_t>((f + c + len - 1) / len * len);
            } else if (f + c <= int64_t(INT_MAX) - top) {
                inst->page_rasters = static_cast<int32_t>(INT_MAX - top);
            } else {
                inst->state = 3;
                return ICM_ERR_BAND;
            }
            inst->page_extended = 1;
        }
    } else if (n >= inst->print_data.page_length) {
        inst->state = 3;
        return ICM_ERR_BAND;
    }
    const int64_t end = top + inst->page_rasters;
    for (int64_t g = n > top ? n : top; g < (f < end ? f : end); ++g)
        if (int32_t st = store_blank(inst)) {
            inst->state = 3;
            return st;
        }
    for (int32_t row = 0; row < c; ++row) {
        if (f + row < top || f + row >= end) continue;
        int32_t printed = 0;
        RBM_SetRasterdata(inst->raster_buffer, inst->stored, band.stride, band.lines, row, 0, &printed);
        ++inst->stored;
        int32_t st = 0;
        if (inst->esc_d_pending && printed) {
            st = QRC_SendTCCommand(inst->encoder, inst->vpos);
            inst->esc_d_pending = 0;
        }
        if (st == 0) st = ICM_Draw_Rasterdata(inst);
        if (st != 0) {
            inst->state = 3;
            return st;
        }
    }
    inst->next_input = static_cast<int32_t>(f + c);
    return 0;
}

void ICM_Updata_Bufferingarea(IcmInstance *inst)
{
    // A pass prints from its lowest nozzle line's first raster, vpos plus the
    // lowest (negative) line offset, to the last raster under the highest
    // line.  The raster ring keeps the last head_height rasters stored, so the
    // pass goes out as soon as the ring's window starts at that first raster:
    // the start-up check made head_height cover the whole span, so every
    // raster below it is stored by then, and none above it is overwritten yet.
    const int64_t hh = int64_t(inst->head_height) + MLE_GetOffsetNozzleMin(inst->scheduler);
    if (!inst->feature[10] || !inst->colour_mono) {
        const int64_t e = int64_t(inst->vpos) + hh;
        inst->buffer_end = static_cast<int32_t>(e > INT_MAX ? INT_MAX : e);
    } else {
        // No switch has set a group size yet: every pass is its own group.
        const ColourMonoBlock &b = *inst->colour_mono;
        const int32_t group = b.group_size > 0 ? b.group_size : 1;
        if (b.pass_counter % group == 0) {
            int64_t e = int64_t(inst->vpos) + hh;
            if ((b.phase == 1 || b.phase == 2) && inst->icm_resource->colour_mono_params)
                e -= inst->icm_resource->colour_mono_params->values[2];
            inst->buffer_end = static_cast<int32_t>(e > INT_MAX ? INT_MAX : e);
        }
    }
    if (inst->page_rasters < inst->buffer_end && (inst->identifier.paper_source != 3 || inst->state == 1))
        inst->buffer_end = inst->page_rasters;
}

int32_t ICM_Draw_Rasterdata(IcmInstance *inst)
{
    const bool roll = inst->identifier.paper_source == 3;
    for (;;) {
        // A roll page has ended at its rasters: its schedule, made for a page
        // that went on, ends with the last pass that reaches above that end.
        if (roll && inst->state == 1 &&
            int64_t(inst->vpos) + MLE_GetOffsetNozzleMin(inst->scheduler) >= inst->page_rasters)
            inst->finished = 1;
        if (inst->stored < inst->buffer_end || inst->finished) return 0;
        if (inst->feature[1] && inst->bottom && inst->bottom->armed && inst->stored >= inst->page_rasters)
            inst->bottom->armed = 0;
        if (inst->page_extended) {
            bool moved = false;
            if (int32_t st = roll_grown(inst, &moved)) return st;
            if (moved) return 0;
        }
        if (MLE_IsInsertNullPass(inst->scheduler, inst->pass_count)) {
            if (int32_t st = QRC_SendVPosZero(inst->encoder)) return st;
            ++inst->pass_count;
            continue;
        }
        if (int32_t st = ICM_SendPass(inst)) return st;
        if (inst->colour_mono) inst->colour_mono->last_position = inst->vpos;
        if (int32_t st = MLE_Next(inst->scheduler, &inst->vpos, &inst->finished)) return st;
        ++inst->pass_count;
        if (inst->colour_mono) ++inst->colour_mono->pass_counter;
        ICM_Updata_Bufferingarea(inst);
        if (inst->feature[8] && inst->arc && inst->icm_resource->arc_table)
            if (int32_t st = arc_step(inst, MLE_GetVPos(inst->scheduler))) return st;
        const HshiftPassTable *t = inst->icm_resource->hshift_pass_table;
        if (inst->feature[13] && inst->hshift && t && t->count > 0) {
            HshiftBlock &b = *inst->hshift;
            if (++b.pass_counter >= t->pass_counts[b.index]) {
                b.index = static_cast<int16_t>((b.index + 1) % t->count);
                b.pass_counter = 0;
            }
        }
    }
}

int32_t ICM_EndPage(IcmInstance *inst)
{
    if (inst->state == 3) {
        fail_page(inst, 4);
        return 0;
    }
    if (inst->state != 2) return ICM_ERR_PAGE_END_ORDER;
    int32_t st = 0;
    if (inst->identifier.paper_source == 3) {
        // The roll page ends here, at the end of its last page: the scheduler
        // hears of its growth while it is open, and no pass prints below it.
        bool moved = false;
        if (inst->page_extended) st = roll_grown(inst, &moved);
        MLE_SetNotPrintRaster(inst->scheduler, -1, inst->page_rasters);
    }
    inst->state = 1;
    while (st == 0 && inst->stored < inst->page_rasters) st = store_blank(inst);
    if (st == 0) {
        if (inst->identifier.paper_source == 3) ICM_Updata_Bufferingarea(inst);
        st = ICM_Draw_Rasterdata(inst);
    }
    MLE_EndPage(inst->scheduler);
    if (st != 0) inst->state = 4;
    return st;
}

void ICM_EndJob(IcmInstance *inst)
{
    if (!inst) return;
    const IracServices s = inst->services;
    if ((inst->state == 2 || inst->state == 3) && inst->scheduler) MLE_EndPage(inst->scheduler);
    // The encoder and the raster buffer point into the parser's records, the
    // scheduler reads them: all three go before the parser.
    QRC_Destructor(inst->encoder);
    RBM_Destructor(inst->raster_buffer);
    MLE_Destructor(inst->scheduler);
    RSC_Destructor(inst->parser);
    release(s, inst->line_work);
    release(s, inst->repeat_work);
    PMM_Free(&inst->masks, s);
    release(s, inst->plane_codes);
    release(s, inst->slot_planes);
    release(s, inst->slot_sources);
    release(s, inst->head_codes);
    release(s, inst->skip_block);
    release(s, inst->colour_mono);
    release(s, inst->bottom);
    release(s, inst->hshift);
    release(s, inst->arc);
    SSS_Free(&inst->sss, s);
    LNC_Free(inst->lnc, &s);
    release(s, inst->complement_codes);
    release(s, inst->complement_values);
    release(s, inst->complement_skip);
    s.free(inst);
}

void ICM_AbortJob(IcmInstance *inst)
{
    ICM_EndJob(inst);
}

int32_t ICM_ChangeSpecification(IcmInstance *inst, int32_t, int32_t)
{
    if (inst->state != 2) return ICM_ERR_RESPEC_ORDER;
    return inst->option.respecify ? 0 : ICM_ERR_RESPEC_OFF;
}

int32_t ICM_IsStatusBeforeStartPage(const IcmInstance *inst)
{
    return inst->state == 1 ? 1 : 0;
}

int32_t ICM_SetOn_Rasterdata_forLayeredHT(IcmInstance *inst)
{
    return RBM_SetOn_Rasterdata_forLayeredHT(inst->raster_buffer);
}

int32_t ICM_GetValue_BRS_STARTJOB(IcmInstance *inst, IRACS_BRS_STARTJOB *rec)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    if (!MLE_BRS(inst->scheduler)) return ICM_ERR_NO_BRS;
    if (inst->icm_resource->mode_flags & 1u) return ICM_ERR_BRS_SKIP;
    IRAC_BrsStartJob(inst->scheduler, *inst->icm_resource, inst->identifier.paper_source, rec);
    return 0;
}

int32_t ICM_GetValue_BRS_STARTPAGE(IcmInstance *inst, IRACS_BRS_STARTPAGE *rec)
{
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    if (!MLE_BRS(inst->scheduler)) return ICM_ERR_NO_BRS;
    if (inst->icm_resource->mode_flags & 1u) return ICM_ERR_BRS_SKIP;
    return IRAC_BrsStartPage(inst->scheduler, inst->unit_raster, &inst->brs_gap, rec);
}

int32_t ICM_GetValue_MINIMUM_LENGTH(IcmInstance *inst, int32_t *out)
{
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    return MLE_GetMinLength(inst->scheduler, out);
}

int32_t ICM_GetValue_SWITCHING_POSITION(IcmInstance *inst, IRACS_SWITCHING_POSITION *rec)
{
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    return IRAC_SwitchingPositions(inst->scheduler, inst->unit_raster, inst->reported_switching, rec);
}

int32_t ICM_GetValue_PREBUFF_RASTER(IcmInstance *inst, int32_t *out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    return MLE_GetPreBuffringRasterPos(inst->scheduler, out);
}

int32_t ICM_GetValue_USE_HEAD(IcmInstance *inst, IRACS_USE_HEAD **out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    if (inst->icm_resource->use_head.count == 0) return ICM_ERR_NO_USE_HEAD;
    *out = &inst->icm_resource->use_head;
    return 0;
}

int32_t ICM_GetValue_SSS_Enable(IcmInstance *inst, uint8_t *out)
{
    if (out && inst->sss) *out = SSS_GetEnable(inst->sss);
    return 0;
}

int32_t ICM_GetValue_SSS_ShiftNum(IcmInstance *inst, int16_t *out)
{
    if (out && inst->sss) *out = static_cast<int16_t>(SSS_GetShiftNum(inst->sss));
    return 0;
}

int32_t ICM_GetValue_SSS_ShiftResolution(IcmInstance *inst, int16_t *out)
{
    if (out && inst->sss) *out = SSS_GetShiftResolution(inst->sss);
    return 0;
}

int32_t ICM_GetValue_SSS_Shift(IcmInstance *inst, int32_t index, int16_t *out)
{
    if (out && inst->sss) *out = SSS_GetShift(index, inst->sss);
    return 0;
}

int32_t ICM_GetValue_MIR(IcmInstance *inst, FeedList **out)
{
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    if (inst->pass_count != 0) return ICM_ERR_FIRST_PASS;
    // The query leaves the scheduler's head table on another pass; every pass rebuilds its own.
    return MLE_GetMIR(inst->scheduler, out);
}

int32_t ICM_GetValue_LOSS_NOZZLE_COMPLEMENT(IcmInstance *inst, void *)
{
    return job_open(inst) ? 0 : ICM_ERR_QUERY_ORDER;
}

int32_t ICM_GetValue_DOTSIZE(IcmInstance *inst, uint8_t *out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    *out = QRC_GetDotSize(inst->encoder);
    return 0;
}

int32_t ICM_GetValue_COLORCODE(IcmInstance *inst, IcmColourCodeValue *out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    const IcmResourceData &r = *inst->icm_resource;
    *out = {r.ink_change_count, r.ink_change_input, r.ink_change_output};
    return 0;
}

int32_t ICM_GetValue_OFFAREA(IcmInstance *inst, IcmOffAreaValue *out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    *out = {inst->off_area_top, inst->off_area_bottom};
    return 0;
}

int32_t ICM_GetValue_POLMASKNUM(IcmInstance *inst, uint8_t *out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    const int32_t sets = PMM_CountPOLMaskSetNum(&inst->masks);
    if (sets < 0) return ICM_ERR_MASK_SET_COUNT;
    *out = static_cast<uint8_t>(sets);
    return 0;
}

// The caller's count must equal the engine's set count, so sets and entries never differ after
// that check and only the fixed mask remains to report.
int32_t ICM_GetValue_POLMASKSET(IcmInstance *inst, IcmPolMaskSetValue *out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    const int32_t sets = PMM_CountPOLMaskSetNum(&inst->masks);
    if (!out->entries || out->count != sets) return ICM_ERR_MASK_SET_RECORD;
    const MaskSet &m = inst->masks;
    const bool fixed = m.word_rows == 1 && m.word_levels && m.word_inverse;
    out->fixed = fixed ? static_cast<uint8_t>(m.word_levels[0]) : 0xFF;
    out->fixed_invert = fixed ? static_cast<uint8_t>(m.word_inverse[0]) : 0;
    return 0;
}

int32_t ICM_GetValue_IGNORERASTER(IcmInstance *inst, IcmIgnoreRasterValue *out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    *out = {inst->icm_resource->ignore_top, inst->icm_resource->ignore_bottom};
    return 0;
}

int32_t ICM_GetValue_CURING(IcmInstance *inst, IcmCuringValue *out)
{
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    if (inst->pass_count != 0) return ICM_ERR_FIRST_PASS;
    const int32_t span = int32_t(MLE_GetNozzlePitchIncludedNozzleInfo(inst->scheduler)) * split_count(inst);
    if (span == 0) return ICM_ERR_QUERY_ORDER;
    out->head_offset = MLE_GetVPos(inst->scheduler) - MLE_GetHeadTopPosition(inst->scheduler);
    out->buffer_end = inst->buffer_end;
    out->report = inst->feature[14] ? 1 : 0;
    out->nozzle_span = static_cast<int16_t>(span);
    return 0;
}

int32_t ICM_GetValue_VERTICAL_DENOMI(IcmInstance *inst, int16_t *out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    *out = inst->vertical_denominator;
    return 0;
}

int32_t ICM_GetValue_NEXTMW_SCHEDULE(IcmInstance *inst, IcmNextMwScheduleValue *out)
{
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    out->position = static_cast<int32_t>(int64_t(inst->vpos) + MLE_GetOffsetNozzleMax(inst->scheduler));
    out->last_raster = std::min(inst->buffer_end, inst->print_data.page_length) - 1;
    return 0;
}

int32_t ICM_SetValue_PMC_PARAM(IcmInstance *inst, int16_t value)
{
    if (inst->state != 1) return ICM_ERR_QUERY_ORDER;
    return LNC_SetLossNozzleMax(value, inst->lnc);
}

int32_t ICM_SetValue_UNITRASTER(IcmInstance *inst, int32_t value)
{
    if (!job_open(inst)) return ICM_ERR_SETTING_ORDER;
    if (value == 0) return ICM_ERR_UNIT_RASTER;
    inst->unit_raster = static_cast<uint32_t>(value);
    return 0;
}

int32_t ICM_SetValue_LENGTH(IcmInstance *inst, int32_t value)
{
    if (inst->state != 2 || inst->pass_count != 0) return ICM_ERR_SETTING_ORDER;
    int32_t minimum = 0;
    if (int32_t st = MLE_GetMinLength(inst->scheduler, &minimum)) return st;
    if (value < minimum) return ICM_ERR_MIN_LENGTH;
    int32_t st = 0;
    if (roll_open(inst)) {
        // As at the page start: a roll's schedule is that of a page that goes on.
        inst->page_rasters = value;
        st = roll_schedule(inst, true, &inst->vpos);
    } else {
        // A sheet's schedule is built anew for its new length: its end sections (and the layers
        // that follow them) print other passes, judged as at the page start before any goes out.
        st = MLE_ReCreateSchedulingTable(inst->scheduler, value);
        if (st == 0) st = MLE_CheckSectionOrder(inst->scheduler);
        if (st == 0) {
            inst->page_rasters = inst->schedule_length = value;
            st = PMM_ReAlloc_POLMaskPattern(inst, inst->scheduler, inst->services);
        }
        if (st == 0) st = judge_coverage(inst);
    }
    if (st != 0) {
        inst->state = 3;
        return st;
    }
    ICM_Updata_Bufferingarea(inst);
    return 0;
}

uint32_t IRAC_UnitRasterRule(uint32_t u, int32_t p, bool even)
{
    if (p == INT_MAX) return static_cast<uint32_t>(p);
    if (u != 0) return u * ((static_cast<uint32_t>(p) + u / 2) / u);
    return even && (p & 1) ? static_cast<uint32_t>(p) + 1 : static_cast<uint32_t>(p);
}

void IRAC_BrsStartJob(const MleScheduler *mle, const IcmResourceData &r, int32_t paper_source, IRACS_BRS_STARTJOB *rec)
{
    rec->upper = static_cast<uint8_t>(MLE_BRSUpper(mle));
    rec->auto_lower = static_cast<uint8_t>(MLE_BRSAutoLower(mle));
    rec->lower = rec->auto_lower ? 1 : static_cast<uint8_t>(MLE_BRSLower(mle));
    rec->ignore_top = paper_source == 2 ? r.ignore_top : 0;
}

int32_t IRAC_BrsStartPage(MleScheduler *mle, uint32_t unit_raster, int16_t *gap_store, IRACS_BRS_STARTPAGE *rec)
{
    int32_t position = 0;
    int32_t st;
    if (MLE_IsBRSCalculationMethod(mle)) {
        st = MLE_BRSCorrectLowerPosition(mle, &position);
        int32_t gap = 0;
        if (st == 0) st = MLE_BRSPositioningGap(mle, &gap);
        *gap_store = static_cast<int16_t>(gap);
        rec->gap_table = gap_store;
    } else {
        int32_t first = 0;
        st = MLE_GetHTMaskSwitchingPosition(mle, &first, &position);
        rec->gap_table = nullptr;
    }
    rec->lower_position = static_cast<int32_t>(IRAC_UnitRasterRule(unit_raster, position, true));
    return st;
}

int32_t IRAC_SwitchingPositions(MleScheduler *mle, uint32_t unit_raster, int32_t *store, IRACS_SWITCHING_POSITION *rec)
{
    int32_t first = 0, second = 0;
    const int32_t st = MLE_GetHTMaskSwitchingPosition(mle, &first, &second);
    if (st != 0) return st;
    store[0] = static_cast<int32_t>(IRAC_UnitRasterRule(unit_raster, first, false));
    store[1] = static_cast<int32_t>(IRAC_UnitRasterRule(unit_raster, second, MLE_BRS(mle) != 0));
    rec->count = 2;
    rec->positions = store;
    return 0;
}

} // namespace irac
