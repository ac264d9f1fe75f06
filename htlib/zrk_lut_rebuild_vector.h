// The 3D node table rebuild with AVX2: tetrahedron weights and corner offsets of eight nodes of the
// last axis at a time in vector lanes, then each node's inks side by side in lanes, the four corners
// read as whole vectors and summed in 16-bit pairs. The source bytes are decoded once into a scratch
// table of 16-bit values, and the 8-bit code of every linear value is tabled once, so a node costs
// one gather of codes per eight inks. Bit for bit the scalar rebuild.
#ifndef QRELL_HTLIB_ZRK_LUT_REBUILD_VECTOR_H
#define QRELL_HTLIB_ZRK_LUT_REBUILD_VECTOR_H

#include <cstdint>

struct ZRKLutSrcInfo;

// True when this process runs the vector form (the processor has AVX2 and scalar is not forced).
bool ZRKRebuildVectorUsable();

// Writes the count^3 packed nodes of src at the rebuild positions pos into out, as the scalar
// rebuild does. False, with nothing written, where no vector form serves (no AVX2, a count that is
// not a whole number of eight-node steps, decoded values above 65535, no memory for the scratch
// tables): the caller then runs the scalar form. The scratch tables come from the process heap,
// not the host, as the LUT cache's blocks do, so that the host sees the same allocations whichever
// form runs and whether the table is rebuilt or found in the cache.
bool ZRKRebuild3DVector(const ZRKLutSrcInfo *src, const uint32_t *dec, const uint32_t *enc, const int32_t *srcCoord,
                        const int32_t *pos, int32_t count, uint32_t *out);

#endif
