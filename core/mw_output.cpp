/*
 * Owns one CIRAC for the object's lifetime and hands it every raster band, returning its result
 * unchanged.
 */
#include "core/mw_output.h"

CMWOutput::CMWOutput(const tagIRACINITSTRUCT *init) : irac_(new CIRAC(init)) {}

CMWOutput::~CMWOutput()
{
    delete irac_;
}

int CMWOutput::RasterOut(unsigned lines, unsigned vertical_position, unsigned char **planes, unsigned bytes_per_line)
{
    return irac_->RasterOut(lines, vertical_position, planes, bytes_per_line);
}
