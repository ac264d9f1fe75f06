// LUT conversion kernels: one template per walk, instantiated per input dimension and ink count.
//
// Design. A kernel is  Walk<Dim, N, Features>::Run  where
//  - Walk is how a call's columns are grouped into 2 x 2 blocks and where the block's four ink
//    values go (the Normal walk lives here; expansion, reduction and user-colour walks join it);
//  - Dim are the dimension traits: channel count, grid, node index, the per-pixel lookup, the
//    node read at an offset, the uniform bound and the run-smoothing limits (Lut3D here; a Lut4D
//    with its own per-pixel lookup plugs in the same way);
//  - N is the ink count, fixed at compile time: InkLanes<N> knows the node words and lane words,
//    so every loop over inks or lanes has a constant bound and unrolls;
//  - Features are hooks the walk calls at fixed points (after the uniform test, and after a
//    block's ink values are formed, before they are written); NoFeatures compiles them away.
//    Pattern dither, white ink and under-white become Features, not copies of the walk.
// The block conversion itself (uniform test, per-pixel lookup, averaged lookup with its pair
// average and run smoothing) is LutBlockConverter, shared by every walk. The named kernels of the
// dispatch tables are pointers to instantiations (lut3d_kernels.h).
//
// Kernels check nothing per pixel. Every node index stays inside the node table because the
// pre-table is checked once per call at the entry (ZRKLutPreTableFits); the converter has checked
// planes, widths and the buffer before the call.
#ifndef QRELL_COLOUR_LUT_KERNEL_H
#define QRELL_COLOUR_LUT_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/intermediate_data.h"
#include "colour/lut_color_data.h"

namespace lutk {

constexpr uint32_t kLaneMask = 0x00FF00FF;
constexpr uint32_t kGenMul = 69069;
constexpr uint32_t kGenAdd = 62003;

// Ink packing of a node: ink k at word k / 4, bit shift 0, 16, 8 or 24 for k % 4 = 0..3.
// Lane word L holds inks 2L (bits 0-7) and 2L + 1 (bits 16-23), so two inks add at once.
template <int N>
struct InkLanes {
    static constexpr int kInks = N;
    static constexpr int kNodeWords = (N + 3) / 4;
    static constexpr int kLaneWords = (N + 1) / 2;

    struct Lanes {
        uint32_t w[kLaneWords];
    };

    static uint8_t NodeInk(const uint32_t *node, int k)
    {
        constexpr int kShift[4] = {0, 16, 8, 24};
        return static_cast<uint8_t>(node[k / 4] >> kShift[k % 4]);
    }
    static void Load(const uint32_t *node, Lanes &out)
    {
        for (int L = 0; L < kLaneWords; ++L) {
            const uint32_t w = node[L / 2];
            out.w[L] = (L & 1) ? (w >> 8) & kLaneMask : w & kLaneMask;
        }
    }
    // Every ink becomes (a + b + bit) >> 1.
    static void Average(Lanes &out, const Lanes &a, const Lanes &b, uint32_t bit)
    {
        const uint32_t round = bit | (bit << 16);
        for (int L = 0; L < kLaneWords; ++L) out.w[L] = ((a.w[L] + b.w[L] + round) >> 1) & kLaneMask;
    }
    static uint8_t LaneInk(const Lanes &l, int k) { return static_cast<uint8_t>(l.w[k / 2] >> (16 * (k & 1))); }
};

// Three-channel input, 64 nodes per axis, channel 0 slowest.
struct Lut3D {
    static constexpr int kChannels = 3;
    static constexpr uint32_t kLastNode = 63;
    static constexpr int kUniformBound = 25;
    static constexpr int kSmoothLimit[kChannels] = {8, 8, 20};

    template <class Inks>
    static const uint32_t *NodeAt(const uint32_t *nodes, const uint32_t *pre, const uint32_t *lv, uint32_t offset)
    {
        const uint32_t q0 = (pre[lv[0]] + offset) >> 8, q1 = (pre[lv[1]] + offset) >> 8,
                       q2 = (pre[lv[2]] + offset) >> 8;
        return nodes + static_cast<size_t>((q0 << 12) | (q1 << 6) | q2) * Inks::kNodeWords;
    }
    // A block with detail: each pixel is its own node at the full offset.
    template <class Inks>
    static void PixelInks(const uint32_t *nodes, const uint32_t *pre, const uint32_t *lv, uint32_t e, uint32_t,
                          uint8_t *out)
    {
        const uint32_t *node = NodeAt<Inks>(nodes, pre, lv, e);
        for (int k = 0; k < Inks::kInks; ++k) out[k] = Inks::NodeInk(node, k);
    }
};

// The four pixels of a block: A (line 0, column i), B (line 0, i + 1), C (line 1, i), D (line 1, i + 1).
template <int C>
struct Block {
    uint32_t level[4][C];
    uint8_t attr[4];
    uint8_t cls[4]; // 1: LUT 1 (attribute & 3 == 1), 0: LUT 0
};

// Hooks of a walk; the plain kernels have none.
struct NoFeatures {
    template <class Ctx, class B>
    static bool Uniform(const Ctx &, const B &, bool uniform)
    {
        return uniform;
    }
    template <class Ctx, class B, class V>
    static void Finish(const Ctx &, const B &, uint32_t /*offset*/, V & /*values[4][N]*/)
    {}
};

// What the hooks may look at.
struct CallContext {
    const ZRKPRCL2LutColorData *const *luts;
    const void *userTable;
    ZRKIntermediateData *inkBuffer;
};

// Converts blocks one after the other; keeps the run of averaged blocks for smoothing.
template <class Dim, int N, class Features>
class LutBlockConverter {
public:
    using Inks = InkLanes<N>;
    using Values = uint8_t[4][N];

    explicit LutBlockConverter(const CallContext &ctx)
        : ctx_(ctx),
          pre_(ctx.luts[0]->pre_table),
          nodes_{ctx.luts[0]->node_table, ctx.luts[1]->node_table}
    {}

    void Convert(Block<Dim::kChannels> &b, uint32_t e, uint32_t state, Values &v)
    {
        constexpr int C = Dim::kChannels;
        for (int j = 0; j < 4; ++j) b.cls[j] = (b.attr[j] & 3) == 1;
        bool uniform = b.cls[0] == b.cls[1] && b.cls[0] == b.cls[2] && b.cls[0] == b.cls[3];
        for (int c = 0; c < C && uniform; ++c) {
            const int a = static_cast<int>(b.level[0][c]), bb = static_cast<int>(b.level[1][c]);
            const int cc = static_cast<int>(b.level[2][c]), d = static_cast<int>(b.level[3][c]);
            uniform = Within(a - d, Dim::kUniformBound) && Within(bb - a, Dim::kUniformBound) &&
                      Within(bb - cc, Dim::kUniformBound);
        }
        uniform = Features::Uniform(ctx_, b, uniform);

        if (!uniform) {
            const uint32_t pairBit = (state >> 22) & 1;
            for (int j = 0; j < 4; ++j)
                Dim::template PixelInks<Inks>(nodes_[b.cls[j]], pre_, b.level[j], e, pairBit, v[j]);
            averaged_ = false;
        } else {
            uint32_t mean[C];
            const uint32_t r = (state >> 23) & 3;
            for (int c = 0; c < C; ++c)
                mean[c] = (b.level[0][c] + b.level[1][c] + b.level[2][c] + b.level[3][c] + r) >> 2;
            const uint32_t *lut = nodes_[b.cls[0]];
            const uint32_t half = e >> 1;
            typename Inks::Lanes vl, wl, cur;
            Inks::Load(Dim::template NodeAt<Inks>(lut, pre_, mean, half), vl);
            Inks::Load(Dim::template NodeAt<Inks>(lut, pre_, mean, half + 128), wl);
            Inks::Average(cur, vl, wl, (state >> 22) & 1);
            if (averaged_ && b.cls[0] == prevClass_ && NearPrevious(b.level[0])) {
                Inks::Average(cur, prev_, cur, (state >> 20) & 1);
            }
            prev_ = cur;
            prevClass_ = b.cls[0];
            for (int c = 0; c < C; ++c) prevLevel_[c] = b.level[0][c];
            averaged_ = true;
            for (int k = 0; k < N; ++k) v[0][k] = v[1][k] = v[2][k] = v[3][k] = Inks::LaneInk(cur, k);
        }
        Features::Finish(ctx_, b, e, v);
    }

private:
    static bool Within(int diff, int bound) { return diff <= bound && -diff <= bound; }
    bool NearPrevious(const uint32_t *level) const
    {
        for (int c = 0; c < Dim::kChannels; ++c)
            if (!Within(static_cast<int>(level[c]) - static_cast<int>(prevLevel_[c]), Dim::kSmoothLimit[c]))
                return false;
        return true;
    }

    const CallContext &ctx_;
    const uint32_t *pre_; // both LUTs are entered through LUT 0's pre-table
    const uint32_t *nodes_[2];
    bool averaged_ = false;
    uint8_t prevClass_ = 0;
    uint32_t prevLevel_[Dim::kChannels] = {};
    typename Inks::Lanes prev_{};
};

// The 8-bit level of pixel x: a byte, or the high byte of a 16-bit sample.
template <int Bytes>
inline uint32_t Level(const uint8_t *plane, ptrdiff_t sampleIndex)
{
    if constexpr (Bytes == 1) {
        return plane[sampleIndex];
    } else {
        uint16_t v;
        std::memcpy(&v, plane + sampleIndex * 2, sizeof v);
        return v >> 8;
    }
}

// True when every level, moved by any offset up to 255, stays on a node up to lastNode.
bool PreTableFits(const uint32_t *pre, uint32_t lastNode);

// The Normal walk: output column j shows source pixel j / s on both lines; columns are taken in
// pairs from s * startX, and the pair's two columns and two lines form the block.
template <class Dim, int N, class Features = NoFeatures>
struct NormalWalk {
    using Converter = LutBlockConverter<Dim, N, Features>;
    static constexpr int C = Dim::kChannels;

    template <int Bytes>
    static uint32_t Columns(Converter &conv, uint8_t *const (&out)[N][2], uint8_t *const intent[2], uint32_t seed,
                            int32_t pixelStep, int32_t s, const uint8_t *const *planes, const uint8_t *const *attr,
                            int32_t attrStep, int32_t first, int32_t last)
    {
        uint32_t state = seed;
        uint32_t remembered = (seed >> 24) & 0xFE;
        const bool writeIntent = intent[0] && intent[1];
        Block<C> b;
        uint8_t v[4][N];
        for (int32_t i = first; i < last; i += 2) {
            uint32_t e;
            if ((i & 2) == 0) {
                e = (state >> 24) & 0xFE;
                remembered = e;
            } else {
                e = remembered ^ 0x80;
            }
            const int32_t p = i / s;
            const bool onePixel = (i + 1) / s == p || i == last - 1;
            const int32_t q = onePixel ? p : p + 1;
            const ptrdiff_t sp = static_cast<ptrdiff_t>(p) * pixelStep, sq = static_cast<ptrdiff_t>(q) * pixelStep;
            for (int c = 0; c < C; ++c) {
                b.level[0][c] = Level<Bytes>(planes[c], sp);
                b.level[1][c] = Level<Bytes>(planes[c], sq);
                b.level[2][c] = Level<Bytes>(planes[C + c], sp);
                b.level[3][c] = Level<Bytes>(planes[C + c], sq);
            }
            b.attr[0] = attr[0][static_cast<ptrdiff_t>(p) * attrStep];
            b.attr[1] = attr[0][static_cast<ptrdiff_t>(q) * attrStep];
            b.attr[2] = attr[1][static_cast<ptrdiff_t>(p) * attrStep];
            b.attr[3] = attr[1][static_cast<ptrdiff_t>(q) * attrStep];

            conv.Convert(b, e, state, v);
            for (int k = 0; k < N; ++k) {
                out[k][0][i] = v[0][k];
                out[k][0][i + 1] = v[1][k];
                out[k][1][i] = v[2][k];
                out[k][1][i + 1] = v[3][k];
            }
            if (writeIntent) {
                intent[0][i] = b.attr[0];
                intent[0][i + 1] = b.attr[1];
                intent[1][i] = b.attr[2];
                intent[1][i + 1] = b.attr[3];
            }
            state = state * kGenMul + kGenAdd;
        }
        return state;
    }

    static int32_t Run(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable,
                       ZRKIntermediateData *inkBuffer, uint32_t seed, int32_t pixelStep, int32_t elementSize,
                       int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **attrLines, int32_t attrStep,
                       int32_t startX, int32_t endX)
    {
        uint8_t *out[N][2];
        for (int k = 0; k < N; ++k)
            for (int l = 0; l < 2; ++l) {
                out[k][l] = ZRKGetInkQuantityBuf(inkBuffer, k, l);
                if (!out[k][l]) return 0;
            }
        uint8_t *const intent[2] = {ZRKGetIntentBuf(inkBuffer, 0), ZRKGetIntentBuf(inkBuffer, 1)};
        if (!lutPair || !lutPair[0] || !lutPair[1] || !lutPair[0]->node_table || !lutPair[1]->node_table ||
            !PreTableFits(lutPair[0]->pre_table, Dim::kLastNode))
            return 0;
        const int32_t s = scaleMode;
        const int32_t first = s * startX, last = s * endX;
        ZRKSetWritingArea(inkBuffer, first, last);
        if (first >= last) return s == 1 ? 2 : 1;

        const CallContext ctx{lutPair, userTable, inkBuffer};
        Converter conv(ctx);
        if (elementSize == 2)
            return static_cast<int32_t>(
                Columns<2>(conv, out, intent, seed, pixelStep, s, *planeHolder, attrLines, attrStep, first, last));
        return static_cast<int32_t>(
            Columns<1>(conv, out, intent, seed, pixelStep, s, *planeHolder, attrLines, attrStep, first, last));
    }
};

} // namespace lutk

#endif
