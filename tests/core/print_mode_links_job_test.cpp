// Print modes the sample modes do not reach, through a job of the exported engine API: a
// monochrome-photo job (mw_type MPHX) resolves its print mode from the photo resolution table and a
// black-on-colour job (ex_option CB) from its own table. On a variant of the sample model the two
// tables differ from the colour mode's only in asking for the version-3 mechanical block with the
// SN 04H block and a feed adjustment (the photo table the short form of link 27000, the
// black-on-colour table the extended form of link 27500), so the printer stream shows which table
// the job read, and the values of the SN 04H block, its checksum and the feed adjustment as the
// tables give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qrell_records.h"
#include "support/byte_writer.h"
#include "support/engine_chart.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::Bytes;

constexpr uint32_t kSN04 = 0x1000, kAdjustFeed = 0x8, kAdjustFeedEx = 0x40;

const std::string &PhotoModel()
{
    static const qrtest::TempFile file([] {
        qrtest::SampleLinkVariant v;
        v.photo_and_black_on_colour = true;
        v.photo_flags_c_added = kSN04 | kAdjustFeed;
        v.black_on_colour_flags_c_added = kSN04 | kAdjustFeedEx;
        v.items_added = {{12600, 4}, {12601, 6}}; // SN 04H code 4, six bytes with the checksum
        v.chains_added = {
            {25020, {{20001, 4}}},
            {25040, {{20002, 5}}},
            {26000, {{22000, 0x11}, {22001, 0x22}, {22002, 0x33}, {22003, 0x44}}},
            {27000, {{24000, 1}, {24001, 0x0203}, {24002, 0x0405}, {24003, 2}}},
            {27500, {{24100, 1}, {24101, 2}, {24102, 0x0304}, {24103, 0x0506}, {24104, 3}, {24105, 4}}},
        };
        return qrtest::sample_model_resource(qrtest::sample_model_links(v));
    }());
    return file.path();
}

// The bytes of every remote command of that name in the stream.
std::vector<Bytes> Remote(const Bytes &stream, const std::string &name)
{
    qrtest::StreamDecoder decoder;
    EXPECT_TRUE(decoder.decode(stream)) << decoder.error();
    std::vector<Bytes> out;
    for (const qrtest::StreamCommand &c : decoder.commands())
        if (c.name == "remote " + name)
            out.emplace_back(stream.begin() + static_cast<ptrdiff_t>(c.offset),
                             stream.begin() + static_cast<ptrdiff_t>(c.offset + c.length));
    return out;
}

struct Case {
    const char *name;
    uint32_t mw_type, ex_option;
    std::vector<Bytes> sn04; // SN commands with code 4 (the block)
    std::vector<Bytes> af;
};

class PrintModeLinksJob : public ::testing::TestWithParam<Case> {};

TEST_P(PrintModeLinksJob, StreamShowsTheTableTheJobRead)
{
    const Case &c = GetParam();
    const qrtest::Chart chart = qrtest::sample_chart(64, 48, 3);
    qrtest::ChartJob job;
    job.resource = PhotoModel();
    job.back_end = qrtest::SampleBackEnd::raster;
    job.mw_type = c.mw_type;
    job.ex_option = c.ex_option;
    const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
    ASSERT_EQ(run.status, 0) << run.failed_in;

    std::vector<Bytes> sn04;
    for (const Bytes &b : Remote(run.stream, "SN"))
        if (b.size() > 5 && b[5] == 4) sn04.push_back(b);
    EXPECT_EQ(sn04, c.sn04);
    EXPECT_EQ(Remote(run.stream, "AF"), c.af);
}

// The block: bytes 0-3 from link 26000, bytes 4-5 their sum 0x11 + 0x22 + 0x33 + 0x44 = 0xAA.
const Bytes kBlock = qrtest::hex("53 4E 08 00 00 04 11 22 33 44 AA 00");

const Case kCases[] = {
    {"Colour", 0, 0, {}, {}},
    // AF 06: a + b, x, y of link 27000.
    {"MonochromePhoto", QR_MWT_MPHX, 0, {kBlock}, {qrtest::hex("41 46 06 00 00 03 03 02 05 04")}},
    // AF 07: a + c, b + d, x, y of link 27500.
    {"BlackOnColour", 0, QR_EXO_CB, {kBlock}, {qrtest::hex("41 46 07 00 00 04 06 04 03 06 05")}},
};
INSTANTIATE_TEST_SUITE_P(SampleModelVariant, PrintModeLinksJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
