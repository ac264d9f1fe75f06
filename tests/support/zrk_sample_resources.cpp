#include "support/zrk_sample_resources.h"

#include "support/zrk_dither_writer.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sml_writer.h"

namespace qrtest {

ZrkIndexTable ZrkSampleIndexTable()
{
    ZrkIndexTable t;
    t.columns = ZrkIndexAllColumns();
    t.halftone_names = {"None", "Rsv1", "Rsv2", "Dither", "Rsv4", "HybridED", "HybridED2"};
    t.media_lines = {"1 Plain Coated@", "Film"};
    t.doc_color = {"Off", "Text", "Graphics", "Photo", "Dup"};
    t.doc_mono = {"Off", "Text", "Graphics", "Photo", "Dup", "M5", "M6", "MonoPhoto"};
    auto row = [&](const char *doc, int lut, int rate) {
        t.row({{"CMM-ID", std::to_string(lut)},
               {"INK-ID", std::to_string(rate)},
               {"SMB-ID", "20"},
               {"bSMB-ID", "21"},
               {"ubec_dither", "40"},
               {"ubec_vinfo", "50"},
               {"ink_set", "12"},
               {"Micro", "MW"},
               {"Halftone", "Dither"},
               {"media", "Plain"},
               {"H-RES", "720"},
               {"V-RES", "720"},
               {"DocType", doc},
               {"subType", "0"},
               {"OUT_BIT", "2"},
               {"cDbG0", "0"},
               {"cDbG255", "8160"},
               {"mDbg0", "0"},
               {"mDbg255", "8160"}});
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

Bytes Sml(int weight_step)
{
    ZrkSml sml;
    sml.grad = 256;
    for (int code : {1, 2, 3, 0}) {
        ZrkSmlInk ink;
        ink.code = code;
        ink.weights_x10 = {10 * weight_step, 20 * weight_step, 40 * weight_step};
        for (int d = 0; d < 3; ++d) {
            std::vector<uint16_t> rates(256);
            for (int level = 0; level < 256; ++level) rates[level] = static_cast<uint16_t>(level * (3 - d) * 5 / 4);
            ink.rates.push_back(rates);
        }
        ink.dbl_gamma0 = 0;
        ink.dbl_gamma255 = 8160;
        sml.inks.push_back(ink);
    }
    return WriteZrkSml(sml);
}

Bytes Rate(int16_t y1)
{
    ZrkRate rate;
    rate.columns = 3;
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

    ZrkPlainMatrix plain;
    plain.width = 8;
    plain.height = 4;
    for (int i = 0; i < 32; ++i) plain.values.push_back(static_cast<uint16_t>((i * 19) % 32 * 128));
    r[kZrkSamplePlainMatrix] = WriteZrkPlainMatrix(plain);

    ZrkUbecMatrix ubec;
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

} // namespace qrtest
