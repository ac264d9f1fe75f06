#include "colour/color_cvt_func_tables.h"

#include <span>

#include "colour/lut3d_kernels.h"
#include "colour/lut4d_kernels.h"
#include "colour/lut_pd_kernels.h"
#include "colour/lut_white_kernels.h"

// The tables are built at compile time. A family is every instance of one walk, taken from the
// walk's list of ink counts; a table's layout names the family or stand-in of each column, and its
// row for n inks takes each family's instance for n. A walk built for another ink count appears in
// every table that names it; a new walk is one family here and its name in the layouts.

namespace {

// One kernel of a walk and the ink count it is instantiated for.
struct Instance {
    int32_t inks;
    ZRKColorConvertKernel kernel;
};

// The kernel families, each from its walk's list of ink counts.
#define ZRK_INSTANCE_3D_NORMAL(n) Instance{n, ZRKColorConvert3D##n##CNormal},
#define ZRK_INSTANCE_3D_EXPAND(n) Instance{n, ZRKColorConvert3D##n##CExpandH2NxV2},
#define ZRK_INSTANCE_3D_REDUCE(n) Instance{n, ZRKColorConvert3D##n##CReduceH},
#define ZRK_INSTANCE_3D_USER(n) Instance{n, ZRKColorConvert3D##n##CUserNormal},
constexpr Instance k3DNormal[] = {ZRK_LUT3D_NORMAL_INKS(ZRK_INSTANCE_3D_NORMAL)};
constexpr Instance k3DExpandH2NxV2[] = {ZRK_LUT3D_EXPAND_INKS(ZRK_INSTANCE_3D_EXPAND)};
constexpr Instance k3DReduceH[] = {ZRK_LUT3D_REDUCE_INKS(ZRK_INSTANCE_3D_REDUCE)};
constexpr Instance k3DUserNormal[] = {ZRK_LUT3D_USER_INKS(ZRK_INSTANCE_3D_USER)};
#define ZRK_INSTANCE_4D_NORMAL(n) Instance{n, ZRKColorConvert4D##n##CNormal},
#define ZRK_INSTANCE_4D_EXPAND(n) Instance{n, ZRKColorConvert4D##n##CExpandH2NxV2},
#define ZRK_INSTANCE_4D_REDUCE(n) Instance{n, ZRKColorConvert4D##n##CReduceH},
#define ZRK_INSTANCE_4D_USER(n) Instance{n, ZRKColorConvert4D##n##CUserNormal},
constexpr Instance k4DNormal[] = {ZRK_LUT4D_NORMAL_INKS(ZRK_INSTANCE_4D_NORMAL)};
constexpr Instance k4DExpandH2NxV2[] = {ZRK_LUT4D_EXPAND_INKS(ZRK_INSTANCE_4D_EXPAND)};
constexpr Instance k4DReduceH[] = {ZRK_LUT4D_REDUCE_INKS(ZRK_INSTANCE_4D_REDUCE)};
constexpr Instance k4DUserNormal[] = {ZRK_LUT4D_USER_INKS(ZRK_INSTANCE_4D_USER)};
#define ZRK_INSTANCE_3D_PD_NORMAL(n) Instance{n, ZRKColorConvert3D##n##CPdNormal},
#define ZRK_INSTANCE_3D_PD_EXPAND(n) Instance{n, ZRKColorConvert3D##n##CPdExpandH2NxV2},
#define ZRK_INSTANCE_3D_PD_REDUCE(n) Instance{n, ZRKColorConvert3D##n##CPdReduceH},
#define ZRK_INSTANCE_3D_PD_USER(n) Instance{n, ZRKColorConvert3D##n##CUserPdNormal},
constexpr Instance k3DPdNormal[] = {ZRK_LUT3D_PD_NORMAL_INKS(ZRK_INSTANCE_3D_PD_NORMAL)};
constexpr Instance k3DPdExpandH2NxV2[] = {ZRK_LUT3D_PD_EXPAND_INKS(ZRK_INSTANCE_3D_PD_EXPAND)};
constexpr Instance k3DPdReduceH[] = {ZRK_LUT3D_PD_REDUCE_INKS(ZRK_INSTANCE_3D_PD_REDUCE)};
constexpr Instance k3DUserPdNormal[] = {ZRK_LUT3D_PD_USER_INKS(ZRK_INSTANCE_3D_PD_USER)};
#define ZRK_INSTANCE_4D_PD_NORMAL(n) Instance{n, ZRKColorConvert4D##n##CPdNormal},
#define ZRK_INSTANCE_4D_PD_EXPAND(n) Instance{n, ZRKColorConvert4D##n##CPdExpandH2NxV2},
#define ZRK_INSTANCE_4D_PD_REDUCE(n) Instance{n, ZRKColorConvert4D##n##CPdReduceH},
#define ZRK_INSTANCE_4D_PD_USER(n) Instance{n, ZRKColorConvert4D##n##CUserPdNormal},
constexpr Instance k4DPdNormal[] = {ZRK_LUT4D_PD_NORMAL_INKS(ZRK_INSTANCE_4D_PD_NORMAL)};
constexpr Instance k4DPdExpandH2NxV2[] = {ZRK_LUT4D_PD_EXPAND_INKS(ZRK_INSTANCE_4D_PD_EXPAND)};
constexpr Instance k4DPdReduceH[] = {ZRK_LUT4D_PD_REDUCE_INKS(ZRK_INSTANCE_4D_PD_REDUCE)};
constexpr Instance k4DUserPdNormal[] = {ZRK_LUT4D_PD_USER_INKS(ZRK_INSTANCE_4D_PD_USER)};
#define ZRK_INSTANCE_3D_WP_NORMAL(n) Instance{n, ZRKColorConvert3D##n##CWpNormal},
#define ZRK_INSTANCE_3D_WP_EXPAND(n) Instance{n, ZRKColorConvert3D##n##CWpExpandH2NxV2},
constexpr Instance k3DWpNormal[] = {ZRK_LUT3D_WP_NORMAL_INKS(ZRK_INSTANCE_3D_WP_NORMAL)};
constexpr Instance k3DWpExpandH2NxV2[] = {ZRK_LUT3D_WP_EXPAND_INKS(ZRK_INSTANCE_3D_WP_EXPAND)};
#define ZRK_INSTANCE_4D_UW_NORMAL(n) Instance{n, ZRKColorConvert4D##n##CUnderWhiteNormal},
#define ZRK_INSTANCE_4D_UW_EXPAND(n) Instance{n, ZRKColorConvert4D##n##CUnderWhiteExpandH2NxV2},
#define ZRK_INSTANCE_4D_UW_USER(n) Instance{n, ZRKColorConvert4D##n##CUserUnderWhiteNormal},
#define ZRK_INSTANCE_4D_UW_PD_NORMAL(n) Instance{n, ZRKColorConvert4D##n##CUnderWhitePdNormal},
#define ZRK_INSTANCE_4D_UW_PD_EXPAND(n) Instance{n, ZRKColorConvert4D##n##CUnderWhitePdExpandH2NxV2},
#define ZRK_INSTANCE_4D_UW_PD_USER(n) Instance{n, ZRKColorConvert4D##n##CUserUnderWhitePdNormal},
constexpr Instance k4DUwNormal[] = {ZRK_LUT4D_UW_NORMAL_INKS(ZRK_INSTANCE_4D_UW_NORMAL)};
constexpr Instance k4DUwExpandH2NxV2[] = {ZRK_LUT4D_UW_EXPAND_INKS(ZRK_INSTANCE_4D_UW_EXPAND)};
constexpr Instance k4DUserUwNormal[] = {ZRK_LUT4D_UW_USER_INKS(ZRK_INSTANCE_4D_UW_USER)};
constexpr Instance k4DUwPdNormal[] = {ZRK_LUT4D_UW_PD_NORMAL_INKS(ZRK_INSTANCE_4D_UW_PD_NORMAL)};
constexpr Instance k4DUwPdExpandH2NxV2[] = {ZRK_LUT4D_UW_PD_EXPAND_INKS(ZRK_INSTANCE_4D_UW_PD_EXPAND)};
constexpr Instance k4DUserUwPdNormal[] = {ZRK_LUT4D_UW_PD_USER_INKS(ZRK_INSTANCE_4D_UW_PD_USER)};
#undef ZRK_INSTANCE_3D_WP_NORMAL
#undef ZRK_INSTANCE_3D_WP_EXPAND
#undef ZRK_INSTANCE_4D_UW_NORMAL
#undef ZRK_INSTANCE_4D_UW_EXPAND
#undef ZRK_INSTANCE_4D_UW_USER
#undef ZRK_INSTANCE_4D_UW_PD_NORMAL
#undef ZRK_INSTANCE_4D_UW_PD_EXPAND
#undef ZRK_INSTANCE_4D_UW_PD_USER
#undef ZRK_INSTANCE_3D_PD_NORMAL
#undef ZRK_INSTANCE_3D_PD_EXPAND
#undef ZRK_INSTANCE_3D_PD_REDUCE
#undef ZRK_INSTANCE_3D_PD_USER
#undef ZRK_INSTANCE_4D_PD_NORMAL
#undef ZRK_INSTANCE_4D_PD_EXPAND
#undef ZRK_INSTANCE_4D_PD_REDUCE
#undef ZRK_INSTANCE_4D_PD_USER
#undef ZRK_INSTANCE_3D_NORMAL
#undef ZRK_INSTANCE_3D_EXPAND
#undef ZRK_INSTANCE_3D_REDUCE
#undef ZRK_INSTANCE_3D_USER
#undef ZRK_INSTANCE_4D_NORMAL
#undef ZRK_INSTANCE_4D_EXPAND
#undef ZRK_INSTANCE_4D_REDUCE
#undef ZRK_INSTANCE_4D_USER

// What fills one column of a table: the family's instance for the row's ink count (null where the
// family has none), or one stand-in kernel in every row.
struct Column {
    std::span<const Instance> family;
    bool everyRow = false; // kernel fills every row
    ZRKColorConvertKernel kernel = nullptr;

    // Decided by the flag: a kernel's address cannot be tested against null in a constant expression.
    constexpr ZRKColorConvertKernel For(int32_t inks) const
    {
        if (everyRow) return kernel;
        for (const Instance &i : family)
            if (i.inks == inks) return i.kernel;
        return nullptr;
    }
};

constexpr Column Of(std::span<const Instance> family)
{
    return {family, false, nullptr};
}
constexpr Column kDummy{{}, true, &ZRKColorConvertDummy};
constexpr Column kDummyWp{{}, true, &ZRKColorConvertDummyWp};

// The columns of one table; rows for fewer inks than kernelsFrom hold no kernel at all.
struct Layout {
    Column expandH2NxV2, normal, reduceH;
    int32_t kernelsFrom = 0;
};

constexpr ColorCvtFuncEntry Row(const Layout &t, int32_t inks)
{
    if (inks < t.kernelsFrom) return {inks, nullptr, nullptr, nullptr};
    return {inks, t.expandH2NxV2.For(inks), t.normal.For(inks), t.reduceH.For(inks)};
}

constexpr ColorCvtFuncEntry kEndRow{-1, nullptr, nullptr, nullptr};

// The rows of every 3D and every 4D table, in ascending ink count.
#define ZRK_3D_ROWS(t)                                                                                                 \
    {                                                                                                                  \
        Row(t, 1), Row(t, 4), Row(t, 5), Row(t, 6), Row(t, 7), Row(t, 8), Row(t, 9), Row(t, 10), Row(t, 12), kEndRow   \
    }
#define ZRK_4D_ROWS(t)                                                                                                 \
    {                                                                                                                  \
        Row(t, 4), Row(t, 5), Row(t, 6), Row(t, 7), Row(t, 8), Row(t, 9), Row(t, 10), Row(t, 12), kEndRow              \
    }

// No converter uses pattern dither for a single ink.
constexpr int32_t kPatternDitherInks = 4;

// The dummies stand in the reduction column of tables whose jobs are refused at job start.
// clang-format off
//                                              ExpandH2NxV2            Normal                  ReduceH                 kernelsFrom
constexpr Layout k3D                           {Of(k3DExpandH2NxV2),    Of(k3DNormal),          Of(k3DReduceH)};
constexpr Layout k3DPatternD                   {Of(k3DPdExpandH2NxV2),  Of(k3DPdNormal),        Of(k3DPdReduceH),       kPatternDitherInks};
constexpr Layout k3DWprint                     {Of(k3DWpExpandH2NxV2),  Of(k3DWpNormal),        kDummyWp};
constexpr Layout k4D                           {Of(k4DExpandH2NxV2),    Of(k4DNormal),          Of(k4DReduceH)};
constexpr Layout k4DPatternD                   {Of(k4DPdExpandH2NxV2),  Of(k4DPdNormal),        Of(k4DPdReduceH)};
constexpr Layout k4DUnderWhite                 {Of(k4DUwExpandH2NxV2),  Of(k4DUwNormal),        kDummy};
constexpr Layout k4DUnderWhitePatternD         {Of(k4DUwPdExpandH2NxV2), Of(k4DUwPdNormal),     kDummy};
constexpr Layout k3DUserSpec                   {Of(k3DUserNormal),      Of(k3DUserNormal),      kDummy};
constexpr Layout k3DUserSpecPatternD           {Of(k3DUserPdNormal),    Of(k3DUserPdNormal),    kDummy,                 kPatternDitherInks};
constexpr Layout k4DUserSpec                   {Of(k4DUserNormal),      Of(k4DUserNormal),      kDummy};
constexpr Layout k4DUserSpecPatternD           {Of(k4DUserPdNormal),    Of(k4DUserPdNormal),    kDummy};
constexpr Layout k4DUserSpecUnderWhite         {Of(k4DUserUwNormal),    Of(k4DUserUwNormal),    kDummy};
constexpr Layout k4DUserSpecUnderWhitePatternD {Of(k4DUserUwPdNormal),  Of(k4DUserUwPdNormal),  kDummy};
// clang-format on

} // namespace

constinit const ColorCvtFuncEntry Color3DFuncTable[] = ZRK_3D_ROWS(k3D);
constinit const ColorCvtFuncEntry Color3DPatternDFuncTable[] = ZRK_3D_ROWS(k3DPatternD);
constinit const ColorCvtFuncEntry Color3DWprintFuncTable[] = ZRK_3D_ROWS(k3DWprint);
constinit const ColorCvtFuncEntry Color4DFuncTable[] = ZRK_4D_ROWS(k4D);
constinit const ColorCvtFuncEntry Color4DPatternDFuncTable[] = ZRK_4D_ROWS(k4DPatternD);
constinit const ColorCvtFuncEntry Color4DUnderWhiteFuncTable[] = ZRK_4D_ROWS(k4DUnderWhite);
constinit const ColorCvtFuncEntry Color4DUnderWhitePatternDFuncTable[] = ZRK_4D_ROWS(k4DUnderWhitePatternD);
constinit const ColorCvtFuncEntry Color3DUserSpecFuncTable[] = ZRK_3D_ROWS(k3DUserSpec);
constinit const ColorCvtFuncEntry Color3DUserSpecPatternDFuncTable[] = ZRK_3D_ROWS(k3DUserSpecPatternD);
constinit const ColorCvtFuncEntry Color4DUserSpecFuncTable[] = ZRK_4D_ROWS(k4DUserSpec);
constinit const ColorCvtFuncEntry Color4DUserSpecPatternDFuncTable[] = ZRK_4D_ROWS(k4DUserSpecPatternD);
constinit const ColorCvtFuncEntry Color4DUserSpecUnderWhiteFuncTable[] = ZRK_4D_ROWS(k4DUserSpecUnderWhite);
constinit const ColorCvtFuncEntry Color4DUserSpecUnderWhitePatternDFuncTable[] =
    ZRK_4D_ROWS(k4DUserSpecUnderWhitePatternD);

constinit const ZRKColorCvtFuncTables kZRKColorCvtFuncTables = {
    Color3DFuncTable,
    Color3DPatternDFuncTable,
    Color3DWprintFuncTable,
    Color4DFuncTable,
    Color4DPatternDFuncTable,
    Color4DUnderWhiteFuncTable,
    Color4DUnderWhitePatternDFuncTable,
    Color3DUserSpecFuncTable,
    Color3DUserSpecPatternDFuncTable,
    Color4DUserSpecFuncTable,
    Color4DUserSpecPatternDFuncTable,
    Color4DUserSpecUnderWhiteFuncTable,
    Color4DUserSpecUnderWhitePatternDFuncTable,
};
