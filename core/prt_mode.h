// The print-mode model: turns the job's print structure into the resolved print mode
// (tagPRTINFOSTRUCT) by unpacking its option bits, refusing forbidden combinations and walking the
// model's linked tables with key sets built from the structure and from earlier answers.
#ifndef QRELL_CORE_PRT_MODE_H
#define QRELL_CORE_PRT_MODE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/link_rsc_dll.h"
#include "core/lr_key_set.h"
#include "core/media_opt.h"
#include "core/prtinfo.h"
#include "core/rsc_link_result.h"
#include "qrell_records.h"

// Link ids of the tables the model reads.
enum PrtModeLink : uint16_t {
    LINK_MEDIA = 20000,
    LINK_MEDIA_BASE = 20050,
    LINK_RESOLUTION_COLOUR = 20500,
    LINK_RESOLUTION_MONO = 20520,
    LINK_RESOLUTION_PHOTO = 20540,
    LINK_RESOLUTION_BLACK_ON_COLOUR = 20560,
    LINK_ITEMS = 21000,
    LINK_PAPER = 25000,
    LINK_PAPER_20001 = 25020,
    LINK_PAPER_20002 = 25040,
    LINK_PAPER_20003 = 25060,
    LINK_SN04 = 26000,
    LINK_ADJUST_FEED = 27000,
    LINK_ADJUST_FEED_EX = 27500,
    LINK_GATES = 28000,
    LINK_CLASSES = 28500,
    LINK_COMPRESSION = 29000,
    LINK_PAGE = 29500,
    LINK_PAGE_DUTIES = 30000,
};

// Copy of the job information that owns its strings and byte arrays.
class PrtJobDataCopy {
public:
    explicit PrtJobDataCopy(const tagJOBDATA_6 &source);
    PrtJobDataCopy(const PrtJobDataCopy &) = delete;
    PrtJobDataCopy &operator=(const PrtJobDataCopy &) = delete;
    tagJOBDATA_6 *get() { return &record_; }

private:
    tagJOBDATA_6 record_;
    std::vector<uint8_t> ink_set_, hdd_option_;
    std::string owner_, document_, host_, vendor_, os_version_, media_info_;
};

class CPrtMode {
public:
    // Throws ENGINE_ILLEGAL_PARAMETER or ENGINE_LOAD_RESOURCE (core/engine_errors.h).
    // The reader is the job's linked-resource reader (a CLinkRscDLL); any other reader resolves
    // no table.
    CPrtMode(const tagPRTSTRUCT3_12 *ps, CRscDLL *rsc);
    virtual ~CPrtMode();
    CPrtMode(const CPrtMode &) = delete;
    CPrtMode &operator=(const CPrtMode &) = delete;

    static int GetNumPlane(int prt_format);

    // One table: key set, lookup, values. False when the id has no key rule, the table does not
    // resolve or its values are refused.
    bool GetLinkResource(uint16_t link_id);
    // Resets and fills the key set for a link; 0 for an id without a rule.
    int SetLRKeySetValue(CLRKeySet *keys, uint16_t link_id) const;
    // Stores a table's answer; 0 when the values are refused.
    int SetRscValue(RscLinkResult *result, uint16_t link_id);
    // Writes the SN04 block from the items (only position -1, the block's own layout) and its
    // checksum; 0 when an item is not part of the block.
    int SetSN04RscParam(RscLinkResult *result, uint8_t *block, int position);
    // Per page: the tables that depend on the page's colour correction.
    void RefreshInitPage(int colour_correction);

    const tagPRTSTRUCT3_12 &prt_struct() const { return ps_; }
    const tagPRTINFOSTRUCT &prt_info() const { return info_; }
    tagPRTINFOSTRUCT &prt_info() { return info_; }
    CMediaOpt &media_opt() { return media_opt_; }
    const CMediaOpt &media_opt() const { return media_opt_; }
    tagCUTCMD *cut_cmd() { return cut_.get(); }
    tagTRIMINFO *trim_info() { return trim_.get(); }
    tagJOBDATA_6 *job_data() { return job_ ? job_->get() : nullptr; }
    int32_t page_colour_correction_key() const { return page_cc_; }

private:
    void set_initial_values();
    void require(uint16_t link_id);
    void read_optional_links();
    void top_margin_and_closing_band();
    int store_resolution(RscLinkResult &r);
    int store_items(RscLinkResult &r);

    CRscDLL *rsc_;
    CLinkRscDLL *links_; // rsc_ as the linked-resource reader, or null
    tagPRTSTRUCT3_12 ps_;
    std::unique_ptr<tagCUTCMD> cut_;
    std::unique_ptr<tagTRIMINFO> trim_;
    std::unique_ptr<PrtJobDataCopy> job_;
    tagPRTINFOSTRUCT info_;
    CMediaOpt media_opt_;
    int32_t page_cc_ = -1;
};

#endif
