/*
 * Turns a packet stream and a hand-written expectation into the same kind of item list, so both
 * come out in one text form. split_packets walks the unit headers and marked_wire walks the text;
 * both add data through append_data. The caller passes split_packets' list to render, while
 * marked_wire renders its own.
 */
#include "support/spool_sections.h"

#include <stdexcept>

#include "support/wire_text.h"

namespace qrtest {

namespace {

void append_data(std::vector<SpoolItem> &items, const uint8_t *p, size_t n)
{
    if (n == 0) return;
    // Data opens a new item only at the start or after a marker, so unit boundaries vanish: units
    // of 2 and 1 bytes become one item of 3.
    if (items.empty() || items.back().marker >= 0) items.push_back({-1, {}});
    items.back().data.insert(items.back().data.end(), p, p + n);
}

std::string join(const std::vector<std::string> &parts)
{
    std::string s;
    for (const std::string &p : parts) {
        if (p.empty()) continue;
        if (!s.empty()) s += ' ';
        s += p;
    }
    return s;
}

} // namespace

std::vector<SpoolItem> split_packets(const Bytes &stream)
{
    std::vector<SpoolItem> items;
    size_t at = 0;
    while (at < stream.size()) {
        if (stream.size() - at < 2) throw std::invalid_argument("split_packets: short header");
        const unsigned header = stream[at] | (stream[at + 1] << 8);
        at += 2;
        size_t n;
        if (header == 0) {
            if (stream.size() - at < 2) throw std::invalid_argument("split_packets: short marker");
            items.push_back({static_cast<int>(stream[at] | (stream[at + 1] << 8)), {}});
            at += 2;
            continue;
        }
        // 32765 is 0x7FFD, its top bit clear, so it needs its own test; 0x8003 means 3 bytes.
        if (header == 32765)
            n = 32765;
        else if (header & 0x8000)
            n = header & 0x7FFF;
        else
            throw std::invalid_argument("split_packets: bad unit header");
        // at never exceeds the stream size, so this subtraction cannot wrap.
        if (stream.size() - at < n) throw std::invalid_argument("split_packets: short unit");
        append_data(items, stream.data() + at, n);
        at += n;
    }
    return items;
}

std::string render(const std::vector<SpoolItem> &items)
{
    std::vector<std::string> parts;
    for (const SpoolItem &item : items)
        parts.push_back(item.marker >= 0 ? std::string("<").append(std::to_string(item.marker)).append(">")
                                         : to_hex(item.data));
    return join(parts);
}

std::string marked_wire(std::string_view text)
{
    std::vector<SpoolItem> items;
    size_t at = 0;
    while (at < text.size()) {
        size_t open = at;
        bool quoted = false;
        // A '<' between quotes is text, so the quote state decides where the data ends.
        while (open < text.size() && (quoted || text[open] != '<')) {
            if (text[open] == '"') quoted = !quoted;
            ++open;
        }
        const Bytes data = wire(text.substr(at, open - at));
        append_data(items, data.data(), data.size());
        if (open == text.size()) break;
        const size_t close = text.find('>', open);
        if (close == std::string_view::npos) throw std::invalid_argument("marked_wire: open marker");
        items.push_back({std::stoi(std::string(text.substr(open + 1, close - open - 1))), {}});
        at = close + 1;
    }
    return render(items);
}

} // namespace qrtest
