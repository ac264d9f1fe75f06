// White print, a feature of the LUT kernel template (colour/lut_kernel.h) for three-channel input:
// every node a lookup reads is decoded to linear amounts, its white ink is replaced by an amount
// computed from the colour inks (the white-ink rule), dark pixels are scaled down by two factor
// curves (the reduction), and the amounts are encoded back into a node, all before the template
// averages and smooths nodes. The output info then decides which inks reach the buffer.
#ifndef QRELL_COLOUR_WHITE_WHITE_PRINT_H
#define QRELL_COLOUR_WHITE_WHITE_PRINT_H

#include <cstdint>

#include "colour/lut_kernel.h"
#include "colour/wprint_param.h"
#include "htlib/zrk_lut_rebuild.h"

namespace lutk {

template <class Dim, int N>
class WhitePrint : public FeatureBase {
    using Inks = InkLanes<N>;
    static constexpr int C = Dim::kChannels;
    static constexpr uint32_t kMaxAmount = 0xFFFF;

public:
    // The kernel's second argument is the converter's white-print block.
    explicit WhitePrint(const CallContext &ctx)
        : FeatureBase(ctx),
          wp_(static_cast<const ZRKColorCvtWPrintParam *>(ctx.userTable)),
          luts_(ctx.luts)
    {}

    // The block is checked once per call, so the per-node work indexes without checks: the white
    // slot is one of the converter's inks, and the reduction's threshold keeps its curve index in
    // 0..255.
    bool Usable() const { return ZRKWPrintParamUsable(wp_, N); }

    const uint32_t *Node(const uint32_t *node, uint32_t *scratch, const uint32_t *levels, uint8_t cls) const
    {
        if (wp_->flags == 0) return node;
        const ZRKPRCL2LutColorData *lut = luts_[cls];
        uint32_t amount[N];
        for (int k = 0; k < N; ++k) amount[k] = lut->decode_table[Inks::NodeInk(node, k)];
        if (wp_->flags & kWPrintFlagWeights) WhiteRule(amount);
        if (wp_->flags & kWPrintFlagReduction) Reduce(amount, levels);
        // The curves are not bounded, so an amount may leave the encode table's range: it is
        // limited to the largest amount the table covers, and the code kept to 8 bits so that a
        // stray code cannot reach the next ink of the node.
        uint8_t code[N];
        for (int k = 0; k < N; ++k) {
            const uint32_t a = amount[k] > kMaxAmount ? kMaxAmount : amount[k];
            code[k] = static_cast<uint8_t>(ZRKEncodeDoubleGammaInTable(lut->encode_table, a));
        }
        ZRKRearrangeLut(scratch, code, N);
        return scratch;
    }

    // After smoothing, so that the run carries every ink whatever reaches the buffer.
    template <class B, class R, class L>
    void Finish(const B &, R &res, const L &)
    {
        const int out = wp_->output_info, white = wp_->white_slot;
        if (out == 2) return;
        if (res.uniform) {
            const uint8_t w = Inks::LaneInk(res.lanes, white);
            if (out == 0)
                for (uint32_t &l : res.lanes.w) l = 0;
            Inks::SetLaneInk(res.lanes, white, out == 0 ? w : 0);
            return;
        }
        for (auto &pixel : res.pixel) {
            const uint8_t w = pixel[white];
            if (out == 0)
                for (uint8_t &v : pixel) v = 0;
            pixel[white] = out == 0 ? w : 0;
        }
    }

private:
    // The white amount from the weighted colour amounts, each weighted amount capped.
    void WhiteRule(uint32_t *amount) const
    {
        uint32_t total = 0;
        for (int k = 0; k < N; ++k) {
            const uint32_t weighted = static_cast<uint32_t>(wp_->weight[k]) * amount[k];
            const uint32_t cap = static_cast<uint32_t>(wp_->cap[k]);
            total += weighted < cap ? weighted : cap;
        }
        const uint32_t maximum = static_cast<uint32_t>(wp_->maximum), minimum = static_cast<uint32_t>(wp_->minimum);
        const uint32_t raw = maximum - minimum <= total ? minimum : maximum - total;
        uint32_t scaled = raw * static_cast<uint32_t>(wp_->multiplier);
        const uint32_t upper = static_cast<uint32_t>(wp_->scaled_maximum);
        const uint32_t lower = static_cast<uint32_t>(wp_->scaled_minimum);
        if (scaled > upper)
            scaled = upper;
        else if (scaled < lower)
            scaled = lower;
        amount[wp_->white_slot] = (scaled + 2048) >> 12;
    }

    // Pixels whose largest channel is at most the threshold are scaled by the curves' factors.
    void Reduce(uint32_t *amount, const uint32_t *levels) const
    {
        int32_t m = static_cast<int32_t>(levels[0]);
        for (int c = 1; c < C; ++c)
            if (static_cast<int32_t>(levels[c]) > m) m = static_cast<int32_t>(levels[c]);
        const int32_t threshold = wp_->threshold;
        if (m > threshold) return;
        if (threshold == 0) {
            for (int k = 0; k < N; ++k) amount[k] = 0;
            return;
        }
        const int32_t i = (m * 255 + (threshold >> 1)) / threshold;
        const uint32_t colour = static_cast<uint32_t>(wp_->colour_curve[i]);
        const uint32_t white = static_cast<uint32_t>(wp_->white_curve[i]);
        for (int k = 0; k < N; ++k) amount[k] = (amount[k] * (k == wp_->white_slot ? white : colour) + 2048) >> 12;
    }

    const ZRKColorCvtWPrintParam *wp_;
    const ZRKPRCL2LutColorData *const *luts_;
};

} // namespace lutk

#endif
