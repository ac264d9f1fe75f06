#include "support/sample_model_8ink.h"

#include <algorithm>
#include <iterator>

#include "support/sample_model.h"
#include "support/zrk_lut_writer.h"

namespace qrtest {

namespace {

using E = SampleEightInk;
using R = SampleResource;

// A chromatic amount split between a light ink (full at half strength, gone at full strength) and
// its dark ink (from half strength on).
struct Split2 {
    int light, dark;
};
Split2 split_light_dark(int amount)
{
    if (amount <= 128) return {std::min(255, 2 * amount), 0};
    return {2 * (255 - amount), (amount - 128) * 255 / 127};
}

// A grey amount split in three overlapping thirds: light grey peaks at 85, grey at 170, black
// rises from 170 to full.
struct Split3 {
    int light_grey, grey, black;
};
Split3 split_grey(int amount)
{
    auto peak = [amount](int centre) { return std::max(0, 255 - 3 * std::abs(amount - centre)); };
    return {peak(85), peak(170), std::max(0, 3 * (amount - 170))};
}

} // namespace

std::vector<uint8_t> sample_8ink_separation(uint8_t r, uint8_t g, uint8_t b)
{
    const int cyan = 255 - r, magenta = 255 - g, yellow = 255 - b;
    const int grey = std::min({cyan, magenta, yellow});
    const Split2 c = split_light_dark(cyan - grey), m = split_light_dark(magenta - grey);
    const Split3 k = split_grey(grey);
    // kLutInks order: C, Lc, M, Lm, Y, K, grey, light grey.
    const int values[E::kPlanes] = {c.dark, c.light, m.dark, m.light, yellow - grey, k.black, k.grey, k.light_grey};
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes sample_8ink_lut_resource()
{
    const std::vector<uint8_t> grid = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    ZrkClut c;
    c.dim = 3;
    c.unit = E::kPlanes;
    c.inks.assign(std::begin(E::kLutInks), std::end(E::kLutInks));
    c.grid_pos = {grid};
    for (uint8_t r : grid)
        for (uint8_t g : grid)
            for (uint8_t b : grid) {
                const std::vector<uint8_t> node = sample_8ink_separation(r, g, b);
                c.nodes.insert(c.nodes.end(), node.begin(), node.end());
            }
    ZrkLutResource res;
    res.add(ZrkClutBlock(c));
    res.add(ZrkDbgBlock("cdbg", 100, 100)).add(ZrkDbgBlock("mdbg", 100, 100)).add(ZrkGamaBlock(220));
    return WriteZrkLutResource(res);
}

std::vector<SampleEntry> sample_8ink_resources()
{
    const std::vector<int> inks(std::begin(E::kInks), std::end(E::kInks));
    auto entry = [](int id) { return static_cast<uint16_t>(R::kHalftoneLibraryEntryBase + id); };
    return {{entry(E::kLutId), sample_8ink_lut_resource()},
            {entry(E::kSmlId), sample_sml_resource_for(inks)},
            {entry(E::kRateId), sample_rate_resource_for(inks)},
            {entry(E::kDitherSwitchId), sample_dither_switch_for(E::kPlanes)},
            {entry(E::kDitherOffsetId), sample_dither_offset_for(E::kPlanes)}};
}

} // namespace qrtest
