// Working records of a LUT slice while it is built: the source colour LUT, its gray LUT and the
// monochrome-photo LUT, read from the LUT resource and adjusted in place before the rebuild.
#ifndef QRELL_HTLIB_ZRK_LUT_INFO_H
#define QRELL_HTLIB_ZRK_LUT_INFO_H

#include <cstdint>

constexpr int32_t kZRKLutMaxSrcGrid = 32;
constexpr int32_t kZRKLutMaxGrayGrid = 64;
constexpr int32_t kZRKLutMPHXGrid = 256;
constexpr int32_t kZRKDutyOne = 1024; // duty factor 1.0

struct ZRKLutSrcInfo {
    uint8_t *nodes;                      // grid^dim nodes of `inks` bytes, last axis fastest
    int32_t grid;                        // 2 to 32
    int32_t grid_pos[kZRKLutMaxSrcGrid]; // -1 past the grid count
    int32_t inks;                        // 1 to 12
    int32_t dim;                         // 3 or 4
    int32_t gamma;                       // x 100
    int32_t ink10_flag;                  // 1: clear the ink-10 plane at the flagged rebuilt node
    int32_t ink10_plane;                 // LUT plane of ink code 10, -1 when none
    int32_t duty_factor;                 // 1/1024; applied by the 4D rebuild
};

struct ZRKLutGrayInfo {
    int32_t *values; // grid x inks, 0 to 255
    int32_t grid;    // 2 to 64
    int32_t grid_pos[kZRKLutMaxGrayGrid];
    int32_t inks;
    int32_t gamma;
    int32_t ink10_flag;
    int32_t ink10_plane;
};

// LUT planes of the toning and gray inks, in the order the tone adjustment uses them.
enum ZRKMPHXInk { kZRKMPHXCode1, kZRKMPHXCode4, kZRKMPHXCode2, kZRKMPHXCode5, kZRKMPHXCode3, kZRKMPHXInkSlots };

struct ZRKLutMPHXInfo {
    int32_t *values; // grid x inks, LUT plane order
    int32_t grid;    // 1 to 256
    int32_t grid_pos[kZRKLutMPHXGrid];
    int32_t inks;
    int32_t dim;
    int32_t gamma;
    int32_t total_ink_duty;
    int32_t max_value;
    int32_t ctcn_num;                // control-curve count, 4
    int32_t ctcn_rate;               // 1: values in 1/100, 2: in 1/1000
    int32_t *ctrl_pos[3];            // six positions per curve
    int32_t *ctrl_val[3];            // six values per curve
    int32_t plane[kZRKMPHXInkSlots]; // -1 when the ink is absent
};

#endif
