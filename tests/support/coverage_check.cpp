/*
 * Keeps, for each plane, sub-raster and raster of a page, the list of nozzle marks that landed
 * there, and afterwards names the places whose marks do not add up to one full print. The walk
 * drives a scheduler pass by pass and hands its nozzles to add_code, which turns codes into marks
 * for add. Marks outside the page go to a separate list of texts. faults reads both stores without
 * changing them, so it is asked once the feeding is done.
 */
#include "support/coverage_check.h"

#include <algorithm>

#include "passengine/mle_scheduler.h"

namespace qrtest {
namespace {

const char *name(Print p)
{
    switch (p) {
    case Print::whole: return "whole";
    case Print::first_mask: return "first mask";
    default: return "second mask";
    }
}

std::string describe(int plane, int32_t raster, int sub, int subs, const char *what)
{
    return "plane " + std::to_string(plane) + " raster " + std::to_string(raster) +
           (subs > 1 ? " sub-raster " + std::to_string(sub) : std::string()) + ": " + what;
}

} // namespace

// Every place gets an empty list up front, so one that no nozzle reaches can still be reported.
// With 2 planes, 2 sub-rasters and 100 rasters there are 400 lists, and plane 1, sub-raster 0,
// raster 5 is list (1 * 2 + 0) * 100 + 5 = 205.
CoverageCheck::CoverageCheck(int planes, int32_t page_length, int sub_rasters)
    : planes_(planes),
      page_length_(page_length),
      subs_(sub_rasters),
      marks_(size_t(planes) * size_t(sub_rasters) * size_t(page_length))
{}

void CoverageCheck::add(int32_t pass, int plane, int32_t raster, Print how, int16_t mask, int32_t row, int sub)
{
    if (plane < 0 || plane >= planes_ || raster < 0 || raster >= page_length_ || sub < 0 || sub >= subs_) {
        outside_.push_back(describe(plane, raster, sub, subs_, "printed outside the page") + " by pass " +
                           std::to_string(pass));
        return;
    }
    marks_[(size_t(plane) * size_t(subs_) + size_t(sub)) * size_t(page_length_) + size_t(raster)].push_back(
        {pass, how, mask, row});
}

void CoverageCheck::add_code(int32_t pass, int plane, int32_t raster, uint8_t code, int16_t mask, int32_t row, int sub)
{
    // The top bit is dropped before the choice, so 0x82 counts as code 2.
    switch (code & 0x7F) {
    case 1: add(pass, plane, raster, Print::whole, mask, row, sub); break;
    case 2:
    case 6: add(pass, plane, raster, Print::first_mask, mask, row, sub); break;
    case 3:
    case 7: add(pass, plane, raster, Print::second_mask, mask, row, sub); break;
    default: break;
    }
}

std::vector<std::string> CoverageCheck::faults(size_t limit) const
{
    // Prints outside the page come first and use up the limit before any raster is looked at.
    std::vector<std::string> out(outside_.begin(), outside_.begin() + std::min(limit, outside_.size()));
    for (int line = 0; line < planes_ * subs_ && out.size() < limit; ++line)
        for (int32_t r = 0; r < page_length_ && out.size() < limit; ++r) {
            const int plane = line / subs_, sub = line % subs_;
            const std::vector<Mark> &m = marks_[size_t(line) * size_t(page_length_) + size_t(r)];
            if (m.size() == 1 && m[0].how == Print::whole) continue;
            // A shared raster needs one mark of each mask from two different passes. The index
            // must not be negative, so marks left at add's default of -1 never form a pair.
            if (m.size() == 2 && m[0].pass != m[1].pass && m[0].mask == m[1].mask && m[0].mask >= 0 &&
                m[0].row == m[1].row &&
                ((m[0].how == Print::first_mask && m[1].how == Print::second_mask) ||
                 (m[0].how == Print::second_mask && m[1].how == Print::first_mask)))
                continue;
            std::string what = m.empty() ? "not printed" : "printed by";
            for (const Mark &k : m)
                what += " [pass " + std::to_string(k.pass) + " " + name(k.how) + " mask " + std::to_string(k.mask) +
                        " row " + std::to_string(k.row) + "]";
            out.push_back(describe(plane, r, sub, subs_, what.c_str()));
        }
    return out;
}

std::string add_pass_walk(irac::MleScheduler *m, CoverageCheck &check, int32_t variant)
{
    int32_t v_pos = 0;
    // Reset before the table is built, so a scheduler that was already walked can be walked again.
    m->pass_index = 0; // as at a page start
    if (const int32_t st = irac::MLE_CreateSchedulingTable(m, variant, &v_pos); st != 0)
        return "schedule refused with " + std::to_string(st);
    uint8_t finished = 0;
    // The pass number is counted here, not read from the scheduler; MLE_Next sets the flag that
    // ends the loop.
    for (int32_t pass = 0; !finished; ++pass) {
        // The engine prints a pass where the scheduler's vertical position says.
        if (v_pos != m->head_table.pass_head_top)
            return "pass " + std::to_string(pass) + ": v_pos " + std::to_string(v_pos) + " but head top " +
                   std::to_string(m->head_table.pass_head_top);
        for (int16_t head = 0; head < m->resource->head_count; ++head)
            for (int16_t plane = 0; plane < m->plane_count; ++plane) {
                irac::NozzleInfo *ni = nullptr;
                irac::MLE_GetNozzleInfo(m, head, plane, &ni);
                for (int32_t i = ni->first_nozzle; i < ni->end_nozzle; ++i) {
                    const int32_t k = i - ni->first_nozzle;
                    // The raster uses the nozzle's absolute index, the arrays the index from the
                    // first nozzle: with first_nozzle 4, first_raster 10 and pitch 2, nozzle 4
                    // prints raster 18 with codes[0]. hpos counts from 1, sub-rasters from 0.
                    check.add_code(pass, plane, ni->first_raster + ni->pitch * i, ni->codes[k], ni->masks[k],
                                   ni->offsets[k], ni->hpos - 1);
                }
            }
        if (const int32_t st = irac::MLE_Next(m, &v_pos, &finished); st != 0)
            return "pass " + std::to_string(pass) + ": next refused with " + std::to_string(st);
    }
    return {};
}

} // namespace qrtest
