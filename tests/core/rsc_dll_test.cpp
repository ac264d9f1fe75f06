/*
 * Checks that CRscDLL finds entries in the resource container that qre_resLoadFile has loaded,
 * with or without names given to its constructor. Each test builds a small container, loads it,
 * reads one entry back, asks for an absent one and then unloads the container.
 */
#include "core/rsc_dll.h"

#include <gtest/gtest.h>

#include "qre_resource.h"
#include "support/res_container_writer.h"

namespace {

using qrtest::hex;
using qrtest::ResContainerWriter;
using qrtest::TempFile;

TEST(RscDLL, ReadsEntriesOfTheLoadedFileBySixteenBitIds)
{
    TempFile f(ResContainerWriter().add(3000, 0xFFFE, hex("01 02 03")).build());
    ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
    char name[] = "model.res";
    char *names[] = {name};
    CRscDLL rsc(names, 1);
    EXPECT_EQ(nullptr, rsc.GetIRAC());
    EXPECT_EQ(nullptr, rsc.GetInstanceHandle(1));
    EXPECT_EQ(0, rsc.Load(name));

    // The id is matched as 16 bits: -2 is 65536 - 2 = 0xFFFE, the id stored above. The id comes
    // first here, the type first in add().
    auto *data = static_cast<uint8_t *>(rsc.GetResource(-2, 3000));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(qrtest::to_hex(hex("01 02 03")), qrtest::to_hex(data, 3));
    qre_FreeResource(data);

    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, rsc.GetResource(1, 3000));
    EXPECT_EQ("RES MGR : Failed to locate [3000, 1]\n", testing::internal::GetCapturedStderr());
    qre_resUnLoadFile();
}

// With no adapter registered the reader still serves engine resources: a copy of a stored entry.
TEST(RscDLL, EngineResourcesWithoutAnAdapter)
{
    TempFile f(ResContainerWriter().add(4000, 768, hex("50 4C 41 49 4E")).build());
    ASSERT_EQ(0, qre_resLoadFile(f.c_str()));
    CRscDLL rsc(nullptr, 0);
    unsigned size = 0;
    auto *data = static_cast<uint8_t *>(rsc.GetIracResource(768, 4000, &size, 1));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(5u, size);
    EXPECT_EQ(qrtest::to_hex(hex("50 4C 41 49 4E")), qrtest::to_hex(data, size));
    EXPECT_EQ(1, rsc.FreeIracResource(data));
    testing::internal::CaptureStderr();
    // size still holds 5 from the lookup above, so the 0 expected below shows that a failed lookup
    // clears it.
    EXPECT_EQ(nullptr, rsc.GetIracResource(256, 4000, &size, 1));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, size);
    qre_resUnLoadFile();
}

} // namespace
