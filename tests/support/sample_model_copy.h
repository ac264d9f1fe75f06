// The sample model's variant modes start as copies of one of its modes: the mode block and the
// command block stored under `from`, given the key `to`.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_COPY_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_COPY_H

#include <cstdint>

#include "support/model_resource_writer.h"

namespace qrtest {

// False (and nothing written) when the model has no mode or no command block under `from`.
bool copy_sample_mode(const ModelDesc &m, uint32_t from, uint32_t to, ModeDesc &mode, CommandDesc &command);

} // namespace qrtest

#endif
