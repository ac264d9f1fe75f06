/*
 * Produces the page-printer command stream of a job. Document start resets the printer, sends the
 * remote block and enters the page mode; document end leaves that mode before a second remote
 * block closes the job. Between them, each page start sends the full set-up only while changed_ is
 * set, which SetColorOption decides, so that call belongs before the page start. The numbered
 * markers bracket each sequence.
 */
#include "output/mw_cmd_pgcl.h"

using namespace mwflag;

void CMWCmd_PGCL::SendStartDocCmd(int)
{
    Marker(9);
    if (Fa(kNewLevel) && Fc(kPreamble) && !Ex(exo::NJ)) SendPreamble();
    if (Fb(kD4Off)) SendCom(C::SendD4OffMode(Buf()));
    SendCom(C::ResetPrinter(Buf()));
    SendCom(C::ResetPrinter(Buf()));
    SendStartDoc_RemoteCmd();
    SendCom(C::StartPGCLMode(Buf()));
    Marker(10);
}

// Offsets are in source-resolution units, and b scales with the horizontal resolution even where
// it shifts the vertical offset. At 720, b is 720 * 42 / 360 = 84, so a left margin of 10 gives dx
// = 94 in the normal case, while T4 or TB without trim data gives dx = -84. TB forces dy to 0,
// even with T4 set.
void CMWCmd_PGCL::SendPrintArea()
{
    const int32_t b = Mul(prt_.src_resolution.x, 42) / 360;
    tagPOINT extent{};
    int32_t dx = 0, dy = 0;
    if (Ex(exo::T4) || Ex(exo::TB)) {
        // lpTrimInfo is read only from version 5 of the record on; older records take the extended
        // print area instead.
        const tagTRIMINFO *trim = prt_.version >= 5 ? prt_.lpTrimInfo : nullptr;
        if (trim != nullptr) {
            extent = trim->src_t4base_parea_ex;
            dx = Add(trim->layout_offset.x, -b);
            dy = Ex(exo::TB) ? 0 : Add(trim->layout_offset.y, -b);
        } else {
            extent = prt_.src_print_area_ex;
            dx = -b;
            dy = Ex(exo::TB) ? 0 : -b;
        }
    } else {
        extent = Ex(exo::QR) ? prt_.src_print_area_ex : prt_.src_print_area;
        dx = Add(b, prt_.src_margin.x);
        dy = prt_.src_margin.y;
    }
    SendCom(C::GS_SetPrintAreaX(Buf(), dx, extent.x));
    SendCom(C::GS_SetPrintAreaY(Buf(), dy, extent.y));
}

void CMWCmd_PGCL::SendStartPageCmd(int)
{
    Marker(11);
    if (changed_ != 0) {
        SendCom(C::GS_SetRenderRes(Buf(), prt_.src_resolution.x, prt_.src_resolution.y));
        SendCom(C::GS_HardReset(Buf()));
        SendCom(C::GS_SetMemoryMode(Buf()));
        SendCom(C::GS_SetMinUnit(Buf(), prt_.src_resolution.x));
        SendPrintArea();
        SendCom(C::GS_SetMW(Buf(), static_cast<uint8_t>(info_.rsc_11027), static_cast<uint8_t>(info_.rsc_11028)));
        SendCom(C::GS_SetPrintDir(Buf(), MwBit(2) ? 1 : 0));
        SendCom(C::GS_SetDotSize(Buf(), static_cast<uint8_t>(info_.rsc_11000)));
        SendCom(C::GS_SetPrintRes(Buf(), prt_.prt_resolution.x, prt_.prt_resolution.y));
        int32_t duty = 1024;
        // The second assignment discards anything a failed lookup may have left in duty.
        if (media_ == nullptr || media_->Get_duty(info_.num_planes, &duty) == 0) duty = 1024;
        SendCom(C::GS_SetInkDuty(Buf(), duty));
        SendCom(C::GS_SetPaperSize(Buf(), prt_.src_paper_size.x, prt_.src_paper_size.y));
        SendCom(C::GS_SetGamma(Buf(), gamma_));
        SendCom(C::GS_SetColorOption(Buf(), brightness_, contrast_, saturation_, red_, green_, blue_));
        SendCom(C::GS_SetLogBandPrnDir(Buf()));
        SendCom(C::GS_SetLogBandMode(Buf()));
        SendCom(C::GS_SetColor(Buf(), prt_.prt_format != 0 ? 1 : 0));
    }
    Marker(12);
}

void CMWCmd_PGCL::SendEndPageCmd()
{
    Marker(3);
    const bool bs = Ex(exo::BS);
    if (Fa(kNewLevel)) {
        // With no last raster, BS puts a line feed before the form feed if the bin is 7 or the top
        // margin is off. Otherwise SP holds the page back: it is only counted in
        // pending_blank_pages and no form feed goes out. Marker 4 is still sent before that
        // return, to close the section.
        if (last_raster == 0) {
            if ((prt_.bin_ID == 7 || info_.top_margin_enable == 0) && bs) {
                SendCom(C::LineFeed(Buf()));
            } else if (Ex(exo::SP)) {
                ++pending_blank_pages;
                Marker(4);
                return;
            }
        }
    } else if (bs && last_raster == 0) {
        SendCom(C::LineFeed(Buf()));
    }
    SendCom(C::FormFeed(Buf()));
    Marker(4);
}

void CMWCmd_PGCL::SendEndDocCmd()
{
    Marker(1);
    SendCom(C::EndPGCLMode(Buf()));
    SendCom(C::StartRemote(Buf()));
    if (Fc(kJX)) SendJXPredictionInfoCmd();
    // With false, automatic duplex alone doesn't turn duplex off; that also takes BJ or an abort.
    SendEndDocDuplexAndJobEnd(false);
    SendCom(C::EndRemote(Buf()));
    Marker(2);
    spooler_->Flush();
    ResetColorOption();
}

void CMWCmd_PGCL::SetColorOption(int brightness, int contrast, int saturation, int red, int green, int blue, int gamma)
{
    // Unchanged values clear changed_, so the next page skips the whole set-up block, not just its
    // colour commands.
    if (brightness == brightness_ && contrast == contrast_ && saturation == saturation_ && red == red_ &&
        green == green_ && blue == blue_ && gamma == gamma_) {
        changed_ = 0;
        return;
    }
    brightness_ = brightness;
    contrast_ = contrast;
    saturation_ = saturation;
    red_ = red;
    green_ = green;
    blue_ = blue;
    gamma_ = gamma;
    changed_ = 1;
}

void CMWCmd_PGCL::ResetColorOption()
{
    brightness_ = contrast_ = saturation_ = red_ = green_ = blue_ = gamma_ = 0;
    // A page started before the next SetColorOption call therefore sends no set-up.
    changed_ = 0;
}
