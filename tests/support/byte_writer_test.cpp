/*
 * Writes eleven bytes, patches the last field at offset 7 (1 + 2 + 4), then pads with one byte to
 * reach twelve.
 */
#include <gtest/gtest.h>

#include "support/byte_writer.h"

using qrtest::ByteWriter;
using qrtest::hex;

TEST(ByteWriter, WritesBothByteOrdersAndPatches)
{
    ByteWriter w;
    w.u8(0x1B).u16le(0x1234).u32be(0x01020304).u32le(0);
    w.patch_u32le(7, 0xAABBCCDD);
    EXPECT_EQ(w.data(), hex("1B 34 12 01 02 03 04 DD CC BB AA"));
    w.align(4, 0xEE);
    EXPECT_EQ(w.size(), 12u);
    EXPECT_EQ(qrtest::to_hex(w.data()).substr(0, 5), "1B 34");
}
