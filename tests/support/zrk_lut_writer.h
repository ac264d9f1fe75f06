// Writers of the halftone library's LUT resource (a "QR" header, a version text, a directory of
// tagged blocks and the blocks) and of the user-LUT blob. Block writers take readable fields and
// compute every offset; tests change single bytes afterwards for broken variants.
#ifndef QRELL_TEST_SUPPORT_ZRK_LUT_WRITER_H
#define QRELL_TEST_SUPPORT_ZRK_LUT_WRITER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

// Colour LUT: d axes of equal grid counts, u bytes per node, first axis slowest.
struct ZrkClut {
    int dim = 3;
    int unit = 3;
    int type = 0;
    std::vector<int> grids;                     // per axis; empty = dim copies of grid_pos[0].size()
    std::vector<uint8_t> inks;                  // u codes (0xFF ends a shorter list)
    std::vector<std::vector<uint8_t>> grid_pos; // per axis; one list = the same for every axis
    Bytes nodes;                                // g^d * u bytes
};

struct ZrkMlut {
    int dim = 1;
    int unit = 1;
    int type = 0;
    std::vector<uint8_t> grid_pos;
    Bytes nodes; // g * u bytes
};

struct ZrkEgry {
    int dim = 1;
    int unit = 1;
    int type = 0;
    int gamma = 220;
    int max_index = 0;
    std::vector<uint8_t> inks;
    std::vector<uint8_t> grid_pos;
    std::vector<int16_t> nodes; // g * u values
};

struct ZrkMphx {
    int dim = 1;
    int unit = 1;
    int gamma = 220;
    int max_index = 0;
    std::vector<uint8_t> inks;
    std::vector<uint8_t> grid_pos;
    std::vector<uint16_t> nodes; // g * u values
    int grid = -1;               // stated grid count; -1 = grid_pos.size()
};

struct ZrkCtcnEntry {
    int type;
    int16_t tone[4];
    int16_t rate[6];
};

struct ZrkCtcn {
    int rate_mode = 0;
    int values_per_record = 4;
    int16_t range[3][2] = {{75, -75}, {75, -75}, {75, -75}}; // {maximum, minimum} as stored
    std::vector<ZrkCtcnEntry> entries;
};

Bytes ZrkClutBlock(const ZrkClut &c);
Bytes ZrkMlutBlock(const ZrkMlut &m);
Bytes ZrkEgryBlock(const ZrkEgry &e);
Bytes ZrkDbgBlock(const std::string &tag, int dbl_gamma0, int dbl_gamma255); // "cdbg" or "mdbg"
Bytes ZrkGamaBlock(int gamma);
Bytes ZrkInkdBlock(const std::vector<uint8_t> &codes, const std::vector<int16_t> &values);
Bytes ZrkMphxBlock(const ZrkMphx &m);
Bytes ZrkCtcnBlock(const ZrkCtcn &c);

struct ZrkLutBlock {
    std::string dir_tag; // the directory's tag; the block's own first four bytes may differ
    Bytes body;
};

struct ZrkLutResource {
    std::string magic = "QR";
    std::string header = "LUTRESOURCE005"; // bytes 2 to 15 (byte 14, 15: the layout of a planar container)
    std::string version = "5100";
    std::vector<ZrkLutBlock> blocks;

    ZrkLutResource &add(const Bytes &body); // directory tag = the block's own tag
};

Bytes WriteZrkLutResource(const ZrkLutResource &r);

// Offset of the n-th block's body in the written resource.
size_t ZrkLutBlockOffset(const ZrkLutResource &r, size_t n);

// A 3D colour LUT with grid positions spread evenly over 0 to 255 and node values from a formula.
ZrkClut ZrkSampleClut(int dim, int grid, const std::vector<uint8_t> &inks, unsigned seed);

// DUTY_FACTOR_MODE block of the option info: the 16 id bytes, the factor, seven words of -1.
std::array<int32_t, 12> ZrkDutyFactorBlock(int32_t factor);

// User LUT blob: ink count, entries of ink-count bytes each.
Bytes WriteZrkUserLut(int inks, const std::vector<std::vector<uint8_t>> &entries);

} // namespace qrtest

#endif
