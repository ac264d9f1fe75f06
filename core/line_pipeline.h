// Front-end raster line pipeline: pads or cuts each host line to the page's line size, passes it
// through the optional offset and disc-label stages and hands it to the sink.
#ifndef QRELL_CORE_LINE_PIPELINE_H
#define QRELL_CORE_LINE_PIPELINE_H

#include <cstddef>
#include <cstdint>

#include "qrcg.h"

// One stage: its parameters and state, the next step it feeds, and its three functions.
struct qrcgPipe {
    void *params;
    void *state;
    qrcgPipeProcessFn next_process;
    void *next_state;
    int32_t (*start)(void **state, void *params);
    qrcgPipeProcessFn process;
    void (*free)(void *state);
};

struct qrcgPipeline {
    qrcgRasterInfo info;
    qrcgPipe **pipes;
    int32_t count;
};

struct qrcgLineFeeder {
    void *user;
    qrcgLineSinkFn sink;
    qrcgPipeline *pipeline;
    int32_t lines; // lines that reached the sink through the stages
    uint8_t *pad[2];
};

namespace qr {

// Line size of a raster info in bytes, 0 when the record cannot describe a line.
size_t raster_line_bytes(const qrcgRasterInfo &info);

// Disc geometry of the label stage at a resolution (pixels): outer radius, hole radius, diameter.
struct DiscGeometry {
    int32_t outer_radius;
    int32_t hole_radius;
    int32_t diameter;
};
bool disc_geometry(int32_t resolution, int32_t hole_diameter_mm, DiscGeometry *out);

// Clears the process-wide counters (leading lines, previous half-chords), as at library load.
void reset_pipeline_counters();

} // namespace qr

#endif
