/*
 * Tests the controller that picks a print mode from an index resource and then reads and parses
 * what the chosen row names. Each test edits a map of sample resources, and a run publishes the
 * map to the host, creates the controller, searches the mode, creates the colour manager and reads
 * the rest. The order matters: the colour manager needs the black ink code, which is asked of the
 * controller after the search. The tests then compare parsers between one or two intents, the
 * host's request log, and the pair of return code and error slot for each failure.
 */
#include "htlib/zrk_res_read_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_res_mgr.h"
#include "htlib/zrk_lut_res.h"
#include "htlib/zrk_sml_res.h"
#include "support/zrk_compressor.h"
#include "support/zrk_sample_resources.h"
#include "support/zrk_index_writer.h"
#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;

// Keeps the resources in a map of its own so that a test can replace or erase entries before Run
// hands them to the host. Changes made after Run do not reach the controller.
class ZrkResReadControllerTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        resources_ = qrtest::ZrkSampleResources();
        // Empties the host, so that it knows only what Publish adds and an entry erased from the
        // map is really absent.
        host_.reset_resources();
    }
    // A fresh start inside one test: new memory manager, sample resources, empty error slot.
    void Restart()
    {
        // Request counts start again as well: a test that runs twice sees only the calls made
        // since the last restart.
        TearDown();
        SetUp();
    }
    void Publish()
    {
        for (auto &[id, bytes] : resources_) host_.add_resource(id, bytes);
    }
    static ZRK_HALFTONE_INFO Request(int32_t doc_type = 2)
    {
        qrtest::ZrkSampleRequest r;
        // The values are positional and must follow the field order of the structure. Only the
        // document type varies between tests.
        return {r.color_set_id, r.media, doc_type, r.sub_type, r.halftone, r.h_res, r.v_res, r.out_bit, 0, 1, 0};
    }
    static ZRK_OPTION_INFO Options(int32_t second_doc_type = -1)
    {
        ZRK_OPTION_INFO o{};
        // Must be set even when there is no second intent: 0 would be searched as a document type,
        // while -1 means none.
        o.second_doc_type = second_doc_type;
        return o;
    }
    // Find and read everything for the request; returns the first non-zero code.
    int32_t Run(int32_t doc_type = 2, int32_t second = -1)
    {
        Publish();
        c_ = ZRKCreateResReadController(host_.callbacks_ptr(), mgr_);
        if (c_ == nullptr) return -1;
        const ZRK_HALFTONE_INFO ht = Request(doc_type);
        const ZRK_OPTION_INFO opt = Options(second);
        int32_t rc = ZRKFindPrintMode(c_, &ht, &opt);
        // After a failed search nothing but the index has been of use, and the colour manager is
        // not created, so clr_ must not be used.
        if (rc != 0) return rc;
        clr_ = ZRKCreateClrMgr(ht.color_set_id, ht.out_bit, ZRKGetBlackInkCode(c_), mgr_);
        return ZRKReadAllResource(c_, clr_);
    }
    std::map<int32_t, Bytes> resources_;
    // Run sets this pointer and the next one. Restart does not clear them, so after a restart they
    // are valid only once Run has got that far again.
    ZRKResReadController *c_ = nullptr;
    ZRKClrMgr *clr_ = nullptr;
};

TEST_F(ZrkResReadControllerTest, OneIntentReadsEveryResourceOnce)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ZRKGetIntentNum(c_), 1);
    EXPECT_EQ(ZRKGetBlackInkCode(c_), 12);
    // Halftone colour 3 is printed with the black ink of the chosen mode, whose code 12 Run passed
    // to the colour manager.
    EXPECT_EQ(ZRKGetRealOutputColorCode(clr_, 3), 12);
    ASSERT_NE(ZRKGetLutParser(c_, 0), nullptr);
    EXPECT_EQ(ZRKGetLutColorInkNum(ZRKGetLutParser(c_, 0)), 4);
    // The two sample SML sets differ in this weight, 4 in the first and 8 in the second, so it
    // tells which set a parser was built from.
    EXPECT_EQ(ZRKGetSmlDotWeight(ZRKGetSmlParser(c_, 0, 0), 1, 2), 4);
    EXPECT_EQ(ZRKGetSmlDotWeight(ZRKGetSmlParser(c_, 0, 1), 1, 2), 8);
    EXPECT_EQ(ZRKGetSmlParser(c_, 0, 2), nullptr);
    EXPECT_NE(ZRKGetRateParser(c_, 0), nullptr);
    EXPECT_EQ(ZRKGetDthResMgrAreaNum(c_, 0), 1);
    EXPECT_NE(ZRKGetCfgRateParser(c_, 0), nullptr);
    EXPECT_STREQ(ZRKGetInkSetStr(c_, 0), "12");
    EXPECT_STREQ(ZRKGetMicroStr(c_, 0), "MW");
    // 8160 is 255 x 32, the top of a straight line of 32 per level.
    EXPECT_EQ(ZRKGetDblGamma255(c_, 0), 8160);
    // Out of range intents.
    EXPECT_EQ(ZRKGetLutParser(c_, 1), nullptr);
    // An area count reports a bad intent as -1, whereas the pointer getters give null and the
    // gamma getter 0.
    EXPECT_EQ(ZRKGetDthResMgrAreaNum(c_, 1), -1);
    EXPECT_EQ(ZRKGetInkSetStr(c_, -1), nullptr);
    EXPECT_EQ(ZRKGetDblGamma0(c_, 1), 0);
    EXPECT_EQ(ZRKGetIntentNum(nullptr), 0);
    // The host was asked once per id, with the kind of each resource.
    for (auto &[id, bytes] : resources_) {
        // These two are published but not named by the row for document type 2, so a count of 0
        // shows that only named resources are fetched.
        const bool used = id != qrtest::kZrkSampleLut2 && id != qrtest::kZrkSampleRate2;
        EXPECT_EQ(host_.get_calls(id), used ? 1 : 0) << id;
    }
    // Pairs of id and kind in the order of asking. The index comes first because its row supplies
    // the ids to read; comparing the whole list also fixes the order of the others.
    const std::vector<std::pair<int32_t, int32_t>> first_requests = {{0, 0},  {10, 1}, {20, 2}, {21, 2}, {30, 3},
                                                                     {40, 5}, {41, 6}, {42, 6}, {50, 7}, {991, 4}};
    EXPECT_EQ(host_.requests(), first_requests);
    // The host has all its buffers back while the controller is still alive, so the parsers cannot
    // depend on them.
    EXPECT_EQ(host_.outstanding_resources(), 0);
    EXPECT_EQ(ZRKDeleteResReadController(c_), 0);
    EXPECT_EQ(ZRKDeleteResReadController(nullptr), kZRKRrcNullDelete);
}

TEST_F(ZrkResReadControllerTest, SecondIntentSharesOrReadsItsOwn)
{
    ASSERT_EQ(Run(2, 2), 0); // the same DocType twice is one intent
    EXPECT_EQ(ZRKGetIntentNum(c_), 1);

    Restart();
    ASSERT_EQ(Run(3, 2), 0); // Photo, then Graphics: another LUT, everything else shared
    EXPECT_EQ(ZRKGetIntentNum(c_), 2);
    EXPECT_NE(ZRKGetLutParser(c_, 0), ZRKGetLutParser(c_, 1));
    EXPECT_EQ(ZRKGetSmlParser(c_, 0, 0), ZRKGetSmlParser(c_, 1, 0));
    EXPECT_EQ(ZRKGetSmlParser(c_, 0, 1), ZRKGetSmlParser(c_, 1, 1));
    EXPECT_EQ(ZRKGetRateParser(c_, 0), ZRKGetRateParser(c_, 1));
    EXPECT_EQ(ZRKGetDthResMgr(c_, 0), ZRKGetDthResMgr(c_, 1));
    EXPECT_EQ(ZRKGetCfgRateParser(c_, 1), ZRKGetCfgRateParser(c_, 0));
    // Two intents use this set, yet the host is asked for it once.
    EXPECT_EQ(host_.get_calls(qrtest::kZrkSampleSml), 1);
    EXPECT_EQ(ZRKDeleteResReadController(c_), 0); // shared parsers deleted once
}

// The Photo row (the second intent after Graphics) with some of its resource ids replaced; "-"
// leaves a column out.
qrtest::Bytes IndexWithPhotoIds(const std::map<std::string, std::string> &ids)
{
    qrtest::ZrkIndexTable t = qrtest::ZrkSampleIndexTable();
    // Columns are found by name. The names passed in must exist in the table, because the search
    // result is used as an index without a check.
    const auto doc = std::find(t.columns.begin(), t.columns.end(), "DocType") - t.columns.begin();
    for (auto &row : t.rows) {
        // Other document types keep their ids, so the first intent still reads the untouched
        // sample row.
        if (row[doc] != "Photo") continue;
        for (const auto &[key, value] : ids)
            row[std::find(t.columns.begin(), t.columns.end(), key) - t.columns.begin()] = value;
    }
    return qrtest::WriteZrkIndexTable(t);
}

// SML sets may differ between the intents: the second intent reads its own, here the first
// intent's two sets the other way round, and shares nothing it does not name.
TEST_F(ZrkResReadControllerTest, SecondIntentReadsSmlSetsOfItsOwn)
{
    // Swaps the Photo row's two SML ids, so the weights 4 and 8 of the first intent should appear
    // as 8 and 4 in the second.
    resources_[qrtest::kZrkSampleIndex] = IndexWithPhotoIds(
        {{"SMB-ID", std::to_string(qrtest::kZrkSampleSml2)}, {"bSMB-ID", std::to_string(qrtest::kZrkSampleSml)}});
    ASSERT_EQ(Run(2, 3), 0);
    ASSERT_EQ(ZRKGetIntentNum(c_), 2);
    EXPECT_EQ(ZRKGetSmlDotWeight(ZRKGetSmlParser(c_, 0, 0), 1, 2), 4);
    EXPECT_EQ(ZRKGetSmlDotWeight(ZRKGetSmlParser(c_, 0, 1), 1, 2), 8);
    EXPECT_EQ(ZRKGetSmlDotWeight(ZRKGetSmlParser(c_, 1, 0), 1, 2), 8);
    EXPECT_EQ(ZRKGetSmlDotWeight(ZRKGetSmlParser(c_, 1, 1), 1, 2), 4);
    // Both parsers come from the same resource id but stand at different positions. Sharing goes
    // by position, set 0 with set 0 and set 1 with set 1, so this one is a separate object.
    EXPECT_NE(ZRKGetSmlParser(c_, 1, 0), ZRKGetSmlParser(c_, 0, 1)); // parsed again, not shared
    EXPECT_EQ(ZRKGetRateParser(c_, 1), ZRKGetRateParser(c_, 0));
    EXPECT_EQ(ZRKGetDthResMgr(c_, 1), ZRKGetDthResMgr(c_, 0));
    EXPECT_EQ(ZRKDeleteResReadController(c_), 0); // every parser deleted once (the leak check sees the rest)
    c_ = nullptr;

    // A second intent without a second SML set has none; it is not compared with the first's.
    Restart();
    resources_[qrtest::kZrkSampleIndex] = IndexWithPhotoIds({{"bSMB-ID", "-"}});
    ASSERT_EQ(Run(2, 3), 0);
    EXPECT_EQ(ZRKGetSmlParser(c_, 1, 1), nullptr);
    // Leaving out the second set does not stop the first from being shared.
    EXPECT_EQ(ZRKGetSmlParser(c_, 1, 0), ZRKGetSmlParser(c_, 0, 0));
}

// The dither resources may not differ between the intents (neither the switch table nor the
// offsets may), whichever of the two differs.
TEST_F(ZrkResReadControllerTest, SecondIntentWithOtherDitherResourcesFails)
{
    // One column is changed at a time, so each must be enough by itself to make the read fail.
    for (const char *key : {"ubec_dither", "ubec_vinfo"}) {
        SCOPED_TRACE(key);
        Restart();
        resources_[qrtest::kZrkSampleIndex] = IndexWithPhotoIds({{key, std::to_string(qrtest::kZrkSamplePhotoSwitch)}});
        EXPECT_EQ(Run(2, 3), kZRKRrcDitherDiffers);
        EXPECT_EQ(Slot(), kZRKSlotResourceDiffers);
    }
}

TEST_F(ZrkResReadControllerTest, SecondIntentNeedingAnotherRateFails)
{
    // Unlike a LUT or an SML set, a rate resource of its own is not allowed for the second intent.
    // The slot value is the same as for differing dither resources; only the return code tells the
    // two apart.
    EXPECT_EQ(Run(2, 1), kZRKRrcRateDiffers);
    EXPECT_EQ(Slot(), kZRKSlotResourceDiffers);
}

TEST_F(ZrkResReadControllerTest, PrintModeSearch)
{
    // Document type 4 matches several rows and 0 matches none. The return codes tell which intent
    // failed, but the slot for several matches is the same for both.
    const struct {
        int32_t doc, second, code, slot;
    } cases[] = {
        {4, -1, kZRKRrcManyMatches, kZRKSlotManyMatches},
        {0, -1, kZRKRrcNoMatch, kZRKSlotNoMatch},
        {2, 0, kZRKRrcNoMatch2, kZRKSlotNoMatch2},
        {2, 4, kZRKRrcManyMatches2, kZRKSlotManyMatches},
    };
    for (const auto &c : cases) {
        Restart();
        EXPECT_EQ(Run(c.doc, c.second), c.code) << c.doc << "/" << c.second;
        EXPECT_EQ(Slot(), c.slot) << c.doc << "/" << c.second;
    }
    ZRK_HALFTONE_INFO ht = Request();
    // The controller is checked for null here although the options are null too.
    EXPECT_EQ(ZRKFindPrintMode(nullptr, &ht, nullptr), kZRKRrcNullController);
    EXPECT_EQ(ZRKGetBlackInkCode(nullptr), -1);
    EXPECT_EQ(ZRKReadAllResource(nullptr, nullptr), kZRKRrcNullArgument);
}

TEST_F(ZrkResReadControllerTest, MissingAndBrokenResources)
{
    // Most resources have one code for missing and one for broken. Missing offsets are reported as
    // bad dither data, and a missing configuration is no error, hence the 0.
    const struct {
        const char *what;
        int32_t id;
        bool remove; // else: replace by garbage
        int32_t code;
    } cases[] = {
        {"no index", qrtest::kZrkSampleIndex, true, kZRKRrcNoIndex},
        {"bad index", qrtest::kZrkSampleIndex, false, kZRKRrcBadIndex},
        {"no LUT", qrtest::kZrkSampleLut, true, kZRKRrcNoLut},
        {"bad LUT", qrtest::kZrkSampleLut, false, kZRKRrcBadLut},
        {"no SML", qrtest::kZrkSampleSml, true, kZRKRrcNoSml},
        {"bad SML", qrtest::kZrkSampleSml, false, kZRKRrcBadSml},
        {"no second SML", qrtest::kZrkSampleSml2, true, kZRKRrcNoSml2},
        {"bad second SML", qrtest::kZrkSampleSml2, false, kZRKRrcBadSml2},
        {"no rate", qrtest::kZrkSampleRate, true, kZRKRrcNoRate},
        {"bad rate", qrtest::kZrkSampleRate, false, kZRKRrcBadRate},
        {"no offsets", qrtest::kZrkSampleOffset, true, kZRKRrcBadDither},
        {"bad config", qrtest::kZrkSampleConfig, false, kZRKRrcBadConfig},
        {"no config", qrtest::kZrkSampleConfig, true, 0},
    };
    for (const auto &c : cases) {
        Restart();
        // The replacement bytes do not start with the container signature, so they count as a
        // plain resource and it is the parser that must refuse them.
        if (c.remove)
            resources_.erase(c.id);
        else
            resources_[c.id] = qrtest::hex("51 52 00 01 02 03 04 05 06 07 08 09");
        EXPECT_EQ(Run(), c.code) << c.what;
        // Success without a configuration leaves its parser null, so users of that getter must
        // expect null even after a good read.
        if (c.code == 0) {
            EXPECT_EQ(ZRKGetCfgRateParser(c_, 0), nullptr);
        }
    }
    // A configuration resource that is there but cannot be unpacked is corrupt, not absent.
    Restart();
    resources_[qrtest::kZrkSampleConfig] = qrtest::hex("7A CF 86 5C 7D 90 3C B9 04 00 00 00 00 00 00 00");
    EXPECT_EQ(Run(), kZRKRrcBadConfig);
}

TEST_F(ZrkResReadControllerTest, PackedResourcesReadLikePlainOnes)
{
    // Only these five are packed and the others stay plain, so a single run reads both forms side
    // by side. The map is changed before Run publishes it.
    for (int32_t id : {qrtest::kZrkSampleIndex, qrtest::kZrkSampleLut, qrtest::kZrkSampleSml,
                       qrtest::kZrkSampleUbecMatrix, qrtest::kZrkSampleConfig})
        resources_[id] = qrtest::ZrkCompressContainer(resources_[id]);
    ASSERT_EQ(Run(), 0);
    // These values come from inside two of the packed resources, which shows that the unpacked
    // bytes reached the parsers.
    EXPECT_EQ(ZRKGetLutColorGridNum(ZRKGetLutParser(c_, 0)), 5);
    EXPECT_EQ(ZRKGetDthResMgrUBECBlockSize(ZRKGetDthResMgr(c_, 0), 0, 1), 8);
}

TEST_F(ZrkResReadControllerTest, SwitchResourceTable)
{
    // Only kinds 1 and 2 give 1; in the first test they are the kinds asked for ids 10, 20 and 21.
    const int32_t expected[] = {0, 1, 1, 0, 0, 0, 0, 0};
    for (int32_t kind = 0; kind < 8; ++kind) EXPECT_EQ(ZRKCheckSwitchResource(kind), expected[kind]) << kind;
    // Kinds run from 0 to 7. Outside that range the answer is -1, which must not be taken for true
    // by a caller that tests for non-zero.
    EXPECT_EQ(ZRKCheckSwitchResource(8), -1);
    EXPECT_EQ(ZRKCheckSwitchResource(-1), -1);
}

TEST_F(ZrkResReadControllerTest, CreationFailures)
{
    EXPECT_EQ(ZRKCreateResReadController(nullptr, mgr_), nullptr);
    // Failing the very first allocation gives a null controller, and the slot then reports the
    // missing cache.
    host_.fail_alloc_at(1);
    EXPECT_EQ(ZRKCreateResReadController(host_.callbacks_ptr(), mgr_), nullptr);
    EXPECT_EQ(Slot(), kZRKSlotNoCache);
}

} // namespace
