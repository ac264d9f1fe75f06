// PMM: the pass masks.  Turns the mode's mask definitions into byte patterns
// (first mask and its complement, the second mask), maps every pass-mask index
// of the schedule and every colour to one mask entry through the CRPM table,
// and ANDs raster lines with one or two masks for the pass output.
#ifndef QRELL_PASSENGINE_PMM_MASKS_H
#define QRELL_PASSENGINE_PMM_MASKS_H

#include "passengine/irac_services.h"
#include "passengine/mle_coverage.h"
#include "passengine/mle_scheduler.h"
#include "passengine/rsc_records.h"

namespace irac {

enum : int32_t {
    PMM_ERR_CRPM_HEADER = 26,
    PMM_ERR_CRPM_TABLE = 27,
    PMM_ERR_WORD_WORK = 34,
    PMM_ERR_GRADATION_ROWS = 36,
    PMM_ERR_ROTATION_ROWS = 38,
    PMM_ERR_THRESHOLD_ROWS = 48,
    PMM_ERR_ROT_TABLE_64 = 49,
    PMM_ERR_ROT_TABLE_32 = 50,
    PMM_ERR_HSHIFT_TABLE = 51,
    PMM_ERR_PATTERN_SET_SHORT = 75,
    PMM_ERR_PATTERN_SET_ROWS = 76,
    PMM_ERR_COLOUR_TABLE = 77,
    PMM_ERR_ENTRIES = 78,
    PMM_ERR_WORD_ROWS = 91,
    PMM_ERR_NOZZLE = 92,
};

// Kind bits of a mask definition.
enum : uint16_t {
    PMM_KIND_GRADATION = 0x3,
    PMM_KIND_ROTATION = 0xC,
    PMM_KIND_WORD = 0x30,
    PMM_KIND_MATRIX = 0x40,
    PMM_KIND_SET = 0x200,
    PMM_KIND_ROWS = 0x24F, // kinds with generated rows
    PMM_KIND_SHIFT_2000 = 0x2000,
    PMM_KIND_SHIFT_SIGN = 0x8000,
};

struct MaskEntry {
    int16_t def_index; // -1: not used
    int16_t entry_flags;
    int32_t row_bytes;
    int32_t rows; // per variant; -1 or 0: empty
    int32_t variant_bytes;
    uint8_t *first_mask;
    uint8_t *second_mask;
    uint8_t *first_grade;
    uint8_t *second_grade;
    uint8_t grade_shift;
};

struct CrpmTable {
    int16_t crpm_rows;
    int16_t crpm_cols;
    int16_t crpm_extra;
    int16_t *crpm_table;     // rows x cols entry numbers, -1 = none
    int16_t *crpm_row_shift; // never filled
};

struct MaskSlot {
    const uint8_t *mask;
    int32_t length; // bytes, a multiple of 4
    int16_t start;
};

struct MaskSet {
    int16_t word_rows;
    int16_t *word_levels;
    int16_t *word_inverse;
    int32_t entry_count;
    MaskEntry *dispol_entries;
    void *spare;
    CrpmTable *crpm;
    int16_t grad_variant;
    int16_t hshift[4];
    int16_t colour_table_dims[2];
    int8_t *colour_table;
    uint8_t needs_colour_table;
    MaskSlot mask_slot[2];
    uint32_t *pol_words;
    uint32_t *pol_words_inverse;
    // Tables generated when the resource has none; owned by the set.
    uint8_t *made_rot_table_64;
    uint8_t *made_rot_table_32;
    int8_t *made_hshift_table;
};

using PmmMaskFn = void (*)(const uint8_t *src, int32_t n, const MaskSet *set, uint8_t *dst);

struct IcmInstance;

int32_t PMM_Alloc_POLMaskWork(MaskSet *set, int16_t def_count, const MaskDef *defs, int16_t word_count,
                              const IracServices &s);
void PMM_ShiftPOLMaskPattern(MaskSet *set, int16_t word_count, int16_t bits_per_dot, int16_t repeat, int32_t start);
int32_t PMM_Alloc_POLMaskPattern(IcmInstance *inst, MleScheduler *mle, const IracServices &s);
int32_t PMM_ReAlloc_POLMaskPattern(IcmInstance *inst, MleScheduler *mle, const IracServices &s);
// Everything the set owns; the set itself belongs to the engine instance.
void PMM_Free(MaskSet *set, const IracServices &s);
// The masks as a line is masked through them: the word masks (as the page offsets
// turned them), every entry with its rows of every variant, the CRPM table, the
// colour table of the shifts and the shift table made for them.
void PMM_AddMaskKey(MleKeyHash &h, const MaskSet &set, const IcmResourceData &r);

void PMM_Masking_RasterData_pol(const uint8_t *src, int32_t n, const MaskSet *set, uint8_t *dst);
void PMM_Masking_RasterData_polpol(const uint8_t *src, int32_t n, const MaskSet *set, uint8_t *dst);

int32_t PMM_CheckKindPOLMaskPatternExists(int16_t kind);
int32_t PMM_CheckKindGradationDispersionPOL(int16_t kind);
int32_t PMM_CountPOLMaskSetNum(const MaskSet *set);
int32_t PMM_GetPOLMaskGrad(MleScheduler *mle, const MaskSet *set, int16_t plane, int16_t head, int16_t nozzle,
                           uint8_t *code, uint8_t *grade);

// The generated tables (M_(j+1) = (13 x M_j + 7) mod 2^b from the top value).
void PMM_MakeRotationTable(uint8_t *out, int32_t modulus);
void PMM_MakeHshiftTable(int8_t *out);
// The mask definition's row generator over a threshold matrix (one row).
void d_mask(int32_t bits, int32_t k, int32_t pixels, int32_t rows, int32_t level, const ThresholdMatrix &m,
            int32_t step, uint8_t *first, uint8_t *second);
void PMM_Expand_BitFlagTwice(uint8_t in, uint8_t *out);

} // namespace irac

#endif
