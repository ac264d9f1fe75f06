// The 3D Normal and expansion walks on eight column pairs at a time (AVX2): generator states, random
// offsets, the uniform test and block means, node indices, node reads, the two-node means and the run
// smoothing, which chains each pair to the one before (a scan over the eight pairs), are computed in
// vector registers. Bit for bit the scalar walks of lut_kernel.h without features. A call converts
// whole groups of eight pairs and hands back where it stopped: the scalar walk converts the rest from
// that generator state and run. Built for every ink count of the named Normal and expansion kernels
// (lut3d_kernels.h).
#ifndef QRELL_COLOUR_LUT3D_WALK_VECTOR_H
#define QRELL_COLOUR_LUT3D_WALK_VECTOR_H

#include <cstdint>

namespace lutk {

// The averaged block before the next pair, for run smoothing (the block converter's run).
template <int N>
struct VectorRun {
    bool averaged = false;
    uint32_t cls = 0;
    uint32_t level[3] = {};
    uint32_t lanes[(N + 1) / 2] = {};
};

template <int N>
struct VectorWalkIO {
    const uint8_t *plane[2][3]; // lines 0 and 1, channels 0..2 (the expansion reads line 0 only)
    const uint8_t *attr[2];
    int32_t pixelStep, attrStep, elementSize, scale;
    uint8_t *ink[N][2];
    uint8_t *intent[2]; // null: not written
    const uint32_t *pre;
    const uint32_t *nodes[2];
};

// Where the groups ended: the next column, and the generator state and remembered offset there.
struct VectorWalkEnd {
    int32_t next;
    uint32_t state, remembered;
};

// True when this process runs the vector forms (the processor has AVX2 and scalar is not forced).
bool WalkVectorUsable();

// Columns from first, in whole groups of eight pairs before last; run is the run at first and is
// left as it is after the last group converted.
template <int N>
VectorWalkEnd NormalVector(const VectorWalkIO<N> &io, VectorRun<N> &run, uint32_t state, uint32_t remembered,
                           int32_t first, int32_t last);
template <int N>
VectorWalkEnd ExpandVector(const VectorWalkIO<N> &io, VectorRun<N> &run, uint32_t state, uint32_t remembered,
                           int32_t first, int32_t last);

} // namespace lutk

#endif
