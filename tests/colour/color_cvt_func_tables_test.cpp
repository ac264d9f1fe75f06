#include "colour/color_cvt_func_tables.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "colour/lut3d_kernels.h"
#include "colour/lut4d_kernels.h"
#include "colour/lut_pd_kernels.h"
#include "colour/lut_white_kernels.h"

namespace {

// What a column of a table holds in a row for n inks.
enum Slot {
    kNull,
    kDummy,
    kDummyWp,
    kLut3DNormal,
    kLut3DExpand,
    kLut3DReduce,
    kLut3DUser,
    kLut4DNormal,
    kLut4DExpand,
    kLut4DReduce,
    kLut4DUser,
    kLut3DPdNormal,
    kLut3DPdExpand,
    kLut3DPdReduce,
    kLut3DUserPd,
    kLut4DPdNormal,
    kLut4DPdExpand,
    kLut4DPdReduce,
    kLut4DUserPd,
    kLut3DWpNormal,
    kLut3DWpExpand,
    kLut4DUwNormal,
    kLut4DUwExpand,
    kLut4DUserUw,
    kLut4DUwPdNormal,
    kLut4DUwPdExpand,
    kLut4DUserUwPd
};

// The instance of a walk template for each ink count.
#define ZRK_TEST_FAMILY(fn)                                                                                            \
    const ZRKColorConvertKernel k##fn[13] = {                                                                          \
        nullptr, &fn<1>, nullptr, nullptr, &fn<4>, &fn<5>, &fn<6>, &fn<7>, &fn<8>, &fn<9>, &fn<10>, nullptr, &fn<12>,  \
    };
ZRK_TEST_FAMILY(ZRKLut3DNormal)
ZRK_TEST_FAMILY(ZRKLut3DExpandH2NxV2)
ZRK_TEST_FAMILY(ZRKLut3DReduceH)
ZRK_TEST_FAMILY(ZRKLut3DUserNormal)
ZRK_TEST_FAMILY(ZRKLut3DWpNormal)
ZRK_TEST_FAMILY(ZRKLut3DWpExpandH2NxV2)
#undef ZRK_TEST_FAMILY
#define ZRK_TEST_FAMILY_PD(fn)                                                                                         \
    const ZRKColorConvertKernel k##fn[13] = {                                                                          \
        nullptr, nullptr, nullptr, nullptr, &fn<4>, &fn<5>, &fn<6>, &fn<7>, &fn<8>, &fn<9>, &fn<10>, nullptr, &fn<12>, \
    };
ZRK_TEST_FAMILY_PD(ZRKLut3DPdNormal)
ZRK_TEST_FAMILY_PD(ZRKLut3DPdExpandH2NxV2)
ZRK_TEST_FAMILY_PD(ZRKLut3DPdReduceH)
ZRK_TEST_FAMILY_PD(ZRKLut3DUserPdNormal)
ZRK_TEST_FAMILY_PD(ZRKLut4DPdNormal)
ZRK_TEST_FAMILY_PD(ZRKLut4DPdExpandH2NxV2)
ZRK_TEST_FAMILY_PD(ZRKLut4DPdReduceH)
ZRK_TEST_FAMILY_PD(ZRKLut4DUserPdNormal)
#undef ZRK_TEST_FAMILY_PD
#define ZRK_TEST_FAMILY_4D(fn)                                                                                         \
    const ZRKColorConvertKernel k##fn[13] = {                                                                          \
        nullptr, nullptr, nullptr, nullptr, &fn<4>, &fn<5>, &fn<6>, &fn<7>, &fn<8>, &fn<9>, &fn<10>, nullptr, &fn<12>, \
    };
ZRK_TEST_FAMILY_4D(ZRKLut4DNormal)
ZRK_TEST_FAMILY_4D(ZRKLut4DExpandH2NxV2)
ZRK_TEST_FAMILY_4D(ZRKLut4DReduceH)
ZRK_TEST_FAMILY_4D(ZRKLut4DUserNormal)
ZRK_TEST_FAMILY_4D(ZRKLut4DUnderWhiteNormal)
ZRK_TEST_FAMILY_4D(ZRKLut4DUnderWhiteExpandH2NxV2)
ZRK_TEST_FAMILY_4D(ZRKLut4DUserUnderWhiteNormal)
ZRK_TEST_FAMILY_4D(ZRKLut4DUnderWhitePdNormal)
ZRK_TEST_FAMILY_4D(ZRKLut4DUnderWhitePdExpandH2NxV2)
ZRK_TEST_FAMILY_4D(ZRKLut4DUserUnderWhitePdNormal)
#undef ZRK_TEST_FAMILY_4D

ZRKColorConvertKernel Expected(Slot slot, int32_t inks)
{
    switch (slot) {
    case kDummy: return &ZRKColorConvertDummy;
    case kDummyWp: return &ZRKColorConvertDummyWp;
    case kLut3DNormal: return kZRKLut3DNormal[inks];
    case kLut3DExpand: return kZRKLut3DExpandH2NxV2[inks];
    case kLut3DReduce: return kZRKLut3DReduceH[inks];
    case kLut3DUser: return kZRKLut3DUserNormal[inks];
    case kLut4DNormal: return kZRKLut4DNormal[inks];
    case kLut4DExpand: return kZRKLut4DExpandH2NxV2[inks];
    case kLut4DReduce: return kZRKLut4DReduceH[inks];
    case kLut4DUser: return kZRKLut4DUserNormal[inks];
    case kLut3DPdNormal: return kZRKLut3DPdNormal[inks];
    case kLut3DPdExpand: return kZRKLut3DPdExpandH2NxV2[inks];
    case kLut3DPdReduce: return kZRKLut3DPdReduceH[inks];
    case kLut3DUserPd: return kZRKLut3DUserPdNormal[inks];
    case kLut4DPdNormal: return kZRKLut4DPdNormal[inks];
    case kLut4DPdExpand: return kZRKLut4DPdExpandH2NxV2[inks];
    case kLut4DPdReduce: return kZRKLut4DPdReduceH[inks];
    case kLut4DUserPd: return kZRKLut4DUserPdNormal[inks];
    case kLut3DWpNormal: return kZRKLut3DWpNormal[inks];
    case kLut3DWpExpand: return kZRKLut3DWpExpandH2NxV2[inks];
    case kLut4DUwNormal: return kZRKLut4DUnderWhiteNormal[inks];
    case kLut4DUwExpand: return kZRKLut4DUnderWhiteExpandH2NxV2[inks];
    case kLut4DUserUw: return kZRKLut4DUserUnderWhiteNormal[inks];
    case kLut4DUwPdNormal: return kZRKLut4DUnderWhitePdNormal[inks];
    case kLut4DUwPdExpand: return kZRKLut4DUnderWhitePdExpandH2NxV2[inks];
    case kLut4DUserUwPd: return kZRKLut4DUserUnderWhitePdNormal[inks];
    case kNull: break;
    }
    return nullptr;
}

const std::vector<int32_t> k3DRows = {1, 4, 5, 6, 7, 8, 9, 10, 12};
const std::vector<int32_t> k4DRows = {4, 5, 6, 7, 8, 9, 10, 12};

struct TableCase {
    const char *name;
    const ColorCvtFuncEntry *table;
    const std::vector<int32_t> &rows;
    Slot expandH2NxV2, normal, reduceH;
    bool emptyOneInkRow; // no converter uses pattern dither for a single ink
};

// Every table is filled; only pattern dither has no kernel for one ink.
const TableCase kTables[] = {
    {"Color3DFuncTable", Color3DFuncTable, k3DRows, kLut3DExpand, kLut3DNormal, kLut3DReduce, false},
    {"Color3DPatternDFuncTable", Color3DPatternDFuncTable, k3DRows, kLut3DPdExpand, kLut3DPdNormal, kLut3DPdReduce,
     true},
    {"Color3DWprintFuncTable", Color3DWprintFuncTable, k3DRows, kLut3DWpExpand, kLut3DWpNormal, kDummyWp, false},
    {"Color4DFuncTable", Color4DFuncTable, k4DRows, kLut4DExpand, kLut4DNormal, kLut4DReduce, false},
    {"Color4DPatternDFuncTable", Color4DPatternDFuncTable, k4DRows, kLut4DPdExpand, kLut4DPdNormal, kLut4DPdReduce,
     false},
    {"Color4DUnderWhiteFuncTable", Color4DUnderWhiteFuncTable, k4DRows, kLut4DUwExpand, kLut4DUwNormal, kDummy, false},
    {"Color4DUnderWhitePatternDFuncTable", Color4DUnderWhitePatternDFuncTable, k4DRows, kLut4DUwPdExpand,
     kLut4DUwPdNormal, kDummy, false},
    {"Color3DUserSpecFuncTable", Color3DUserSpecFuncTable, k3DRows, kLut3DUser, kLut3DUser, kDummy, false},
    {"Color3DUserSpecPatternDFuncTable", Color3DUserSpecPatternDFuncTable, k3DRows, kLut3DUserPd, kLut3DUserPd, kDummy,
     true},
    {"Color4DUserSpecFuncTable", Color4DUserSpecFuncTable, k4DRows, kLut4DUser, kLut4DUser, kDummy, false},
    {"Color4DUserSpecPatternDFuncTable", Color4DUserSpecPatternDFuncTable, k4DRows, kLut4DUserPd, kLut4DUserPd, kDummy,
     false},
    {"Color4DUserSpecUnderWhiteFuncTable", Color4DUserSpecUnderWhiteFuncTable, k4DRows, kLut4DUserUw, kLut4DUserUw,
     kDummy, false},
    {"Color4DUserSpecUnderWhitePatternDFuncTable", Color4DUserSpecUnderWhitePatternDFuncTable, k4DRows, kLut4DUserUwPd,
     kLut4DUserUwPd, kDummy, false},
};

TEST(ColorCvtFuncTables, EveryRowHoldsTheKernelsOfItsInkCount)
{
    for (const TableCase &c : kTables) {
        SCOPED_TRACE(c.name);
        const ColorCvtFuncEntry *row = c.table;
        for (int32_t inks : c.rows) {
            SCOPED_TRACE(inks);
            ASSERT_EQ(row->inkCount, inks);
            const bool empty = c.emptyOneInkRow && inks == 1;
            EXPECT_EQ(row->expandH2NxV2, empty ? nullptr : Expected(c.expandH2NxV2, inks));
            EXPECT_EQ(row->normal, empty ? nullptr : Expected(c.normal, inks));
            EXPECT_EQ(row->reduceH, empty ? nullptr : Expected(c.reduceH, inks));
            ++row;
        }
        EXPECT_EQ(row->inkCount, -1);
        EXPECT_EQ(row->expandH2NxV2, nullptr);
        EXPECT_EQ(row->normal, nullptr);
        EXPECT_EQ(row->reduceH, nullptr);
    }
}

TEST(ColorCvtFuncTables, TheDefaultSetIsTheThirteenTablesInOrder)
{
    const ZRKColorCvtFuncTables &t = kZRKColorCvtFuncTables;
    const ColorCvtFuncEntry *const set[] = {
        t.color3D,
        t.color3DPatternD,
        t.color3DWprint,
        t.color4D,
        t.color4DPatternD,
        t.color4DUnderWhite,
        t.color4DUnderWhitePatternD,
        t.color3DUserSpec,
        t.color3DUserSpecPatternD,
        t.color4DUserSpec,
        t.color4DUserSpecPatternD,
        t.color4DUserSpecUnderWhite,
        t.color4DUserSpecUnderWhitePatternD,
    };
    static_assert(std::size(set) == std::size(kTables));
    for (size_t i = 0; i < std::size(set); ++i) EXPECT_EQ(set[i], kTables[i].table) << kTables[i].name;
}

} // namespace
