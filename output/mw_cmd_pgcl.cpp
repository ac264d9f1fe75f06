#include "output/mw_cmd_pgcl.h"

void CMWCmd_PGCL::SendStartDocCmd(int) {}
void CMWCmd_PGCL::SendStartPageCmd(int) {}
void CMWCmd_PGCL::SendEndPageCmd() {}
void CMWCmd_PGCL::SendEndDocCmd() {}
void CMWCmd_PGCL::SetColorOption(int, int, int, int, int, int, int) {}
void CMWCmd_PGCL::ResetColorOption() {}
void CMWCmd_PGCL::SendPrintArea() {}
