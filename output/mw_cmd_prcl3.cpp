#include "output/mw_cmd_prcl3.h"

CMWCmd_PRCL3::CMWCmd_PRCL3(const tagPRTSTRUCT3_12 *prt, const tagPRTINFOSTRUCT *info, CTolviSpooler *spooler,
                           CMediaOpt *media, tagCUTCMD *cut, tagTRIMINFO *trim, tagJOBDATA_6 *job, CPRCL3V1 *builder,
                           CEncodeBuffer *encoder)
    : CMWCmd(prt, info, spooler, media, cut, trim, job),
      builder_(builder),
      encoder_(encoder)
{}
void CMWCmd_PRCL3::SendStartDocCmd(int) {}
void CMWCmd_PRCL3::SendEndPageCmd() {}
void CMWCmd_PRCL3::SendEndDocCmd() {}
void CMWCmd_PRCL3::SetBuilderFieldsAndEnter() {}
void CMWCmd_PRCL3::SendBuilderCommand(const void *, unsigned) {}
void CMWCmd_PRCL3_1::SendStartDoc_RemoteCmd() {}
void CMWCmd_PRCL3_1::SendJXStartCmd() {}
void CMWCmd_PRCL3_1::SendStartDocCmd(int) {}
void CMWCmd_PRCL3_1::SendEndDocCmd() {}
