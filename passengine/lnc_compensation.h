// LNC: the loss-nozzle compensation.  Keeps the lost nozzles of every ink,
// finds the rasters of the coming passes they would have printed (complement
// rasters) and hands them to three switchable sub-modules: the mask-strength
// classification (CMS), the host's whole-raster complement (NHC) and the
// pass-mask complement (PMC, pmc_complement.h).  CCMN is their common work
// area.  Nothing in this engine switches a sub-module on.  A host that does
// builds the work area and reports the lost nozzles; from then on the pass
// output runs the search before each pass, prints the pass's complement
// entries and moves the pass ring on after it.
#ifndef QRELL_PASSENGINE_LNC_COMPENSATION_H
#define QRELL_PASSENGINE_LNC_COMPENSATION_H

#include "passengine/irac_services.h"
#include "passengine/mle_scheduler.h"
#include "passengine/pmm_masks.h"
#include "passengine/rsc_records.h"

namespace irac {

enum : int32_t {
    LNC_ERR_CONTROLLER = 930,
    CCMN_ERR_AREA = 931,
    CCMN_ERR_LOSS_ARRAYS = 932,
    CCMN_ERR_COMPLEMENT_ARRAYS = 933,
    CCMN_ERR_HEAD_POSITIONS = 934,
    CCMN_ERR_HEAD_INFO = 935,
    CCMN_ERR_VIRTUAL_NOZZLE = 936,
    CCMN_ERR_HEAD = 937,
    CCMN_ERR_NOZZLE = 938,
    CCMN_ERR_COLOUR = 939,
    CCMN_ERR_INK = 940,
    CCMN_ERR_LIST = 941,
    CCMN_ERR_LIMIT = 942,
    CCMN_ERR_PER_INK = 943,
    CCMN_ERR_SEARCH_ARRAYS = 944,
    CMS_ERR_MODULE = 945,
    CMS_ERR_RESOURCE = 946,
    LNC_ERR_PASSES = 956,
    LNC_ERR_LOOK_AHEAD = 957,
    CCMN_ERR_QUERY = 959,
    NHC_ERR_MODULE = 960,
    NHC_ERR_MEMORY = 961,
    NHC_ERR_NO_MODULE = 962,
    NHC_ERR_OUTPUT = 963,
};

// Switch flags of LNC_SetOnOff and LNC_GetOnOff.
enum : uint32_t { LNC_COMMON = 1, LNC_PMC = 2, LNC_NHC = 4, LNC_CMS = 8 };

constexpr int32_t kLncPassMax = 32;     // passes looked ahead, slots of the pass ring
constexpr int32_t kLncPatternBytes = 4; // bytes of a pass bitmap
constexpr int32_t kLncStacks = 32;

// ---- the two services of the host ----------------------------------------------

struct LncLossEntry {
    int16_t head;
    uint8_t colour;
    int16_t nozzle;
    uint8_t state; // 1 lost, anything else: fires again
};
struct LncLossList {
    int16_t count;
    LncLossEntry *entries;
};
// (0, 0, address of a list pointer) -> nonzero on success.
using LncLossQueryFn = int32_t (*)(int32_t, int32_t, LncLossList **);

struct LossNozzle;
struct NhcEntry {
    LossNozzle *loss;
    int32_t raster;
    uint8_t stack;
    uint8_t hpos_minus_one;
};
struct NhcList {
    int16_t count;
    NhcEntry *entries;
};
// (2, address of the list) -> nonzero on success.
using LncComplementOutputFn = int32_t (*)(int32_t, NhcList *);

// ---- tables handed in by the caller ----------------------------------------------

struct LncPlaneInfo {
    const uint8_t *codes; // code of ink i on head h at i + h * stride
    int16_t stride;
    int16_t head_rows;
    int16_t inks;
    int16_t code_count;
    const int16_t *plane_of_ink;
};

struct LncSplitInfo {
    int16_t colours_per_ink; // d
    const uint8_t *codes;    // colour k of group g on head h at k + d * (h * split_colours + g)
    const int16_t *order;    // per ink: the group it prints
};

// ---- records ------------------------------------------------------------------

struct LossNozzle {
    int16_t head;
    uint8_t colour;
    int16_t nozzle;
    uint8_t state;
    int32_t virtual_offset; // low 16 bits used
    int32_t start_raster;
    uint8_t stack;
};

struct ComplementRaster {
    int32_t raster;
    int16_t hpos;
    uint8_t pmc_kind[kLncStacks];
    uint8_t pass_count[kLncStacks];
    uint8_t *lost;         // bit p: pass p's own nozzle for the raster is lost
    uint8_t *partner_lost; // in a head overlap, and the partner's nozzle is lost too
    uint8_t *covered;
    uint8_t *in_overlap;
    uint8_t *stacks; // stack number per looked-ahead pass
    uint8_t type;    // from the mask-strength module
    LossNozzle *loss;
};

struct LncHeadInfo {
    uint16_t first; // first virtual nozzle
    int16_t count;
    int16_t first_print, end_print;
    int16_t upper[2], lower[2];
    uint8_t *codes;
    const int16_t *indexes; // layered-halftone index per nozzle from first_print; low byte = stack
};

struct CcmnArea {
    uint8_t on;
    int16_t ink_count;
    int16_t head_count;
    int16_t split_colours;
    const LncPlaneInfo *plane_info;
    uint8_t split;
    const LncSplitInfo *split_info;
    const MaskSet *mask_set;
    const MaskDef *mask_defs;
    int32_t *search_start, *search_end;
    int16_t complement_pass_max;
    int16_t loss_nozzle_max;
    int16_t loss_nozzle_max_per_ink;
    int32_t *base_raster;
    int16_t *loss_nozzle_num;
    LossNozzle *loss_nozzles; // per ink, loss_nozzle_max_per_ink records
    int16_t pattern_bytes;
    int16_t *complement_raster_num;
    ComplementRaster *complement_rasters; // per ink, loss_nozzle_max_per_ink records
    uint8_t *pattern_block;               // the records' bitmaps and stack numbers
    LncHeadInfo *ink_head_info;           // per ink, head_count records
    int32_t *virtual_head_pos;
    IracServices services;
};

// What the nozzle conversion finds for a virtual nozzle.
struct LncRealNozzle {
    int16_t head;
    int16_t nozzle;
    uint8_t colour;
};
struct LncNozzlePlace {
    LncHeadInfo head, partner;
    int16_t head_no, partner_no;
    uint8_t overlap;
};

struct CmsUnitTable {
    uint8_t count;
    uint8_t *thresholds;
    uint8_t *types;
};

struct CmsModule {
    uint8_t on;
    IracServices services;
};

struct NhcModule {
    uint8_t on;
    NhcEntry *list;
    IracServices services;
};

struct PmcModule;

// The ICM resource data's lnc_block: the two resource records.
using LncResourceHolder = LncBlock;

struct LncController {
    uint8_t common_on;
    CcmnArea *common;
    CmsModule *cms;
    PmcModule *pmc;
    NhcModule *nhc;
    IracServices services;
};

// A module record of the compensation, zeroed, keeping the services.
template <class T>
int32_t LNC_NewModule(T **out, const IracServices &s, int32_t code)
{
    T *m = alloc_array<T>(s, 1);
    if (!m) return code;
    m->services = s;
    *out = m;
    return 0;
}

// ---- controller ------------------------------------------------------------------

int32_t LNC_Allocate(LncController **out, const IracServices *s);
void LNC_Free(LncController *c, const IracServices *s);
void LNC_SetOnOff(uint32_t flags, LncController *c);
uint8_t LNC_GetOnOff(uint32_t which, const LncController *c);
int32_t LNC_SetLossNozzleMax(int16_t max, LncController *c);
int32_t LNC_InitWorkArea(LncController *c, int16_t inks, int16_t heads, int16_t split_colours,
                         const LncPlaneInfo *plane_info, uint8_t split, const LncSplitInfo *split_info,
                         const MaskSet *mask_set, const MaskDef *mask_defs);
void LNC_ExitWorkArea(LncController *c);
int32_t LNC_LoadModelResource(uint32_t flags, LncResourceHolder *holder, ResourceCursor &cur, bool gate,
                              const IracServices &s);
int32_t LNC_LoadUnitResource(uint32_t flags, LncResourceHolder *holder, ResourceCursor &cur, bool gate,
                             const IracServices &s);
void LNC_FreeResourceMemory(LncResourceHolder *holder, const IracServices &s);
int32_t LNC_Proc(LncController *c, const LncResourceHolder *holder, MleScheduler *mle);
// The pass loop runs the compensation only once a host has switched it on
// and built its work area (and the work of every module that is on).
bool LNC_IsRunning(const LncController *c);
int32_t LNC_UpdateLossNozzleInfo(LncController *c, MleScheduler *mle);
void LNC_Next(LncController *c, MleScheduler *mle);
void LNC_SetMaskIndex(LncController *c, uint8_t index);
uint8_t LNC_GetMaskIndex(const LncController *c);
int32_t LNC_UpdatePassMaskInfo(LncController *c, MleScheduler *mle, int16_t ink, int16_t head, int16_t limit,
                               uint8_t colour, uint8_t *codes, int32_t *values);
void LNC_GetPOLMaskTable(const LncController *c, const LncResourceHolder *holder, int32_t *size, int32_t *width,
                         int32_t *rows, const uint8_t **table);
void LNC_ResetPassComplateInfo(LncController *c);
int32_t LNC_IsSkipOlMaskProc(LncController *c, MleScheduler *mle, int16_t ink, int16_t head, int16_t nozzle,
                             uint8_t colour);

// ---- common work area ----------------------------------------------------------------

int32_t CCMN_Allocate(CcmnArea **out, const IracServices &s);
void CCMN_Free(CcmnArea *a);
void CCMN_SetOnOff(CcmnArea *a, uint8_t on);
uint8_t CCMN_GetOnOff(const CcmnArea *a);
int32_t CCMN_SetLossNozzleMax(CcmnArea *a, int16_t max);
int16_t CCMN_GetComplatePassNumMax(const CcmnArea *a);
int16_t CCMN_GetLossNozzleMax(const CcmnArea *a);
int16_t CCMN_GetLossNozzleMaxPerInk(const CcmnArea *a);
void CCMN_GetInkInfo(const CcmnArea *a, int16_t *inks, int16_t *split_colours);
void CCMN_GetSplitInfo(const CcmnArea *a, uint8_t *split, const LncSplitInfo **info);
void CCMN_GetPOLMaskInfo(const CcmnArea *a, const MaskSet **set, const MaskDef **defs);
void CCMN_SetBaseRaster(CcmnArea *a, int16_t ink, int32_t raster);
int32_t CCMN_GetBaseRaster(const CcmnArea *a, int16_t ink);
void CCMN_SetSearchArea(CcmnArea *a, int16_t ink, int32_t start, int32_t end);
void CCMN_GetSearchArea(const CcmnArea *a, int16_t ink, int32_t *start, int32_t *end);
void CCMN_SetVirtualHeadPos(CcmnArea *a, int16_t pass, int32_t v);
int32_t CCMN_GetVirtualHeadPos(const CcmnArea *a, int16_t pass);
int16_t CCMN_GetLossNozzleNum(const CcmnArea *a, int16_t ink);
int32_t CCMN_GetLossNozzleNumTotal(const CcmnArea *a);
int16_t CCMN_GetLossNozzleHead(const CcmnArea *a, int16_t ink, int16_t j);
int32_t CCMN_GetLossNozzleOffset(const CcmnArea *a, int16_t ink, int16_t j);
int32_t CCMN_GetComplateStartRaster(const CcmnArea *a, int16_t ink, int16_t j);
void CCMN_SetLossNozzleStackNo(CcmnArea *a, int16_t ink, int16_t j, uint8_t stack);
uint8_t CCMN_GetLossNozzleStackNo(const CcmnArea *a, int16_t ink, int16_t j);
uint8_t CCMN_GetNozzleState(const CcmnArea *a, int16_t ink, int16_t head, int16_t nozzle, uint8_t colour);
void CCMN_ResetComplateRasterInfo(CcmnArea *a);
int16_t CCMN_GetComplateRasterNum(const CcmnArea *a, int16_t ink);
int32_t CCMN_GetComplateRasterPos(const CcmnArea *a, int16_t ink, int16_t j);
LossNozzle *CCMN_GetLossNozzleInfo(const CcmnArea *a, int16_t ink, int16_t j);
ComplementRaster *CCMN_GetComplateRaster(const CcmnArea *a, int16_t ink, int16_t j);
void CCMN_SetCMSComplateType(CcmnArea *a, int16_t ink, int16_t j, uint8_t type);
uint8_t CCMN_GetCMSComplateType(const CcmnArea *a, int16_t ink, int16_t j);
void CCMN_SetComplatePMCKind(CcmnArea *a, int16_t ink, int16_t j, int16_t stack, uint8_t kind);
uint8_t CCMN_GetComplatePMCKind(const CcmnArea *a, int16_t ink, int16_t j, int16_t stack);
void CCMN_SetComplateStackPassNum(CcmnArea *a, int16_t ink, int16_t j, int16_t stack, uint8_t n);
uint8_t CCMN_GetComplateStackPassNum(const CcmnArea *a, int16_t ink, int16_t j, int16_t stack);
void CCMN_SetComplateStackNo(CcmnArea *a, int16_t ink, int16_t j, int16_t pass, uint8_t stack);
uint8_t CCMN_GetComplateStackNo(const CcmnArea *a, int16_t ink, int16_t j, int16_t pass);
// The four pass bitmaps: 0 lost, 1 partner lost, 2 covered, 3 in overlap.
void CCMN_ResetLossPattern(CcmnArea *a, int16_t ink, int16_t j);
void CCMN_UpdateLossPattern(CcmnArea *a, int16_t ink, int16_t j, int16_t pass, int which, bool set);
bool CCMN_GetLossPattern(const CcmnArea *a, int16_t ink, int16_t j, int16_t pass, int which);
const LncHeadInfo *CCMN_GetHeadInfo(const CcmnArea *a, int16_t ink, int16_t head);
void CCMN_CollectHeadInfo(CcmnArea *a, MleScheduler *mle);
void CCMN_GetIncludeHeadInfo(const CcmnArea *a, int32_t x, int16_t ink, LncNozzlePlace *out);
int32_t CCMN_CalcVirtualNozzleNo(const CcmnArea *a, const MleScheduler *mle, int16_t ink, int32_t raster,
                                 int32_t head_pos, uint8_t *aligned, int32_t *nozzle);
int32_t CCMN_ConvertRealNozzleInfo(const CcmnArea *a, int16_t ink, int32_t x, LncRealNozzle *own,
                                   LncRealNozzle *partner, uint8_t *overlap);
int32_t CCMN_ConvertInputInkIndex(const CcmnArea *a, uint8_t colour, int16_t *ink);
uint8_t CCMN_ConvertColorCode(const CcmnArea *a, int16_t i);
int32_t CCMN_ConvertVirtualNozzleOffset(const CcmnArea *a, MleScheduler *mle, int16_t ink, int16_t head, int16_t nozzle,
                                        uint8_t colour);
int32_t CCMN_InitWorkArea(CcmnArea *a, int16_t inks, int16_t heads, int16_t split_colours,
                          const LncPlaneInfo *plane_info, uint8_t split, const LncSplitInfo *split_info,
                          const MaskSet *mask_set, const MaskDef *mask_defs);
void CCMN_ExitWorkArea(CcmnArea *a);
int32_t CCMN_UpdateLossNozzleInfo(CcmnArea *a, MleScheduler *mle);
int32_t CCMN_SetComplateRasterInfo(CcmnArea *a, int16_t ink, int32_t raster, int16_t hpos, LossNozzle *loss);
int32_t CCMN_JudgeSearchLoopEnd(const CcmnArea *a, const MleScheduler *mle, int32_t head_top);
// The scheduler's plane of an ink (the ink itself without a plane table).
int16_t CCMN_PlaneOfInk(const CcmnArea *a, int16_t ink);
// The ink printed on a plane, or -1.
int16_t CCMN_InkOfPlane(const CcmnArea *a, int16_t plane);
// The colour code of an ink's nozzles on a head from the plane colour table;
// false where the table holds none.
bool CCMN_InkColourOnHead(const CcmnArea *a, int16_t ink, int16_t head, uint8_t *colour);

// ---- mask strength ------------------------------------------------------------------

int32_t CMS_Allocate(CmsModule **out, const IracServices &s);
void CMS_Free(CmsModule *m);
void CMS_SetOnOff(CmsModule *m, uint8_t on);
uint8_t CMS_GetOnOff(const CmsModule *m);
int32_t CMS_InitWorkArea(CmsModule *m);
void CMS_ExitWorkArea(CmsModule *m);
int32_t CMS_LoadUnitResource(CmsUnitTable **out, ResourceCursor &cur, const IracServices &s);
void CMS_FreeResourceMemory(CmsUnitTable *t, const IracServices &s);
// The complement type of a mask byte under the table.
uint8_t CMS_TypeOf(const CmsUnitTable *t, uint8_t code, uint8_t mask_byte);
int32_t CMS_Proc(const CmsUnitTable *t, ComplementRaster *c, MleScheduler *mle, const MaskSet *set, int16_t plane,
                 int16_t head, int16_t nozzle);

// ---- host complement -----------------------------------------------------------------

int32_t NHC_Allocate(NhcModule **out, const IracServices &s);
void NHC_Free(NhcModule *m);
void NHC_SetOnOff(NhcModule *m, uint8_t on);
uint8_t NHC_GetOnOff(const NhcModule *m);
int32_t NHC_InitWorkArea(NhcModule *m, const CcmnArea *a);
void NHC_ExitWorkArea(NhcModule *m);
int32_t NHC_Proc(NhcModule *m, const CcmnArea *a, bool mask_strength_on);

} // namespace irac

#endif
