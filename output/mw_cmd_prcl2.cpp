/*
 * Frames a raster job and its pages with printer commands, each built into Buf() and handed to
 * SendCom. The document start first refuses jobs whose unit or page-end divisors would be zero,
 * then sends the set-up between markers 9 and 10. A page end lies between markers 3 and 4 and
 * takes either the older sequence, written out in SendEndPageCmd, or NewerPageEnd, which the
 * reduced command level reuses. Both compare last_raster with the length of page_count pages to
 * find the pages that were not reached.
 */
#include "output/mw_cmd_prcl2.h"

#include <algorithm>

using namespace mwflag;

// 540 is replaced because SetUnitEx keeps whole quotients: with a horizontal 720 its base is 1440,
// and 1440 / 540 truncates to 2, while 5760 becomes the base itself and gives 1.
uint16_t CMWCmd_PRCL2::UnitV() const
{
    return prt_.prt_resolution.y == 540 ? 5760 : static_cast<uint16_t>(prt_.prt_resolution.y);
}

uint32_t CMWCmd_PRCL2::BannerPageUnits(const tagPOINT &uf) const
{
    return LengthUnits(Add(prt_.src_print_area.y, info_.page_length_extra_next), uf.y);
}

uint32_t CMWCmd_PRCL2::OlderBannerPageUnits(const tagPOINT &uf) const
{
    return LengthUnits(Add(prt_.src_print_area.y, info_.page_length_extra), uf.y);
}

void CMWCmd_PRCL2::CheckPageEndDivisors(const tagPOINT &uf, bool newer_page_end) const
{
    // Every value below is fixed for the job, so a page end that would fail on one fails here
    // instead, before the job's first byte; failing later would leave the page's section open.
    CheckDivisor(uf.y);
    if (!Ex(exo::BR)) return;
    const bool banner_trim = (info_.cmd_flags_a & (kTrimBanner | kBanner)) == (kTrimBanner | kBanner);
    // The branches mirror the tests of the two page ends, so a new division there needs its check
    // here.
    if (newer_page_end)
        CheckDivisor(BannerPageUnits(uf));
    else if (banner_trim && Ex(exo::BS) && !Ex(exo::SP))
        CheckDivisor(OlderBannerPageUnits(uf));
}

// Uses the plain print area without QR. With QR it is the extended one, unless a trim record
// exists and TB is set, or T4 where the caller lets it count.
int32_t CMWCmd_PRCL2::FormatAreaLength(bool trim_on_t4) const
{
    if (!Ex(exo::QR)) return prt_.src_print_area.y;
    const bool trim = trim_on_t4 ? Ex(exo::T4) || Ex(exo::TB) : Ex(exo::TB);
    if (trim_ != nullptr && trim) return trim_->src_t4base_parea_ex.y;
    return prt_.src_print_area_ex.y;
}

// Takes the length without page_length_extra, which is added here; a caller that adds it too would
// count it twice.
void CMWCmd_PRCL2::SendPaperDimension(const tagPOINT &uf, int32_t length)
{
    SendCom(C::SetPaperDimension(Buf(), static_cast<uint32_t>(WidthUnits(prt_.src_paper_size.x, uf.x)),
                                 LengthUnits(Add(length, info_.page_length_extra), uf.y)));
}

void CMWCmd_PRCL2::SendStartDocCmd(int continuing)
{
    tagPOINT uf{};
    GetUSFact(&uf);
    uint16_t h = static_cast<uint16_t>(prt_.prt_resolution.x);
    // hres_double wins over the multiplier. The result wraps at 16 bits, 32768 doubled becoming 0,
    // so the divisor check has to follow this step.
    if (info_.hres_double != 0)
        h = static_cast<uint16_t>(h * 2);
    else if (info_.hres_multiplier > 1)
        h = static_cast<uint16_t>(h * info_.hres_multiplier);
    CheckDivisor(UnitV());
    CheckDivisor(h);
    CheckPageEndDivisors(uf, Fa(kNewLevel));

    Marker(9);
    if (!continuing) {
        if (Fa(kNewLevel) && Fc(kPreamble) && !Ex(exo::NJ)) SendPreamble();
        if (Fb(kD4Off)) SendCom(C::SendD4OffMode(Buf()));
        SendCom(C::ResetPrinter(Buf()));
        SendCom(C::ResetPrinter(Buf()));
        if (!Fa(kNoRemote)) SendStartDoc_RemoteCmd();
        if (info_.data_proc[0] != 0xFF) SendCom(C::SetDataProcSetting(Buf(), info_.data_proc, PRTINFO_DATA_PROC_SIZE));
        SendCom(C::SetGraphicsMode(Buf()));
    }
    SendCom(C::SetUnitEx(Buf(), UnitV(), h));

    // An explicit flag decides first, On before Off. Below the new level a non-zero platen gap
    // then forces 1; a failed lookup or a gap of 0 falls through to MW bit 2.
    uint8_t unidir;
    uint16_t gap = 0;
    if (Fc(kUnidirOn))
        unidir = 1;
    else if (Fc(kUnidirOff))
        unidir = 0;
    else if (!Fa(kNewLevel) && media_ != nullptr && media_->Get_platen_gap_mode(&gap) && gap != 0)
        unidir = 1;
    else
        unidir = MwBit(2) ? 0 : 1;
    SendCom(C::SelectUnidir(Buf(), unidir));

    const int32_t page = Add(prt_.src_paper_size.y, info_.page_length_extra);
    if (info_.plength_gate == 1) SendCom(C::SetPageLengthEx(Buf(), LengthUnits(page, uf.y)));
    // 35/300 of the vertical resolution, multiplied first because 35 / 300 alone is 0: 720 gives
    // 84. Positive corrections widen the format at both ends.
    const int32_t top = Mul(35, prt_.prt_resolution.y) / 300 - top_margin_corr_;
    const int32_t area = Add(Add(FormatAreaLength(true), info_.page_length_extra), prt_.src_margin.y);
    const int32_t bottom = Add(WidthUnits(area, uf.y), bottom_margin_corr_);
    SendCom(C::SetPageFormatEx(Buf(), static_cast<uint32_t>(top), static_cast<uint32_t>(bottom)));
    if (Fa(kPaperDim) && info_.psize_gate_start == 1) SendPaperDimension(uf, prt_.src_paper_size.y);
    if (!Fc(kESCKPerPage)) SendESCKCom();
    uint16_t overprint = 0;
    if (Fa(kNewLevel) && media_ != nullptr && media_->Get_num_overprint(&overprint))
        SendCom(C::SetOverprint(Buf(), static_cast<uint8_t>(overprint)));
    Marker(10);
}

void CMWCmd_PRCL2::SendStartPageCmd(int pages)
{
    if (Fa(kPaperDim) && info_.psize_gate_start == 2) {
        tagPOINT uf{};
        GetUSFact(&uf);
        SendPaperDimension(uf, prt_.src_paper_size.y);
    }
    if (Fc(kESCKPerPage)) SendESCKCom();
    if (Ex(exo::NP) && (Fa(kNewLevel) || Ex(exo::BS))) {
        int value = 0;
        // The parameter is one byte, so the count is capped: 300 pages send 255, where a bare cast
        // would give 44. Without PK, a count of zero or less sends nothing.
        if (Ex(exo::PK))
            value = 1;
        else if (pages > 0)
            value = std::min(pages, 255);
        if (value > 0) {
            Marker(13);
            SendCom(C::SetNextPage(Buf(), static_cast<uint8_t>(value)));
            Marker(14);
        }
    }
}

int32_t CMWCmd_PRCL2::PageLengthD(const tagPOINT &uf, bool partial_page) const
{
    const int32_t P = prt_.src_paper_size.y;
    const int32_t A = prt_.src_print_area.y;
    const int32_t N = page_count;
    if (prt_.bin_ID == 7 || info_.top_margin_enable == 0) return P;
    const bool sp = Ex(exo::SP);
    const bool br = Ex(exo::BR);
    if (sp || partial_page) {
        CheckDivisor(uf.y);
        // The printed units are turned back into source lines: 1000 units at a uf.y of 20 give
        // 500. Without trimming, the part of the paper outside the print area, P - A, is added.
        int32_t printed = Add(skipped_amount, last_raster);
        if (!(sp && br)) printed = Add(printed, -first_raster);
        int32_t d = Mul(printed, 10) / uf.y;
        const bool trim = trim_ != nullptr && (Ex(exo::T4) || Ex(exo::TB));
        if (!trim) d = Add(d, P - A);
        return d;
    }
    if (!br) return P;
    if (Ex(exo::BS)) return Mul(P, N);
    const int32_t G = info_.page_length_extra_next;
    const int32_t E = info_.page_length_extra;
    // Takes off the banner pages that were not reached: with N = 3, no extras, u = 1000 and
    // last_raster 900, e is 2100, so 2 pages drop out and P is returned.
    const uint32_t total = LengthUnits(Add(Add(Mul(N - 1, G), Mul(A, N)), E), uf.y);
    const uint32_t e = total > static_cast<uint32_t>(last_raster) ? total - static_cast<uint32_t>(last_raster) : 0;
    const uint32_t u = BannerPageUnits(uf);
    CheckDivisor(u);
    return Mul(P, N - static_cast<int32_t>(e / u));
}

int32_t CMWCmd_PRCL2::BlankPageCount(const tagPOINT &uf) const
{
    const int32_t A = prt_.src_print_area.y;
    const int32_t E = info_.page_length_extra;
    const int32_t G = info_.page_length_extra_next;
    const int32_t N = page_count;
    const uint32_t total = LengthUnits(Add(Add(Mul(N, A), E), Mul(N - 1, G)), uf.y);
    const uint32_t u = BannerPageUnits(uf);
    CheckDivisor(u);
    // A negative raster must be caught before the cast, which would make it huge. With last_raster
    // 0 and no extras the result equals page_count, a case NewerPageEnd treats apart.
    if (last_raster < 0 || total <= static_cast<uint32_t>(last_raster)) return 0;
    return static_cast<int32_t>((total - static_cast<uint32_t>(last_raster)) / u);
}

void CMWCmd_PRCL2::SendEndPageCmd()
{
    tagPOINT uf{};
    GetUSFact(&uf);
    const bool br = Ex(exo::BR);
    const bool bs = Ex(exo::BS);
    const bool sp = Ex(exo::SP);
    const int32_t N = page_count;
    const int32_t L = last_raster;

    if (abort_flag != 0 && Fa(kNewLevel)) {
        Marker(3);
        if (Fa(kBanner)) {
            if (Fc(kAbortZeroed)) {
                SendCom(C::SetPaperDimension(Buf(), 0, 0));
                if (info_.plength_gate_end == 1) SendCom(C::SetPageLengthEx(Buf(), 0));
                SendCom(C::SetPageFormatEx(Buf(), 0, 0));
            } else {
                SendAbortCut();
            }
        }
        SendCom(C::FormFeed(Buf()));
        Marker(4);
        return;
    }
    const bool banner_trim = (info_.cmd_flags_a & (kTrimBanner | kBanner)) == (kTrimBanner | kBanner);
    if (abort_flag != 0 && banner_trim && br) {
        Marker(3);
        SendLFOfOneHead();
        Marker(4);
        return;
    }

    Marker(3);
    // A newer-level abort has returned above, so this is the older page end, aborted or not. With
    // BR but without both banner flags, the markers enclose nothing.
    if (abort_flag != 0 || !Fa(kNewLevel)) {
        if (!br) {
            if (bs && L == 0) SendCom(C::LineFeed(Buf()));
            SendCom(C::FormFeed(Buf()));
        } else if (banner_trim) {
            if (sp) {
                SendLFOfOneHead();
            } else {
                SendCom(C::FormFeed(Buf()));
                if (bs && page_mode_flag == 0) {
                    const uint32_t U = OlderBannerPageUnits(uf);
                    CheckDivisor(U);
                    const int64_t total = int64_t{U} * N;
                    const int64_t n = total > L ? (total - L) / U : 0;
                    for (int64_t i = 0; i < n; ++i) {
                        // When no page was reached, the form feed above already stands for the
                        // first one: three pages with L = 0 get 3 form feeds, not 4.
                        if (i == 0 && n == N) continue;
                        SendCom(C::LineFeed(Buf()));
                        SendCom(C::FormFeed(Buf()));
                    }
                }
                if (Ex(exo::AC) && Ex(exo::TO)) SendCom(C::SelectBin(Buf(), 0x43));
            }
        }
        Marker(4);
        return;
    }

    // Blank pages are fed out only when the page end sends no paper dimension.
    NewerPageEnd(uf, info_.psize_gate_page == 1, false, info_.psize_gate_page != 1);
    Marker(4);
}

void CMWCmd_PRCL2::NewerPageEnd(const tagPOINT &uf, bool dimension, bool partial_page, bool blank_feeds)
{
    const bool bs = Ex(exo::BS);
    const bool sp = Ex(exo::SP);
    bool feed_page = true;
    if (last_raster == 0) {
        if ((prt_.bin_ID == 7 || info_.top_margin_enable == 0) && bs) {
            SendCom(C::LineFeed(Buf()));
        } else if (sp) {
            ++pending_blank_pages;
            feed_page = false;
        }
    }
    if (feed_page) {
        if (dimension) SendPaperDimension(uf, PageLengthD(uf, partial_page));
        SendCom(C::FormFeed(Buf()));
    }
    if (Ex(exo::BR) && page_mode_flag == 0) {
        const int32_t n = BlankPageCount(uf);
        for (int32_t i = 0; i < n; ++i) {
            // The page fed or counted above is already one of these n.
            if (i == 0 && n == page_count) continue;
            if (sp || !bs) {
                ++pending_blank_pages;
            } else if (blank_feeds) {
                SendCom(C::LineFeed(Buf()));
                SendCom(C::FormFeed(Buf()));
            }
        }
    }
}

void CMWCmd_PRCL2::SendEndDocCmd()
{
    SendEndDocSequence(&C::ResetPrinter, true);
}
