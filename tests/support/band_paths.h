// The paths the band driver can take, as a test picks them: one thread, or the driver's own choice
// on a machine of 3, 4 or 8 usable cores (the per-ink workers or the dithering pipeline, with the
// conversion threads and ink groups those cores give). Tests that hold every path's stream against
// the one-thread stream share these.
#ifndef QRELL_TEST_SUPPORT_BAND_PATHS_H
#define QRELL_TEST_SUPPORT_BAND_PATHS_H

#include <cstdint>
#include <set>
#include <string>
#include <utility>

class CBandDriver;
struct tagHTINITSTRUCT;

namespace qrtest {

class StreamDecoder;

enum class BandPath { kOneThread, kCores3, kCores4, kCores8 };
inline constexpr BandPath kBandPaths[] = {BandPath::kOneThread, BandPath::kCores3, BandPath::kCores4,
                                          BandPath::kCores8};

const char *band_path_name(BandPath p);
// The usable cores a path stands for (0: one thread).
int band_path_cores(BandPath p);

// Sets the band driver's choices for a path (or a number of usable cores, 0 for one thread) and
// puts the settings before back.
class BandPathSettings {
public:
    explicit BandPathSettings(BandPath p) : BandPathSettings(band_path_cores(p)) {}
    explicit BandPathSettings(int cores);
    ~BandPathSettings();
    BandPathSettings(const BandPathSettings &) = delete;
    BandPathSettings &operator=(const BandPathSettings &) = delete;

private:
    int policy_, cores_, converters_, inks_;
};

// The job object's own band driver, as the production factory makes it (a factory for
// SetBandDriverFactoryForTests), noting in `production_driver_per_ink()` whether a driver it made
// took the per-ink path (set it false before the job).
CBandDriver *make_production_driver(tagHTINITSTRUCT *record);
bool &production_driver_per_ink();

// Inked dot positions of a stream: raster, dot.
using DotSet = std::set<std::pair<int64_t, int64_t>>;
// The first few places where two dot sets differ ("" where none).
std::string dot_differences(const DotSet &got, const DotSet &want);
// The inked dots of every plane of a decoded stream, together.
DotSet decoded_dots(const StreamDecoder &decoder);

} // namespace qrtest

#endif
