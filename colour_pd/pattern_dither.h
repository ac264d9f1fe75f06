// Pattern dither, a feature of the LUT kernel template (colour/lut_kernel.h): in an averaged block,
// a light tone of LUT ink 0 or 2 (non-zero and at most that ink's upper value in the block's LUT)
// takes the value of a second averaged lookup at a fixed offset in place of the random one, so
// light areas print an even pattern instead of noise. The fixed offset starts high in every call
// and moves towards the node with each second lookup; a run of blocks of one mean and class keeps
// the value of its first block.
#ifndef QRELL_COLOUR_PD_PATTERN_DITHER_H
#define QRELL_COLOUR_PD_PATTERN_DITHER_H

#include <cstdint>

#include "colour/lut_kernel.h"

namespace lutk {

// The offset a call starts from; it is shifted right by the trait's averaged-lookup shift before
// every second lookup: 3D 96, 48, 24, 12, 6, 3, 1, 0; 4D 16, 4, 1, 0.
template <class Dim>
struct PatternDitherStart;
template <>
struct PatternDitherStart<Lut3D> {
    static constexpr uint32_t kOffset = 0xC0;
};
template <>
struct PatternDitherStart<Lut4D> {
    static constexpr uint32_t kOffset = 0x40;
};

template <class Dim, int N>
class PatternDither : public FeatureBase {
    static_assert(N >= 3, "pattern dither acts on LUT inks 0 and 2");
    using Inks = InkLanes<N>;
    static constexpr int C = Dim::kChannels;

public:
    explicit PatternDither(const CallContext &ctx) : FeatureBase(ctx)
    {
        // Compared unsigned: a negative upper value lets every non-zero tone through.
        for (int cls = 0; cls < 2; ++cls) {
            upper_[cls][0] = static_cast<uint32_t>(ctx.luts[cls]->pattern_dither_upper[0]);
            upper_[cls][1] = static_cast<uint32_t>(ctx.luts[cls]->pattern_dither_upper[2]);
        }
    }

    template <class B, class R, class L>
    void Finish(const B &, R &res, const L &lookup)
    {
        if (!res.uniform) {
            valid_ = false;
            return;
        }
        const uint32_t v0 = Inks::LaneInk(res.lanes, 0), v2 = Inks::LaneInk(res.lanes, 2);
        const bool t0 = v0 != 0 && v0 <= upper_[res.cls][0];
        const bool t2 = v2 != 0 && v2 <= upper_[res.cls][1];
        if (t0 || t2) {
            if (!(valid_ && res.cls == prevClass_ && SameKey(res.mean))) {
                offset_ >>= Dim::kAveragedShift;
                // The averaged lookup at the fixed offset; generator state 0 adds no rounding.
                typename Inks::Lanes w;
                lookup(res.mean, res.cls, offset_ << Dim::kAveragedShift, 0, w);
                saved_[0] = Inks::LaneInk(w, 0);
                saved_[1] = Inks::LaneInk(w, 2);
            }
            if (t0) Inks::SetLaneInk(res.lanes, 0, saved_[0]);
            if (t2) Inks::SetLaneInk(res.lanes, 2, saved_[1]);
        }
        valid_ = t0 || t2;
        prevClass_ = res.cls;
        for (int c = 0; c < C; ++c) prevKey_[c] = res.runKey[c];
    }

private:
    bool SameKey(const uint32_t *mean) const
    {
        for (int c = 0; c < C; ++c)
            if (mean[c] != prevKey_[c]) return false;
        return true;
    }

    uint32_t upper_[2][2];
    uint32_t offset_ = PatternDitherStart<Dim>::kOffset;
    bool valid_ = false; // the block before took pattern-dither values
    uint8_t prevClass_ = 0;
    uint32_t prevKey_[C] = {};
    uint8_t saved_[2] = {}; // inks 0 and 2 of the last second lookup
};

} // namespace lutk

#endif
