/*
 * Sends the reduced remote block without its duplex command.
 */
#include "output/mw_cmd_prcl2_2.h"

void CMWCmd_PRCL2_2::SendStartDoc_RemoteCmd()
{
    SendReducedRemoteBlock(false);
}
