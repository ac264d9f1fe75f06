// Reads the image objects a sender put on the wire, written from the command layouts: each command
// is ESC, a letter, the BE16 length of what follows the four-letter name, and the name; mkim holds
// X/Y/W/H/J at bytes 18/24/30/36/42, dsnd its status and data length at 14 and 18, and its data
// follows it.
#ifndef QRELL_TESTS_OUTPUT_IMAGE_OBJECTS_H
#define QRELL_TESTS_OUTPUT_IMAGE_OBJECTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "support/byte_writer.h"

namespace imageobj {

using qr::LoadBE16;
using qr::LoadBE32;
using qrtest::Bytes;

struct Chunk {
    uint16_t status;
    Bytes data;
};
struct Object {
    uint32_t x, y, w, h, j;
    bool proc = false;
    std::vector<Chunk> chunks;
};

// The objects of a stream of mkim / proc / dsnd commands; fails the test on anything else.
inline std::vector<Object> ReadObjects(const Bytes &s)
{
    std::vector<Object> objects;
    size_t pos = 0;
    while (pos < s.size()) {
        EXPECT_LE(pos + 8, s.size());
        if (pos + 8 > s.size() || s[pos] != 0x1B) {
            ADD_FAILURE() << "no command at " << pos;
            return objects;
        }
        const size_t size = 8 + LoadBE16(&s[pos + 2]);
        const std::string name(reinterpret_cast<const char *>(&s[pos + 4]), 4);
        if (pos + size > s.size()) {
            ADD_FAILURE() << name << " cut short";
            return objects;
        }
        const uint8_t *c = &s[pos];
        if (name == "mkim") {
            objects.push_back(
                {LoadBE32(c + 18), LoadBE32(c + 24), LoadBE32(c + 30), LoadBE32(c + 36), LoadBE32(c + 42), false, {}});
        } else if (name == "proc") {
            EXPECT_FALSE(objects.empty());
            if (!objects.empty()) objects.back().proc = true;
        } else if (name == "dsnd") {
            const uint32_t len = LoadBE32(c + 18);
            if (objects.empty() || pos + size + len > s.size()) {
                ADD_FAILURE() << "stray or short dsnd";
                return objects;
            }
            objects.back().chunks.push_back(
                {LoadBE16(c + 14), Bytes(s.begin() + static_cast<ptrdiff_t>(pos + size),
                                         s.begin() + static_cast<ptrdiff_t>(pos + size + len))});
            pos += len;
        } else {
            ADD_FAILURE() << "unexpected command " << name;
            return objects;
        }
        pos += size;
    }
    return objects;
}

// The JPEG stream of an object: its chunks joined.
inline Bytes JoinedData(const Object &o)
{
    Bytes all;
    for (const Chunk &c : o.chunks) all.insert(all.end(), c.data.begin(), c.data.end());
    return all;
}

} // namespace imageobj

#endif
