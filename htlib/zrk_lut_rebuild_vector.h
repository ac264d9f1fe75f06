// The 3D node table rebuild with AVX2: tetrahedron weights and corner offsets of eight nodes of the
// last axis at a time in vector lanes, then each node's inks side by side in lanes, the four corners
// read as whole vectors and summed in 16-bit pairs. The source bytes are decoded once into a scratch
// table of 16-bit values, and the 8-bit code of every linear value is tabled once, so a node costs
// one gather of codes per eight inks. Bit for bit the scalar rebuild.
#ifndef QRELL_HTLIB_ZRK_LUT_REBUILD_VECTOR_H
#define QRELL_HTLIB_ZRK_LUT_REBUILD_VECTOR_H

#include <cstdint>

struct ZRKMemMgr;
struct ZRKLutSrcInfo;

// True when this process runs the vector form (the processor has AVX2 and scalar is not forced).
bool ZRKRebuildVectorUsable();

enum class ZRKRebuildVectorResult { Done, NotServed, NoMemory };

// Writes the count^3 packed nodes of src at the rebuild positions pos into out, as the scalar
// rebuild does. NotServed, with nothing written, where no vector form serves (no AVX2, a count that
// is not a whole number of eight-node steps, decoded values above 65535): the caller then runs the
// scalar form. NoMemory when the scratch tables cannot be allocated: like every other failed
// allocation, that fails the rebuild.
ZRKRebuildVectorResult ZRKRebuild3DVector(const ZRKLutSrcInfo *src, const uint32_t *dec, const uint32_t *enc,
                                          const int32_t *srcCoord, const int32_t *pos, int32_t count, ZRKMemMgr *mem,
                                          uint32_t *out);

#endif
