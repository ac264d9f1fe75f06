// Print options: lists, stored choices, custom sizes and the conversion into the engine records.
// Expected numbers are the model's table values.
#include "core/option_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/option_tables.h"

namespace {

// Fixture that gives each test freshly initialised engine records and leaves no stored choice
// behind. The choices live outside the records, in the library itself, so replacing the fixture
// object does not reset them; TearDown has to.
class OptionHandler : public testing::Test {
protected:
    void SetUp() override
    {
        // Must come before kq_InitPrintParam, which allocates lpMediaOpt through these functions.
        // Setting them for each test also undoes the failing allocator that
        // NoMediaRecordWhenTheHeapFails installs.
        qrcg_heap_set_extern_functions(std::malloc, std::free);
        ASSERT_EQ(0, kq_InitPrintParam(&print, &page, &record));
        ASSERT_NE(nullptr, print.lpMediaOpt);
    }
    // The stored choices outlive a job, as a host relies on: later tests of the same process must
    // not inherit this one's.
    void TearDown() override
    {
        // Releases the media-option record, and also the trim record when a test has attached one
        // to print.
        kq_FreePrintParam(&print, &page, nullptr);
        // A null choice returns an option to unset, which reads back as -1. The list names all
        // eight options that kq_GetOptionList reports; an option added there has to be added here
        // too, or its choice leaks into later tests.
        for (const char *k :
             {"MediaType", "Color", "HighSpeed", "Mode", "PageSize", "AutoCut", "BlackDensity", "ColorDensity"})
            kq_SetOptionChoiceByOrder(k, nullptr);
    }

    // Sets every option, then converts.
    int32_t convert(const char *media, const char *color, const char *size, const char *speed = "Off",
                    const char *mode = "Q-Std", const char *black = nullptr, const char *colour = nullptr)
    {
        // All eight options are written on each call, so an argument left out overwrites what an
        // earlier call stored: a null density becomes unset again, and AutoCut goes back to Off.
        // The setters' results are not checked because they return 0 even for a choice they do not
        // know; a bad media or size name shows up as a failed conversion instead.
        kq_SetOptionChoiceByOrder("MediaType", media);
        kq_SetOptionChoiceByOrder("Color", color);
        kq_SetOptionChoiceByOrder("HighSpeed", speed);
        kq_SetOptionChoiceByOrder("Mode", mode);
        kq_SetOptionChoiceByOrder("PageSize", size);
        kq_SetOptionChoiceByOrder("AutoCut", "Off");
        kq_SetOptionChoiceByOrder("BlackDensity", black);
        kq_SetOptionChoiceByOrder("ColorDensity", colour);
        return kq_ConvertPrintParam(&print, &page, &record);
    }

    // The braces zero the records before kq_InitPrintParam fills in its defaults, so a pointer
    // such as lpTrimInfo starts as null unless a test sets it.
    tagPRTSTRUCT3_12 print{};
    tagHTSTRUCT3_5 page{};
    qrcgPageRecord record{};
};

TEST_F(OptionHandler, DefaultsOfTheEngineRecords)
{
    EXPECT_EQ(9, print.version);
    EXPECT_EQ(1, print.src_format);
    EXPECT_EQ(101, print.prt_format);
    EXPECT_EQ(101, print.lut_format);
    EXPECT_EQ(-1, print.head_ID);
    EXPECT_EQ(8, print.lpMediaOpt->version);
    EXPECT_EQ(0x100000u, print.lpMediaOpt->field);
    // 1024 stands for a density of 100 percent, as the Densities test shows, so a job without
    // density choices prints unchanged.
    for (int32_t duty : print.lpMediaOpt->multi_duty) EXPECT_EQ(1024, duty);
    EXPECT_EQ(0, print.lpMediaOpt->duty);
    EXPECT_EQ(3, page.version);
    EXPECT_EQ(220, page.gamma);
    EXPECT_EQ(0, page.color_correction);
}

TEST_F(OptionHandler, OptionAndChoiceLists)
{
    int32_t count = 0;
    // Lists are read in two calls: with a null array the function only reports the count, and with
    // an array it fills in the names, taking the count as the array's capacity.
    ASSERT_EQ(0, kq_GetOptionList(&count, nullptr));
    EXPECT_EQ(8, count);
    const char *names[8] = {};
    ASSERT_EQ(0, kq_GetOptionList(&count, names));
    EXPECT_STREQ("MediaType", names[0]);
    EXPECT_STREQ("Color", names[1]);
    EXPECT_STREQ("PageSize", names[4]);
    EXPECT_STREQ("ColorDensity", names[7]);
    EXPECT_EQ(-1200, kq_GetOptionList(nullptr, names));

    struct Case {
        const char *keyword;
        int32_t count;
        const char *first, *last;
    };
    // The keywords are written in mixed case on purpose: "color" and "HIGHSPEED" must find the
    // same options as the spelling in the option list. The first and last names pin the order of
    // each list as well as its length.
    const Case cases[] = {
        {"MediaType", 59, "PlainPaper_Std_Speed", "EnhancedMatte_Max"},
        {"color", 4, "Color", "YellowBack"},
        {"HIGHSPEED", 2, "Off", "On"},
        {"Mode", 5, "Q-Std", "NoCMM"},
        {"PageSize", 85, "A4_Roll", "70x100cm_Sheet"},
        {"AutoCut", 2, "Off", "On"},
        {"BlackDensity", 21, "50", "150"},
        {"ColorDensity", 21, "50", "150"},
    };
    for (const Case &c : cases) {
        // Starts at a value no list can have, so the count has to come from the call. It also
        // shows that the incoming value is not taken as a capacity while the array is null.
        int32_t n = -5;
        ASSERT_EQ(0, kq_GetChoiceList(c.keyword, &n, nullptr)) << c.keyword;
        ASSERT_EQ(c.count, n) << c.keyword;
        // One slot more than the count, preset to null. The call is told a capacity of n, so a
        // write to index n would replace the null that is checked below.
        std::vector<const char *> list(static_cast<size_t>(n) + 1, nullptr);
        ASSERT_EQ(0, kq_GetChoiceList(c.keyword, &n, list.data()));
        EXPECT_EQ(c.count, n);
        EXPECT_STREQ(c.first, list.front()) << c.keyword;
        EXPECT_STREQ(c.last, list[static_cast<size_t>(n) - 1]) << c.keyword;
        EXPECT_EQ(nullptr, list.back()) << "written past the count";
    }
    // An unknown keyword, a null keyword and a null count pointer each give -1200, even when the
    // other arguments are good.
    EXPECT_EQ(-1200, kq_GetChoiceList("Duplex", &count, nullptr));
    EXPECT_EQ(-1200, kq_GetChoiceList(nullptr, &count, nullptr));
    EXPECT_EQ(-1200, kq_GetChoiceList("Color", nullptr, nullptr));
}

TEST_F(OptionHandler, ListNeverWritesPastTheCallersCapacity)
{
    const char *list[4] = {nullptr, nullptr, nullptr, nullptr};
    // A capacity below the full length is no error: of the 85 page sizes two are written, the
    // status is 0 and the capacity keeps its value.
    int32_t capacity = 2;
    ASSERT_EQ(0, kq_GetChoiceList("PageSize", &capacity, list));
    EXPECT_EQ(2, capacity);
    EXPECT_STREQ("A4_Roll", list[0]);
    EXPECT_STREQ("A4_ASF", list[1]);
    EXPECT_EQ(nullptr, list[2]);
    capacity = 3;
    ASSERT_EQ(0, kq_GetOptionList(&capacity, list));
    EXPECT_STREQ("HighSpeed", list[2]);
    EXPECT_EQ(nullptr, list[3]);
    // A negative capacity counts as no room: the call succeeds and writes nothing.
    capacity = -1;
    ASSERT_EQ(0, kq_GetOptionList(&capacity, list));
    EXPECT_STREQ("MediaType", list[0]); // unchanged from the call before
}

TEST_F(OptionHandler, SettingChoices)
{
    struct Case {
        const char *keyword, *choice;
        const char *stored_as;
        int32_t value;
    };
    // The setter's status is 0 in each row, so only the stored value tells whether a choice was
    // taken. Names match in any case. A choice that is not in the list stores -1 instead of
    // keeping the old value or picking a neighbour: "Magenta" follows a valid "yellowback" and
    // still ends at -1, and "137" is not rounded to 135.
    const Case cases[] = {
        {"mediatype", "plainpaper_std_quality", "MediaType", 13},
        {"MEDIATYPE", "Film_Polyester_CAD_Max", "MediaType", 4254},
        {"Color", "yellowback", "Color", 4},
        {"Mode", "nocmm", "Mode", 0},
        {"PageSize", "a4_asf", "PageSize", 92},
        {"PageSize", "A0Plus_Sheet", "PageSize", 6043},
        {"BlackDensity", "135", "BlackDensity", 135},
        {"ColorDensity", "137", "ColorDensity", -1},
        {"Color", "Magenta", "Color", -1},
        {"Color", nullptr, "Color", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(0, kq_SetOptionChoiceByOrder(c.keyword, c.choice));
        EXPECT_EQ(c.value, qr::stored_option_value(c.stored_as)) << c.keyword << " " << (c.choice ? c.choice : "null");
    }
    // Sets a known value first, so that the two ignored calls below can be seen to leave it at 2.
    kq_SetOptionChoiceByOrder("HighSpeed", "On");
    EXPECT_EQ(0, kq_SetOptionChoiceByOrder("Duplex", "On")); // unknown keyword: ignored
    EXPECT_EQ(0, kq_SetOptionChoiceByOrder(nullptr, "On"));
    EXPECT_EQ(2, qr::stored_option_value("HighSpeed"));
}

TEST_F(OptionHandler, CustomPageSizes)
{
    struct Case {
        const char *choice;
        int32_t value, width, height; // width/height in 1/360 inch; 0 = not stored
    };
    // A size without a unit is in points: 612 / 72 x 360 = 3060, the same as 8.5 inches. The rows
    // sit on both sides of the limits. Width 3.5 in (1260) is refused and 3.51 in is taken: 1263.6
    // + 0.5 cuts to 1264. Width 36 in (12960) is taken and 36.01 in (12964) refused. A length of
    // 4.99 in gives 1796.4 + 0.5, cut to 1796, and is refused.
    const Case cases[] = {
        {"custom.8.5x11in", 256, 3060, 3960},    {"custom.612x792", 256, 3060, 3960},
        {"CUSTOM.8.5X11IN", 256, 3060, 3960},    {"Custom.210x297mm", 256, 2976, 4209},
        {"custom.21x29.7cm", 256, 2976, 4209},   {"custom. +8.5x 11in", 256, 3060, 3960},
        {"custom.3.5x10in", -1, 1260, 3600},     {"custom.3.51x10in", 256, 1264, 3600},
        {"custom.36x708in", 256, 12960, 254880}, {"custom.36.01x10in", -1, 12964, 3600},
        {"custom.10x4.99in", -1, 3600, 1796},    {"custom.5x5", -1, 25, 25},
        {"custom.-8.5x11in", -1, -3059, 3960}, // trunc(-3060 + 0.5)
    };
    // Width and height are compared for the refused rows too: a size that parses but is out of
    // range returns -1 after its dimensions have been stored. Callers therefore have to go by the
    // returned value, not by the stored size.
    for (const Case &c : cases) {
        EXPECT_EQ(c.value, kq_get_value_PageSize(c.choice)) << c.choice;
        EXPECT_EQ(c.width, qr::custom_page_width()) << c.choice;
        EXPECT_EQ(c.height, qr::custom_page_height()) << c.choice;
    }

    // Refused before anything is stored: not a custom choice, unparsable, non-finite or beyond
    // every integer, too long.
    const std::string too_long = "custom." + std::string(250, '1') + "x11in";
    const char *refused[] = {"customs.8x11in",  "custom8x11in",    "custom.",         "custom.axbin",
                             "custom.8.5in",    "custom.infx11in", "custom.nanx11in", "custom.8xinfin",
                             "custom.1e30x2in", "custom.1e40x2in", "custom.8.5x",     too_long.c_str()};
    // Stores 10 x 360 = 3600 as a marker. Each choice in the refused list must leave it alone,
    // unlike the out-of-range sizes above, which replace it.
    kq_get_value_PageSize("custom.10x10in");
    for (const char *choice : refused) {
        EXPECT_EQ(-1, kq_get_value_PageSize(choice)) << choice;
        EXPECT_EQ(3600, qr::custom_page_width()) << choice;
    }
    EXPECT_EQ(-1, kq_get_value_PageSize(nullptr));
}

TEST_F(OptionHandler, UnitConvertersOnLowerCaseText)
{
    struct Case {
        int32_t (*convert)(const char *, int32_t *, int32_t *);
        const char *text;
        int32_t result, width, height;
    };
    // A converter returns 1 when the text lacks its unit or its second number, and then leaves
    // both outputs as they were. For 10x20cm the result is 1417.32 + 0.5, cut to 1417, and 2834.64
    // + 0.5, cut to 2835; 100x200mm must give the same pair.
    const Case cases[] = {
        {unit_convert_inch_to_dot, "8.5x11in", 0, 3060, 3960},
        {unit_convert_inch_to_dot, "8.5x11", 1, 0, 0},
        {unit_convert_cm_to_dot, "10x20cm", 0, 1417, 2835},
        {unit_convert_cm_to_dot, "10x20mm", 1, 0, 0},
        {unit_convert_mm_to_dot, "100x200mm", 0, 1417, 2835},
        {unit_convert_72dpi_to_dot, "72x144", 0, 360, 720},
        {unit_convert_72dpi_to_dot, "72", 1, 0, 0},
    };
    for (const Case &c : cases) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(c.result, c.convert(c.text, &w, &h)) << c.text;
        EXPECT_EQ(c.width, w) << c.text;
        EXPECT_EQ(c.height, h) << c.text;
    }
    int32_t w = 0, h = 0;
    // The combined converter reports -1200 when the text fits none of the units, where a single
    // converter returns 1. It also takes upper-case units: 2X3IN gives 2 x 360 and 3 x 360.
    EXPECT_EQ(-1200, convert_custom_pagesize_to_360dpi("abc", &w, &h));
    EXPECT_EQ(0, convert_custom_pagesize_to_360dpi("2X3IN", &w, &h));
    EXPECT_EQ(720, w);
    EXPECT_EQ(1080, h);
}

// Sizes in points, centimetres and millimetres are computed in the written order, in extended
// precision: n / 72 x 360 + 0.5, n x 0.3937 x 360 + 0.5, n x 0.03937 x 360 + 0.5. The sizes of the
// first three rows are exactly x.5 in real numbers; computed step by step in extended precision
// each ends just below x.5, so the result is x (folding the constants into one factor of 5,
// 141.732 or 14.1732 lands on x.5 and gives x + 1).
TEST(CustomSizeRounding, HandComputedCases)
{
    struct Case {
        int32_t (*convert)(const char *, int32_t *, int32_t *);
        const char *text;
        int32_t width, height;
    };
    const Case cases[] = {
        {unit_convert_72dpi_to_dot, "9.5x23.5", 47, 117},         // 47.5, 117.5
        {unit_convert_cm_to_dot, "625x875cm", 88582, 124015},     // 88582.5, 124015.5
        {unit_convert_mm_to_dot, "8750x28750mm", 124015, 407479}, // 124015.5, 407479.5
        {unit_convert_72dpi_to_dot, "612x792", 3060, 3960},       // whole quotients
        {unit_convert_cm_to_dot, "21x29.7cm", 2976, 4209},        // 2976.372, 4209.44
        {unit_convert_cm_to_dot, "2.54x1cm", 360, 142},           // 359.9993, 141.732
        {unit_convert_72dpi_to_dot, "10.1x0.1", 51, 1}, // 10.1f and 0.1f lie just above: 50.500002, 0.5000000075
        {unit_convert_inch_to_dot, "8.5x11in", 3060, 3960},
    };
    for (const Case &c : cases) {
        int32_t w = 0, h = 0;
        ASSERT_EQ(0, c.convert(c.text, &w, &h)) << c.text;
        EXPECT_EQ(c.width, w) << c.text;
        EXPECT_EQ(c.height, h) << c.text;
    }
}

// The converters against the formulas typed out here, on seeded sizes that favour the values
// landing on .5 (half points, multiples of 125 cm and of 1250 mm) besides plain random ones.
TEST(CustomSizeRounding, SeededAgainstTheFormulas)
{
    struct Unit {
        int32_t (*convert)(const char *, int32_t *, int32_t *);
        const char *suffix;
        // Gives the size in dots before rounding; the comparison adds the 0.5 and cuts off the
        // fraction.
        long double (*dots)(float);
        float boundary_step;
    };
    // The L suffixes matter: 0.3937 as a double is a slightly different number from 0.3937L and
    // could push a size across the rounding boundary. The steps are chosen so that products land
    // on .5: half a point is 2.5 dots, and 125 cm or 1250 mm is 17716.5. For inches half a unit is
    // 180 dots, a whole number.
    const Unit units[] = {
        {unit_convert_72dpi_to_dot, "", [](float n) { return static_cast<long double>(n) / 72.0L * 360.0L; }, 0.5f},
        {unit_convert_cm_to_dot, "cm", [](float n) { return static_cast<long double>(n) * 0.3937L * 360.0L; }, 125.0f},
        {unit_convert_mm_to_dot, "mm", [](float n) { return static_cast<long double>(n) * 0.03937L * 360.0L; },
         1250.0f},
        {unit_convert_inch_to_dot, "in", [](float n) { return static_cast<long double>(n) * 360.0L; }, 0.5f},
    };
    // The fixed seed makes the generator's own numbers the same on each run, so a failure can be
    // repeated. A failing size is printed with its text as well, since uniform_real_distribution
    // may differ between standard libraries.
    std::mt19937 rng(19);
    for (const Unit &u : units) {
        for (int i = 0; i < 20000; ++i) {
            float n[2];
            for (float &v : n) {
                const uint32_t pick = rng() % 3;
                // One size in three is a boundary multiple from 0 to 59 steps, so zero is covered
                // too: 0 + 0.5 is cut to 0. The others are sizes with up to two decimals and
                // arbitrary floats below 5000.
                if (pick == 0)
                    v = u.boundary_step * static_cast<float>(rng() % 60);
                else if (pick == 1)
                    v = static_cast<float>(rng() % 100000) / 100.0f;
                else
                    v = std::uniform_real_distribution<float>(0.0f, 5000.0f)(rng);
            }
            char text[64];
            // Nine significant digits are enough to bring a float back unchanged from text, so the
            // converter works on the same number as the formula. With fewer digits the two could
            // differ near .5.
            std::snprintf(text, sizeof text, "%.9gx%.9g%s", n[0], n[1], u.suffix);
            int32_t w = 0, h = 0;
            ASSERT_EQ(0, u.convert(text, &w, &h)) << text;
            EXPECT_EQ(static_cast<int32_t>(std::trunc(u.dots(n[0]) + 0.5L)), w) << text;
            EXPECT_EQ(static_cast<int32_t>(std::trunc(u.dots(n[1]) + 0.5L)), h) << text;
        }
    }
}

TEST_F(OptionHandler, A4AtThreeAndSixHundredDots)
{
    struct Case {
        const char *media;
        int32_t res, print_w, print_h, paper_w, paper_h, margin_y;
    };
    // The sizes grow with the source resolution from the 300 dpi values. At 300 the paper is 2480
    // x 3508 and the print area is 70 dots smaller each way, 2410 x 3438; at 600 all of these
    // double and at 1200 they are four times as large. The vertical margin is half of the 70, 35
    // dots, while the horizontal one stays 0.
    const Case cases[] = {
        {"PlainPaper_Std_Speed", 300, 2410, 3438, 2480, 3508, 35},
        {"PlainPaper_CAD_Speed", 600, 4820, 6876, 4960, 7016, 70},
        {"PlainPaper_CAD_Max", 1200, 9640, 13752, 9920, 14032, 140},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(0, convert(c.media, "Color", "A4_Roll")) << c.media;
        EXPECT_EQ(c.res, print.src_resolution.x);
        EXPECT_EQ(c.res, print.src_resolution.y);
        EXPECT_EQ(9, print.paper_ID);
        EXPECT_EQ(c.print_w, record.print_width) << c.media;
        EXPECT_EQ(c.print_h, record.print_height) << c.media;
        EXPECT_EQ(c.print_w, record.page_width);
        EXPECT_EQ(c.print_h, record.page_height);
        EXPECT_EQ(c.paper_w, print.src_paper_size.x);
        EXPECT_EQ(c.paper_h, print.src_paper_size.y);
        EXPECT_EQ(0, print.src_margin.x);
        EXPECT_EQ(c.margin_y, print.src_margin.y);
        EXPECT_EQ(c.print_w, print.src_print_area.x);
        EXPECT_EQ(c.print_h, print.src_print_area.y);
        EXPECT_EQ(c.print_w, print.src_print_area_ex.x);
        EXPECT_EQ(c.print_h, print.src_print_area_ex.y);
        EXPECT_EQ(0, record.custom_size);
        int32_t value = 0;
        // Attributes 0 and 1 read the width and height back from the page record, so they have to
        // agree with what the conversion has just stored.
        ASSERT_EQ(0, converter_get_page_attribute(0, &value, &record));
        EXPECT_EQ(c.print_w, value);
        ASSERT_EQ(0, converter_get_page_attribute(1, &value, &record));
        EXPECT_EQ(c.print_h, value);
    }
}

TEST_F(OptionHandler, BinsAndCustomPagesAtEveryResolution)
{
    struct Case {
        const char *size;
        int32_t bin, paper;
    };
    // The bin follows the paper source in the name: 7 for ASF, 4 for a sheet and 530 for a roll. A
    // custom size is treated as a roll and has paper number 256. A4 keeps paper number 9 whichever
    // source feeds it.
    for (const Case &c : {Case{"A4_ASF", 7, 9}, Case{"A4_Sheet", 4, 9}, Case{"A4_Roll", 530, 9},
                          Case{"ARCHE_Sheet", 4, 628}, Case{"custom.8.5x11in", 530, 256}}) {
        ASSERT_EQ(0, convert("PlainPaper_Std_Speed", "Color", c.size)) << c.size;
        EXPECT_EQ(c.bin, print.bin_ID) << c.size;
        EXPECT_EQ(c.paper, print.paper_ID) << c.size;
    }
    // 8.5 x 11 inches whatever the source resolution.
    struct Res {
        const char *media;
        int32_t dpi;
    };
    for (const Res &r :
         {Res{"PlainPaper_Std_Speed", 300}, Res{"PlainPaper_CAD_Speed", 600}, Res{"PlainPaper_CAD_Max", 1200}}) {
        ASSERT_EQ(0, convert(r.media, "Color", "custom.8.5x11in")) << r.media;
        EXPECT_EQ(1, record.custom_size);
        // 17 / 2 is 8.5 in whole numbers; multiplying by the resolution first keeps it exact, 300
        // x 17 / 2 = 2550.
        EXPECT_EQ(r.dpi * 17 / 2, print.src_paper_size.x) << r.dpi;
        EXPECT_EQ(r.dpi * 11, print.src_paper_size.y) << r.dpi;
        // The page is narrower than the paper by 70 dots at 300 dpi, scaled with the resolution:
        // 2550 - 70 = 2480, and 5100 - 140 = 4960 at 600.
        EXPECT_EQ(r.dpi * 17 / 2 - r.dpi * 70 / 300, record.page_width) << r.dpi;
    }
}

TEST_F(OptionHandler, MediaCodesAndColour)
{
    struct Case {
        const char *color, *media;
        int32_t media_type, src_res, prt_x, prt_y;
        uint32_t mw_bits;
        int32_t bit_p_color;
        bool black_on_colour;
        int32_t src_format, prt_format;
    };
    // Black2 changes the media code on some media, as plain paper from 1 to 332 with a 600 dpi
    // source, while Canvas keeps 396 and gets the QR_EXO_CB bit instead. The formats follow:
    // colour jobs have 1 and 101, black jobs 0 and 0, and black jobs with that bit 0 and 101,
    // because they still print through the colour channels' format.
    const Case cases[] = {
        {"Color", "PlainPaper_Std_Quality", 1, 300, 600, 1200, 4, 2, false, 1, 101},
        {"Black2", "PlainPaper_Std_Quality", 332, 600, 600, 1200, 4, 2, false, 0, 0},
        {"Black2", "PlainPaper_Std_Speed", 332, 600, 600, 600, 4, 2, false, 0, 0},
        {"Black2", "BondPaper_Std_Max", 334, 1200, 1200, 1200, 5, 2, false, 0, 0},
        {"Black2", "Tracing_Std_Speed", 423, 600, 600, 600, 4, 2, false, 0, 0},
        {"Black", "PlainPaper_Std_Quality", 1, 300, 600, 1200, 4, 2, false, 0, 0},
        {"Black", "FineArtMatte_Std_Quality", 281, 300, 2400, 1200, 5, 1, true, 0, 101},
        {"Black2", "Canvas_Std_Max", 396, 300, 2400, 1200, 1, 1, true, 0, 101},
        {"Color", "FineArtMatte_Std_Quality", 281, 300, 2400, 1200, 5, 1, false, 1, 101},
        {"YellowBack", "HeavyCoated_Std_Max", 306, 300, 1200, 1200, 7, 2, false, 1, 101},
        {"Color", "EnhancedMatte_Max", 436, 1200, 1200, 1200, 7, 2, false, 1, 101},
    };
    for (const Case &c : cases) {
        // High speed is on for each row, so mw_bits includes the speed bit, 4, where the medium
        // allows it; Canvas_Std_Max stays at 1.
        ASSERT_EQ(0, convert(c.media, c.color, "A4_Roll", "On")) << c.color << " " << c.media;
        EXPECT_EQ(c.media_type, print.media_type) << c.color << " " << c.media;
        EXPECT_EQ(c.src_res, print.src_resolution.x) << c.media;
        EXPECT_EQ(c.prt_x, print.prt_resolution.x) << c.media;
        EXPECT_EQ(c.prt_y, print.prt_resolution.y) << c.media;
        EXPECT_EQ(c.mw_bits, print.mw_type) << c.media;
        EXPECT_EQ(c.bit_p_color, print.bit_p_color) << c.media;
        EXPECT_EQ(c.black_on_colour, (print.ex_option & QR_EXO_CB) != 0) << c.color << " " << c.media;
        EXPECT_NE(0u, print.ex_option & QR_EXO_BS);
        EXPECT_NE(0u, print.ex_option & QR_EXO_DM);
        EXPECT_EQ(16, page.halftone_type);
        EXPECT_EQ(c.src_format, print.src_format) << c.color;
        EXPECT_EQ(c.prt_format, print.prt_format) << c.color << " " << c.media;
        EXPECT_EQ(c.prt_format, print.lut_format);
    }
}

TEST_F(OptionHandler, LaterMediumLeavesNoSpeedBitsBehind)
{
    // The same print record goes through several conversions, so the bits of the earlier medium
    // have to be cleared before the new ones are set. Merely adding them would leave 7 where plain
    // paper needs 4. With speed off, HeavyCoated falls from 7 to 3.
    ASSERT_EQ(0, convert("HeavyCoated_Std_Max", "Color", "A4_Roll", "On"));
    EXPECT_EQ(7u, print.mw_type);
    ASSERT_EQ(0, convert("PlainPaper_Std_Speed", "Color", "A4_Roll", "On"));
    EXPECT_EQ(4u, print.mw_type);
    ASSERT_EQ(0, convert("HeavyCoated_Std_Max", "Color", "A4_Roll", "Off"));
    EXPECT_EQ(3u, print.mw_type);
    print.mw_type |= QR_MWT_L3; // bits the table never sets stay
    ASSERT_EQ(0, convert("FineArtMatte_Std_Max", "Color", "A4_Roll", "On"));
    EXPECT_EQ(QR_MWT_L3 | 1u, print.mw_type);
}

TEST_F(OptionHandler, ModeByColour)
{
    struct Case {
        const char *color, *mode;
        int32_t correction;
    };
    // The correction is not the stored choice: NoCMM is stored as 0 but gives 4, while Q-Std gives
    // 0. Both black settings give 13 whatever the mode, even when it is unset, so a black job does
    // not depend on a mode choice.
    const Case cases[] = {
        {"Color", "NoCMM", 4},     {"Color", "Q-Std", 0}, {"Color", "c-BIZ", 12},  {"Color", "CAD", 14},
        {"YellowBack", "GIS", 90}, {"Black", "GIS", 13},  {"Black2", "Q-Std", 13}, {"Black", nullptr, 13},
    };
    for (const Case &c : cases) {
        // The conversion leaves the field alone in some cases, so a marker that is no valid result
        // separates a written value from one left by the row before.
        page.color_correction = -7;
        ASSERT_EQ(0, convert("PlainPaper_Std_Speed", c.color, "A4_Roll", "Off", c.mode));
        EXPECT_EQ(c.correction, page.color_correction) << c.color << " " << (c.mode ? c.mode : "unset");
    }
    page.color_correction = -7;
    ASSERT_EQ(0, convert("PlainPaper_Std_Speed", "Color", "A4_Roll", "Off", nullptr));
    EXPECT_EQ(-7, page.color_correction); // unset mode with colour: unchanged
    ASSERT_EQ(0, convert("PlainPaper_Std_Speed", nullptr, "A4_Roll", "Off", "CAD"));
    EXPECT_EQ(-7, page.color_correction); // unset colour: unchanged
}

TEST_F(OptionHandler, Densities)
{
    struct Case {
        const char *color, *media, *black, *colour;
        int32_t duty[4];
    };
    // A density is 1024 x percent / 100 with the fraction cut off: 120 gives 1228.8, so 1228, and
    // 55 gives 563. In colour jobs entries 0 to 2 take the colour density and entry 3 the black
    // one; YellowBack has 0 in entry 2. Black on plain paper puts its density in entry 0 and
    // ignores the colour choice. Black on FineArtMatte, which has the QR_EXO_CB bit, uses all four
    // entries as a colour job does.
    const Case cases[] = {
        {"YellowBack", "PlainPaper_Std_Speed", nullptr, "120", {1228, 1228, 0, 1024}},
        {"Color", "PlainPaper_Std_Speed", "50", "150", {1536, 1536, 1536, 512}},
        {"Color", "PlainPaper_Std_Speed", "55", "105", {1075, 1075, 1075, 563}},
        {"Black", "PlainPaper_Std_Speed", "75", "150", {768, 1024, 1024, 1024}},
        {"Black", "FineArtMatte_Std_Quality", "130", "70", {716, 716, 716, 1331}},
        {"Color", "PlainPaper_Std_Speed", nullptr, nullptr, {1024, 1024, 1024, 1024}},
        {"Black", "PlainPaper_Std_Speed", nullptr, nullptr, {1024, 1024, 1024, 1024}},
    };
    for (const Case &c : cases) {
        // The marker shows that each conversion writes all four entries, also with both densities
        // unset, so nothing carries over from the previous job.
        for (int32_t &d : print.lpMediaOpt->multi_duty) d = -5;
        ASSERT_EQ(0, convert(c.media, c.color, "A4_Roll", "Off", "Q-Std", c.black, c.colour));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.duty[i], print.lpMediaOpt->multi_duty[i])
                << c.color << " black " << (c.black ? c.black : "unset") << " colour "
                << (c.colour ? c.colour : "unset") << " entry " << i;
    }
}

TEST_F(OptionHandler, AutoCut)
{
    kq_SetOptionChoiceByOrder("AutoCut", "On");
    ASSERT_EQ(0, convert("PlainPaper_Std_Speed", "Color", "A4_Roll")); // convert() sets AutoCut Off
    EXPECT_EQ(0u, print.ex_option & QR_EXO_AC);
    // Sets a neighbouring option bit first, to show that the handler adds the cut bit without
    // rewriting the whole word. The handler is called directly because convert() would set AutoCut
    // to Off.
    print.ex_option |= QR_EXO_NJ;
    EXPECT_EQ(0, kq_check_and_set_AutoCut(2, &print, &page, &record));
    EXPECT_EQ(QR_EXO_AC, print.ex_option & QR_EXO_AC);
    EXPECT_NE(0u, print.ex_option & QR_EXO_NJ);
}

TEST_F(OptionHandler, UnsetMediaOrPageSizeFailsTheConversion)
{
    EXPECT_EQ(-1000, convert(nullptr, "Color", "A4_Roll"));
    EXPECT_NE(0u, print.ex_option & QR_EXO_DM); // the handlers before the failure keep their work
    // The media handler runs before the page-size handler, so the resolution of 300 is already in
    // the record when the conversion fails. After a failure the records are partly filled in and
    // must not be used for printing.
    EXPECT_EQ(-1000, convert("PlainPaper_Std_Speed", "Color", nullptr));
    EXPECT_EQ(300, print.src_resolution.x);
    // A custom size outside the limits is stored as -1 and so fails like an unset page size.
    EXPECT_EQ(-1000, convert("PlainPaper_Std_Speed", "Color", "custom.3.5x10in"));
    EXPECT_EQ(-1000, kq_ConvertPrintParam(nullptr, &page, &record));
    // A failed conversion does not spoil the records: the same ones convert once the choices are
    // valid.
    EXPECT_EQ(0, convert("PlainPaper_Std_Speed", "Color", "custom.3.51x10in"));
}

// Without the media-option record the densities would be taken and never printed: the set-up
// reports the failed allocation, and a conversion that meets no record refuses the job.
TEST_F(OptionHandler, NoMediaRecordWhenTheHeapFails)
{
    // Gives back the record that SetUp allocated before the second initialisation replaces the
    // pointer.
    kq_FreePrintParam(&print, &page, nullptr);
    // Only the allocation fails; the release function stays std::free, so TearDown can still run
    // its clean-up.
    qrcg_heap_set_extern_functions([](size_t) -> void * { return nullptr; }, std::free);
    ASSERT_EQ(-1001, kq_InitPrintParam(&print, &page, &record));
    EXPECT_EQ(nullptr, print.lpMediaOpt);
    // These choices are valid ones, so the refusal comes from the absent record. It is reported as
    // -1000, while the failed set-up gives -1001.
    EXPECT_EQ(-1000, convert("PlainPaper_Std_Speed", "Color", "A4_Roll", "Off", "Q-Std", "80", "80"));
}

TEST_F(OptionHandler, TrimRecordIsScaledAndGivesThePrintSize)
{
    // Has to come from qrcg_malloc, because kq_FreePrintParam hands it to the matching release
    // function later.
    auto *trim = static_cast<tagTRIMINFO *>(qrcg_malloc(sizeof(tagTRIMINFO)));
    ASSERT_NE(nullptr, trim);
    trim->src_t4base_parea = {2000, 3000};
    trim->src_t4base_parea_ex = {2100, 3100};
    print.lpTrimInfo = trim; // freed by kq_FreePrintParam
    // At 600 dpi the trim areas are doubled in place: 2000 becomes 4000 and 3100 becomes 6200. The
    // extended area then replaces the A4 print area, 2 x 2100 = 4200, while the paper size remains
    // that of A4, 4960.
    ASSERT_EQ(0, convert("PlainPaper_CAD_Speed", "Color", "A4_Roll"));
    EXPECT_EQ(4000, trim->src_t4base_parea.x);
    EXPECT_EQ(6200, trim->src_t4base_parea_ex.y);
    EXPECT_EQ(4200, record.print_width);
    EXPECT_EQ(6200, record.print_height);
    EXPECT_EQ(4200, record.page_width);
    EXPECT_EQ(6200, record.page_height);
    EXPECT_EQ(4960, print.src_paper_size.x);
}

TEST(PageAttribute, Flags)
{
    struct Case {
        int32_t release, alternate, counter, fixed, mode;
        int32_t attr2, attr3;
    };
    // With page_mode 0 and release_job 0 both attributes follow fixed_page. With release_job 1
    // they follow the page counter instead: 2 gives 1, and 3 gives 0 although fixed_page is 1;
    // alternate_page 1 turns the result for 2 into 0. In page_mode 1 attribute 3 is 1 while
    // attribute 2 stays 0.
    const Case cases[] = {
        {0, 0, 1, 0, 0, 0, 0}, {0, 0, 2, 1, 0, 1, 1}, {0, 0, 2, 0, 1, 0, 1}, {1, 0, 2, 0, 0, 1, 1},
        {1, 0, 3, 1, 0, 0, 0}, {1, 1, 2, 0, 0, 0, 0}, {1, 0, 3, 0, 1, 0, 1}, {0, 0, 1, 0, 2, 0, 0},
    };
    for (const Case &c : cases) {
        qrcgPageRecord r{};
        r.release_job = c.release;
        r.alternate_page = c.alternate;
        r.page_counter = c.counter;
        r.fixed_page = c.fixed;
        r.page_mode = c.mode;
        int32_t v = -9;
        ASSERT_EQ(0, converter_get_page_attribute(2, &v, &r));
        EXPECT_EQ(c.attr2, v);
        ASSERT_EQ(0, converter_get_page_attribute(3, &v, &r));
        EXPECT_EQ(c.attr3, v);
    }
    qrcgPageRecord r{};
    int32_t v = 0;
    // Numbers outside 0 to 3 and null pointers give -1.
    EXPECT_EQ(-1, converter_get_page_attribute(4, &v, &r));
    EXPECT_EQ(-1, converter_get_page_attribute(-1, &v, &r));
    EXPECT_EQ(-1, converter_get_page_attribute(0, nullptr, &r));
    EXPECT_EQ(-1, converter_get_page_attribute(0, &v, nullptr));
}

TEST(OptionTables, RowLookup)
{
    const auto *paper = static_cast<const qr::PaperSizeRow *>(qr::resource_select_from(qr::TablePaperSize, 652));
    ASSERT_NE(nullptr, paper);
    EXPECT_EQ(12165, paper->width);
    EXPECT_EQ(8598, paper->height);
    EXPECT_EQ(43, qr::TablePaperSize.row_count);
    EXPECT_EQ(73, qr::TableResourceParameter.row_count);
    const auto *media =
        static_cast<const qr::ResourceParameterRow *>(qr::resource_select_from(qr::TableResourceParameter, 3944));
    ASSERT_NE(nullptr, media);
    EXPECT_EQ(1, media->bit_p_color);
    EXPECT_EQ(nullptr, qr::resource_select_from(qr::TableResourceParameter, 15));
    // Paper 9 exists in the full table, so null here shows that the row count limits the search. A
    // count of zero or below means no rows, even with a valid first row.
    EXPECT_EQ(nullptr, qr::resource_select_from({qr::TablePaperSize.first_row, 0, 16}, 9));
    EXPECT_EQ(nullptr, qr::resource_select_from({qr::TablePaperSize.first_row, -3, 16}, 9));

    // Every choice of the media and page-size lists has a row in the tables the conversion reads.
    for (int32_t i = 0; i < qr::kq_MediaType.count; ++i)
        EXPECT_NE(nullptr, qr::resource_select_from(qr::TableResourceParameter, qr::kq_MediaType.rows[i].value))
            << qr::kq_MediaType.rows[i].name;
    // A page-size value is the paper number times ten plus a last digit for the source, so
    // dividing by 10 gives the table key: A4_ASF, 92, becomes 9 and A0Plus_Sheet, 6043, becomes
    // 604. The 256 of a custom size is not in this list and is used undivided.
    for (int32_t i = 0; i < qr::kq_PageSize.count; ++i)
        EXPECT_NE(nullptr, qr::resource_select_from(qr::TablePaperSize, qr::kq_PageSize.rows[i].value / 10))
            << qr::kq_PageSize.rows[i].name;
}

} // namespace
