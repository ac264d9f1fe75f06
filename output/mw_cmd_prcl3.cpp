/*
 * Switches the printer into the page language at document start and closes its pages and the job.
 * The builder holds the fields of the later quality and page commands, so SetBuilderFieldsAndEnter
 * fills them before the switch. A page end first settles the rows still held by the encoder,
 * flushing them or, on abort, dropping them, and then sends the builder's closing command between
 * markers 3 and 4. The reduced level replaces the remote block and the start and end of the
 * document but inherits the page end.
 */
#include "output/mw_cmd_prcl3.h"

#include "output/encode_buffer.h"
#include "output/prcl3v1.h"

using namespace mwflag;

CMWCmd_PRCL3::CMWCmd_PRCL3(const tagPRTSTRUCT3_12 *prt, const tagPRTINFOSTRUCT *info, CTolviSpooler *spooler,
                           CMediaOpt *media, tagCUTCMD *cut, tagTRIMINFO *trim, tagJOBDATA_6 *job, CPRCL3V1 *builder,
                           CEncodeBuffer *encoder)
    : CMWCmd(prt, info, spooler, media, cut, trim, job),
      builder_(builder),
      encoder_(encoder)
{}

// A null or empty command is skipped, so a builder with nothing to give sends no bytes.
void CMWCmd_PRCL3::SendBuilderCommand(const void *data, unsigned length)
{
    if (data != nullptr && length > 0) spooler_->SendData(static_cast<const char *>(data), length);
}

void CMWCmd_PRCL3::SetBuilderFieldsAndEnter()
{
    unsigned char mono = 0;
    // The choice counts only when the builder reports success; otherwise 0 is stored.
    if (!builder_->bSelectBlackAndWhitePrinting(prt_.prt_format, Ex(exo::CB) ? 1 : 0, MwBit(7) ? 1 : 0, &mono))
        mono = 0;
    builder_->vSetqltyBlackAndWhitePrinting(mono);
    builder_->vSetqltyPrintingDirectionControl(MwBit(2) ? 0 : 1);
    builder_->vSetqltyVorlane(static_cast<unsigned char>(info_.rsc_11028));
    builder_->vSetqltyDotSize(static_cast<unsigned char>(info_.rsc_11000));
    if (Ex(exo::BR)) {
        // A banner job is one page of open length.
        builder_->vSetmakeSheetHeight(0xFFFFFFFFu);
        builder_->vSetmakePrintAreaHeight(0xFFFFFFFFu);
    }
    SendCom(C::ResetPrinter(Buf()));
    SendCom(C::StartPRCL3Mode(Buf()));
}

// The argument is ignored: unlike in the raster back end, a continuing document gets the full
// set-up again.
void CMWCmd_PRCL3::SendStartDocCmd(int)
{
    Marker(9);
    if (Fa(kNewLevel) && Fc(kPreamble) && !Ex(exo::NJ)) SendPreamble();
    if (Fb(kD4Off)) SendCom(C::SendD4OffMode(Buf()));
    SendCom(C::ResetPrinter(Buf()));
    SendCom(C::ResetPrinter(Buf()));
    if (!Fa(kNoRemote)) SendStartDoc_RemoteCmd();
    SetBuilderFieldsAndEnter();
    Marker(10);
}

void CMWCmd_PRCL3::SendEndPageCmd()
{
    // Any non-zero abort flag ends the page as aborted, as the document end reads it.
    if (abort_flag != 0) {
        // The rows held back for the next strip belong to the abandoned page.
        encoder_->DropPending();
        Marker(3);
        // The eject field has to be set before the command bytes are fetched, because they carry
        // it.
        builder_->vSettermEject(0);
        SendBuilderCommand(builder_->pvGet_TerminatePage(), builder_->uiGetLength_TerminatePage());
        SendAbortCut();
        SendCom(C::FormFeed(Buf()));
        Marker(4);
        return;
    }
    // Flushed before marker 3, so that the page's last rows come ahead of its end section.
    encoder_->bFlushENCODEBuff();
    Marker(3);
    const bool sp = Ex(exo::SP);
    if (Ex(exo::BR)) {
        if (!sp && page_mode_flag == 0) encoder_->bOutBunnerObject();
        builder_->vSetendpEject(0);
    } else {
        // An empty page under SP is counted instead of ended: no end-of-page command goes out, but
        // marker 3 still gets its closing marker 4.
        if (encoder_->ulGetNextRaster() == 0 && sp) {
            ++pending_blank_pages;
            Marker(4);
            return;
        }
        builder_->vSetendpEject(sp ? 0 : 1);
    }
    SendBuilderCommand(builder_->pvGet_EndOfPage(), builder_->uiGetLength_EndOfPage());
    Marker(4);
}

void CMWCmd_PRCL3::SendEndDocCmd()
{
    SendEndDocSequence(&C::EndPRCL3Mode, false);
}

// ---------------------------------------------------------------------------------------------

void CMWCmd_PRCL3_1::SendStartDoc_RemoteCmd()
{
    // Keeps the order of the raster back end's reduced block, but has no mechanism, dry time,
    // paper thickness or image type records.
    uint8_t media_id, paper_id;
    MediaAndPaperId(&media_id, &paper_id);
    SendCom(C::StartRemote(Buf()));
    SendJXStartCmd();
    SendCom(C::SetDuplex(Buf(), Ex(exo::DP) && Ex(exo::TJ) ? 1 : 0));
    SendCom(C::SetMediaPaperID(Buf(), media_id, paper_id));
    SendCom(C::SetBannerMode(Buf(), Ex(exo::BR) ? 1 : 0));
    SendCom(C::SetTrimBannerMode(Buf(), static_cast<uint8_t>(info_.trim_banner >> 8),
                                 static_cast<uint8_t>(info_.trim_banner)));
    SendCom(C::SetCutLineMode(Buf(), Ex(exo::CL) && !Ex(exo::TB) ? 1 : 0));
    SendCom(C::SetAutCutMode(Buf(), Ex(exo::AC) ? 1 : Ex(exo::CL) ? 2 : 0));
    SendCom(C::SetAutCutMode(Buf(), Ex(exo::SP) ? 0x41 : 0x40));
    SendCom(C::SetPaperPathMode(Buf(), static_cast<uint8_t>(info_.paper_path),
                                static_cast<uint8_t>(info_.paper_path_value)));
    SendHostRemoteCmd();
    SendCom(C::EndRemote(Buf()));
}

void CMWCmd_PRCL3_1::SendJXStartCmd()
{
    SendJXStart(false);
}

void CMWCmd_PRCL3_1::SendStartDocCmd(int)
{
    Marker(9);
    SendCom(C::SendD4OffMode(Buf()));
    SendCom(C::ResetPrinter(Buf()));
    SendCom(C::ResetPrinter(Buf()));
    SendStartDoc_RemoteCmd();
    SetBuilderFieldsAndEnter();
    Marker(10);
}

void CMWCmd_PRCL3_1::SendEndDocCmd()
{
    SendReducedEndDoc(&C::EndPRCL3Mode);
}
