/*
 * Drives a CPRCL3V1 command builder through free functions. The caller creates a builder, loads
 * settings into it, fetches each command as a pointer and length, and finally hands the builder to
 * PRCL3V1_Delete.
 */
#include "core/prcl3v1_link.h"

#include "output/prcl3v1.h"

CPRCL3V1 *PRCL3V1_Create(int builder_word, tagPOINT dev_res, tagPOINT prt_res, tagPOINT sheet, tagPOINT area,
                         const tagPOINT &margin)
{
    switch (builder_word) {
    case -1:
    case 0:
    case 1: return new CPRCL3V1_1(dev_res, prt_res, sheet, area, margin);
    case 2: return new CPRCL3V1_2(dev_res, prt_res, sheet, area, margin);
    // Any other word, such as 3, yields null, which callers must check because the setter and
    // command functions dereference the builder directly.
    default: return nullptr;
    }
}

void PRCL3V1_Delete(CPRCL3V1 *builder)
{
    delete builder;
}

bool PRCL3V1_SetQuality(CPRCL3V1 *b, const PRCL3V1Quality &q)
{
    unsigned char code = 0;
    // Selecting the halftone first means a refused combination returns before any vSetqlty call.
    if (!b->bSelectHalftone(q.colour_layout, q.halftone_type, &code)) return false;
    b->vSetqltyHalftone(code);
    b->vSetqltyHtSubType(q.ht_sub_type);
    b->vSetqltyOverprint(q.overprints);
    b->vSetqltyUpperSkip(q.upper_skip);
    b->vSetqltyUnitNumber(q.unit_number);
    b->vSetqltyIntent(q.intent);
    b->vSetqltyCmSubType(q.cm_sub_type);
    int tones[16];
    for (int i = 0; i < 16; ++i) tones[i] = q.tones[i];
    b->vSetqltyPhoto(q.photo[0], q.photo[1], q.photo[2], q.photo[3], q.photo[4], q.photo[5], q.photo[6], q.tone_count,
                     tones);
    return true;
}

PRCL3V1Command PRCL3V1_QualityCommand(CPRCL3V1 *b)
{
    // Braces evaluate left to right, so the pointer getter runs before the length getter.
    return {static_cast<const char *>(b->pvGet_SetPrintingQuality()), b->uiGetLength_SetPrintingQuality()};
}

PRCL3V1Command PRCL3V1_PageCommand(CPRCL3V1 *b)
{
    return {static_cast<const char *>(b->pvGet_MakePage()), b->uiGetLength_MakePage()};
}

PRCL3V1Command PRCL3V1_SlutHeader(CPRCL3V1 *b, uint16_t id, uint32_t length)
{
    // Only the id and length are passed here, not the table's data.
    b->vSetslutId(id);
    b->vSetslutDataLength(length);
    return {static_cast<const char *>(b->pvGet_SetUserDefinedLUT()), b->uiGetLength_SetUserDefinedLUT()};
}
