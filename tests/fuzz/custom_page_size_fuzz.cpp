// The custom page-size text over any text, in each unit the converters know. Input: the text.
#include <cstdint>
#include <string>

#include "core/option_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The host hands a zero-terminated text; a copy of exactly that many bytes shows a read past it.
    const std::string text(reinterpret_cast<const char *>(data), size);
    int32_t width = 0, height = 0;
    convert_custom_pagesize_to_360dpi(text.c_str(), &width, &height);
    unit_convert_inch_to_dot(text.c_str(), &width, &height);
    unit_convert_cm_to_dot(text.c_str(), &width, &height);
    unit_convert_mm_to_dot(text.c_str(), &width, &height);
    unit_convert_72dpi_to_dot(text.c_str(), &width, &height);
    return 0;
}
