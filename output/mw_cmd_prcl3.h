// CMWCmd_PRCL3: job and page command sequences of the page-language back end. The band path sends
// the quality, page and image commands itself; this generator switches the printer into the page
// language, fills the job-wide builder fields those commands carry and closes pages and the job.
#ifndef QRELL_OUTPUT_MW_CMD_PRCL3_H
#define QRELL_OUTPUT_MW_CMD_PRCL3_H

#include "output/mw_cmd.h"

class CEncodeBuffer;
class CPRCL3V1;

class CMWCmd_PRCL3 : public CMWCmd {
public:
    // The builder and the sender belong to the job object and outlive the generator.
    CMWCmd_PRCL3(const tagPRTSTRUCT3_12 *prt, const tagPRTINFOSTRUCT *info, CTolviSpooler *spooler, CMediaOpt *media,
                 tagCUTCMD *cut, tagTRIMINFO *trim, tagJOBDATA_6 *job, CPRCL3V1 *builder, CEncodeBuffer *encoder);
    ~CMWCmd_PRCL3() override = default;

    void SendStartDocCmd(int continuing) override;
    void SendStartPageCmd(int pages) override {}
    void SendEndPageCmd() override;
    void SendEndDocCmd() override;

protected:
    // The builder fields of the quality and page commands, then the switch into the page language.
    void SetBuilderFieldsAndEnter();
    void SendBuilderCommand(const void *data, unsigned length);

    CPRCL3V1 *builder_;
    CEncodeBuffer *encoder_;
};

// The first reduced command level: a fixed remote block and no preamble.
class CMWCmd_PRCL3_1 : public CMWCmd_PRCL3 {
public:
    using CMWCmd_PRCL3::CMWCmd_PRCL3;
    ~CMWCmd_PRCL3_1() override = default;

    void SendStartDoc_RemoteCmd() override;
    void SendJXStartCmd() override;
    void SendStartDocCmd(int continuing) override;
    void SendStartPageCmd(int pages) override {}
    void SendEndDocCmd() override;
};

#endif
