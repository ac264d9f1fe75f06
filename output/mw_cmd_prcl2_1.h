// CMWCmd_PRCL2_1: raster sequences of the first reduced command level: a fixed remote block with
// ungated job records, the paper dimension on every page and the shorter vertical move.
#ifndef QRELL_OUTPUT_MW_CMD_PRCL2_1_H
#define QRELL_OUTPUT_MW_CMD_PRCL2_1_H

#include "output/mw_cmd_prcl2.h"

class CMWCmd_PRCL2_1 : public CMWCmd_PRCL2 {
public:
    using CMWCmd_PRCL2::CMWCmd_PRCL2;
    ~CMWCmd_PRCL2_1() override = default;

    void SendStartDoc_RemoteCmd() override;
    void SendJXStartCmd() override;
    void SendStartDocCmd(int continuing) override;
    void SendStartPageCmd(int pages) override;
    void SendEndPageCmd() override;
    void SendEndDocCmd() override;
    void SendVPosCmd(unsigned int n) override;

protected:
    void SendReducedRemoteBlock(bool with_duplex);
};

#endif
