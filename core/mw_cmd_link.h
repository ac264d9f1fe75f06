// The job object's reach into the command generators. They are built in output/, which comes after
// core in the build order, so the job object holds them by their base and drives them through these
// calls; output/mw_cmd_link.cpp defines them next to the generators.
#ifndef QRELL_CORE_MW_CMD_LINK_H
#define QRELL_CORE_MW_CMD_LINK_H

#include <cstdint>

#include "core/media_opt.h"
#include "core/prtinfo.h"
#include "core/sml_data.h"
#include "qrell_records.h"

class CEncodeBuffer;
class CMWCmd;
class CPRCL3V1;
class CTolviSpooler;

enum MWCmdBackEnd { MWCMD_RASTER, MWCMD_PAGE_LANGUAGE, MWCMD_PAGE_PRINTER };

// What every generator is made with: the model's copies of the job's records.
struct MWCmdParts {
    const tagPRTSTRUCT3_12 *prt;
    const tagPRTINFOSTRUCT *info;
    CTolviSpooler *spooler;
    CMediaOpt *media;
    tagCUTCMD *cut;
    tagTRIMINFO *trim;
    tagJOBDATA_6 *job;
    // The page-language generator's command builder and image-object sender (owned by the job).
    CPRCL3V1 *builder = nullptr;
    CEncodeBuffer *encoder = nullptr;
};

// The job object's page values, written into the generator before the page end.
struct MWCmdPageEnd {
    int32_t abort;
    int32_t page_count;
    int32_t first_raster;
    int32_t last_raster;
    int32_t skipped_amount;
    bool with_skip; // skipped_amount is written only when set
    int32_t page_mode_flag;
};

// The generator that the back end's selection word names, or null when it names none. Throws what
// the generator's construction throws.
CMWCmd *MWCmd_Create(MWCmdBackEnd back_end, int class_word, const MWCmdParts &parts);
void MWCmd_Delete(CMWCmd *cmd);

// Each passes on what the generator throws.
void MWCmd_SetMarginValue(CMWCmd *cmd, uint16_t top, uint16_t bottom);
void MWCmd_SendStartDoc(CMWCmd *cmd, int32_t job_word, int continuing);
void MWCmd_SetColorOption(CMWCmd *cmd, const tagHTSTRUCT3_5 &page);
void MWCmd_SendStartPage(CMWCmd *cmd, int pages);
void MWCmd_SendEndPage(CMWCmd *cmd, const MWCmdPageEnd &page);
// counts is null when the job keeps no dot counts.
// The halftone front's upper skip: stored as the page's skipped amount (store 1) or sent at once as a
// vertical move.
void MWCmd_UpperSkip(CMWCmd *cmd, int32_t lines, int store);
void MWCmd_SendEndDoc(CMWCmd *cmd, const tagSMLDATA *counts, int size, int entries, uint32_t printed_length);

#endif
