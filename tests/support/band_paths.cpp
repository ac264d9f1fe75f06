/*
 * Puts the band driver on a chosen path for the length of a scope, and compares the dots that
 * streams hold. A path becomes a number of cores, which BandPathSettings hands to static setters
 * of CIntentX, undoing the change on destruction. Those settings outlive any one driver, so
 * overlapping scopes must end in reverse order.
 */
#include "support/band_paths.h"

#include "core/intent_x.h"
#include "support/stream_decoder.h"

namespace qrtest {

const char *band_path_name(BandPath p)
{
    switch (p) {
    case BandPath::kOneThread: return "one thread";
    case BandPath::kCores3: return "3 cores";
    case BandPath::kCores4: return "4 cores";
    default: return "8 cores";
    }
}

int band_path_cores(BandPath p)
{
    return p == BandPath::kCores3 ? 3 : p == BandPath::kCores4 ? 4 : p == BandPath::kCores8 ? 8 : 0;
}

// Each setter's return value is kept for the destructor to hand back. Zero cores passes policy 0,
// any other number passes -1.
BandPathSettings::BandPathSettings(int cores)
    : policy_(CIntentX::SetPerInkPolicyForTests(cores == 0 ? 0 : -1)),
      cores_(CIntentX::SetUsableCoresForTests(cores)),
      converters_(CIntentX::SetConvertersForTests(0)),
      inks_(CIntentX::SetInksPerWorkerForTests(0))
{}

BandPathSettings::~BandPathSettings()
{
    CIntentX::SetPerInkPolicyForTests(policy_);
    CIntentX::SetUsableCoresForTests(cores_);
    CIntentX::SetConvertersForTests(converters_);
    CIntentX::SetInksPerWorkerForTests(inks_);
}

CBandDriver *make_production_driver(tagHTINITSTRUCT *record)
{
    auto *driver = new CIntentX(record);
    // Once true the flag stays true, so one per-ink driver among several is enough to set it.
    production_driver_per_ink() = production_driver_per_ink() || driver->UsesParallelPath();
    return driver;
}

bool &production_driver_per_ink()
{
    static bool per_ink = false;
    return per_ink;
}

std::string dot_differences(const DotSet &got, const DotSet &want)
{
    std::string out;
    int shown = 0;
    for (const auto &d : got)
        if (want.count(d) == 0 && shown++ < 4)
            out += "extra dot " + std::to_string(d.second) + " at raster " + std::to_string(d.first) + "; ";
    for (const auto &d : want)
        if (got.count(d) == 0 && shown++ < 8)
            out += "missing dot " + std::to_string(d.second) + " at raster " + std::to_string(d.first) + "; ";
    return out;
}

// Colour is dropped: two planes inking the same place give one dot.
DotSet decoded_dots(const StreamDecoder &decoder)
{
    DotSet dots;
    for (const auto &[colour, plane] : decoder.planes())
        for (const auto &[y, row] : plane.rows)
            for (size_t x = 0; x < row.size(); ++x)
                if (row[x] != 0) dots.insert({y, static_cast<int64_t>(x)});
    return dots;
}

} // namespace qrtest
