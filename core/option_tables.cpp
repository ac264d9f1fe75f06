/*
 * Supplies constant data that turns print-option choice names into integers and those integers
 * into paper sizes and resolutions. Each choice table pairs a name with a value. A media value is
 * itself the key into the resolution rows, while a page-size value must first lose its last digit
 * to become the key into the paper rows. Both of those tables are reached through descriptors that
 * hide the row type, so one linear search serves the two layouts. Nothing here changes at run
 * time, so lookups share no mutable state and need no set-up call.
 */
#include "core/option_tables.h"

#include <cstring>

namespace qr {

namespace {

// Taking the array by reference lets the compiler deduce N, so adding or removing a row updates
// the count by itself; a plain pointer would not compile here. The result only points at the rows,
// so they must live as long as the table does, which the namespace-scope arrays guarantee.
template <size_t N>
constexpr ChoiceTable table_of(const OptionChoice (&rows)[N])
{
    return {rows, static_cast<int32_t>(N)};
}

// Media codes: the last digit is the quality step, code / 10 the media type.
const OptionChoice media_type_rows[] = {
    {"PlainPaper_Std_Speed", 12},
    {"PlainPaper_Std_Quality", 13},
    {"PlainPaper_Std_Max", 14},
    {"PlainPaper_CAD_Speed", 3321},
    {"PlainPaper_CAD_Quality", 3323},
    {"PlainPaper_CAD_Max", 3324},
    {"BondPaper_Std_Speed", 3302},
    {"BondPaper_Std_Quality", 3303},
    {"BondPaper_Std_Max", 3304},
    {"BondPaper_CAD_Speed", 3341},
    {"BondPaper_CAD_Quality", 3342},
    {"BondPaper_CAD_Max", 3344},
    {"CoatedPaper_Std_Speed", 2792},
    {"CoatedPaper_Std_Quality", 2793},
    {"CoatedPaper_Std_Max", 2794},
    {"HeavyCoated_Std_Quality", 3064},
    {"HeavyCoated_Std_Max", 3065},
    {"HeavyCoated_Matte_Std_Quality", 2744},
    {"HeavyCoated_Matte_Std_Max", 2745},
    {"PhotoGloss_Std_Quality", 3184},
    {"PhotoGloss_Std_Max", 3185},
    {"Tracing_Std_Speed", 4222},
    {"Tracing_Std_Quality", 4223},
    {"Tracing_Std_Max", 4224},
    {"Tracing_CAD_Speed", 4231},
    {"Tracing_CAD_Quality", 4232},
    {"Tracing_CAD_Max", 4234},
    {"PhotoSemiGloss_Std_Quality", 3634},
    {"PhotoSemiGloss_Std_Max", 3635},
    {"PhotoLuster_Std_Quality", 3644},
    {"PhotoLuster_Std_Max", 3645},
    {"FineArtMatte_Std_Quality", 2814},
    {"FineArtMatte_Std_Max", 2815},
    {"Synthetic_Std_Quality", 2754},
    {"Synthetic_Std_Max", 2755},
    {"BacklitFilm_Std_Quality", 2844},
    {"BacklitFilm_Std_Max", 2845},
    {"Canvas_Std_Quality", 3964},
    {"Canvas_Std_Max", 3965},
    {"Film_Std_Quality", 4214},
    {"Film_Std_Max", 4215},
    {"Film_Clear_CAD_Speed", 3331},
    {"Film_Clear_CAD_Quality", 3332},
    {"Film_Clear_CAD_Max", 3334},
    {"Film_Matte_CAD_Speed", 3941},
    {"Film_Matte_CAD_Quality", 3942},
    {"Film_Matte_CAD_Max", 3944},
    {"Film_Polyester_CAD_Speed", 4251},
    {"Film_Polyester_CAD_Quality", 4252},
    {"Film_Polyester_CAD_Max", 4254},
    {"PosterPaper_Std_Quality", 4284},
    {"PosterPaper_Std_Max", 4285},
    {"ProofingPaper_Std_Quality", 4274},
    {"ProofingPaper_Std_Max", 4275},
    {"AdhesiveVinyl_Std_Quality", 2884},
    {"AdhesiveVinyl_Std_Max", 2885},
    {"EnhancedMatte_Speed", 4361},
    {"EnhancedMatte_Quality", 4363},
    {"EnhancedMatte_Max", 4364},
};

// Values here happen to be row position plus one, but that is no general rule (the mode rows break
// it), so a value must not be used as a row index.
const OptionChoice color_rows[] = {{"Color", 1}, {"Black", 2}, {"Black2", 3}, {"YellowBack", 4}};
// Off is 1, not 0, so a stored value cannot be tested as a boolean: both choices are non-zero, and
// only a comparison with 2 tells On apart.
const OptionChoice off_on_rows[] = {{"Off", 1}, {"On", 2}};
// NoCMM carries 0, which makes zero a real choice. Code that reads a mode value must tell it from
// the unset value -1 and not treat zero as missing.
const OptionChoice mode_rows[] = {{"Q-Std", 1}, {"c-BIZ", 2}, {"CAD", 3}, {"GIS", 4}, {"NoCMM", 0}};
// Each name is its value in decimal, from 50 to 150 in steps of 5. Values in between, such as 52,
// have no row.
const OptionChoice density_rows[] = {
    {"50", 50},   {"55", 55},   {"60", 60},   {"65", 65},   {"70", 70},   {"75", 75},   {"80", 80},
    {"85", 85},   {"90", 90},   {"95", 95},   {"100", 100}, {"105", 105}, {"110", 110}, {"115", 115},
    {"120", 120}, {"125", 125}, {"130", 130}, {"135", 135}, {"140", 140}, {"145", 145}, {"150", 150},
};

// Value = paper id * 10 + feed digit (0 roll, 2 sheet feeder, 3 cut sheet).
const OptionChoice page_size_rows[] = {
    {"A4_Roll", 90},          {"A4_ASF", 92},         {"A4_Sheet", 93},        {"A3_Roll", 80},
    {"A3_ASF", 82},           {"A3_Sheet", 83},       {"A3Plus_Roll", 2580},   {"A3Plus_Sheet", 2583},
    {"A2_Roll", 2570},        {"A2_Sheet", 2573},     {"A2Plus_Roll", 6660},   {"A2Plus_Sheet", 6663},
    {"A1_Roll", 6060},        {"A1_Sheet", 6063},     {"A1Plus_Roll", 6120},   {"A1Plus_Sheet", 6123},
    {"A0_Roll", 6050},        {"A0_Sheet", 6053},     {"A0Plus_Roll", 6040},   {"A0Plus_Sheet", 6043},
    {"Letter_Roll", 10},      {"Letter_ASF", 12},     {"Letter_Sheet", 13},    {"Legal_Roll", 50},
    {"Legal_ASF", 52},        {"Legal_Sheet", 53},    {"USB_Roll", 2620},      {"USB_ASF", 2622},
    {"USB_Sheet", 2623},      {"USC_Roll", 2610},     {"USC_Sheet", 2613},     {"USD_Roll", 6110},
    {"USD_Sheet", 6113},      {"USE_Roll", 6100},     {"USE_Sheet", 6103},     {"ARCHA_Roll", 6240},
    {"ARCHA_ASF", 6242},      {"ARCHA_Sheet", 6243},  {"ARCHB_Roll", 6250},    {"ARCHB_Sheet", 6253},
    {"ARCHC_Roll", 6260},     {"ARCHC_Sheet", 6263},  {"ARCHD_Roll", 6270},    {"ARCHD_Sheet", 6273},
    {"ARCHE1_Roll", 6600},    {"ARCHE1_Sheet", 6603}, {"ARCHE_Roll", 6280},    {"ARCHE_Sheet", 6283},
    {"ISOB4_Roll", 420},      {"ISOB4_ASF", 422},     {"ISOB4_Sheet", 423},    {"ISOB3_Roll", 6690},
    {"ISOB3_Sheet", 6693},    {"ISOB2_Roll", 6630},   {"ISOB2_Sheet", 6633},   {"ISOB1_Roll", 6620},
    {"ISOB1_Sheet", 6623},    {"B5_Roll", 130},       {"B5_ASF", 132},         {"B5_Sheet", 133},
    {"B4_Roll", 120},         {"B4_ASF", 122},        {"B4_Sheet", 123},       {"B3_Roll", 2590},
    {"B3_Sheet", 2593},       {"B2_Roll", 6030},      {"B2_Sheet", 6033},      {"B1_Roll", 6020},
    {"B1_Sheet", 6023},       {"24x30in_Roll", 6530}, {"24x30in_Sheet", 6533}, {"30x40in_Roll", 6540},
    {"30x40in_Sheet", 6543},  {"36x44in_Roll", 6550}, {"36x44in_Sheet", 6553}, {"30x40cm_Roll", 6200},
    {"30x40cm_Sheet", 6203},  {"40x60cm_Roll", 6170}, {"40x60cm_Sheet", 6173}, {"50x70cm_Roll", 6670},
    {"50x70cm_Sheet", 6673},  {"60x90cm_Roll", 6160}, {"60x90cm_Sheet", 6163}, {"70x100cm_Roll", 6680},
    {"70x100cm_Sheet", 6683},
};

// The key is a page-size value divided by 10: B5_ASF is 132, so id 13 gives 2150 by 3035. Letter
// shows the unit, 8.5 by 11 inches times 300 being 2550 by 3300. A new page-size choice needs a
// row here, or its search ends in null. Id 256 holds -1 for both sides because a custom size has
// no fixed dimensions, so those two numbers must not be used as lengths.
const PaperSizeRow paper_size_rows[] = {
    {9, 3, 2480, 3508},     {8, 3, 3508, 4961},     {258, 3, 3886, 5705},   {257, 3, 4961, 7016},
    {666, 3, 5103, 7205},   {606, 3, 7016, 9933},   {612, 3, 7200, 10800},  {605, 3, 9933, 14043},
    {604, 3, 10795, 15260}, {1, 3, 2550, 3300},     {5, 3, 2550, 4200},     {262, 3, 3300, 5100},
    {261, 3, 5100, 6600},   {611, 3, 6600, 10200},  {610, 3, 10200, 13200}, {624, 3, 2700, 3600},
    {625, 3, 3600, 5400},   {626, 3, 5400, 7200},   {627, 3, 7200, 10800},  {660, 3, 9000, 12600},
    {628, 3, 10800, 14400}, {42, 3, 2953, 4169},    {669, 3, 4169, 5906},   {663, 3, 5906, 8350},
    {662, 3, 8350, 11811},  {661, 3, 11811, 17197}, {13, 3, 2150, 3035},    {12, 3, 3035, 4299},
    {259, 3, 4299, 6083},   {603, 3, 6083, 8598},   {602, 3, 8598, 12165},  {652, 3, 12165, 8598},
    {601, 3, 12165, 17197}, {600, 3, 13205, 18661}, {653, 3, 7200, 9000},   {654, 3, 9000, 12000},
    {655, 3, 10800, 13200}, {620, 3, 3543, 4724},   {617, 3, 4724, 7087},   {667, 3, 5906, 8268},
    {616, 3, 7087, 10630},  {668, 3, 8268, 11811},  {256, 3, -1, -1},
};

// {code, source x, y, printer x, y, mw_type bits, bits per colour, black-capable}
const ResourceParameterRow resource_parameter_rows[] = {
    {2814, 300, 300, 2400, 1200, 5, 1, 1},   {2754, 300, 300, 2400, 1200, 5, 1, 1},
    {2844, 300, 300, 2400, 1200, 5, 1, 1},   {3634, 300, 300, 2400, 1200, 5, 1, 1},
    {3644, 300, 300, 2400, 1200, 5, 1, 1},   {3964, 300, 300, 2400, 1200, 5, 1, 1},
    {4214, 300, 300, 2400, 1200, 5, 1, 1},   {3814, 300, 300, 2400, 1200, 5, 1, 1},

    {2815, 300, 300, 2400, 1200, 1, 1, 1},   {2755, 300, 300, 2400, 1200, 1, 1, 1},
    {2845, 300, 300, 2400, 1200, 1, 1, 1},   {3635, 300, 300, 2400, 1200, 1, 1, 1},
    {3645, 300, 300, 2400, 1200, 1, 1, 1},   {3965, 300, 300, 2400, 1200, 1, 1, 1},
    {4215, 300, 300, 2400, 1200, 1, 1, 1},   {3815, 300, 300, 2400, 1200, 1, 1, 1},

    {3064, 300, 300, 1200, 1200, 5, 2, 0},   {2744, 300, 300, 1200, 1200, 5, 2, 0},
    {3185, 300, 300, 1200, 1200, 5, 2, 0},   {3304, 300, 300, 1200, 1200, 5, 2, 0},
    {2794, 300, 300, 1200, 1200, 5, 2, 0},   {4224, 300, 300, 1200, 1200, 5, 2, 0},
    {14, 300, 300, 1200, 1200, 5, 2, 0},     {3914, 300, 300, 1200, 1200, 5, 2, 0},
    {3934, 300, 300, 1200, 1200, 5, 2, 0},   {2885, 300, 300, 1200, 1200, 5, 2, 0},
    {4285, 300, 300, 1200, 1200, 5, 2, 0},   {4275, 300, 300, 1200, 1200, 5, 2, 0},

    {3065, 300, 300, 1200, 1200, 7, 2, 0},   {2745, 300, 300, 1200, 1200, 7, 2, 0},

    {3184, 300, 300, 1200, 600, 5, 2, 0},    {3303, 300, 300, 1200, 600, 5, 2, 0},
    {2793, 300, 300, 1200, 600, 5, 2, 0},    {2884, 300, 300, 1200, 600, 5, 2, 0},
    {4284, 300, 300, 1200, 600, 5, 2, 0},    {4274, 300, 300, 1200, 600, 5, 2, 0},

    {3302, 300, 300, 600, 1200, 4, 2, 0},    {2792, 300, 300, 600, 1200, 4, 2, 0},
    {4223, 300, 300, 600, 1200, 4, 2, 0},    {13, 300, 300, 600, 1200, 4, 2, 0},
    {3913, 300, 300, 600, 1200, 4, 2, 0},    {3933, 300, 300, 600, 1200, 4, 2, 0},

    {4222, 300, 300, 600, 600, 4, 2, 0},     {12, 300, 300, 600, 600, 4, 2, 0},
    {3912, 300, 300, 600, 600, 4, 2, 0},     {3932, 300, 300, 600, 600, 4, 2, 0},

    {3341, 600, 600, 600, 600, 4, 2, 0},     {4231, 600, 600, 600, 600, 4, 2, 0},
    {3321, 600, 600, 600, 600, 4, 2, 0},     {3921, 600, 600, 600, 600, 4, 2, 0},
    {4241, 600, 600, 600, 600, 4, 2, 0},     {3331, 600, 600, 600, 600, 4, 2, 0},
    {3941, 600, 600, 600, 600, 4, 2, 0},     {4251, 600, 600, 600, 600, 4, 2, 0},

    {3342, 600, 600, 600, 1200, 4, 2, 0},    {4232, 600, 600, 600, 1200, 4, 2, 0},
    {3323, 600, 600, 600, 1200, 4, 2, 0},    {3923, 600, 600, 600, 1200, 4, 2, 0},
    {4243, 600, 600, 600, 1200, 4, 2, 0},    {3332, 600, 600, 600, 1200, 4, 2, 0},
    {3942, 600, 600, 600, 1200, 4, 2, 0},    {4252, 600, 600, 600, 1200, 4, 2, 0},

    {4361, 600, 600, 600, 600, 5, 2, 0},     {4363, 600, 600, 600, 1200, 5, 2, 0},

    {3344, 1200, 1200, 1200, 1200, 5, 2, 0}, {4234, 1200, 1200, 1200, 1200, 5, 2, 0},
    {3324, 1200, 1200, 1200, 1200, 5, 2, 0}, {3924, 1200, 1200, 1200, 1200, 5, 2, 0},
    {4244, 1200, 1200, 1200, 1200, 5, 2, 0}, {3334, 1200, 1200, 1200, 1200, 5, 2, 0},
    {4254, 1200, 1200, 1200, 1200, 5, 2, 0},

    {3944, 1200, 1200, 1200, 1200, 5, 1, 0}, {4364, 1200, 1200, 1200, 1200, 7, 2, 0},
};

// Records the row size next to the count so that a search can step through rows whose type it does
// not know. Row must begin with its 32-bit key; the template does not check this, and a field
// placed before the key would compile and then be searched instead.
template <class Row, size_t N>
constexpr TableDescriptor descriptor_of(const Row (&rows)[N])
{
    // Count and size are both int32_t, so swapping them would still compile; the order must follow
    // the fields of TableDescriptor.
    return {rows, static_cast<int32_t>(N), static_cast<int32_t>(sizeof(Row))};
}

} // namespace

// These views are built from constant expressions, so they are ready before any dynamic
// initialisation runs and other static objects may read them. The extern declarations in the
// header give them external linkage, which a const at namespace scope would otherwise lack.
const ChoiceTable kq_MediaType = table_of(media_type_rows);
const ChoiceTable kq_Color = table_of(color_rows);
const ChoiceTable kq_HighSpeed = table_of(off_on_rows);
const ChoiceTable kq_Mode = table_of(mode_rows);
const ChoiceTable kq_PageSize = table_of(page_size_rows);
// Shares its rows with kq_HighSpeed, so an edit to off_on_rows changes both options.
const ChoiceTable kq_AutoCut = table_of(off_on_rows);
const ChoiceTable kq_BlackDensity = table_of(density_rows);
// Black and colour density also share one row array; giving one of them a different range needs an
// array of its own.
const ChoiceTable kq_ColorDensity = table_of(density_rows);

// Rows are four 32-bit values, giving a step of 16 bytes.
const TableDescriptor TablePaperSize = descriptor_of(paper_size_rows);
// Rows are eight 32-bit values, giving a step of 32 bytes. Some codes here, such as 3814, belong
// to no media choice, while every media choice has its row.
const TableDescriptor TableResourceParameter = descriptor_of(resource_parameter_rows);

// Scans from the first row and hands back a pointer into the table itself, so the caller must not
// free it and must cast it to the row type that belongs to the descriptor passed in. With
// TableResourceParameter, key 4223 yields the row with source 300 by 300 and printer 600 by 1200.
const void *resource_select_from(const TableDescriptor &table, int32_t key)
{
    // A row shorter than 4 bytes could not hold the key, and the copy below would read beyond it;
    // a size of zero would also keep the scan on the same row. Such descriptors give the same null
    // as a missing key.
    if (table.first_row == nullptr || table.row_count <= 0 || table.row_size < 4) return nullptr;
    const auto *row = static_cast<const uint8_t *>(table.first_row);
    // The pointer is to bytes, so adding row_size moves exactly one row whatever its type.
    for (int32_t i = 0; i < table.row_count; ++i, row += table.row_size) {
        int32_t row_key = 0;
        // Copying the bytes reads the key without assuming the alignment or type of the row behind
        // the void pointer.
        std::memcpy(&row_key, row, sizeof row_key);
        // The first match wins, so a second row with the same key would never be found.
        if (row_key == key) return row;
    }
    // Null means no row has the key. An unset value of -1 ends here in the resolution table, and
    // so does -1 / 10, which is 0, in the paper table.
    return nullptr;
}

} // namespace qr
