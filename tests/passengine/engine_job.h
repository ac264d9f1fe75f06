// The normal engine's tests: one job of the sample model (or a variant of
// it) opened through the entry points, driven band by band.
#ifndef QRELL_TESTS_PASSENGINE_ENGINE_JOB_H
#define QRELL_TESTS_PASSENGINE_ENGINE_JOB_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/irac_entry.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace icmtest {

using R = qrtest::SampleResource;

// One job of the sample model (or a variant of it) on the colour mode at
// 600 x 600 high speed (one pass, no overlap), driven band by band.
class EngineJob {
public:
    explicit EngineJob(const qrtest::ModelDesc &model, int32_t paper_source = 1, int32_t page_length = 100,
                       int weave = 0)
    {
        stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::write_model_resource(model));
        id.version = 1;
        id.sub_version = 4;
        // Weave w is resolution w / 2 with high speed off for odd w.
        id.mode_key =
            R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[weave / 2].engine_key_1, weave % 2 ? 0 : 1);
        id.paper_source = paper_source;
        pd.line_bytes = 8;
        pd.page_length = page_length;
        pd.plane_count = static_cast<int16_t>(R::kModes[0].planes);
        opt.pixel_shift = shifts;
        rows.assign(size_t(2) * pd.plane_count * pd.line_bytes, 0);
    }
    ~EngineJob()
    {
        IRAC_EndJob(handle);
        EXPECT_EQ(stub.live_blocks(), 0u);
    }
    int32_t start() { return IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common()); }
    int32_t page(const int8_t *codes = nullptr)
    {
        const int8_t colour[4] = {1, 2, 3, 0};
        return IRAC_StartPage(handle, 0, codes ? codes : colour);
    }
    // A band of `count` rasters from `first`; `dots` puts one dot in every plane line.
    int32_t band(int32_t first, int16_t count, bool dots = true)
    {
        std::fill(rows.begin(), rows.end(), dots ? 0xC0 : 0);
        uint8_t *lines[2] = {rows.data(), rows.data() + size_t(pd.plane_count) * pd.line_bytes};
        IRACS_RASTERDATA b{};
        b.lines = lines;
        b.stride = static_cast<uint32_t>(pd.line_bytes);
        b.first_raster = first;
        b.count = count;
        return IRAC_DrawData(handle, &b);
    }
    irac::IcmInstance &icm() { return *reinterpret_cast<irac::IcmInstance *>(handle); }
    std::vector<std::string> command_names()
    {
        qrtest::StreamDecoder d;
        EXPECT_TRUE(d.decode(stub.bytes())) << d.error();
        std::vector<std::string> names;
        for (const auto &c : d.commands()) names.push_back(c.name);
        return names;
    }

    qrtest::QrfStub stub;
    IRACS_IDENTIFIER id{};
    IRACS_PRINTDATA_INFO pd{};
    int8_t shifts[32] = {};
    IRACS_OPTION opt{};
    IRACS_VALUE value{};
    IRAC_INSTANCE_DEF *handle = nullptr;
    std::vector<uint8_t> rows;
};

} // namespace icmtest

#endif
