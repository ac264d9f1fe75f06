// CMWCmd_PRCL2_2: the second reduced raster level; its remote block carries no duplex command.
#ifndef QRELL_OUTPUT_MW_CMD_PRCL2_2_H
#define QRELL_OUTPUT_MW_CMD_PRCL2_2_H

#include "output/mw_cmd_prcl2_1.h"

class CMWCmd_PRCL2_2 : public CMWCmd_PRCL2_1 {
public:
    using CMWCmd_PRCL2_1::CMWCmd_PRCL2_1;
    ~CMWCmd_PRCL2_2() override = default;

    void SendStartDoc_RemoteCmd() override;
};

#endif
