// Default implementations of the engine's services (the exported QRF_* set).
// Nothing in the library installs them; a host may, and the engine uses only
// what the caller passes in its services record.
#ifndef QRELL_PASSENGINE_QRF_DEFAULTS_H
#define QRELL_PASSENGINE_QRF_DEFAULTS_H

#include "irac.h"

#endif
