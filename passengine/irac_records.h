// Records the entry layer builds from the host's job records for the engine
// kinds; the kinds never see the host's records.
#ifndef QRELL_PASSENGINE_IRAC_RECORDS_H
#define QRELL_PASSENGINE_IRAC_RECORDS_H

#include <cstdint>

namespace irac {

struct EngineIdentifier {
    uint32_t mode_key; // the chosen key; the byte form zero-extended
    int32_t paper_source;
};

struct EnginePrintData {
    int32_t line_bytes;
    int32_t page_length;
    int16_t plane_count;
    uint8_t layer_count; // always 1
};

struct EngineOption {
    int16_t head_correction;
    int8_t *pixel_shift;
    int16_t reserved; // 0
    uint32_t flags;
    uint8_t respecify; // always 0
};

struct EngineValue {
    int16_t vertical_denominator;
    int16_t off_area_top;
    int16_t off_area_bottom;
};

struct EngineRasterData {
    uint8_t **lines;
    uint32_t stride;
    int32_t first_raster;
    int16_t count;
    int32_t reserved; // 0
};

} // namespace irac

#endif
