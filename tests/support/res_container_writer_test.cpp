#include <gtest/gtest.h>

#include "support/res_container_writer.h"

namespace {

using qrtest::hex;
using qrtest::ResContainerWriter;
using qrtest::ResEntry;

// The layout typed from the container's format table: 32-byte empty entry, then DataSize,
// HeaderSize, FFFF type, FFFF name, DataVersion, MemoryFlags, LanguageId, Version,
// Characteristics, the data and padding to 4 bytes.
const char *const kEmptyEntry = "00000000 20000000 0000 0000 0000 0000 00000000 3000 0904 00000000 00000000";

TEST(ResContainerWriter, LaysOutHeadersDataAndPadding)
{
    ResContainerWriter w;
    w.add(4000, 256, hex("AA BB CC"));
    const auto expected =
        hex(std::string(kEmptyEntry) + "03000000 20000000 FFFF A00F FFFF 0001 00000000 3000 0904 00000000 00000000"
                                       "AA BB CC 00");
    EXPECT_EQ(qrtest::to_hex(expected), qrtest::to_hex(w.build()));
    EXPECT_EQ(64u, w.data_offset(0));
}

TEST(ResContainerWriter, BrokenForms)
{
    ResEntry e;
    e.type = 3000;
    e.id = 7;
    e.data = hex("01 02 03 04 05");
    e.declared_size = 0x100;
    e.type_marker = 0;
    e.header_size = 48;
    ResContainerWriter w;
    w.add(e);
    const auto full = w.build();
    ASSERT_EQ(32u + 32u + 8u, full.size());
    EXPECT_EQ(qrtest::to_hex(hex("00010000 30000000 0000 B80B FFFF 0700")), qrtest::to_hex(full.data() + 32, 16));
    EXPECT_EQ(full.size() - 3 - 2, w.build_truncated_data(2).size()); // padding and 2 data bytes go
    EXPECT_EQ(full.size() + 16, w.build_truncated_header(16).size());
    EXPECT_THROW(w.build_truncated_header(32), std::invalid_argument);
}

} // namespace
