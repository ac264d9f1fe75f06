// LHT: per virtual nozzle array (one per nozzle line of a head) the layer
// boundaries and halftone indexes, expanded into a layer number and a
// halftone index per nozzle.
#ifndef QRELL_PASSENGINE_LAYERED_HALFTONE_H
#define QRELL_PASSENGINE_LAYERED_HALFTONE_H

#include "passengine/irac_services.h"

namespace irac {

enum : int32_t {
    LHT_ERR_RECORD = 901, // record allocation
    LHT_ERR_BOUNDARY_LIST = 902,
    LHT_ERR_BOUNDARY_ARRAY = 903,
    LHT_ERR_INDEX_LIST = 904,
    LHT_ERR_INDEX_ARRAY = 905,
    LHT_ERR_NOZZLE_ARRAYS = 906, // per-nozzle arrays
};

struct LhtRecord {
    uint8_t enable;
    int16_t array_count;
    int16_t layer_count;
    int16_t **boundaries;
    int16_t **indexes;
    int16_t nozzle_count;
    int16_t **layer_per_nozzle;
    int16_t **index_per_nozzle;
    uint8_t stacked_flag;
    IracServices services;
};

int32_t LHT_Allocate(LhtRecord **out, const IracServices &s);
void LHT_Free(LhtRecord **rec, const IracServices &s);
void LHT_Free_p_layer_array(LhtRecord *rec);
void LHT_SetOnOff(uint8_t flag, LhtRecord *rec);
uint8_t LHT_GetEnable(const LhtRecord *rec);
void LHT_SetVirtualNozzleArrayNum(int16_t count, LhtRecord *rec);
int32_t LHT_LoadFromResource(ResourceCursor &cur, int32_t version_a, int32_t version_b, LhtRecord *rec);
uint8_t LHT_GetStackedHTEachNozzleLineFlag(const LhtRecord *rec);
uint8_t LHT_IsValidStackedHTEachNozzleLine(const LhtRecord *rec);
int32_t LHT_CreateLayerArrayOfVirtualNozzleArray(int16_t nozzles, LhtRecord *rec);
const int16_t *LHT_GetLayerArrayOfVirtualNozzleArray(int32_t index, const LhtRecord *rec);
const int16_t *LHT_GetHalftoneIndexArrayOfVirtualNozzleArray(int32_t index, const LhtRecord *rec);

} // namespace irac

#endif
