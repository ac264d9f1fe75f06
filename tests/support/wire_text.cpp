/*
 * Turns the test notation into bytes in one left-to-right scan, copying quoted text as it stands
 * and passing each other run to hex().
 */
#include "tests/support/wire_text.h"

#include <stdexcept>

namespace qrtest {

Bytes wire(std::string_view text)
{
    Bytes out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const size_t end = text.find('"', i + 1);
            if (end == std::string_view::npos) throw std::invalid_argument("wire: unterminated quote");
            for (size_t k = i + 1; k < end; ++k) out.push_back(static_cast<uint8_t>(text[k]));
            i = end + 1;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\t') {
            ++i;
            continue;
        }
        // A quote ends a hex token just as a blank does, so hex and quoted text may touch without
        // a space.
        const size_t end = text.find_first_of(" \n\t\"", i);
        const Bytes part = hex(text.substr(i, end == std::string_view::npos ? text.size() - i : end - i));
        out.insert(out.end(), part.begin(), part.end());
        i = end == std::string_view::npos ? text.size() : end;
    }
    return out;
}

} // namespace qrtest
