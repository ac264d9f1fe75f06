// The command generator's side of the halftone front's upper skip. It lives with the generator
// because the engine core does not include the generator's headers.
#include "core/halftone_front.h"
#include "output/mw_cmd.h"

void MWCmdUpperSkip(CMWCmd *command_generator, int32_t lines, int store)
{
    if (store != 0)
        command_generator->skipped_amount = lines;
    else
        command_generator->SendVPosCmd(static_cast<unsigned>(lines));
}
