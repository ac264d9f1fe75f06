/*
 * Builds the sample resources in memory with the writers and returns them as a map from id to
 * bytes. ModeRow() supplies the table rows, and the small helpers make the LUT, SML, matrix and
 * rate blobs those rows lead to. The photo set starts from the basic set, replaces the index table
 * and adds its own entries. Ids and ink codes recur across these blobs, so a change to one can
 * need its counterparts changed.
 */
#include "support/zrk_sample_resources.h"

#include <string>
#include <vector>

#include "support/zrk_dither_writer.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sml_writer.h"

namespace qrtest {

namespace {

// One print-mode row of the sample table (720 x 720 ordered dither, two-bit output on plain
// media); a resource id of -1 leaves its column out.
std::map<std::string, std::string> ModeRow(const char *doc, int lut, int rate, int sml, int sml2, int sw, int offset)
{
    std::map<std::string, std::string> row = {
        {"ink_set", "12"},   {"Micro", "MW"},  {"Halftone", "Dither"}, {"media", "Plain"}, {"H-RES", "720"},
        {"V-RES", "720"},    {"DocType", doc}, {"subType", "0"},       {"OUT_BIT", "2"},   {"cDbG0", "0"},
        {"cDbG255", "8160"}, {"mDbg0", "0"},   {"mDbg255", "8160"}};
    const std::pair<const char *, int> ids[] = {{"CMM-ID", lut},   {"INK-ID", rate},    {"SMB-ID", sml},
                                                {"bSMB-ID", sml2}, {"ubec_dither", sw}, {"ubec_vinfo", offset}};
    // A skipped id has no key in the map, so ZrkIndexTable::row() writes "-" for it.
    for (const auto &[key, id] : ids)
        if (id != -1) row[key] = std::to_string(id);
    return row;
}

} // namespace

ZrkIndexTable ZrkSampleIndexTable()
{
    ZrkIndexTable t;
    t.columns = ZrkIndexAllColumns();
    // Requests name these entries by position counted from 0: halftone 3 is "Dither" and doc_type
    // 2 is "Graphics", so new names belong at the end.
    t.halftone_names = {"None", "Rsv1", "Rsv2", "Dither", "Rsv4", "HybridED", "HybridED2"};
    t.media_lines = {"1 Plain Coated@", "Film"};
    t.doc_color = {"Off", "Text", "Graphics", "Photo", "Dup"};
    t.doc_mono = {"Off", "Text", "Graphics", "Photo", "Dup", "M5", "M6", "MonoPhoto"};
    auto row = [&](const char *doc, int lut, int rate) {
        t.row(ModeRow(doc, lut, rate, kZrkSampleSml, kZrkSampleSml2, kZrkSampleSwitch, kZrkSampleOffset));
    };
    row("Graphics", kZrkSampleLut, kZrkSampleRate);
    row("Photo", kZrkSampleLut2, kZrkSampleRate);
    row("Text", kZrkSampleLut, kZrkSampleRate2);
    row("Dup", kZrkSampleLut, kZrkSampleRate);
    row("Dup", kZrkSampleLut, kZrkSampleRate);
    return t;
}

namespace {

Bytes Lut(unsigned seed)
{
    ZrkLutResource lut;
    lut.add(ZrkClutBlock(ZrkSampleClut(3, 5, {1, 2, 3, 0}, seed)));
    lut.add(ZrkDbgBlock("cdbg", 100, 100)).add(ZrkDbgBlock("mdbg", 100, 100)).add(ZrkGamaBlock(220));
    return WriteZrkLutResource(lut);
}

Bytes Sml(int weight_step, const std::vector<int> &codes = {1, 2, 3, 0})
{
    ZrkSml sml;
    sml.grad = 256;
    for (int code : codes) {
        ZrkSmlInk ink;
        ink.code = code;
        // Weights are stored times ten: a step of 1 gives 1, 2 and 4, a step of 2 gives 2, 4 and
        // 8.
        ink.weights_x10 = {10 * weight_step, 20 * weight_step, 40 * weight_step};
        for (int d = 0; d < 3; ++d) {
            std::vector<uint16_t> rates(256);
            // The division comes last and rounds down: level 255 gives 956, 637 and 318 for d = 0,
            // 1 and 2.
            for (int level = 0; level < 256; ++level) rates[level] = static_cast<uint16_t>(level * (3 - d) * 5 / 4);
            ink.rates.push_back(rates);
        }
        ink.dbl_gamma0 = 0;
        ink.dbl_gamma255 = 8160;
        sml.inks.push_back(ink);
    }
    return WriteZrkSml(sml);
}

// A matrix whose thresholds, row by row, are (i x step) mod (width x height) x scale: every
// position once, spread over the scale.
Bytes Matrix(int width, int height, int step, int scale)
{
    ZrkPlainMatrix m;
    m.width = width;
    m.height = height;
    // A step that shares no factor with the cell count visits each value once. For 8 x 4, step 19
    // and scale 128 the thresholds start 0, 2432, 768, and the largest is 31 x 128 = 3968, below
    // the default maximum of 4080.
    for (int i = 0; i < width * height; ++i)
        m.values.push_back(static_cast<uint16_t>((i * step) % (width * height) * scale));
    return WriteZrkPlainMatrix(m);
}

Bytes Rate(int16_t y1)
{
    ZrkRate rate;
    rate.columns = 3;
    // The same four ink codes as the default in Sml(); each column repeats one set of points, so
    // the two rate resources differ just in y1.
    for (int code : {1, 2, 3, 0})
        rate.entries.push_back({code, {{0, 128, 255, y1}, {0, 128, 255, y1}, {0, 128, 255, y1}}});
    return WriteZrkRate(rate);
}

} // namespace

std::map<int32_t, Bytes> ZrkSampleResources()
{
    std::map<int32_t, Bytes> r;
    r[kZrkSampleIndex] = WriteZrkIndexTable(ZrkSampleIndexTable());
    r[kZrkSampleLut] = Lut(1);
    r[kZrkSampleLut2] = Lut(2);
    r[kZrkSampleSml] = Sml(1);
    r[kZrkSampleSml2] = Sml(2);
    r[kZrkSampleRate] = Rate(128);
    r[kZrkSampleRate2] = Rate(140);

    ZrkDitherSwitch sw;
    sw.areas = {{kZrkSamplePlainMatrix, kZrkSamplePlainMatrix, kZrkSampleUbecMatrix, kZrkSamplePlainMatrix}};
    r[kZrkSampleSwitch] = WriteZrkDitherSwitch(sw);

    r[kZrkSamplePlainMatrix] = Matrix(8, 4, 19, 128);

    ZrkUbecMatrix ubec;
    // The default 8 x 4 matrix in 4 x 2 blocks needs four blocks of eight entries. Block b covers
    // thresholds from b x 512 to b x 512 + 448, so blocks don't overlap, and the order runs
    // backwards so that it differs from the entry's index.
    for (int b = 0; b < 4; ++b) {
        std::vector<std::pair<uint16_t, uint8_t>> block;
        for (int e = 0; e < 8; ++e)
            block.push_back({static_cast<uint16_t>(b * 512 + e * 64), static_cast<uint8_t>(7 - e)});
        ubec.blocks.push_back(block);
    }
    r[kZrkSampleUbecMatrix] = WriteZrkUbecMatrix(ubec);

    ZrkDitherOffset off;
    off.entries = {{{0, 1, 0, 0, 1, 0}}, {{1, 2, 0, 1, 4, 0}}, {{1, 4, 1, 1, 2, 0}}, {{3, 4, 0, 0, 1, 2}}};
    r[kZrkSampleOffset] = WriteZrkDitherOffset(off);

    ZrkCfg cfg;
    // The same texts as Micro and ink_set in ModeRow().
    cfg.names1 = {{"MW", 1}};
    cfg.names2 = {{"12", 1}};
    ZrkCfgBlock block;
    block.values_per_entry = 2;
    for (int e = 0; e < 12; ++e) block.entries.push_back({e, 255});
    cfg.blocks = {block};
    cfg.records = {{1, 2, 1, 1, 0}};
    r[kZrkSampleConfig] = WriteZrkCfg(cfg);
    return r;
}

int32_t ZrkSamplePhotoValue(int point, int plane)
{
    static constexpr int32_t kSteps[6] = {256, 192, 160, 128, 96, 96};
    // The plane must be 0 to 5. Point 3 on plane 1 gives 576, which is level 2 with fraction 64.
    return point * kSteps[plane];
}

std::map<int32_t, Bytes> ZrkSamplePhotoResources()
{
    std::map<int32_t, Bytes> r = ZrkSampleResources();
    ZrkIndexTable t = ZrkSampleIndexTable();
    t.doc_color = t.doc_mono; // colour sets name DocType 7 too
    // Appended after the basic rows, whose order stays. The two -1 ids leave INK-ID and bSMB-ID as
    // "-".
    t.row(ModeRow("MonoPhoto", kZrkSamplePhotoLut, -1, kZrkSamplePhotoSml, -1, kZrkSamplePhotoSwitch,
                  kZrkSamplePhotoOffset));
    r[kZrkSampleIndex] = WriteZrkIndexTable(t);

    const std::vector<uint8_t> planes = {1, 4, 2, 5, 3, 0};
    ZrkMphx photo;
    photo.unit = 6;
    photo.inks = planes;
    photo.max_index = 3; // values up to 65280
    for (int i = 0; i < 256; ++i) photo.grid_pos.push_back(static_cast<uint8_t>(i));
    // Points outside, planes inside: the value for point i and plane p is node i x 6 + p.
    for (int i = 0; i < 256; ++i)
        for (int p = 0; p < 6; ++p) photo.nodes.push_back(static_cast<uint16_t>(ZrkSamplePhotoValue(i, p)));
    // Neutral tone control; an ink limit (2000 / 255 x 65280) no point reaches.
    ZrkCtcn control;
    control.rate_mode = 1;
    for (int type = 1; type <= 5; ++type) control.entries.push_back({type, {-45, 45, -15, 15}, {0, 0, 0, 0, 0, 0}});
    ZrkLutResource lut;
    lut.add(ZrkClutBlock(ZrkSampleClut(3, 5, planes, 3)));
    lut.add(ZrkDbgBlock("cdbg", 100, 100)).add(ZrkDbgBlock("mdbg", 100, 100)).add(ZrkGamaBlock(220));
    lut.add(ZrkInkdBlock({20}, {2000})).add(ZrkMphxBlock(photo)).add(ZrkCtcnBlock(control));
    r[kZrkSamplePhotoLut] = WriteZrkLutResource(lut);
    // The ink order here differs from the LUT's plane order, so inks must be matched by code, not
    // by position.
    r[kZrkSamplePhotoSml] = Sml(1, {1, 2, 3, 0, 4, 5});

    ZrkDitherSwitch sw;
    sw.areas = {std::vector<uint16_t>(6, kZrkSamplePhotoMatrix)};
    r[kZrkSamplePhotoSwitch] = WriteZrkDitherSwitch(sw);
    r[kZrkSamplePhotoMatrix] = Matrix(16, 4, 37, 64);
    ZrkDitherOffset off;
    // All six inks share one matrix, so the horizontal values alone set their offsets apart.
    off.entries = {{{0, 1, 0, 0, 1, 0}}, {{1, 2, 0, 0, 1, 0}}, {{1, 4, 1, 0, 1, 0}},
                   {{3, 4, 0, 0, 1, 0}}, {{1, 8, 0, 0, 1, 0}}, {{5, 8, 2, 0, 1, 0}}};
    r[kZrkSamplePhotoOffset] = WriteZrkDitherOffset(off);
    return r;
}

} // namespace qrtest
