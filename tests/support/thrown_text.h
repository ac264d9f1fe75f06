// The engine classes fail by throwing a C-string message; tests compare that message.
#ifndef QRELL_TEST_SUPPORT_THROWN_TEXT_H
#define QRELL_TEST_SUPPORT_THROWN_TEXT_H

#include <string>

namespace qrtest {

// The text thrown by f, or "" when nothing was thrown.
template <typename F>
std::string thrown_text(F f)
{
    try {
        f();
    } catch (const char *text) {
        return text;
    }
    return "";
}

} // namespace qrtest

#endif
