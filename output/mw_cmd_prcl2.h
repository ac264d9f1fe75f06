// CMWCmd_PRCL2: job and page command sequences of the raster back end (the default generator).
#ifndef QRELL_OUTPUT_MW_CMD_PRCL2_H
#define QRELL_OUTPUT_MW_CMD_PRCL2_H

#include "output/mw_cmd.h"

class CMWCmd_PRCL2 : public CMWCmd {
public:
    using CMWCmd::CMWCmd;
    ~CMWCmd_PRCL2() override = default;

    void SendStartDocCmd(int continuing) override;
    void SendStartPageCmd(int pages) override;
    void SendEndPageCmd() override;
    void SendEndDocCmd() override;

protected:
    // Page length D of the page-end paper dimension, in source lines. With `partial_page` the
    // printed part of a page that did not reach its end is measured.
    int32_t PageLengthD(const tagPOINT &uf, bool partial_page) const;
    // Pages of a banner job that the last printed raster did not reach; 0 or more.
    int32_t BlankPageCount(const tagPOINT &uf) const;
    // The print-area length that closes the page format.
    int32_t FormatAreaLength(bool trim_on_t4) const;
    void SendPaperDimension(const tagPOINT &uf, int32_t length);
    // Page end at the newer command level, between the markers: the form feed of a printed page
    // (with its paper dimension when `dimension`), then the blank pages of a banner job, counted
    // as pending or, with `blank_feeds`, fed out.
    void NewerPageEnd(const tagPOINT &uf, bool dimension, bool partial_page, bool blank_feeds);
    // Vertical resolution of the unit command.
    uint16_t UnitV() const;
    // Length of one banner page in page units: print area plus the next page's extra (the newer
    // page end) or plus the page's own extra (the older one).
    uint32_t BannerPageUnits(const tagPOINT &uf) const;
    uint32_t OlderBannerPageUnits(const tagPOINT &uf) const;
    // Refuses, at document start and before anything is sent, a job whose page ends would divide
    // by zero; `newer_page_end` tells which page-end sequence the job takes.
    void CheckPageEndDivisors(const tagPOINT &uf, bool newer_page_end) const;
};

#endif
