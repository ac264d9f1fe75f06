/*
 * Clones the first mode and first command block matching a key, leaving the model itself for the
 * caller to extend.
 */
#include "support/sample_model_copy.h"

#include <algorithm>

namespace qrtest {

bool copy_sample_mode(const ModelDesc &m, uint32_t from, uint32_t to, ModeDesc &mode, CommandDesc &command)
{
    const auto d = std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &x) { return x.key == from; });
    const auto c =
        std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &x) { return x.key == from; });
    // Checking both before assigning either avoids a half-copied pair.
    if (d == m.modes.end() || c == m.commands.end()) return false;
    mode = *d;
    mode.key = to;
    command = *c;
    command.key = to;
    return true;
}

} // namespace qrtest
