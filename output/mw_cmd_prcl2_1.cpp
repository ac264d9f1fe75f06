/*
 * Sends the shorter raster sequences of the reduced command level. The document start checks its
 * divisors, sends the resets and the remote block unless it continues a job, then the units and
 * the page format. The page start announces the full paper length, and the page end measures it
 * anew through the inherited NewerPageEnd.
 */
#include "output/mw_cmd_prcl2_1.h"

#include <algorithm>

using namespace mwflag;

void CMWCmd_PRCL2_1::SendStartDoc_RemoteCmd()
{
    SendReducedRemoteBlock(true);
}

// The two-letter records belong to remote mode, so none of them may move outside the StartRemote
// and EndRemote pair.
void CMWCmd_PRCL2_1::SendReducedRemoteBlock(bool with_duplex)
{
    uint8_t media_id, paper_id;
    MediaAndPaperId(&media_id, &paper_id);
    SendCom(C::StartRemote(Buf()));
    SendJXStartCmd();
    if (with_duplex) SendCom(C::SetDuplex(Buf(), Ex(exo::DP) && Ex(exo::TJ) ? 1 : 0));
    SendCom(C::SetMediaPaperID(Buf(), media_id, paper_id));
    if (Fa(kMechSeq)) SendMechSeqEntries();
    SendCom(C::SetBannerMode(Buf(), Ex(exo::BR) ? 1 : 0));
    // trim_banner packs two bytes, the high one sent first: 0x0102 goes out as 01, then 02.
    SendCom(C::SetTrimBannerMode(Buf(), static_cast<uint8_t>(info_.trim_banner >> 8),
                                 static_cast<uint8_t>(info_.trim_banner)));
    if (Fb(kDryTime)) SendDryTimeEntries();
    if (Fa(kNewLevel) || Fc(kPaperThick)) SendPaperThickness();
    SendCom(C::SetCutLineMode(Buf(), Ex(exo::CL) && !Ex(exo::TB) ? 1 : 0));
    // AC wins over CL: with both set 1 is sent, with CL alone 2.
    SendCom(C::SetAutCutMode(Buf(), Ex(exo::AC) ? 1 : Ex(exo::CL) ? 2 : 0));
    SendCom(C::SetAutCutMode(Buf(), Ex(exo::SP) ? 0x41 : 0x40));
    SendCom(C::SetPaperPathMode(Buf(), static_cast<uint8_t>(info_.paper_path),
                                static_cast<uint8_t>(info_.paper_path_value)));
    // -1 stands for no type and is sent as 0; a plain cast would send 255.
    SendCom(C::SetImageType(Buf(), info_.image_type == -1 ? 0 : static_cast<uint8_t>(info_.image_type), 0xFF));
    SendHostRemoteCmd();
    SendCom(C::EndRemote(Buf()));
}

void CMWCmd_PRCL2_1::SendJXStartCmd()
{
    SendJXStart(false);
}

void CMWCmd_PRCL2_1::SendStartDocCmd(int continuing)
{
    tagPOINT uf{};
    GetUSFact(&uf);
    const uint16_t h = static_cast<uint16_t>(prt_.prt_resolution.x);
    CheckDivisor(UnitV());
    CheckDivisor(h);
    // Passed as true because the page end of this level goes through NewerPageEnd.
    CheckPageEndDivisors(uf, true);

    Marker(9);
    if (!continuing) {
        SendCom(C::SendD4OffMode(Buf()));
        SendCom(C::ResetPrinter(Buf()));
        SendCom(C::ResetPrinter(Buf()));
        SendStartDoc_RemoteCmd();
        SendCom(C::SetGraphicsMode(Buf()));
    }
    SendCom(C::SetUnitEx(Buf(), UnitV(), h));
    SendCom(C::SelectUnidir(Buf(), MwBit(2) ? 0 : 1));
    SendCom(C::SetPageLengthEx(Buf(), LengthUnits(Add(prt_.src_paper_size.y, info_.page_length_extra), uf.y)));
    // The larger value wins: at a resolution of 720, a margin below 84 units still gives 84 before
    // the correction.
    const int32_t top =
        std::max(WidthUnits(prt_.src_margin.y, uf.y), Mul(35, prt_.prt_resolution.y) / 300) - top_margin_corr_;
    const int32_t area = Add(Add(FormatAreaLength(false), info_.page_length_extra), prt_.src_margin.y);
    const int32_t bottom = Add(bottom_margin_corr_, WidthUnits(area, uf.y));
    SendCom(C::SetPageFormatEx(Buf(), static_cast<uint32_t>(top), static_cast<uint32_t>(bottom)));
    SendESCKCom();
    Marker(10);
}

void CMWCmd_PRCL2_1::SendStartPageCmd(int)
{
    tagPOINT uf{};
    GetUSFact(&uf);
    SendPaperDimension(uf, prt_.src_paper_size.y);
}

void CMWCmd_PRCL2_1::SendEndPageCmd()
{
    tagPOINT uf{};
    GetUSFact(&uf);
    Marker(3);
    // Every page carries its dimension; an aborted page measures what was printed.
    NewerPageEnd(uf, true, abort_flag != 0 && !Ex(exo::SP), false);
    Marker(4);
}

void CMWCmd_PRCL2_1::SendEndDocCmd()
{
    SendReducedEndDoc(&C::ResetPrinter);
}

void CMWCmd_PRCL2_1::SendVPosCmd(unsigned int n)
{
    SendCom(C::SetRelVPosV2(Buf(), n));
}
