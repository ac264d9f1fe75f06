/*
 * Builds the command generator that fits a back end and class word, then passes the job's events
 * to it through the CMWCmd base. Events that carry data write it into the generator's public
 * fields first, because the virtual methods take few or no arguments.
 */
#include "core/mw_cmd_link.h"

#include "output/mw_cmd.h"
#include "output/mw_cmd_pgcl.h"
#include "output/mw_cmd_prcl2.h"
#include "output/mw_cmd_prcl2_1.h"
#include "output/mw_cmd_prcl2_2.h"
#include "output/mw_cmd_prcl3.h"

// The caller owns the result and must test it for null, which is returned for a class word the
// back end doesn't support.
CMWCmd *MWCmd_Create(MWCmdBackEnd back_end, int class_word, const MWCmdParts &p)
{
    if (back_end == MWCMD_PAGE_LANGUAGE) {
        // The page-language sequences cannot run without the job's builder and sender.
        if (p.builder == nullptr || p.encoder == nullptr) return nullptr;
        switch (class_word) {
        case -1: return new CMWCmd_PRCL3(p.prt, p.info, p.spooler, p.media, p.cut, p.trim, p.job, p.builder, p.encoder);
        case 1:
            return new CMWCmd_PRCL3_1(p.prt, p.info, p.spooler, p.media, p.cut, p.trim, p.job, p.builder, p.encoder);
        default: return nullptr;
        }
    }
    if (back_end == MWCMD_PAGE_PRINTER)
        return class_word == -1 ? new CMWCmd_PGCL(p.prt, p.info, p.spooler, p.media, p.cut, p.trim, p.job) : nullptr;
    // Every other back_end value ends up here, not just one raster constant.
    switch (class_word) {
    case -1: return new CMWCmd_PRCL2(p.prt, p.info, p.spooler, p.media, p.cut, p.trim, p.job);
    case 1: return new CMWCmd_PRCL2_1(p.prt, p.info, p.spooler, p.media, p.cut, p.trim, p.job);
    case 2: return new CMWCmd_PRCL2_2(p.prt, p.info, p.spooler, p.media, p.cut, p.trim, p.job);
    default: return nullptr;
    }
}

void MWCmd_Delete(CMWCmd *cmd)
{
    delete cmd;
}

void MWCmd_SetMarginValue(CMWCmd *cmd, uint16_t top, uint16_t bottom)
{
    cmd->SetMarginValue(top, bottom);
}

void MWCmd_SendStartDoc(CMWCmd *cmd, int32_t job_word, int continuing)
{
    cmd->job_word = job_word;
    cmd->SendStartDocCmd(continuing);
}

void MWCmd_SetColorOption(CMWCmd *cmd, const tagHTSTRUCT3_5 &ht)
{
    cmd->SetColorOption(ht.brightness, ht.contrast, ht.saturation, ht.r_strength, ht.g_strength, ht.b_strength,
                        ht.gamma);
}

void MWCmd_SendStartPage(CMWCmd *cmd, int pages)
{
    cmd->SendStartPageCmd(pages);
}

void MWCmd_SendEndPage(CMWCmd *cmd, const MWCmdPageEnd &page)
{
    cmd->abort_flag = page.abort;
    cmd->page_count = page.page_count;
    cmd->first_raster = page.first_raster;
    cmd->last_raster = page.last_raster;
    // Without with_skip the generator keeps its earlier amount, such as one stored by
    // MWCmd_UpperSkip.
    if (page.with_skip) cmd->skipped_amount = page.skipped_amount;
    cmd->page_mode_flag = page.page_mode_flag;
    cmd->SendEndPageCmd();
}

void MWCmd_UpperSkip(CMWCmd *cmd, int32_t lines, int store)
{
    // A nonzero store only records the skip and sends nothing; zero sends the vertical move at
    // once.
    if (store != 0)
        cmd->skipped_amount = lines;
    else
        cmd->SendVPosCmd(static_cast<unsigned>(lines));
}

void MWCmd_SendEndDoc(CMWCmd *cmd, const tagSMLDATA *counts, int size, int entries, uint32_t printed_length)
{
    // Must precede SendEndDocCmd, so that the closing records can use the counts; null leaves the
    // present block in place.
    if (counts != nullptr) cmd->SetDotCount(counts, size, entries);
    cmd->printed_length = printed_length;
    cmd->SendEndDocCmd();
}
