#include "htlib/zrk_error.h"

#include <atomic>

namespace {
std::atomic<int32_t> glb_err_code{0};
std::atomic<const char *> glb_err_str{""};
} // namespace

void ZRKSetErrorInfo(int32_t code)
{
    if (code == 0) {
        glb_err_code.store(0);
    } else {
        // Several instances may report at once: only the store that finds the slot empty wins.
        int32_t expected = 0;
        glb_err_code.compare_exchange_strong(expected, code);
    }
    glb_err_str.store("");
}

int32_t ZRKGetErrorInfo(const char **message)
{
    if (message != nullptr) *message = glb_err_str.load();
    return glb_err_code.load();
}

int32_t ZRKFail(int32_t code)
{
    if (code != 0) ZRKSetErrorInfo(code);
    return code;
}
