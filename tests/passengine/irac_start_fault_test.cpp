// Fault injection over the raster engine's job start for the sample model: with the services'
// allocator failing at each call in turn, the start fails with a code and no handle, every block
// and the model resource go back to the host, and the next job starts.
#include <gtest/gtest.h>

#include "irac.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"

namespace {

using R = qrtest::SampleResource;

struct Start {
    qrtest::QrfStub stub;
    IRACS_IDENTIFIER id{};
    IRACS_PRINTDATA_INFO pd{};
    IRACS_OPTION opt{};
    IRACS_VALUE value{};
    int8_t shifts[R::kModes[0].planes] = {};
    IRAC_INSTANCE_DEF *handle = nullptr;

    Start()
    {
        stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::sample_engine_model());
        id.version = 1;
        id.sub_version = 4;
        id.mode_key = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 1);
        id.mode_key_byte = static_cast<uint8_t>(id.mode_key);
        id.paper_source = 1;
        pd.line_bytes = 100;
        pd.page_length = 1000;
        pd.plane_count = R::kModes[0].planes;
        opt.pixel_shift = shifts;
        opt.flags = IRAC_OPT_STREAM_LOAD_MODEL;
    }
    int32_t run() { return IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common()); }
};

TEST(IracStartFault, EveryFailedAllocationFailsTheStartCleanly)
{
    long total = 0;
    {
        Start clean;
        ASSERT_EQ(clean.run(), 0);
        total = clean.stub.allocations();
        IRAC_EndJob(clean.handle);
        EXPECT_EQ(clean.stub.live_blocks(), 0u);
    }
    ASSERT_GT(total, 0);
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << total);
        {
            Start failing;
            failing.stub.fail_alloc_at(n);
            EXPECT_NE(failing.run(), 0);
            EXPECT_EQ(failing.handle, nullptr);
            EXPECT_EQ(failing.stub.live_blocks(), 0u);
            EXPECT_EQ(failing.stub.double_frees(), 0);
            EXPECT_EQ(failing.stub.resources_out(), 0u);
        }
        Start next;
        ASSERT_EQ(next.run(), 0);
        IRAC_EndJob(next.handle);
        EXPECT_EQ(next.stub.live_blocks(), 0u);
    }
}

} // namespace
