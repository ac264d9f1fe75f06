// A test that runs with the sample model as the process's resource file, loaded before each test
// and unloaded after it.
#ifndef QRELL_TEST_SUPPORT_LOADED_SAMPLE_MODEL_H
#define QRELL_TEST_SUPPORT_LOADED_SAMPLE_MODEL_H

#include <gtest/gtest.h>

#include <memory>

#include "qre_resource.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace qrtest {

class LoadedSampleModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = std::make_unique<TempFile>(sample_model_resource());
        ASSERT_EQ(qre_resLoadFile(file_->c_str()), 0);
    }
    void TearDown() override { qre_resUnLoadFile(); }

private:
    // Lookups reopen the file, so it stays until the test ends.
    std::unique_ptr<TempFile> file_;
};

} // namespace qrtest

#endif
