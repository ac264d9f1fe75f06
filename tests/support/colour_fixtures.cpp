/*
 * Wraps a library memory manager over calloc and free in an owning object, and builds request
 * records and job values that tests can adjust. The manager is deleted with its ColourMem, so
 * memory taken from it must not be used after that.
 */
#include "support/colour_fixtures.h"

#include <cstdlib>

#include "colour/wprint_param.h"
#include "htlib/zrk_mem_mgr.h"

namespace qrtest {

ColourMem::ColourMem() : mgr_(ZRKCreateMemMgr(&std::calloc, &std::free)) {}
ColourMem::~ColourMem()
{
    ZRKDeleteMemMgr(mgr_);
}

ZRK_IMAGE_INFO ImageInfo(int32_t kind, int32_t elementSize, int32_t pixelStep, int32_t attrStep, int32_t maxWidth)
{
    return ZRK_IMAGE_INFO{kind, elementSize, pixelStep, attrStep, maxWidth};
}

ZRK_HALFTONE_INFO HalftoneInfo(int32_t docType, int32_t scale)
{
    ZRK_HALFTONE_INFO h{};
    // Set 1 is the four-ink set in ColourSetWithInks.
    h.color_set_id = 1;
    h.doc_type = docType;
    h.halftone_type = 3;
    h.out_bit = 2;
    h.scale_code = scale;
    return h;
}

ZRKJobValues DefaultJobValues()
{
    ZRKJobValues jv{};
    ZRKSetZRKColorCvtWPrintParamDefaultValue(&jv.wprint_param);
    jv.reduction_method = -1;
    return jv;
}

int32_t ColourSetWithInks(int32_t inks)
{
    // The ids follow no order, and a count without a case, such as 2 or 11, gives -1.
    switch (inks) {
    case 1: return 0;
    case 3: return 2;
    case 4: return 1;
    case 5: return 18;
    case 6: return 3;
    case 7: return 4;
    case 8: return 9;
    case 9: return 20;
    case 10: return 16;
    case 12: return 38;
    default: return -1;
    }
}

} // namespace qrtest
