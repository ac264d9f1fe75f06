// The 3D expansion walk at scale 2 on 8-bit samples, eight column pairs at a time: generator states,
// random offsets, node indices, node reads and the two-node means are computed for eight pairs in
// vector registers; run smoothing, which chains each pair to the one before, and the stores follow
// pair by pair. Bit for bit the scalar walk (lut_kernel.h, ExpandWalk) without features.
#ifndef QRELL_COLOUR_LUT3D_EXPAND_VECTOR_H
#define QRELL_COLOUR_LUT3D_EXPAND_VECTOR_H

#include <cstdint>

namespace lutk {

template <int N>
struct ExpandVectorIO {
    const uint8_t *plane[3]; // line 0, channels 0..2
    const uint8_t *attr;     // line 0
    int32_t pixelStep, attrStep;
    uint8_t *ink[N]; // line 0 of every ink
    uint8_t *intent; // line 0, or null
    const uint32_t *pre;
    const uint32_t *nodes[2];
};

// True when this process runs the vector form (the processor has AVX2 and scalar is not forced).
bool ExpandVectorUsable();
// Columns first..last (first even) from generator state `state` with remembered offset
// `remembered`; returns the state after the last pair.
template <int N>
uint32_t ExpandScale2Vector(const ExpandVectorIO<N> &io, uint32_t state, uint32_t remembered, int32_t first,
                            int32_t last);

} // namespace lutk

#endif
