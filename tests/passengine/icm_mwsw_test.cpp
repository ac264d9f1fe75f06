// The MW/SW end of the page on the sample model's MW/SW modes (sample_model_mwsw.h): the head
// tables of every pass compared nozzle by nozzle with a reference written from the marking rules,
// and pages through the engine's entry points decoded by the independent stream decoder: every
// dot once at its page column, and each pass's share of the rasters it shares printed through
// the word its horizontal offsets choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mle_fixture.h"
#include "support/engine_page.h"
#include "support/sample_model.h"
#include "support/sample_model_hpass.h"
#include "support/sample_model_mwsw.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;
using W = qrtest::SampleMwSw;

namespace {

// One pass of a mode, placed as its unit describes it (typed from the unit, not read back).
struct Pass {
    int32_t top;
    int16_t hpos, hpos2;
    bool mwsw; // an MW/SW pass (with the overlap layer's range)
    bool footer;
    int32_t first = 0, end = R::kHeadNozzles; // the nozzles it prints
};

// The normal passes stand every feed from a feed above the page up to G - feed, with G the
// largest multiple of the feed not above the page length; the MW/SW passes from G - feed / 2 on,
// a feed or (doubled) half a feed apart, while their head top lies on the page. The sub-raster
// offsets alternate from 1 over both sections; the second offsets are the section's, the MW/SW
// ones in turn from the first. In a footer mode the last of them on the page, at F (the last
// multiple of half a feed below the page length), is taken over by the footer pass, which stands
// kFooterRaise rasters higher with that pass's offsets and prints from its nozzle kFooterRaise on;
// otherwise the footer pass after them prints nothing.
// The body update then lets the footer pass start at the head top of a normal pass (or at its own
// nozzle 0 when that lies above it) that has its offset and another second offset, when that
// normal pass comes after the last one whose nozzles all lie above the footer pass's head top and
// no MW/SW pass has its offset and another second offset.
std::vector<Pass> passes_of(const W::Mode &wm, int32_t length)
{
    const int32_t g = length / W::kFeed * W::kFeed;
    std::vector<Pass> out;
    for (int32_t t = -W::kFeed; t <= g - W::kFeed; t += W::kFeed)
        out.push_back({t, static_cast<int16_t>(1 + out.size() % 2), W::kNormalHpos2, false, false});
    const int16_t *hpos2 = wm.doubled ? W::kDoubledMwSwHpos2 : W::kMwSwHpos2;
    const size_t cycle = wm.doubled ? std::size(W::kDoubledMwSwHpos2) : std::size(W::kMwSwHpos2);
    for (int32_t t = g - W::kHalfFeed, j = 0; t < length; t += wm.doubled ? W::kHalfFeed : W::kFeed, ++j) {
        const bool footer = wm.footer && t + W::kHalfFeed >= length;
        out.push_back({t, static_cast<int16_t>(1 + out.size() % 2), hpos2[size_t(j) % cycle], !footer, footer});
        if (footer) {
            out.back().top -= W::kFooterRaise;
            out.back().first = W::kFooterRaise;
        }
    }
    if (!wm.footer || !out.back().footer) return out;
    Pass &f = out.back();
    size_t after = 0; // the first normal pass after the last one above the footer pass (not pass 0)
    for (size_t q = 1; q < out.size() && !out[q].mwsw && !out[q].footer; ++q)
        if (out[q].top + R::kHeadNozzles - 1 < f.top) after = q + 1;
    if (after == 0) return out;
    for (size_t q = after; !out[q].mwsw && !out[q].footer; ++q) {
        bool partner = false;
        for (const Pass &m : out) partner |= m.mwsw && m.hpos == out[q].hpos && m.hpos2 != out[q].hpos2;
        if (!partner && f.hpos == out[q].hpos && f.hpos2 != out[q].hpos2)
            f.first = std::min(f.first, std::max(out[q].top - f.top, 0));
    }
    return out;
}

size_t passes_where(const std::vector<Pass> &ps, bool Pass::*flag, bool value)
{
    size_t n = 0;
    for (const Pass &p : ps) n += p.*flag == value;
    return n;
}

// A footer mode refuses a page whose length is a multiple of the feed: no MW/SW pass above F.
bool refused(const W::Mode &wm, int32_t length)
{
    return wm.footer && length % W::kFeed == 0;
}

bool covers(const Pass &p, int32_t raster)
{
    return raster >= p.top + p.first && raster < p.top + p.end;
}

// What nozzle n of pass a does, from the marking rules. A raster that another pass prints on the
// same sub-raster with another second offset is pending (5) in both passes. The MW/SW overlap
// layer has a pass at every MW/SW pass, printing its first kOverlapNozzles: where such a pass of
// the partner covers the raster, this pass prints it through the layer's mask for the passes it
// shares with (the second mask with kind 7, the first with kind 8); otherwise, where this pass is
// an MW/SW pass and the raster lies in its own overlap range, through the layer's mask for its own
// pass (the first with kind 7, the second with kind 8). Every other nozzle prints whole (1).
uint8_t expected_code(const W::Mode &wm, const std::vector<Pass> &ps, size_t a, int32_t n)
{
    const uint8_t own = wm.overlap_kind == 7 ? 6 : 7, other = wm.overlap_kind == 7 ? 7 : 6;
    const Pass &p = ps[a];
    const int32_t raster = p.top + n;
    if (!covers(p, raster)) return 0;
    for (const Pass &q : ps) {
        if (q.hpos != p.hpos || q.hpos2 == p.hpos2 || !covers(q, raster)) continue;
        if (q.mwsw && raster - q.top < W::kOverlapNozzles) return other;
        if (p.mwsw && n < W::kOverlapNozzles) return own;
        return 5;
    }
    return 1;
}

enum class Share { whole, word, complement };

// The mask a code puts on the pass's line: a pending raster goes through the word when the
// pass's two offsets are equal and through its complement when not; the first mask of a word
// pattern is the word, the second its complement.
Share share_of(const Pass &p, uint8_t code)
{
    switch (code) {
    case 5: return p.hpos == p.hpos2 ? Share::word : Share::complement;
    case 6: return Share::word;
    case 7: return Share::complement;
    default: return Share::whole;
    }
}

std::vector<uint8_t> colour_codes()
{
    return qrtest::sample_plane_codes(R::kModes[0]);
}

qrtest::EnginePageRun print(const Bytes &model, const W::Mode &wm, const qrtest::DotPage &pg, int32_t left)
{
    qrtest::EngineJobSetup j;
    j.key = W::key(wm);
    j.left_offset = left;
    return qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
}

// Page lengths around the grid points that move the sections: a page shorter than a feed, pages
// ending on, just before and just after a grid point and half a feed past it.
const int32_t kLengths[] = {30, 89, 90, 134, 135, 136, 200, 250, 269, 270, 271, 407};
// Those the pages are printed with (271: a footer mode's one MW/SW pass, the body update moving
// its footer pass's first nozzle).
const int32_t kPageLengths[] = {30, 89, 90, 136, 269, 271, 407};

} // namespace

namespace mletest {

// Every pass of the schedule: its head top and offsets, and the code of each of its nozzles as
// the reference above gives it; in the modes without footer passes the footer pass after them
// marks nothing. Over the lengths the pending code and both overlap codes occur. A footer mode
// refuses the lengths that leave no MW/SW pass above its footer pass.
TEST_F(SchedulerTest, MwSwPassesMarkTheRastersTheyShare)
{
    const Bytes model = qrtest::sample_engine_model();
    for (const W::Mode &wm : W::kModes) {
        int seen[8] = {};
        for (int32_t length : kLengths) {
            SCOPED_TRACE(testing::Message() << wm.name << ", length " << length);
            close();
            ASSERT_EQ(open(model, W::key(wm), R::kPaperSources[0]), 0);
            std::vector<uint8_t> codes;
            for (int p = 0; p < R::kModes[0].planes; ++p) codes.push_back(R::kLineCodes[p]);
            ASSERT_EQ(page(length, codes), 0);
            int32_t v_pos = 0;
            mle->pass_index = 0; // as at a page start
            if (refused(wm, length)) {
                EXPECT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), 246);
                MLE_EndPage(mle);
                continue;
            }
            ASSERT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), 0);
            const std::vector<Pass> ps = passes_of(wm, length);
            const Schedule &s = mle->schedule;
            EXPECT_EQ(s.normal_passes,
                      int32_t(passes_where(ps, &Pass::mwsw, false) - passes_where(ps, &Pass::footer, true)));
            EXPECT_EQ(s.mwsw_passes, int32_t(passes_where(ps, &Pass::mwsw, true)));
            EXPECT_EQ(s.footer_passes, 1);
            const size_t total = ps.size() + (wm.footer ? 0 : 1);
            ASSERT_EQ(MLE_TotalPasses(mle), int32_t(total));
            uint8_t finished = 0;
            for (size_t a = 0; a < total; ++a) {
                SCOPED_TRACE(testing::Message() << "pass " << a);
                ASSERT_FALSE(finished);
                const HeadTable &h = mle->head_table;
                std::string got, want;
                for (int32_t n = 0; n < R::kHeadNozzles; ++n) {
                    got += char('0' + h.nozzle_code[n]);
                    want += a < ps.size() ? char('0' + expected_code(wm, ps, a, n)) : '0';
                    ++seen[h.nozzle_code[n] & 7];
                }
                EXPECT_EQ(got, want);
                if (a < ps.size()) {
                    EXPECT_EQ(h.pass_head_top, ps[a].top);
                    EXPECT_EQ(h.head_pass_entries[0].hpos, ps[a].hpos);
                    EXPECT_EQ(h.head_pass_entries[0].hpos2, ps[a].hpos2);
                }
                ASSERT_EQ(MLE_Next(mle, &v_pos, &finished), 0);
            }
            EXPECT_TRUE(finished);
            MLE_EndPage(mle);
        }
        EXPECT_GT(seen[5], 0) << wm.name;
        EXPECT_GT(seen[6], 0) << wm.name;
        EXPECT_GT(seen[7], 0) << wm.name;
    }
}

} // namespace mletest

// The pages of each mode are one case.
class IcmMwSwEndToEnd : public testing::TestWithParam<size_t> {
protected:
    const W::Mode &wm = W::kModes[GetParam()];
};

INSTANTIATE_TEST_SUITE_P(Modes, IcmMwSwEndToEnd, testing::Range<size_t>(0, std::size(W::kModes)),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return "EngineKey" + std::to_string(W::kModes[i.param].engine_key_0);
                         });

// Random pages of the printed lengths in every mode, with left offsets inside and across bytes (which turn the word
// patterns at page start): every dot once at its page column.
TEST_P(IcmMwSwEndToEnd, PagesPrintEveryDotOnceAtItsPageColumn)
{
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = colour_codes();
    const int32_t lefts[] = {0, 1, 6, 17};
    uint32_t seed = 6400 + uint32_t(GetParam() * std::size(kPageLengths));
    for (int32_t length : kPageLengths) {
        // The offsets in turn over the cases, a length's modes taking different ones.
        const int32_t left = lefts[(seed + GetParam()) % 4];
        SCOPED_TRACE(testing::Message() << wm.name << ", length " << length << ", left offset " << left);
        qrtest::DotPage pg(R::kModes[0].planes, length, 37);
        std::mt19937 rng(seed++);
        for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
        const qrtest::EnginePageRun run = print(model, wm, pg, left);
        EXPECT_EQ(run.leaked, 0u);
        if (refused(wm, length)) {
            EXPECT_NE(run.status, 0);
            continue;
        }
        ASSERT_EQ(run.status, 0);
        qrtest::DecoderOptions opt;
        opt.nozzle_pitch = qrtest::SampleHorizontalPasses::kPitch;
        opt.start_position = run.start;
        qrtest::StreamDecoder d(opt);
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), left), "");
    }
}

// Which pass prints which share of a raster it shares. A sub-raster line holds the page columns
// of its sub-raster two dot places apart (the passes print at the page's resolution), so the
// word's byte 0xC0 lets through, of every four page columns from the left, the first of each
// sub-raster (columns 0 and 1) and its complement the others (2 and 3). A page inked on the
// word's columns only is printed by the lines that print whole or through the word, one inked on
// the others by those that print whole or through the complement: each such pass and nozzle of the
// reference prints one line of each colour with its half of the sub-raster's dots, and no other
// line prints. In a footer mode this is what shows the footer pass at work: the pass above it
// covers its rasters on the page too, so a footer pass printing nothing would still leave every
// dot printed once.
TEST_P(IcmMwSwEndToEnd, EachPassPrintsItsShareThroughTheWordItsOffsetsChoose)
{
    static_assert(W::kWordPattern == 0xC0, "the inked columns below follow the word");
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = colour_codes();
    const int dots = 40;
    for (int32_t length : {136, 269, 271})
        for (const Share inked : {Share::word, Share::complement}) {
            SCOPED_TRACE(testing::Message() << wm.name << ", length " << length << ", inked for the "
                                            << (inked == Share::word ? "word" : "complement"));
            qrtest::DotPage pg(R::kModes[0].planes, length, dots);
            for (int p = 0; p < pg.planes; ++p)
                for (int y = 0; y < length; ++y)
                    for (int x = 0; x < dots; ++x) pg.at(p, y, x) = (x % 4 < 2) == (inked == Share::word) ? 3 : 0;
            const qrtest::EnginePageRun run = print(model, wm, pg, 0);
            ASSERT_EQ(run.status, 0);
            qrtest::DecoderOptions opt;
            opt.start_position = run.start;
            opt.record_lines = true;
            qrtest::StreamDecoder d(opt);
            ASSERT_TRUE(d.decode(run.stream)) << d.error();
            EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), 0), "");
            const std::vector<Pass> ps = passes_of(wm, length);
            std::multiset<std::string> want, got;
            auto line = [](int64_t top, int64_t nozzle, int colour, uint64_t n) {
                return "pass at " + std::to_string(top) + " nozzle " + std::to_string(nozzle) + " colour " +
                       std::to_string(colour) + ": " + std::to_string(n) + " dots";
            };
            int shared = 0;
            for (size_t a = 0; a < ps.size(); ++a)
                for (int32_t n = 0; n < R::kHeadNozzles; ++n) {
                    const int32_t raster = ps[a].top + n;
                    const uint8_t code = expected_code(wm, ps, a, n);
                    const Share share = share_of(ps[a], code);
                    if (code == 0 || raster < 0 || raster >= length || (share != Share::whole && share != inked))
                        continue;
                    shared += share != Share::whole;
                    for (uint8_t c : colours) want.insert(line(ps[a].top, n, c, dots / 4));
                }
            EXPECT_GT(shared, 0);
            for (const qrtest::PrintedLine &l : d.printed_lines())
                got.insert(line(l.raster - int64_t(l.row), l.row, l.colour, l.dots));
            EXPECT_EQ(got, want);
        }
}
