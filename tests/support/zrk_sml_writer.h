// Writers of the halftone library's dot-size resources and blobs: the SML resource (table chain
// and per-ink records), the rate resource (two-point gain lines), the calibration table blob, the
// correction-mode configuration resource and the correction-ID list. Every offset and count is
// computed here; the fields that tests break on purpose are plain members.
#ifndef QRELL_TEST_SUPPORT_ZRK_SML_WRITER_H
#define QRELL_TEST_SUPPORT_ZRK_SML_WRITER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

struct ZrkSmlInk {
    int code = 1;
    int max_value = 4080;
    int bytes_per_entry = 2;
    std::vector<int> weights_x10;             // one per dot size (stored value, weight x 10)
    std::vector<std::vector<uint16_t>> rates; // per dot size, one rate per level
    int dbl_gamma0 = 0;
    int dbl_gamma255 = 8160;
    int ink_byte1 = 255;
    int weight_dot_count = -1; // stored dot-size count of the weight record; -1 = rates.size()
};

struct ZrkSml {
    uint32_t version = 5;
    int grad = 4;
    std::vector<ZrkSmlInk> inks;
};

Bytes WriteZrkSml(const ZrkSml &sml);

struct ZrkRateEntry {
    int key;                                    // ink code
    std::vector<std::array<int16_t, 4>> points; // per column {x0, y0, x1, y1}
};

struct ZrkRate {
    int version = 1;
    int value16 = 0;
    int format = 1;
    int columns = 1;
    std::vector<ZrkRateEntry> entries;
};

Bytes WriteZrkRate(const ZrkRate &rate);

struct ZrkCalibTable {
    int ink_code;
    std::array<int16_t, 256> values;
};

struct ZrkCalib {
    int version = 400;
    uint32_t values_per_table = 256;
    uint32_t word20 = 12;
    std::vector<ZrkCalibTable> tables;
    int64_t size_delta = 0; // added to the stated total size
};

// Tables start at offset 128 (later for more than 12 tables), so the stated size is exactly one
// above the format's lower bound.
Bytes WriteZrkCalib(const ZrkCalib &calib);

struct ZrkCfgName {
    std::string text;
    int id;
};

struct ZrkCfgRecord {
    int key1, key2, id1, id2;
    size_t block; // index into blocks
};

struct ZrkCfgBlock {
    int values_per_entry = 1;
    std::vector<std::vector<int>> entries; // values_per_entry values each
};

struct ZrkCfg {
    std::string magic = "HL<c";
    int version = 2; // 2: one-byte values, 3: two-byte values
    std::vector<ZrkCfgName> names1, names2;
    std::vector<ZrkCfgRecord> records;
    std::vector<ZrkCfgBlock> blocks;
};

Bytes WriteZrkCfg(const ZrkCfg &cfg);

// Correction-ID list: short form (blank, 8-bit length) or long form ("0", 16-bit length).
Bytes WriteZrkCrctIds(const std::vector<uint8_t> &ids, bool long_form);

} // namespace qrtest

#endif
