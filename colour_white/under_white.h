// Under-white, a feature of the LUT kernel template (colour/lut_kernel.h) for four-channel input:
// the white underbase ink (the buffer's clear position) is cleared where the input carries no
// colour, unless the pixel's attribute protects it. It acts last in the chain, after user colour
// and pattern dither, so a blank pixel ends without underbase whatever they gave it.
#ifndef QRELL_COLOUR_WHITE_UNDER_WHITE_H
#define QRELL_COLOUR_WHITE_UNDER_WHITE_H

#include <cstdint>

#include "colour/intermediate_data.h"
#include "colour/lut_kernel.h"

namespace lutk {

template <class Dim, int N>
class UnderWhite : public FeatureBase {
    using Inks = InkLanes<N>;
    static constexpr int C = Dim::kChannels;
    // Bit 2 (a user colour) and bit 4 keep a pixel's underbase.
    static constexpr uint8_t kProtect = 0x14;

public:
    // A clear position outside the converter's inks names no ink of this conversion: nothing to clear.
    explicit UnderWhite(const CallContext &ctx) : FeatureBase(ctx)
    {
        const int32_t pos = ZRKGetIntermClearPos(ctx.inkBuffer);
        pos_ = pos >= 0 && pos < N ? pos : -1;
    }

    // An averaged block is tested on its means and the top-left pixel's attribute alone; a block
    // with detail pixel by pixel.
    template <class B, class R, class L>
    void Finish(const B &b, R &res, const L &)
    {
        if (pos_ < 0) return;
        if (res.uniform) {
            if (Blank(res.mean) && (b.attr[0] & kProtect) == 0) Inks::SetLaneInk(res.lanes, pos_, 0);
            return;
        }
        for (int j = 0; j < 4; ++j)
            if (Blank(b.level[j]) && (b.attr[j] & kProtect) == 0) res.pixel[j][pos_] = 0;
    }

private:
    static bool Blank(const uint32_t *level)
    {
        uint32_t any = 0;
        for (int c = 0; c < C; ++c) any |= level[c];
        return any == 0;
    }

    int32_t pos_;
};

} // namespace lutk

#endif
