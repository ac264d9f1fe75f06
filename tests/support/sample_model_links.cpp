#include "support/sample_model_links.h"

#include "support/sample_model_8ink.h"

#include <vector>

#include "support/sample_model_prcl3.h"
#include "support/sample_model_roll.h"

namespace qrtest {

namespace {

using Item = LinkTableSet::ChainItem;

// Key ids of the key set the rows select by.
constexpr uint16_t KEY_PRT_FORMAT = 10;
constexpr uint16_t KEY_MEDIA_TYPE = 1;
constexpr uint16_t KEY_PAPER = 2;
constexpr uint16_t KEY_PRT_RES_X = 3;
constexpr uint16_t KEY_PRT_RES_Y = 4;
constexpr uint16_t KEY_HIGH_SPEED = 9;
constexpr uint16_t KEY_PAGE_COLOUR_CORRECTION = 1001;

constexpr int PRT_FORMAT_MONO = 0;
constexpr int PRT_FORMAT_HOST_COLOUR = 101; // what the host API asks for colour printing

// Items of one chain entry each.
std::vector<Item> items(std::initializer_list<std::pair<int, int>> list)
{
    std::vector<Item> out;
    for (const auto &[type, value] : list) out.push_back(LinkTableSet::item(type, value));
    return out;
}

std::vector<Item> items_of(const std::vector<std::pair<int, int>> &list)
{
    std::vector<Item> out;
    for (const auto &[type, value] : list) out.push_back(LinkTableSet::item(type, value));
    return out;
}

void append(std::vector<Item> &chain, const std::vector<Item> &more)
{
    chain.insert(chain.end(), more.begin(), more.end());
}

// Per medium: the values every print mode of that medium shares. The CAD media are their standard
// medium's paper: the same halftone-library media index and printer media id.
void media_tables(LinkTableSet &set)
{
    LinkMultiKey shared{{KEY_MEDIA_TYPE}, {10100, 10101, 10102, 10103, 10104}, {}};
    //  index  10001  media id  thick lo, hi  10004  10005  ink value
    LinkMultiKey media{{KEY_MEDIA_TYPE}, {10000, 10001, 10002, 10003, 10006, 10004, 10005, 12102}, {}};
    struct Medium {
        int type, index, id;
    };
    const Medium all[] = {{SampleModel::kMediaType, SampleModel::kMediaIndex, SampleModel::kMediaId},
                          {SampleEightInk::kMediaType, SampleEightInk::kMediaIndex, SampleEightInk::kMediaId},
                          {SampleModel::kCadMediaType, SampleModel::kMediaIndex, SampleModel::kMediaId},
                          {SampleEightInk::kCadMediaType, SampleEightInk::kMediaIndex, SampleEightInk::kMediaId}};
    for (const Medium &m : all) {
        const uint16_t key = static_cast<uint16_t>(m.type);
        shared.rows.push_back({{key}, {0, 0, 0, 0, 0}});
        media.rows.push_back({{key}, {m.index, 0, m.id, 2, 3, 0, 0, 0}});
    }
    set.chain(20050, {sample_roll_paper_item(set), set.branch(set.multi_key(shared))});
    set.chain(20000, {set.branch(set.multi_key(media))});
}

// The part of a resolution table that depends on the printer resolution and the speed.
std::vector<Item> resolution_rows(LinkTableSet &set)
{
    const uint16_t by_resolution = set.multi_key({
        {KEY_PRT_RES_X, KEY_PRT_RES_Y},
        {11035, 11026}, // engine key byte 1, horizontal multiplier
        {{{600, 600}, {0, 1}}, {{600, 1200}, {1, 1}}, {{1200, 1200}, {2, 1}}},
    });
    const uint16_t high_speed = set.leaf({0, {{KEY_HIGH_SPEED, {0, 1}}}, {0, 1}});
    return {set.branch(by_resolution), set.item(11036, high_speed), set.item(11037, 0)};
}

std::vector<Item> flag_items(uint16_t a, uint16_t b, uint32_t c)
{
    return items({{11002, a >> 8},
                  {11003, a & 0xFF},
                  {11004, b >> 8},
                  {11005, b & 0xFF},
                  {11006, int(c >> 24)},
                  {11007, int((c >> 16) & 0xFF)},
                  {11008, int((c >> 8) & 0xFF)},
                  {11009, int(c & 0xFF)}});
}

// One resolution table: what distinguishes the colour and the black mode (colour type, engine key
// byte 0, planes), then the rows shared by both.
void resolution_table(LinkTableSet &set, uint16_t link, uint32_t flags_c, const std::vector<Item> &mode)
{
    std::vector<Item> chain = items({{11000, 0}, {11001, 1}});
    append(chain, flag_items(SampleModel::kFlagsA, SampleModel::kFlagsB, flags_c));
    append(chain, items({{11014, 0}, {11015, SampleModel::kOutputBits}}));
    append(chain, mode);
    append(chain, items({{11033, SampleModel::kHalftoneType}}));
    append(chain, resolution_rows(set));
    set.chain(link, chain);
}

void resolution_tables(LinkTableSet &set, const SampleLinkVariant &v)
{
    // Colour prints four inks, or eight on the eight-ink medium.
    const uint16_t colour = set.multi_key({
        {KEY_MEDIA_TYPE},
        {11016, 11025, 11031},
        {{{SampleModel::kMediaType},
          {SampleModel::kColourTypeColour, SampleModel::kEngineKeyColour, SampleModel::kColourPlanes}},
         {{SampleEightInk::kMediaType},
          {SampleEightInk::kColourSet, SampleEightInk::kEngineKey, SampleEightInk::kPlanes}}},
    });
    resolution_table(set, 20500, SampleModel::kFlagsCColour | v.flags_c_added, {set.branch(colour)});
    if (v.photo_and_black_on_colour) {
        resolution_table(set, 20540, SampleModel::kFlagsCColour | v.flags_c_added | v.photo_flags_c_added,
                         {set.branch(colour)});
        resolution_table(set, 20560, SampleModel::kFlagsCColour | v.flags_c_added | v.black_on_colour_flags_c_added,
                         {set.branch(colour)});
    }
    resolution_table(
        set, 20520, SampleModel::kFlagsCBlack | v.flags_c_added,
        items({{11016, SampleModel::kColourTypeBlack}, {11025, SampleModel::kEngineKeyBlack}, {11031, 1}}));
}

// The colour mode's pixel layout, attribute mode and flags, its dot colours with their inks, then
// per ink the small, medium and large dot weights. The layout is RGBX (7): the job widens the host's
// RGB rows to four bytes a pixel before they reach the colour path.
uint16_t colour_item_table(LinkTableSet &set, int media_type, int planes)
{
    LinkMultiKey table{{KEY_PRT_FORMAT, KEY_MEDIA_TYPE}, {12000, 12001, 12002, 12003, 12800}, {}};
    std::vector<int> values = {7, 0, 0, 0, planes};
    for (int p = 0; p < planes; ++p) {
        table.value_types.push_back(static_cast<int>(12801 + p));
        values.push_back(p + 1);
    }
    for (int p = 0; p < planes; ++p)
        for (int weight : {1, 2, 4}) {
            table.value_types.push_back(12901);
            values.push_back(weight);
        }
    table.rows.push_back({{PRT_FORMAT_HOST_COLOUR, static_cast<uint16_t>(media_type)}, values});
    return set.multi_key(table);
}

// Page layout, ink bookkeeping and the mechanical settings.
void item_tables(LinkTableSet &set, const SampleLinkVariant &v)
{
    // Per mode: pixel layout, attribute mode and flags, the dot colours with their inks, then per
    // ink the small, medium and large dot weights.
    const uint16_t colour = colour_item_table(set, SampleModel::kMediaType, SampleModel::kColourPlanes);
    const uint16_t colour8 = colour_item_table(set, SampleEightInk::kMediaType, SampleEightInk::kPlanes);
    const uint16_t black = set.multi_key({
        {KEY_PRT_FORMAT},
        {12000, 12001, 12002, 12003, 12800, 12801, 12901, 12901, 12901},
        {{{PRT_FORMAT_MONO}, {0, 0, 0, 0, 1, 1, 1, 2, 4}}},
    });
    std::vector<Item> chain = {set.branch(colour), set.branch(colour8), set.branch(black)};
    append(chain, items({{12850, 1},  // dot scale
                         {12101, 60}, // one-head feed
                         {12300, 1},  // mechanical sequence: code 0 = 1
                         {12500, 8},
                         {12501, 2}, // code 8 = 2
                         {12200, 0},
                         {12201, 30}, // dry time of kind 0: 30
                         {12240, 0},
                         {12241, 1}})); // paper path
    for (const auto &[type, value] : v.items_added) chain.push_back(LinkTableSet::item(type, value));
    set.chain(21000, chain);
}

void paper_tables(LinkTableSet &set)
{
    LinkMultiKey papers{{KEY_PAPER}, {20000, 20003}, {}};
    for (const SampleModel::Paper &p : SampleModel::kPapers)
        papers.rows.push_back({{static_cast<uint16_t>(p.paper_ID)}, {p.printer_paper_id, 0}});
    papers.rows.push_back({{kLinkAnyKey}, {SampleModel::kOtherPaperId, 0}});
    set.chain(25000, {set.branch(set.multi_key(papers))});
}

void command_tables(LinkTableSet &set)
{
    // Job-end records: job end, page count and dot counts.
    set.chain(28000, items({{28001, 1}, {28011, 1}, {28012, 1}}));
    set.chain(28500, items({{28500, -1}, {28501, -1}, {28502, -1}}));
    // The image coding of the page-language modes (link 29000).
    add_sample_model_prcl3_links(set);
}

void page_tables(LinkTableSet &set)
{
    // Per page colour correction: keep the page's correction, image type 0, and keep the print
    // mode's halftone type except for the error-diffusion choices.
    LinkMultiKey page{{KEY_MEDIA_TYPE, KEY_PAGE_COLOUR_CORRECTION}, {30000, 30001, 30002}, {}};
    for (const SampleModel::ModeHalftone &m : SampleModel::kModeHalftones)
        page.rows.push_back({{kLinkAnyKey, static_cast<uint16_t>(m.colour_correction)}, {-1, m.halftone_type, 0}});
    for (int cad : {SampleModel::kCadMediaType, SampleEightInk::kCadMediaType})
        page.rows.push_back({{static_cast<uint16_t>(cad), kLinkAnyKey}, {-1, SampleModel::kCadHalftoneType, 0}});
    page.rows.push_back({{kLinkAnyKey, kLinkAnyKey}, {-1, -1, 0}});
    set.chain(29500, {set.branch(set.multi_key(page))});
    set.chain(30000, {set.branch(set.multi_key({
                         {KEY_PAGE_COLOUR_CORRECTION},
                         {31000, 31001, 31002, 31003},
                         {{{kLinkAnyKey}, {1024, 1024, 1024, 1024}}},
                     }))});
}

void add_links(LinkTableSet &set, const SampleLinkVariant &variant)
{
    media_tables(set);
    resolution_tables(set, variant);
    item_tables(set, variant);
    paper_tables(set);
    command_tables(set);
    page_tables(set);
    for (const auto &[link, pairs] : variant.chains_added) set.chain(link, items_of(pairs));
}

} // namespace

void add_sample_model_links(LinkTableSet &set)
{
    add_links(set, SampleLinkVariant{});
}

LinkTableSet sample_model_links()
{
    LinkTableSet set;
    add_sample_model_links(set);
    return set;
}

LinkTableSet sample_model_links(const SampleLinkVariant &variant)
{
    LinkTableSet set;
    add_links(set, variant);
    return set;
}

} // namespace qrtest
