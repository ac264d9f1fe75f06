/*
 * Covers parsing of a calibration blob and lookup of its values by ink code. Calib() builds tables
 * with predictable contents, WriteZrkCalib serialises them and Parse() returns a parser by value,
 * whose null blob marks a refusal. ZRKSearchCalibTable then yields a table pointer that
 * ZRKGetCalibData reads by index.
 */
#include "htlib/zrk_clb_tbl.h"

#include <gtest/gtest.h>

#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;

class ZrkClbTblTest : public ZrkFixture {
protected:
    static qrtest::ZrkCalib Calib(size_t tables)
    {
        qrtest::ZrkCalib c;
        for (size_t t = 0; t < tables; ++t) {
            qrtest::ZrkCalibTable table{static_cast<int>(t + 1), {}};
            // Table t holds i - 128 + t under ink code t + 1, so a value shows which table it came
            // from.
            for (int i = 0; i < 256; ++i) table.values[i] = static_cast<int16_t>(i - 128 + static_cast<int>(t));
            c.tables.push_back(table);
        }
        // Needs at least one table, so Calib(0) must not be called.
        c.tables[0].values[10] = -3;
        return c;
    }
    ZRKClbTblParser Parse(const Bytes &b) { return ZRKCreateClbTblParser(Exact(b), b.size()); }
};

TEST_F(ZrkClbTblTest, TablesByInkCode)
{
    ZRKClbTblParser p = Parse(qrtest::WriteZrkCalib(Calib(3)));
    ASSERT_NE(p.blob, nullptr);
    EXPECT_EQ(p.table_count, 3);
    const uint8_t *t1 = ZRKSearchCalibTable(&p, 1);
    ASSERT_NE(t1, nullptr);
    // Stored values come back multiplied by 16: -3 gives -48. The -1 for a bad index or null table
    // is no multiple of 16, so it cannot be mistaken for data.
    EXPECT_EQ(ZRKGetCalibData(t1, 10), -48);
    EXPECT_EQ(ZRKGetCalibData(t1, 255), 127 * 16);
    EXPECT_EQ(ZRKGetCalibData(ZRKSearchCalibTable(&p, 3), 0), -126 * 16);
    EXPECT_EQ(ZRKSearchCalibTable(&p, 4), nullptr);
    EXPECT_EQ(ZRKGetCalibData(t1, 256), -1);
    EXPECT_EQ(ZRKGetCalibData(nullptr, 0), -1);
}

TEST_F(ZrkClbTblTest, SizeBoundaryAndHeaderChecks)
{
    // With two tables a declared size of 2 x 512 + 127 = 1151 is refused and 1152 passes.
    const struct {
        const char *what;
        void (*change)(qrtest::ZrkCalib &);
        int32_t code;
    } cases[] = {
        {"one above the bound", [](qrtest::ZrkCalib &) {}, 0},
        {"size T x 512 + 127", [](qrtest::ZrkCalib &c) { c.size_delta = -1; }, kZRKClbTooSmall},
        {"version", [](qrtest::ZrkCalib &c) { c.version = 401; }, kZRKClbBadVersion},
        {"values per table", [](qrtest::ZrkCalib &c) { c.values_per_table = 255; }, kZRKClbBadValueCount},
        {"word 20", [](qrtest::ZrkCalib &c) { c.word20 = 11; }, kZRKClbBadWord20},
        {"13 tables", [](qrtest::ZrkCalib &c) { c.tables.resize(13, c.tables[0]); }, kZRKClbBadTableCount},
        {"larger than the blob", [](qrtest::ZrkCalib &c) { c.size_delta = 1; }, kZRKClbTooSmall},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        qrtest::ZrkCalib calib = Calib(2);
        c.change(calib);
        ZRKClbTblParser p = Parse(qrtest::WriteZrkCalib(calib));
        EXPECT_EQ(p.blob == nullptr, c.code != 0) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
    ZRKSetErrorInfo(0);
    // Starts from one table and clears it, because Calib() writes to the first table.
    qrtest::ZrkCalib none = Calib(1);
    none.tables.clear();
    EXPECT_EQ(Parse(qrtest::WriteZrkCalib(none)).blob, nullptr);
    EXPECT_EQ(Slot(), kZRKClbBadTableCount);
}

TEST_F(ZrkClbTblTest, TableOutsideTheBlobIsNotHandedOut)
{
    Bytes b = qrtest::WriteZrkCalib(Calib(2));
    b[32 + 8] = 0xFF; // second table's offset
    b[32 + 9] = 0x7F;
    ZRKClbTblParser p = Parse(b);
    // Parsing accepts the bad offset; the search checks it, so the first table stays usable.
    ASSERT_NE(p.blob, nullptr);
    EXPECT_EQ(ZRKSearchCalibTable(&p, 2), nullptr);
    EXPECT_NE(ZRKSearchCalibTable(&p, 1), nullptr);
}

} // namespace
