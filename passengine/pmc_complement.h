// PMC: the pass-mask complement.  For every complement raster it records
// which of the next passes cover the raster and which of them lose its dot,
// picks a complement table by the number of covering and losing passes, and
// keeps, per pass of a ring, entries that rewrite the codes and values of the
// pass's nozzles when that pass is sent.
#ifndef QRELL_PASSENGINE_PMC_COMPLEMENT_H
#define QRELL_PASSENGINE_PMC_COMPLEMENT_H

#include "passengine/lnc_compensation.h"

namespace irac {

enum : int32_t {
    PMC_ERR_MODULE = 950,
    PMC_ERR_RESOURCE = 951,
    PMC_ERR_WORK = 952,
    PMC_ERR_LIMIT = 953,
    PMC_ERR_TABLE = 954,
    PMC_ERR_PASS = 955,
    PMC_ERR_NO_MODULE = 958,
};

struct PmcTableSet {
    int16_t rows_a, cols_a;
    int8_t count_a;
    int16_t **tables_a;
    int16_t rows_b, cols_b;
    int8_t count_b;
    int16_t **tables_b;
};

struct PmcResource {
    int8_t set_count;
    PmcTableSet *sets;
    int8_t width; // w
    int16_t c;
    int16_t rows; // c * d
    uint8_t d;
    uint8_t *table; // rows * w bytes
    uint8_t unit_value;
    int16_t unit_length;
    uint8_t *unit_table; // PMC kind per virtual nozzle, offset by the head offset
};

struct PmcEntry {
    int16_t key; // virtual nozzle
    int16_t value;
    int16_t value2; // -1: leave that head alone
};

struct PmcModule {
    uint8_t on;
    int16_t *counts;   // per slot, per ink
    PmcEntry *entries; // per slot, per ink, loss_nozzle_max_per_ink * 32
    uint8_t pmc_mask_index;
    uint8_t slot;
    IracServices services;
    int16_t inks;
    int32_t capacity; // entries per slot and ink
};

int32_t PMC_Allocate(PmcModule **out, const IracServices &s);
void PMC_Free(PmcModule *m);
void PMC_SetOnOff(PmcModule *m, uint8_t on);
uint8_t PMC_GetOnOff(const PmcModule *m);
int32_t PMC_InitWorkArea(PmcModule *m, const CcmnArea *a);
void PMC_ExitWorkArea(PmcModule *m);
void PMC_SetMaskIndex(PmcModule *m, uint8_t index);
uint8_t PMC_GetMaskIndex(const PmcModule *m);
int32_t PMC_LoadModelResource(PmcResource **holder, ResourceCursor &cur, bool gate, const IracServices &s);
int32_t PMC_LoadUnitResource(PmcResource **holder, ResourceCursor &cur, bool gate, const IracServices &s);
void PMC_FreeResourceMemory(PmcResource *r, const IracServices &s);
void PMC_GetPOLMaskTable(const PmcResource *r, int32_t *size, int32_t *width, int32_t *rows, const uint8_t **table);
int32_t PMC_Proc(PmcModule *m, CcmnArea *a, const PmcResource *r, MleScheduler *mle, bool mask_strength_on);
int32_t PMC_SetPMCInfo(PmcModule *m, CcmnArea *a, const PmcResource *r, MleScheduler *mle, bool mask_strength_on);
void PMC_SetPassComplateInfo(PmcModule *m, int32_t pass, int16_t ink, int16_t key, int16_t value, int16_t value2);
int32_t PMC_UpdatePassMaskInfo(PmcModule *m, CcmnArea *a, MleScheduler *mle, int16_t ink, int16_t head, int16_t limit,
                               uint8_t colour, uint8_t *codes, int32_t *values);
void PMC_ResetPassComplateInfo(PmcModule *m);
void PMC_Next(PmcModule *m);
int32_t PMC_IsSkipOlMaskProc(PmcModule *m, CcmnArea *a, MleScheduler *mle, int16_t ink, int16_t head, int16_t nozzle,
                             uint8_t colour);
// The levels of a complement raster's 32 stacks from their covering and
// losing pass counts; false when every covering stack loses every dot (no
// stack gets a table).
bool PMC_StackLevels(uint8_t unit_value, const int32_t *covering, const int32_t *lost, int32_t *level);
// The entries of the current slot for an ink.
int16_t PMC_SlotCount(const PmcModule *m, int32_t pass, int16_t ink);
const PmcEntry *PMC_SlotEntries(const PmcModule *m, int32_t pass, int16_t ink);

} // namespace irac

#endif
