// What the job object asks of the band driver: the page and band operations it calls on every page,
// and the one place that makes a band driver for a page record.
#ifndef QRELL_CORE_BAND_DRIVER_H
#define QRELL_CORE_BAND_DRIVER_H

#include "core/ht_init_struct.h"
#include "core/irac_adapter.h"
#include "core/sml_data.h"
#include "qrell_records.h"

class CBandDriver : public CHalftoneColorSource {
public:
    ~CBandDriver() override = default;

    // A later page of the job; 0 asks the job object to make a new driver instead.
    virtual int ResetPage(tagHTINITSTRUCT *record) = 0;
    virtual void ResetPageLength(int lines) = 0;
    virtual int StartPage() = 0;
    virtual int BandOut(const tagRECT *clip, tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect,
                        tagOSDEP3 *extra) = 0;
    // What BandOut refuses of a band wherever it lies (an attribute plane the page's colour path
    // cannot take): 0 or the band's code.
    virtual int AttributesRefused(const tagBANDBMP *) const { return 0; }
    virtual int EmptyPageEndOut(int page_ended) = 0;
    virtual int EmptyPageEndFlush(int page_ended) = 0;
    // The end of a raster page of its own, not aborted, outside empty-band mode (which sends the
    // page's rest itself): the rows below the last band still count towards a skip that runs.
    virtual int SkipPageRest() { return 0; }
    virtual void GetFlipHBand(tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect, tagRECT *clip) = 0;
    virtual int EndPage() = 0;
    // Adds the library's counts of the first `inks` planes to both arrays of `size` bytes.
    virtual int GetDotCount(tagSMLDATA *totals, tagSMLDATA *second, int size, int inks) = 0;
    // The lowest and highest printer line written on the page.
    virtual int FirstOutputLine() const = 0;
    virtual int LastOutputLine() const = 0;
};

// Makes the band driver of the raster back end for a page record; throws what its construction
// throws (an integer code or a text).
CBandDriver *CreateBandDriver(tagHTINITSTRUCT *record);
// The band driver of the page-language back end, with the page's rotation flag and the media
// options' overprint count.
CBandDriver *CreatePageLanguageBandDriver(tagHTINITSTRUCT *record, int rotation, uint16_t overprints);

// Tests put a fake band driver behind every CreateBandDriver call; null restores the real one.
using BandDriverFactory = CBandDriver *(*)(tagHTINITSTRUCT *record);
void SetBandDriverFactoryForTests(BandDriverFactory factory);

#endif
