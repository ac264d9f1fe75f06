// Writer of the halftone library's print-mode index table: a mark line, a comment line, the
// header of column keys, one row per print mode, the closing mark, then the Halftone names, the
// media names (possibly continued with "@"), and the colour and monochrome DocType names.
#ifndef QRELL_TEST_SUPPORT_ZRK_INDEX_WRITER_H
#define QRELL_TEST_SUPPORT_ZRK_INDEX_WRITER_H

#include <map>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

struct ZrkIndexTable {
    std::vector<std::string> preamble; // lines before the first mark
    std::string mark = "//1";
    std::string comment = "halftone print modes";
    std::vector<std::string> columns;           // header keys, in column order
    std::vector<std::vector<std::string>> rows; // one field per column (fewer leaves columns missing)
    std::string close_mark = "//";
    std::vector<std::string> halftone_names;
    std::vector<std::string> media_lines = {""}; // raw lines; a line ending in "@" continues
    std::vector<std::string> doc_color;
    std::vector<std::string> doc_mono;
    std::string line_end = "\r\n";

    // Appends a row from key/value pairs; columns without a value get "-" (not a number).
    ZrkIndexTable &row(const std::map<std::string, std::string> &values);
};

// All 21 column keys in a fixed order.
std::vector<std::string> ZrkIndexAllColumns();

Bytes WriteZrkIndexTable(const ZrkIndexTable &table);

} // namespace qrtest

#endif
