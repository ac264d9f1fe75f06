// Hybrid error-diffusion binariser of one halftone colour (halftone types 5 and 6): the kernel
// chosen for the job's resolution ratio, output width and smallest dot, the two threshold tables
// the kernels index by level, and the two error lines that carry the diffused error from line to
// line. Everything that indexes in the kernels is settled here, once per job.
#ifndef QRELL_HALFTONE_HYBRID_ED_H
#define QRELL_HALFTONE_HYBRID_ED_H

#include <cstdint>

#include "halftone/hybrid_ed_kernel.h"

struct ZRKMemMgr;
struct ZRKRandNum;
struct ZRKIntermediateData;
struct ZRKSmlColorData;
struct ZRKDthSingleInfo;
struct ZRKBnrzEvrClr;

// Entry k of a line belongs to pixel k - 30; the kernels get a pointer to pixel 0.
struct ZRKHybridEDErrorBuff {
    int32_t *line[2];
    int32_t entries; // line width + 60
    int32_t current; // 0 or 1
    int32_t heads;   // 1 or 2
    int32_t colourCode;
};

struct ZRKBnrzHybridED {
    int32_t convMode;
    int32_t elementSize;
    ZRKHybridEDErrorBuff *error;
    int32_t thresholdA[kZRKHybridEDLevels];
    int32_t thresholdB[kZRKHybridEDLevels]; // right after table A: the kernels find it 256 entries on
    ZRKHybridEDKernel kernel;
    int32_t lastLine;
};

#if defined(__i386__)
static_assert(sizeof(ZRKHybridEDErrorBuff) == 24);
static_assert(sizeof(ZRKBnrzHybridED) == 2068);
#endif

// Halftone type that takes the HybridED filter set; every other type reaching the binariser takes
// AllEDOnly.
constexpr int32_t kZRKHalftoneTypeHybridED = 6;

// Fills the hybrid slot of every halftone colour of binarisation mode 2 (the others become null);
// 0 when at least one colour got a binariser, else 1.
int32_t ZRKCreateBinarizeEveryColorHybridED(ZRKBnrzEvrClr *ec, int32_t colourSetId, int32_t hRes, int32_t vRes,
                                            int32_t convMode, int32_t elementSize, int32_t outputBits,
                                            int32_t halftoneType, const ZRKIntermediateData *buffer, ZRKRandNum *random,
                                            ZRKMemMgr *mem);
// sml: the colour's four uncorrected SML records, (intent, set) = (0,0), (0,1), (1,0), (1,1).
ZRKBnrzHybridED *ZRKCreateBinarizeHybridED(int32_t colourSetId, int32_t hRes, int32_t vRes, int32_t convMode,
                                           int32_t elementSize, int32_t outputBits, int32_t halftoneType,
                                           int32_t colourCode, const ZRKSmlColorData *const *sml,
                                           const ZRKIntermediateData *buffer, ZRKRandNum *random, ZRKMemMgr *mem);
int32_t ZRKSwitchHybridEDErrorBuff(ZRKBnrzHybridED *bnrz, int32_t heads);
int32_t *ZRKGetHybridEDErrorBuffer(ZRKBnrzHybridED *bnrz, ZRKRandNum *random, int32_t line, int32_t head);
// smlPair: the colour's two working SML records of the line, intent 0 and intent 1.
int32_t ZRKBinarizeHybridED(ZRKBnrzHybridED *bnrz, uint8_t *out, int32_t *dotCount, const uint8_t *ink,
                            const uint8_t *attribute, int32_t *errorLine, int32_t x0, int32_t count,
                            const ZRKDthSingleInfo *matrix, const int32_t *offset, ZRKSmlColorData *const *smlPair,
                            int32_t nozzle);
int32_t ZRKSetHybridEDVPostion(ZRKBnrzHybridED *bnrz, int32_t line);
void ZRKSetHybridEDErrorBuffInitialValue(ZRKBnrzHybridED *bnrz, ZRKRandNum *random, int32_t line);
ZRKHybridEDErrorBuff *SwitchHybridEDErrorBuff(ZRKBnrzHybridED *bnrz, int32_t heads);

// Pieces of the creation, exposed for their tests.
int32_t ZRKHybridEDLayoutCode(int32_t hRes, int32_t vRes);
// The smallest dot size (0 small, 1 medium, 2 large) any of the four records uses, or -1.
int32_t ZRKHybridEDSmallestDot(const ZRKSmlColorData *const *sml);
void ZRKBuildHybridEDThresholds(int32_t *a, int32_t *b);

#endif
