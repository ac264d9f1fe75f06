/*
 * Checks the four library bindings (BRS, CDG, ISVTool and IRAC) at construction and, for all but
 * IRAC, in the calls they forward. A binding takes its table when constructed: the one set for
 * tests if there is one, otherwise the library's own. An incomplete table makes the constructor
 * throw an int, which ThrownWithout turns into a return value. The library's cores succeed without
 * producing anything, which the last test shows by overwriting preset outputs.
 */
#include "core/cdll.h"

#include <gtest/gtest.h>

#include "core/brs_dll.h"
#include "core/cdg_dll.h"
#include "core/irac_dll.h"
#include "core/isvtool_dll.h"

namespace {

// The code a binding throws when its table lacks one entry point; 0 when nothing is thrown.
template <typename DLL, typename Table>
int ThrownWithout(Table table)
{
    // The binding class is given the address of the by-value parameter, so the table must be
    // withdrawn below before this function returns.
    DLL::SetEntryPointsForTests(&table);
    int code = 0;
    try {
        // The object lives only inside the try block; its construction is the whole check.
        DLL dll("library");
    } catch (int thrown) {
        code = thrown;
    }
    DLL::SetEntryPointsForTests(nullptr);
    return code;
}

// Each table starts complete and loses a single entry, so the code can only come from that gap.
// Every binding has its own code.
TEST(LibraryBindings, AMissingEntryPointThrowsTheBindingsCode)
{
    BrsEntryPoints brs = BrsEntryPoints::Library();
    brs.ResetPageInfo = nullptr;
    EXPECT_EQ(ThrownWithout<CBRSDLL>(brs), -103);
    CdgEntryPoints cdg = CdgEntryPoints::Library();
    cdg.CreateInstance = nullptr;
    EXPECT_EQ(ThrownWithout<CCDGDLL>(cdg), -601);
    IsvToolEntryPoints tool = IsvToolEntryPoints::Library();
    tool.GetImsData = nullptr;
    EXPECT_EQ(ThrownWithout<CISVTOOLDLL>(tool), -10000);
    IracEntryPoints irac = IracEntryPoints::Library();
    irac.GetResourceDataSize = nullptr;
    EXPECT_EQ(ThrownWithout<CIRACDLL>(irac), -401);
    // A complete table binds.
    EXPECT_EQ(ThrownWithout<CBRSDLL>(BrsEntryPoints::Library()), 0);
}

TEST(LibraryBindings, BindingsStoreTheLibrarysOwnEntryPointsAndLoadNothing)
{
    CBRSDLL brs("brs");
    EXPECT_EQ(brs.Entries().Start, &::BRSCore_Start);
    EXPECT_EQ(brs.Entries().ResetPageInfo, &::BRSCore_ResetPageInfo);
    CCDGDLL cdg("cdg");
    EXPECT_EQ(cdg.Entries().CreateInstance, &::CDG_CreateInstance);
    EXPECT_EQ(cdg.Entries().Option, &::CDG_Option);
    CISVTOOLDLL tool("tool");
    EXPECT_EQ(tool.Entries().OpenPort, &::ISVTool_OpenPort);
    EXPECT_EQ(tool.Entries().GetHeadData, &::ISVTool_GetHeadData);
    // Loading reports success although no handle results, and SetProcAddress answers 1, not 0,
    // when the table is complete.
    EXPECT_EQ(tool.Load("tool"), 0);
    EXPECT_EQ(tool.GetInstanceHandle(1), nullptr);
    EXPECT_EQ(tool.SetProcAddress(), 1);
}

// The cores behind the bindings succeed and produce nothing: no instance, no data, no port.
TEST(LibraryBindings, TheLibrarysCoresDoNothing)
{
    int storage = 0;
    // Starts non-null, so the null found after a call proves that the call wrote it. It is set
    // again before each later check for the same reason.
    void *out = &storage;
    CBRSDLL brs("brs");
    EXPECT_EQ(brs.BRSCore_Start(&out, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(brs.BRSCore_PageInit(nullptr), 0);
    EXPECT_EQ(brs.BRSCore_ResetPageInfo(nullptr, nullptr), 0);
    EXPECT_EQ(brs.BRSCore_GetCorrection(nullptr, nullptr), 0);
    EXPECT_EQ(brs.BRSCore_GetCorrectionEx(nullptr, nullptr, 1), 0);
    brs.BRSCore_End(nullptr);
    // These two are called directly as library functions, not through the binding.
    EXPECT_EQ(BRSCore_TblExpansion(), 0);
    EXPECT_EQ(BRSCore_GetMemorySize(), 0);

    CCDGDLL cdg("cdg");
    out = &storage;
    EXPECT_EQ(cdg.CDG_CreateInstance(&out, nullptr), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cdg.CDG_GenerateData(nullptr, 1, 1, nullptr), 0);
    out = &storage;
    // Any non-zero start value works; it shows that the size is really set to 0.
    int32_t size = 5;
    EXPECT_EQ(cdg.CDG_GetData(nullptr, &out, &size), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(cdg.CDG_Option(nullptr, 0, 1, nullptr, nullptr), 0);
    cdg.CDG_ReleaseData(nullptr);
    cdg.CDG_DeleteInstance(nullptr);

    CISVTOOLDLL tool("tool");
    out = &storage;
    EXPECT_EQ(tool.ISVTool_OpenPort(&out, "PX", 1), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(tool.ISVTool_GetCidData(nullptr, "/tmp/x.HC1"), 0);
    EXPECT_EQ(tool.ISVTool_GetImsData(nullptr, "/tmp/x.CA1"), 0);
    EXPECT_EQ(tool.ISVTool_GetHeadData(nullptr, "/tmp/x.BZ1"), 0);
    EXPECT_EQ(tool.ISVTool_ClosePort(nullptr), 0);
}

} // namespace
