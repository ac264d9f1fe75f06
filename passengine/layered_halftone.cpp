/*
 * Keeps, for each virtual nozzle array, a table of layer boundaries and halftone indexes, and
 * expands it into one layer and one index per nozzle. The order of calls matters: allocate the
 * record, set the enable flag and array count, load the tables, then create the nozzle arrays that
 * the getters hand out. The record owns all of these blocks and takes them from the services
 * copied into it.
 */
#include "passengine/layered_halftone.h"

#include "passengine/rsc_records.h"

namespace irac {

// The record starts zeroed, so its lists are null and its counts 0, which lets LHT_Free run after
// a load that stopped halfway.
int32_t LHT_Allocate(LhtRecord **out, const IracServices &s)
{
    *out = alloc_array<LhtRecord>(s, 1);
    if (!*out) return LHT_ERR_RECORD;
    (*out)->services = s;
    return 0;
}

// Works on a partly built set too, since release ignores null entries. The entries go before the
// lists that hold them.
void LHT_Free_p_layer_array(LhtRecord *rec)
{
    const IracServices &s = rec->services;
    for (int32_t v = 0; v < rec->array_count; ++v) {
        if (rec->layer_per_nozzle) release(s, rec->layer_per_nozzle[v]);
        if (rec->index_per_nozzle) release(s, rec->index_per_nozzle[v]);
    }
    release(s, rec->layer_per_nozzle);
    release(s, rec->index_per_nozzle);
    rec->nozzle_count = 0;
}

// Clears the caller's pointer as well, so a second call with the same pointer does nothing.
void LHT_Free(LhtRecord **rec, const IracServices &s)
{
    if (!rec || !*rec) return;
    LhtRecord *r = *rec;
    LHT_Free_p_layer_array(r);
    for (int32_t v = 0; v < r->array_count; ++v) {
        if (r->boundaries) release(s, r->boundaries[v]);
        if (r->indexes) release(s, r->indexes[v]);
    }
    release(s, r->boundaries);
    release(s, r->indexes);
    release(s, *rec);
}

void LHT_SetOnOff(uint8_t flag, LhtRecord *rec)
{
    rec->enable = flag;
}
uint8_t LHT_GetEnable(const LhtRecord *rec)
{
    return rec->enable;
}
// Set this before loading and leave it alone while tables exist: it sizes the lists, and the
// release loops walk by it.
void LHT_SetVirtualNozzleArrayNum(int16_t count, LhtRecord *rec)
{
    rec->array_count = count < 0 ? 0 : count;
}

// Returns nonzero only when an allocation fails. Bad or short data gives 0 with the cursor marked
// as failed, so the caller has to check the cursor too. While the record is disabled, nothing is
// read and the cursor does not move.
int32_t LHT_LoadFromResource(ResourceCursor &cur, int32_t a, int32_t b, LhtRecord *rec)
{
    if (!rec->enable) return 0;
    const IracServices &s = rec->services;
    const int16_t k = cur.i16();
    if (cur.failed() || k < 0) return (cur.fail(), 0);
    rec->layer_count = k;
    const int16_t v = rec->array_count;
    if (v > 0) {
        // Both tables must be there before anything is allocated for them.
        if (k > 0 && !cur.has(uint64_t(v) * uint64_t(k) * 4)) return (cur.fail(), 0);
        // The size checked above covers both tables: 2 arrays of 3 layers need 2 * 3 * 4 = 24
        // bytes, 12 for boundaries and 12 for indexes.
        rec->boundaries = alloc_array<int16_t *>(s, v);
        if (!rec->boundaries) return LHT_ERR_BOUNDARY_LIST;
        rec->indexes = alloc_array<int16_t *>(s, v);
        if (!rec->indexes) return LHT_ERR_INDEX_LIST;
        if (k > 0) {
            for (int32_t i = 0; i < v; ++i) {
                if (!(rec->boundaries[i] = alloc_array<int16_t>(s, k))) return LHT_ERR_BOUNDARY_ARRAY;
                if (!(rec->indexes[i] = alloc_array<int16_t>(s, k))) return LHT_ERR_INDEX_ARRAY;
            }
            // The boundaries of all arrays come first in the data, then the indexes of all arrays,
            // so the two loops cannot be merged.
            for (int32_t i = 0; i < v; ++i) cur.i16s(rec->boundaries[i], k);
            for (int32_t i = 0; i < v; ++i) cur.i16s(rec->indexes[i], k);
        }
    }
    // The byte is present only when the gate accepts a and b; otherwise it is not read and the
    // flag keeps its value.
    if (geometry_gate(a, b)) rec->stacked_flag = cur.u8();
    return 0;
}

uint8_t LHT_GetStackedHTEachNozzleLineFlag(const LhtRecord *rec)
{
    return rec->stacked_flag;
}
uint8_t LHT_IsValidStackedHTEachNozzleLine(const LhtRecord *rec)
{
    return rec->stacked_flag;
}

// The result is a snapshot: after a change to the enable flag or the tables, call this again
// before using the getters.
int32_t LHT_CreateLayerArrayOfVirtualNozzleArray(int16_t z, LhtRecord *rec)
{
    const IracServices &s = rec->services;
    if (z < 0) z = 0;
    // Arrays of the right length are reused, but their contents are still computed anew below.
    if (z != rec->nozzle_count || !rec->layer_per_nozzle) {
        LHT_Free_p_layer_array(rec);
        if (rec->array_count > 0 && z > 0) {
            rec->layer_per_nozzle = alloc_array<int16_t *>(s, rec->array_count);
            rec->index_per_nozzle = alloc_array<int16_t *>(s, rec->array_count);
            bool ok = rec->layer_per_nozzle && rec->index_per_nozzle;
            for (int32_t v = 0; ok && v < rec->array_count; ++v) {
                rec->layer_per_nozzle[v] = alloc_array<int16_t>(s, z);
                rec->index_per_nozzle[v] = alloc_array<int16_t>(s, z);
                ok = rec->layer_per_nozzle[v] && rec->index_per_nozzle[v];
            }
            // The getters never hand out arrays that were not made.
            if (!ok) {
                rec->nozzle_count = z; // so the release walks every slot
                LHT_Free_p_layer_array(rec);
                return LHT_ERR_NOZZLE_ARRAYS;
            }
        }
        rec->nozzle_count = z;
    }
    if (!rec->layer_per_nozzle) return 0;
    const int16_t k = rec->layer_count;
    for (int32_t v = 0; v < rec->array_count; ++v) {
        int16_t *layer = rec->layer_per_nozzle[v];
        int16_t *index = rec->index_per_nozzle[v];
        // With no usable boundaries, every nozzle gets layer 0 and index 0.
        if (!(rec->enable && k > 0 && rec->boundaries && rec->boundaries[v])) {
            for (int32_t n = 0; n < z; ++n) layer[n] = index[n] = 0;
            continue;
        }
        const int16_t *bound = rec->boundaries[v];
        const int16_t *ht = rec->indexes[v];
        // Each nozzle gets the highest layer whose boundary is at or below it, or layer 0 if there
        // is none. As n falls, a layer once passed can never fit again, so layer_k only moves
        // down. Boundaries 0, 4, 8 with z = 10 give layer 2 to nozzles 8 and 9, layer 1 to 4 to 7
        // and layer 0 to 0 to 3.
        int32_t layer_k = k - 1;
        for (int32_t n = z - 1; n >= 0; --n) {
            while (layer_k > 0 && n < bound[layer_k]) --layer_k;
            layer[n] = static_cast<int16_t>(layer_k);
            index[n] = ht[layer_k];
        }
    }
    return 0;
}

// The array stays the record's property, and creating arrays of another length or freeing the
// record ends its life.
const int16_t *LHT_GetLayerArrayOfVirtualNozzleArray(int32_t index, const LhtRecord *rec)
{
    if (index < 0 || index >= rec->array_count || !rec->layer_per_nozzle) return nullptr;
    return rec->layer_per_nozzle[index];
}

const int16_t *LHT_GetHalftoneIndexArrayOfVirtualNozzleArray(int32_t index, const LhtRecord *rec)
{
    // Null covers both an index out of range and arrays not yet created.
    if (index < 0 || index >= rec->array_count || !rec->index_per_nozzle) return nullptr;
    return rec->index_per_nozzle[index];
}

} // namespace irac
