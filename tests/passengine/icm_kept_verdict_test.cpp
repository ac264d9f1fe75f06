// The model check's verdict kept for the job: the engine instance lives for the job, and a page
// start whose coverage walk would read what the last passing walk read takes that verdict without
// walking. Pages of one job that are one page again walk once and print the stream they print when
// each page walks; anything the walk reads, changed between two pages, is judged again: the second
// page of a change that makes its schedule unsound is refused as a job of that page alone refuses
// it, and any other change is walked again (counted through the instance's count of walks).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "irac.h"
#include "passengine/icm_engine.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/sample_model_footer.h"
#include "support/sample_model_mask_shift.h"
#include "support/sample_model_masks.h"
#include "support/sample_model_mwsw.h"
#include "support/sample_model_sharing.h"
#include "support/sample_model_split_ink.h"
#include "support/sample_model_two_heads.h"

namespace {

using qrtest::Bytes;
using R = qrtest::SampleResource;
using Inks = std::vector<uint8_t>;

const Inks kInks = {1, 2, 3, 0};

// Weave 0: the colour mode at 600 x 600, high speed (one pass, no overlap); weave 1: the same without
// high speed (one pass whose last four nozzles overlap the next pass's first through mask index 0).
uint32_t weave_key(int weave)
{
    return R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, weave == 0 ? 1 : 0);
}

// Pages of one job through the entry points: each page starts with the host's inks, takes `sent`
// rasters of random dots in bands of two (a roll page grows past its length) and ends.
class Job {
public:
    Job(const Bytes &model, uint32_t key, int32_t paper_source, int32_t length, int planes = 4)
        : records_(key, paper_source, 4, length, planes),
          length_(length)
    {
        stub_.set_resource(IRAC_RESOURCE_MODEL, model);
        status_ = records_.start(&h_, stub_.common());
    }
    ~Job() { end(); }
    // Ends the job: the blocks it left allocated.
    size_t end()
    {
        IRAC_EndJob(h_);
        h_ = nullptr;
        return stub_.live_blocks();
    }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;

    int32_t status() const { return status_; }
    irac::IcmInstance &inst() { return *reinterpret_cast<irac::IcmInstance *>(h_); }
    int64_t walks() { return inst().coverage_walks; }
    const Bytes &stream() const { return stub_.bytes(); }

    // The page's start status, or the first failing status after it. The page's length is set to
    // each of `set` in turn after the page start (`forget`: with the kept verdicts forgotten).
    int32_t page(const Inks &inks, int32_t sent = -1, int32_t left = 0, const std::vector<int32_t> &set = {},
                 bool forget = false)
    {
        if (sent < 0) sent = length_;
        int8_t codes[32] = {};
        for (size_t p = 0; p < inks.size() && p < 32; ++p) codes[p] = static_cast<int8_t>(inks[p]);
        started_ = IRAC_StartPage(h_, left, codes);
        if (started_ != 0) return started_;
        for (int32_t length : set) {
            if (forget) inst().verdict_kept = 0;
            const int32_t st = IRAC_SetValue(h_, IRAC_SET_LENGTH, &length);
            if (st != 0) return st;
        }
        const int planes = records_.pd.plane_count;
        const size_t stride = size_t(records_.pd.line_bytes);
        std::vector<uint8_t> rows(2 * size_t(planes) * stride);
        uint8_t *lines[2] = {rows.data(), rows.data() + size_t(planes) * stride};
        int32_t st = 0;
        for (int32_t y = 0; st == 0 && y < sent; y += 2) {
            for (uint8_t &b : rows) b = static_cast<uint8_t>(rng_() & 0xFF);
            IRACS_RASTERDATA band{};
            band.lines = lines;
            band.stride = static_cast<uint32_t>(stride);
            band.first_raster = y;
            band.count = static_cast<int16_t>(std::min(2, sent - y));
            st = IRAC_DrawData(h_, &band);
        }
        return st != 0 ? st : IRAC_EndPage(h_);
    }
    int32_t started() const { return started_; }

private:
    qrtest::QrfStub stub_;
    qrtest::EngineJobRecords records_;
    int32_t length_;
    IRAC_INSTANCE_DEF *h_ = nullptr;
    int32_t status_ = 0, started_ = 0;
    std::mt19937 rng_{4711};
};

// The parsed unit the job's schedules are built from.
irac::MwUnit &job_unit(irac::IcmInstance &inst)
{
    irac::MleResourceData &r = *inst.scheduler->resource;
    return r.mw_units[r.mw_unit_index[0]];
}

// The job's first mask entry with rows.
irac::MaskEntry *first_rows(irac::IcmInstance &inst)
{
    for (int32_t e = 0; e < inst.masks.entry_count; ++e)
        if (inst.masks.dispol_entries[e].first_mask) return &inst.masks.dispol_entries[e];
    return nullptr;
}

// The weave whose layer from raster 3000 loses dots.
Bytes late_layer_model()
{
    return qrtest::write_model_resource(qrtest::sample_late_layer_model_desc());
}

} // namespace

// Three pages of one job on each kind of mode (weaves with and without masks, footer and MW/SW
// sections, masks shifted by colour, split inks, line sharing, two heads): the schedule is walked at
// the first page's start alone, and the job's stream is the stream of the same job whose every page
// walks (its kept verdict forgotten before each page start).
TEST(KeptVerdict, PagesOfOneJobWalkOnceAndPrintAsIfEachPageWalked)
{
    using F = qrtest::SampleFooter;
    using MW = qrtest::SampleMwSw;
    using PM = qrtest::SamplePassMasks;
    using T = qrtest::SampleTwoHeads;
    const Bytes sample = qrtest::sample_engine_model();
    const Bytes two_heads = qrtest::write_model_resource(qrtest::sample_two_head_model_desc());
    const struct {
        const char *name;
        const Bytes &model;
        uint32_t key;
        int32_t length;
    } cases[] = {
        {"one-pass weave", sample, weave_key(0), 500},
        {"one-pass weave with overlap masks", sample, weave_key(1), 500},
        {"four-pass weave at 1200 x 1200", sample,
         R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[2].engine_key_1, 0), 900},
        {"footer sections", sample, F::key(), 400},
        {"F-trans sections", sample, F::key(F::kTransEngineKey), 400},
        {"MW/SW passes", sample, MW::key(MW::kModes[1]), 500},
        {"parity word masks", sample, PM::key(PM::kModes[2]), 500},
        {"masks shifted by colour", sample, qrtest::SampleMaskShift::key(), 500},
        {"split inks", sample, qrtest::SampleSplitInk::key(), 500},
        {"line sharing", sample, qrtest::SampleLineSharing::key(qrtest::SampleLineSharing::kEngineKey), 500},
        {"two heads", two_heads, T::key(), 700},
    };
    // Three pages; with `forget`, the kept verdict forgotten before each page start.
    struct Pages {
        Bytes stream;
        int64_t walks = 0;
    };
    const auto three_pages = [](const Bytes &model, uint32_t key, int32_t length, bool forget) {
        Pages out;
        Job job(model, key, 1, length);
        EXPECT_EQ(job.status(), 0);
        if (job.status() != 0) return out;
        for (int page = 0; page < 3; ++page) {
            if (forget) job.inst().verdict_kept = 0;
            EXPECT_EQ(job.page(kInks), 0);
        }
        out.stream = job.stream();
        out.walks = job.walks();
        return out;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Pages kept = three_pages(c.model, c.key, c.length, false);
        const Pages walked = three_pages(c.model, c.key, c.length, true);
        EXPECT_EQ(kept.walks, 1);
        EXPECT_EQ(walked.walks, 3);
        EXPECT_TRUE(kept.stream == walked.stream) << "the stream differs from the walked pages' stream";
        EXPECT_FALSE(kept.stream.empty());
    }
}

namespace {

// A job whose second page starts after `change` (made between the pages): that page's status, and
// whether it walked the schedule again.
struct Second {
    int32_t first = -1, second = -1;
    int64_t walks_before = 0, walks_after = 0;
};
Second second_page(const Bytes &model, uint32_t key, int32_t length, const Inks &first_inks, const Inks &second_inks,
                   const std::function<void(irac::IcmInstance &)> &change, int32_t paper_source = 1)
{
    Job job(model, key, paper_source, length);
    Second out;
    EXPECT_EQ(job.status(), 0);
    if (job.status() != 0) return out;
    out.first = job.page(first_inks);
    out.walks_before = job.walks();
    if (change) change(job.inst());
    out.second = job.page(second_inks);
    out.walks_after = job.walks();
    EXPECT_EQ(job.end(), 0u);
    return out;
}

} // namespace

// What the walk reads, changed between two pages, makes the second page's start walk again; where
// the change makes the second page unsound, it is refused (249) as its own job refuses it.
//   planes:   an ink-change table that gives ink 2 ink 1's printer code prints a page without ink 2
//             (ink 1 sent twice in its place), and refuses one with it; inks sent in another order;
//   schedule: the parsed weave's layer that prints through a first mask alone moved from raster
//             3000 up into the page;
//   model:    the mask definition made a kind without rows (both passes print the shared rasters
//             whole);
//   masks:    the first pass's mask rows let every dot through (their partner still prints its own);
//   length:   a sheet long enough to reach a layer from raster 3000 that prints through a first mask
//             alone;
//   mode:     a mode switch the walk's callbacks read (the curing report's feature bit);
//   width:    lines of fewer bytes (the bytes each line of the walk judges);
//   walk:     the whole walk in place of the periodic one (the test seam).
TEST(KeptVerdict, AChangeBetweenPagesThatTheWalkReadsIsJudgedAgain)
{
    const qrtest::ModelDesc sound = qrtest::sample_engine_model_desc();
    const Bytes sample = qrtest::write_model_resource(sound);
    // Ink 2 under ink 1's printer code.
    qrtest::ModelDesc shared = sound;
    uint8_t ink_1_code = 0;
    for (size_t i = 0; i < shared.ink_change_input.size(); ++i)
        if (shared.ink_change_input[i] == 1) {
            ink_1_code = shared.ink_change_output[i];
            break;
        }
    for (size_t i = 0; i < shared.ink_change_input.size(); ++i)
        if (shared.ink_change_input[i] == 2) shared.ink_change_output[i] = ink_1_code;
    const Bytes shared_ink = qrtest::write_model_resource(shared);
    const Bytes late = late_layer_model();
    // Each case's first page must print and its second one must start with `code`.
    const Inks ink_1_twice = {1, 3, 0, 1}, reordered = {2, 1, 3, 0};
    const struct {
        const char *name;
        const Bytes &model;
        uint32_t key;
        int32_t length;
        Inks first, second;
        std::function<void(irac::IcmInstance &)> change;
        int32_t code;
    } cases[] = {
        {"planes: ink 2 under ink 1's code", shared_ink, weave_key(1), 500, ink_1_twice, kInks, nullptr,
         irac::MLE_ERR_UNIT},
        {"planes: inks in another order", sample, weave_key(1), 500, kInks, reordered, nullptr, 0},
        {"schedule: the late layer moved up the page", late, weave_key(1), 2000, kInks, kInks,
         [](irac::IcmInstance &inst) {
             irac::MwUnit &u = job_unit(inst);
             for (int32_t i = 0; i < u.layer_count; ++i)
                 if (u.layers[i].kind == 13) {
                     u.layers[i].first_top = 500;
                     u.layers[i].last_top = 1200;
                 }
         },
         irac::MLE_ERR_UNIT},
        {"model: a mask kind without rows", sample, weave_key(1), 500, kInks, kInks,
         [](irac::IcmInstance &inst) { inst.icm_resource->mask_defs[0].mask_kind = 0x4000; }, irac::MLE_ERR_UNIT},
        {"masks: first mask rows that let every dot through", sample, weave_key(1), 500, kInks, kInks,
         [](irac::IcmInstance &inst) {
             irac::MaskEntry *e = first_rows(inst);
             ASSERT_NE(e, nullptr);
             std::fill(e->first_mask, e->first_mask + int64_t(e->rows) * e->row_bytes, uint8_t(0xFF));
         },
         irac::MLE_ERR_UNIT},
        {"length: a sheet reaching the late layer", late, weave_key(1), 2000, kInks, kInks,
         [](irac::IcmInstance &inst) { inst.print_data.page_length = 6000; }, irac::MLE_ERR_UNIT},
        {"mode: the curing report's switch", sample, weave_key(1), 500, kInks, kInks,
         [](irac::IcmInstance &inst) { inst.icm_resource->mode_flags ^= 1u << 14; }, 0},
        {"width: lines of two bytes", sample, weave_key(1), 500, kInks, kInks,
         [](irac::IcmInstance &inst) { inst.sub_line_bytes = 2; }, 0},
        {"walk: the whole walk", sample, weave_key(1), 500, kInks, kInks,
         [](irac::IcmInstance &inst) { inst.coverage_walk = irac::MleWalk::full; }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Second s = second_page(c.model, c.key, c.length, c.first, c.second, c.change);
        EXPECT_EQ(s.first, 0);
        EXPECT_EQ(s.walks_before, 1);
        EXPECT_EQ(s.second, c.code);
        EXPECT_EQ(s.walks_after, 2) << "the second page took the first one's verdict";
        // Nothing changed: one walk for both pages.
        const Second same = second_page(c.model, c.key, c.length, c.first, c.first, nullptr);
        EXPECT_EQ(same.second, 0);
        EXPECT_EQ(same.walks_after, 1);
    }
}

// A roll page is judged at its start and again as it grows: a roll of a hundred rasters (shorter
// than a head's span, so it grows before its first pass) on the weave whose layer from raster 3000
// prints through a first mask alone prints while it stays short, and is refused as it grows to 6000
// rasters on the next page, whose start takes the first page's verdict.
TEST(KeptVerdict, ARollGrownPastWhatItsStartJudgedIsJudgedAgain)
{
    Job job(late_layer_model(), weave_key(1), 3, 100);
    ASSERT_EQ(job.status(), 0);
    EXPECT_EQ(job.page(kInks), 0);
    const int64_t walks = job.walks();
    EXPECT_GE(walks, 1);
    EXPECT_EQ(job.page(kInks, 6000), irac::MLE_ERR_UNIT);
    EXPECT_EQ(job.started(), 0) << "the second page's start is the first one's";
    EXPECT_GT(job.walks(), walks);
}

// A page whose length is set after its start, before its first pass, has a schedule for each
// length, each walked before a pass goes out: pages of one job whose lengths are set so walk each
// schedule once in the job, and print the stream of the same job whose every schedule walks. The
// job object sets a page's length at its start for the margin cut, as its top skip ends (the
// length it started with where the page's ink starts on its first row), and for the margin cut
// again where the top skip shortened the page past the cut: up to three lengths; a top skip that
// differs from page to page sets other lengths.
TEST(KeptVerdict, PagesWhoseLengthIsSetAfterTheirStartWalkEachScheduleOnce)
{
    const Bytes sample = qrtest::sample_engine_model();
    using Lengths = std::vector<std::vector<int32_t>>; // set on each page, in turn
    const struct {
        const char *name;
        Lengths set;
        int64_t walks; // in the job
    } cases[] = {
        {"shorter", {{400}, {400}, {400}}, 2},
        {"longer", {{600}, {600}, {600}}, 2},
        {"the length it started with", {{500}, {500}, {500}}, 1},
        {"three lengths on each page", {{480, 460, 440}, {480, 460, 440}, {480, 460, 440}}, 4},
        {"another length on each page", {{400}, {300}, {200}, {100}, {450}, {400}}, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = [&](bool forget) {
            Job job(sample, weave_key(1), 1, 500);
            EXPECT_EQ(job.status(), 0);
            for (const std::vector<int32_t> &set : c.set) {
                if (forget) job.inst().verdict_kept = 0;
                EXPECT_EQ(job.page(kInks, std::min(500, set.back()), 0, set, forget), 0);
            }
            return std::make_pair(job.walks(), job.stream());
        };
        const auto kept = pages(false);
        const auto walked = pages(true);
        int64_t schedules = 0;
        for (const std::vector<int32_t> &set : c.set) schedules += 1 + int64_t(set.size());
        EXPECT_EQ(kept.first, c.walks);
        EXPECT_EQ(walked.first, schedules);
        EXPECT_TRUE(kept.second == walked.second) << "the stream differs from the walked pages' stream";
    }
}
