/*
 * Turns a table description into the text bytes of a print-mode index. Rows added by key are put
 * into column order at once, so the columns must be set before the first row.
 */
#include "support/zrk_index_writer.h"

namespace qrtest {

ZrkIndexTable &ZrkIndexTable::row(const std::map<std::string, std::string> &values)
{
    std::vector<std::string> fields;
    for (const std::string &key : columns) {
        auto it = values.find(key);
        // Keys that aren't among the columns are dropped without notice.
        fields.push_back(it == values.end() ? "-" : it->second);
    }
    rows.push_back(std::move(fields));
    return *this;
}

std::vector<std::string> ZrkIndexAllColumns()
{
    return {"CMM-ID",     "INK-ID",  "cSMB-ID", "mSMB-ID",  "SMB-ID",  "bSMB-ID", "ubec_dither",
            "ubec_vinfo", "ink_set", "Micro",   "Halftone", "media",   "H-RES",   "V-RES",
            "DocType",    "subType", "OUT_BIT", "cDbG0",    "cDbG255", "mDbg0",   "mDbg255"};
}

namespace {
std::string Join(const std::vector<std::string> &fields, const char *sep)
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) out += sep;
        out += fields[i];
    }
    return out;
}
} // namespace

Bytes WriteZrkIndexTable(const ZrkIndexTable &t)
{
    std::string text;
    auto line = [&](const std::string &s) { text += s + t.line_end; };
    for (const auto &p : t.preamble) line(p);
    line(t.mark);
    line(t.comment);
    line(Join(t.columns, "\t"));
    // Row fields have spaces around the tab, unlike the header's bare tabs.
    for (const auto &r : t.rows) line(Join(r, " \t "));
    line(t.close_mark);
    // An empty name list still writes its line end, so the lines after it keep their place.
    line(Join(t.halftone_names, " "));
    for (const auto &m : t.media_lines) line(m);
    line(Join(t.doc_color, " "));
    line(Join(t.doc_mono, " "));
    return Bytes(text.begin(), text.end());
}

} // namespace qrtest
