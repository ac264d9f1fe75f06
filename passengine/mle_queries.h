// The scheduler's queries: page values and band correction, plane and head
// geometry, look-ahead and the F-trans mask values.  Queries that look at
// another pass leave the head table on that pass.
#ifndef QRELL_PASSENGINE_MLE_QUERIES_H
#define QRELL_PASSENGINE_MLE_QUERIES_H

#include "passengine/mle_scheduler.h"

namespace irac {

enum : int32_t {
    MLE_ERR_FEED_LIST = 206,       // MLE_GetMIR: an allocation of the feed list
    MLE_ERR_FOOTER_TABLE = 224,    // MLE_GetFooterTopPosition: the head table
    MLE_ERR_BOTTOM_PASSES = 240,   // the bottom range starts beyond its section's passes
    MLE_ERR_BOTTOM_LAYER = 241,    // no layer of kind 1, 3 or 6
    MLE_ERR_BOTTOM_ABOVE = 245,    // the bottom range starts above the layer's first pass
    MLE_ERR_LOWER_FTRANS = 251,    // MLE_BRSCorrectLowerPosition with an F-trans section
    MLE_ERR_LOWER_TABLE = 252,     // MLE_BRSCorrectLowerPosition: a head table
    MLE_ERR_GAP_NEGATIVE = 253,    // MLE_BRSPositioningGap: negative gap (still stored)
    MLE_ERR_GAP_TABLE = 254,       // MLE_BRSPositioningGap: a head table
    MLE_ERR_FEED_TABLE = 271,      // MLE_GetMIR: a head table
    MLE_ERR_MIN_LENGTH = 281,      // the mode's minimum length is 0
    MLE_ERR_SWITCH_POSITION = 282, // the mask switch position is negative
    MLE_ERR_SWITCH_TABLE = 283,    // MLE_GetHTMaskSwitchingPosition: the head table
    MLE_ERR_SWITCH_NO_HEAD = 284,  // no head prints the lowest plane in that pass
    MLE_ERR_PREBUFFER = 290,       // the pre-buffering position is below -1
};

int32_t MLE_GetHeadTopPosition(const MleScheduler *mle);
int32_t MLE_GetAutoBottomRange(MleScheduler *mle, int32_t *start, int32_t *length);
int32_t MLE_GetMinLength(const MleScheduler *mle, int32_t *value);
int32_t MLE_GetPreBuffringRasterPos(const MleScheduler *mle, int32_t *value);
int32_t MLE_GetHTMaskSwitchingPosition(MleScheduler *mle, int32_t *first, int32_t *second);
int32_t MLE_GetFooterTopPosition(MleScheduler *mle, int32_t *head_top, uint8_t *has_footer);
int32_t MLE_GetHeadheight(const MleScheduler *mle);
// The rasters one pass spans, from the first raster of the nozzle line with the smallest offset
// to the last of the line with the largest (equal offsets span no more than one line does), over
// the lines a page can print with: those of the line-sharing table where one is in force.
int32_t MLE_GetPassSpan(const MleScheduler *mle);
// The page's sections follow each other down the page: the first pass of each
// stands no higher than the last pass of the one before (MLE_ERR_UNIT
// otherwise).  A section starting again above, as an upper layer laid over the
// normal one does, would print its rasters twice and feed the paper back.
int32_t MLE_CheckSectionOrder(MleScheduler *mle);
int32_t MLE_BRS(const MleScheduler *mle);
int32_t MLE_BRSUpper(const MleScheduler *mle);
int32_t MLE_BRSLower(const MleScheduler *mle);
int32_t MLE_BRSAutoLower(const MleScheduler *mle);
int32_t MLE_BRSPositioning(const MleScheduler *mle);
int32_t MLE_IsBRSCalculationMethod(const MleScheduler *mle);
int32_t MLE_BRSCorrectLowerPosition(MleScheduler *mle, int32_t *raster);
int32_t MLE_BRSPositioningGap(MleScheduler *mle, int32_t *gap);

int16_t MLE_GetOffsetNozzle(const MleScheduler *mle, int16_t plane);
int16_t MLE_GetOffsetNozzleMax(const MleScheduler *mle);
// The smallest offset of the page's used nozzle lines (0 or below).
int16_t MLE_GetOffsetNozzleMin(const MleScheduler *mle);
int16_t MLE_GetIndexNozzle(const MleScheduler *mle, int16_t plane);
int16_t MLE_GetUpperColumnIndex(const MleScheduler *mle);
int16_t MLE_GetNozzlePitchIncludedNozzleInfo(const MleScheduler *mle);
int32_t MLE_GetLayeredHTEnable(const MleScheduler *mle);
uint16_t MLE_GetHeadOffset(MleScheduler *mle, int16_t plane, int16_t head);
void MLE_GetHeadInfo(MleScheduler *mle, int16_t plane, int16_t head, uint16_t *base, int16_t *nozzles, int16_t range[2],
                     int16_t upper[2], int16_t lower[2], uint8_t **codes, const int16_t **indexes);
int16_t MLE_GetEndHeadNo(const MleScheduler *mle, int16_t plane);
uint16_t MLE_GetHeadOffsetSize(const MleScheduler *mle, int16_t head);
uint16_t MLE_GetHeadNum(const MleScheduler *mle);
int16_t MLE_GetNozzleNum(const MleScheduler *mle, int16_t head, int16_t divisor);
uint16_t MLE_GetVirtualNozzleNum(const MleScheduler *mle);
int16_t MLE_GetNozzleMax(const MleScheduler *mle);
int32_t MLE_GetNozzleEndPosition(MleScheduler *mle, int16_t plane);
int32_t MLE_GetHeadPosAfterPass(MleScheduler *mle, int32_t k, uint8_t *valid, int32_t *v_pos, int32_t *head_top,
                                int32_t *used_head_pos, int16_t *hpos);
uint16_t MLE_GetNormalMaxFeed(const MleScheduler *mle);
uint16_t MLE_GetNozzleOffsetPRCL(const MleScheduler *mle, uint8_t code);
void MLE_GetPRCLColorCode(const MleScheduler *mle, int32_t *count, uint8_t *codes);
uint8_t MLE_GetUNDIndex(const MleScheduler *mle, int16_t shift);

int32_t MLE_FindPOLIndex(const MleScheduler *mle, int16_t mask_index);
uint16_t MLE_GetFtransCalcPOL(const MleScheduler *mle, int16_t mask_index);
uint16_t MLE_GetFtransCalcPassNum(const MleScheduler *mle);
int32_t MLE_GetFtransCalcPOLIndex(const MleScheduler *mle);
void MLE_SetFtransCalcPOLIndex(MleScheduler *mle, int16_t first);
// The section feed lists of the page's schedule, made on the first call and
// refilled on every call; owned by the scheduler.
int32_t MLE_GetMIR(MleScheduler *mle, FeedList **out);
void MLE_FreeFeedList(MleScheduler &mle);
// The memory the scheduler needs for the largest variant of the mode.  Builds
// and frees a schedule of every variant: never while a page's schedule is in
// use.
int32_t MLE_SumAllocateMemorySize(MleScheduler *mle, int32_t *bytes);
int32_t MLE_SetYdsCorrectionArray(MleScheduler *mle, int16_t a, int16_t b, const int16_t *const *p,
                                  const int16_t *const *q);
int32_t MLE_SetNlmChipUsed(MleScheduler *mle, int32_t a, int32_t b, const int16_t *p);
int32_t MLE_SetRlsDischargeTiming(MleScheduler *mle, int16_t timing);

} // namespace irac

#endif
