// LUT conversion kernels: one template per walk, instantiated per input dimension and ink count.
//
// Design. A kernel is  RunWalk<Walk<Dim, N, Features>>  where
//  - Walk is how a call's output columns are grouped into 2 x 2 blocks and where a block's ink
//    values go: NormalWalk (every scale), ExpandWalk (identical lines at an even scale, line 0 only)
//    and ReduceWalk (two source pixels per output column). A walk states what the shared prologue
//    (RunWalk) must fetch and record: the ink and intent lines it writes, its output range, and
//    what it reads once per call and checks of the tables only it reads (Prepare); it converts
//    through Span, which takes a whole range of columns, so a
//    vectorised walk can replace a scalar one without touching its callers;
//  - Dim are the dimension traits: channel count, grid, node index, the per-pixel and the averaged
//    lookups, the uniform bound and the run-smoothing limits (Lut3D, Lut4D);
//  - N is the ink count, fixed at compile time: InkLanes<N> knows the node words and lane words,
//    so every loop over inks or lanes has a constant bound and unrolls;
//  - Features is a FeatureChain of per-call feature objects (built from the call's context, so they
//    may keep state for one call) whose member hooks the block converter calls at fixed points:
//    after the uniform test, in place of a pixel's lookup, on every node read, and after a block's
//    values are formed, before they are written; the last hook may look the block up again through
//    the converter. The chain calls its members in the order they are listed, which is always:
//    user colour, pattern dither, under-white clear. An empty chain compiles away.
// LutBlockConverter does the block conversion every walk shares (uniform test, block mean, the
// trait's per-pixel and averaged lookups, run smoothing under a smoothing policy) and returns what
// it did in a BlockResult, so a walk or a feature can act on it. The named kernels of the dispatch
// tables are pointers to instantiations (lut3d_kernels.h, lut4d_kernels.h).
//
// Kernels check nothing per pixel. Every node index stays inside the node table because the
// pre-table is checked once per call in the prologue (PreTableFits), as are the decode tables a
// reduction reads; the converter has checked planes, widths and the buffer before the call.
#ifndef QRELL_COLOUR_LUT_KERNEL_H
#define QRELL_COLOUR_LUT_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "colour/color_cvt_kernel.h"
#include "colour/intermediate_data.h"
#include "colour/lut3d_walk_vector.h"
#include "colour/lut_color_data.h"
#include "htlib/zrk_lut_rebuild.h"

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
    // Every ink becomes (a + b + c + d + r) >> 2; four inks of 255 and r = 3 stay below 0x400.
    static void Average4(Lanes &out, const Lanes &a, const Lanes &b, const Lanes &c, const Lanes &d, uint32_t r)
    {
        const uint32_t round = r | (r << 16);
        for (int L = 0; L < kLaneWords; ++L) out.w[L] = ((a.w[L] + b.w[L] + c.w[L] + d.w[L] + round) >> 2) & kLaneMask;
    }
    static uint8_t LaneInk(const Lanes &l, int k) { return static_cast<uint8_t>(l.w[k / 2] >> (16 * (k & 1))); }
    static void SetLaneInk(Lanes &l, int k, uint8_t v)
    {
        const int shift = 16 * (k & 1);
        l.w[k / 2] = (l.w[k / 2] & ~(0xFFu << shift)) | (uint32_t{v} << shift);
    }
};

// The two nodes half a cell apart, at e / 2 and e / 2 + 128, averaged with bit 22 of the state.
// read(offset) gives the node of the levels moved by offset, through the features' node hooks;
// each node is loaded before the next is read, so a hook may reuse one scratch node.
template <class Inks, class Read>
inline void TwoNodeLanes(const Read &read, uint32_t e, uint32_t state, typename Inks::Lanes &out)
{
    const uint32_t half = e >> 1;
    typename Inks::Lanes v, w;
    Inks::Load(read(half), v);
    Inks::Load(read(half + 128), w);
    Inks::Average(out, v, w, (state >> 22) & 1);
}

// Three-channel input, 64 nodes per axis, channel 0 slowest.
struct Lut3D {
    static constexpr int kChannels = 3;
    static constexpr uint32_t kLastNode = 63;
    // The averaged lookup's first node lies at e >> kAveragedShift: 2^kAveragedShift nodes, evenly spread.
    static constexpr int kAveragedShift = 1;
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
    template <class Inks, class Read>
    static void PixelInks(const Read &read, uint32_t e, uint32_t /*state*/, uint8_t *out)
    {
        const uint32_t *node = read(e);
        for (int k = 0; k < Inks::kInks; ++k) out[k] = Inks::NodeInk(node, k);
    }
    // A block without detail: two nodes.
    template <class Inks, class Read>
    static void AveragedLanes(const Read &read, uint32_t e, uint32_t state, typename Inks::Lanes &out)
    {
        TwoNodeLanes<Inks>(read, e, state, out);
    }
};

// Four-channel input, 32 nodes per axis, channel 0 slowest. Each lookup takes one node more per
// axis of randomness than the 3D one: a pixel two nodes, a block four, each a quarter cell apart.
struct Lut4D {
    static constexpr int kChannels = 4;
    static constexpr uint32_t kLastNode = 31;
    static constexpr int kAveragedShift = 2;
    static constexpr int kUniformBound = 25;
    static constexpr int kSmoothLimit[kChannels] = {8, 8, 20, 8};

    template <class Inks>
    static const uint32_t *NodeAt(const uint32_t *nodes, const uint32_t *pre, const uint32_t *lv, uint32_t offset)
    {
        const uint32_t q0 = (pre[lv[0]] + offset) >> 8, q1 = (pre[lv[1]] + offset) >> 8,
                       q2 = (pre[lv[2]] + offset) >> 8, q3 = (pre[lv[3]] + offset) >> 8;
        return nodes + static_cast<size_t>((q0 << 15) | (q1 << 10) | (q2 << 5) | q3) * Inks::kNodeWords;
    }
    template <class Inks, class Read>
    static void PixelInks(const Read &read, uint32_t e, uint32_t state, uint8_t *out)
    {
        typename Inks::Lanes l;
        TwoNodeLanes<Inks>(read, e, state, l);
        for (int k = 0; k < Inks::kInks; ++k) out[k] = Inks::LaneInk(l, k);
    }
    // Nodes at e / 4 + 0, 64, 128 and 192, averaged with bits 21 and 22 of the state.
    template <class Inks, class Read>
    static void AveragedLanes(const Read &read, uint32_t e, uint32_t state, typename Inks::Lanes &out)
    {
        const uint32_t quarter = e >> kAveragedShift;
        typename Inks::Lanes a, b, c, d;
        Inks::Load(read(quarter), a);
        Inks::Load(read(quarter + 64), b);
        Inks::Load(read(quarter + 128), c);
        Inks::Load(read(quarter + 192), d);
        Inks::Average4(out, a, b, c, d, (state >> 21) & 3);
    }
};

// The four pixels of a block: A (line 0, column i), B (line 0, i + 1), C (line 1, i), D (line 1, i + 1).
template <int C>
struct Block {
    uint32_t level[4][C];
    uint8_t attr[4];
    uint8_t cls[4]; // 1: LUT 1 (attribute & 3 == 1), 0: LUT 0
};

inline uint8_t ClassOf(uint8_t attr)
{
    return (attr & 3) == 1;
}

// What the block converter did with one block.
template <int C, int N>
struct BlockResult {
    using Lanes = typename InkLanes<N>::Lanes;
    bool uniform;     // averaged lookup; otherwise every pixel was looked up alone
    bool smoothed;    // averaged and run-smoothed with the block before
    uint8_t cls;      // LUT of the averaged lookup (pixel A's class)
    uint32_t mean[C]; // levels the averaged lookup used
    // Averaged: the levels the next averaged block is compared with to tell one run: the top-left
    // pixel where runs are smoothed (what the smoothing compares), else the mean.
    const uint32_t *runKey;
    uint32_t round;      // rounding added to the block sums before the means were taken
    uint32_t offset;     // the pair's random offset
    uint32_t state;      // generator state of the pair
    Lanes lanes;         // averaged: the value of every ink, for all four pixels
    uint8_t pixel[4][N]; // per pixel: the ink values of A, B, C and D
};

// Generator and random offset of one call; one step per column pair (or reduced column).
class PairClock {
public:
    explicit PairClock(uint32_t seed) : state_(seed), remembered_((seed >> 24) & 0xFE) {}
    // Goes on where another form of the walk stopped.
    PairClock(uint32_t state, uint32_t remembered) : state_(state), remembered_(remembered) {}
    // i is the pair's first output column in pair units of two: a fresh offset when bit 1 is clear,
    // else the remembered one with bit 7 flipped.
    uint32_t Offset(int32_t i)
    {
        if ((i & 2) == 0) {
            remembered_ = (state_ >> 24) & 0xFE;
            return remembered_;
        }
        return remembered_ ^ 0x80;
    }
    uint32_t state() const { return state_; }
    uint32_t remembered() const { return remembered_; }
    void Step() { state_ = state_ * kGenMul + kGenAdd; }

private:
    uint32_t state_;
    uint32_t remembered_;
};

// Smoothing policies: an averaged block after an averaged block of nearly the same colour is
// averaged with it again, or never.
struct SmoothRuns {
    static constexpr bool kSmooth = true;
};
struct NeverSmooth {
    static constexpr bool kSmooth = false;
};

// What the features may look at.
struct CallContext {
    const ZRKPRCL2LutColorData *const *luts;
    const void *userTable;
    ZRKIntermediateData *inkBuffer;
};

// Per-call feature objects, hooks called in list order (user colour, pattern dither, under-white):
//   bool Usable() const                           the call has what the feature reads; else nothing is converted
//   bool Uniform(const Block &, bool uniform)     after the channel and class test
//   const uint32_t *PixelNode(const Block &, j)   node of pixel j in place of its lookup, or null
//   const uint32_t *Node(const uint32_t *, uint32_t *scratch, const uint32_t *levels, uint8_t cls)
//                                                 every node read, with the levels it was looked up for
//                                                 and its LUT; may rewrite the node into scratch
//   void Finish(const Block &, BlockResult &, const Lookup &)   after the values are formed, before
//                                                 they are written; lookup(levels, class, e, state, lanes)
//                                                 is the averaged lookup, through the node hooks
// A feature defines only the hooks it needs; FeatureBase supplies the rest.
struct FeatureBase {
    explicit FeatureBase(const CallContext &) {}
    bool Usable() const { return true; }
    template <class B>
    bool Uniform(const B &, bool uniform) const
    {
        return uniform;
    }
    template <class B>
    const uint32_t *PixelNode(const B &, int) const
    {
        return nullptr;
    }
    const uint32_t *Node(const uint32_t *node, uint32_t *, const uint32_t *, uint8_t) const { return node; }
    template <class B, class R, class L>
    void Finish(const B &, R &, const L &)
    {}
};

template <class... F>
class FeatureChain : private F... {
public:
    explicit FeatureChain([[maybe_unused]] const CallContext &ctx) : F(ctx)... {}
    bool Usable() const { return (true && ... && F::Usable()); }
    template <class B>
    bool Uniform([[maybe_unused]] const B &b, bool uniform) const
    {
        ((uniform = F::Uniform(b, uniform)), ...);
        return uniform;
    }
    template <class B>
    const uint32_t *PixelNode([[maybe_unused]] const B &b, [[maybe_unused]] int j) const
    {
        const uint32_t *node = nullptr;
        (void)((node = F::PixelNode(b, j)) || ...);
        return node;
    }
    const uint32_t *Node(const uint32_t *node, [[maybe_unused]] uint32_t *scratch,
                         [[maybe_unused]] const uint32_t *levels, [[maybe_unused]] uint8_t cls) const
    {
        ((node = F::Node(node, scratch, levels, cls)), ...);
        return node;
    }
    template <class B, class R, class L>
    void Finish([[maybe_unused]] const B &b, [[maybe_unused]] R &r, [[maybe_unused]] const L &lookup)
    {
        (F::Finish(b, r, lookup), ...);
    }
};
using NoFeatures = FeatureChain<>;

// User colour: a pixel whose attribute has bit 2 set takes the user-colour table's entry at its
// last channel's level, and a block holding one is never averaged.
template <class Dim, int N>
class UserColour : public FeatureBase {
public:
    explicit UserColour(const CallContext &ctx) : FeatureBase(ctx), table_(static_cast<const uint32_t *>(ctx.userTable))
    {}
    bool Usable() const { return table_ != nullptr; }
    template <class B>
    bool Uniform(const B &b, bool uniform) const
    {
        return uniform && ((b.attr[0] | b.attr[1] | b.attr[2] | b.attr[3]) & 4) == 0;
    }
    template <class B>
    const uint32_t *PixelNode(const B &b, int j) const
    {
        if ((b.attr[j] & 4) == 0) return nullptr;
        return table_ + static_cast<size_t>(b.level[j][Dim::kChannels - 1]) * InkLanes<N>::kNodeWords;
    }

private:
    const uint32_t *table_;
};

// Converts blocks one after the other; keeps the run of averaged blocks for smoothing.
template <class Dim, int N, class Features, class Smoothing = SmoothRuns>
class LutBlockConverter {
public:
    static constexpr int C = Dim::kChannels;
    using Inks = InkLanes<N>;
    using Result = BlockResult<C, N>;

    LutBlockConverter(const CallContext &ctx, Features &features)
        : features_(features),
          pre_(ctx.luts[0]->pre_table),
          nodes_{ctx.luts[0]->node_table, ctx.luts[1]->node_table}
    {}

    // Uniform test, then the per-pixel or the averaged lookup.
    void Convert(Block<C> &b, uint32_t e, uint32_t state, Result &res)
    {
        for (int j = 0; j < 4; ++j) b.cls[j] = ClassOf(b.attr[j]);
        bool uniform = b.cls[0] == b.cls[1] && b.cls[0] == b.cls[2] && b.cls[0] == b.cls[3];
        for (int c = 0; c < C && uniform; ++c) {
            const int a = static_cast<int>(b.level[0][c]), bb = static_cast<int>(b.level[1][c]);
            const int cc = static_cast<int>(b.level[2][c]), d = static_cast<int>(b.level[3][c]);
            uniform = Within(a - d, Dim::kUniformBound) && Within(bb - a, Dim::kUniformBound) &&
                      Within(bb - cc, Dim::kUniformBound);
        }
        uniform = features_.Uniform(b, uniform);
        if (!uniform) {
            PerPixel(b, e, state, res);
        } else {
            uint32_t mean[C];
            const uint32_t r = (state >> 23) & 3;
            for (int c = 0; c < C; ++c)
                mean[c] = (b.level[0][c] + b.level[1][c] + b.level[2][c] + b.level[3][c] + r) >> 2;
            Averaged(mean, r, b.level[0], b.cls[0], e, state, res);
        }
        features_.Finish(b, res, Lookup{this});
    }

    // Goes on with the run a vector form of the walk left after the columns it converted.
    template <class Run>
    void ContinueRun(const Run &run)
    {
        averaged_ = run.averaged;
        prevClass_ = static_cast<uint8_t>(run.cls);
        for (int c = 0; c < C; ++c) prevLevel_[c] = run.level[c];
        for (int L = 0; L < Inks::kLaneWords; ++L) prev_.w[L] = run.lanes[L];
    }

    // A block known to be one pixel of one class on both lines: its mean is its own levels.
    void ConvertPixel(const Block<C> &b, uint32_t e, uint32_t state, Result &res)
    {
        Averaged(b.level[0], 0, b.level[0], b.cls[0], e, state, res);
        features_.Finish(b, res, Lookup{this});
    }

private:
    // The averaged lookup of any levels in LUT cls, for a feature's Finish hook.
    struct Lookup {
        const LutBlockConverter *conv;
        void operator()(const uint32_t *levels, uint8_t cls, uint32_t e, uint32_t state,
                        typename Inks::Lanes &out) const
        {
            conv->AveragedLanes(levels, cls, e, state, out);
        }
    };

    void AveragedLanes(const uint32_t *levels, uint8_t cls, uint32_t e, uint32_t state, typename Inks::Lanes &out) const
    {
        const uint32_t *lut = nodes_[cls];
        uint32_t scratch[Inks::kNodeWords];
        const auto read = [&](uint32_t offset) {
            return features_.Node(Dim::template NodeAt<Inks>(lut, pre_, levels, offset), scratch, levels, cls);
        };
        Dim::template AveragedLanes<Inks>(read, e, state, out);
    }

    void PerPixel(const Block<C> &b, uint32_t e, uint32_t state, Result &res)
    {
        uint32_t scratch[Inks::kNodeWords];
        for (int j = 0; j < 4; ++j) {
            const uint32_t *own = features_.PixelNode(b, j);
            const auto read = [&](uint32_t offset) {
                const uint32_t *node =
                    own ? own : Dim::template NodeAt<Inks>(nodes_[b.cls[j]], pre_, b.level[j], offset);
                return features_.Node(node, scratch, b.level[j], b.cls[j]);
            };
            if (own) {
                const uint32_t *node = read(0);
                for (int k = 0; k < N; ++k) res.pixel[j][k] = Inks::NodeInk(node, k);
            } else {
                Dim::template PixelInks<Inks>(read, e, state, res.pixel[j]);
            }
        }
        res.uniform = false;
        res.smoothed = false;
        res.offset = e;
        res.state = state;
        averaged_ = false;
    }

    void Averaged(const uint32_t *mean, uint32_t r, const uint32_t *levelA, uint8_t cls, uint32_t e, uint32_t state,
                  Result &res)
    {
        AveragedLanes(mean, cls, e, state, res.lanes);
        res.smoothed = false;
        if constexpr (Smoothing::kSmooth) {
            if (averaged_ && cls == prevClass_ && NearPrevious(levelA)) {
                Inks::Average(res.lanes, prev_, res.lanes, (state >> 20) & 1);
                res.smoothed = true;
            }
            prev_ = res.lanes;
            prevClass_ = cls;
            for (int c = 0; c < C; ++c) prevLevel_[c] = levelA[c];
            averaged_ = true;
        }
        res.uniform = true;
        res.cls = cls;
        for (int c = 0; c < C; ++c) res.mean[c] = mean[c];
        res.runKey = Smoothing::kSmooth ? levelA : res.mean;
        res.round = r;
        res.offset = e;
        res.state = state;
    }

    static bool Within(int diff, int bound) { return diff <= bound && -diff <= bound; }
    bool NearPrevious(const uint32_t *level) const
    {
        for (int c = 0; c < C; ++c)
            if (!Within(static_cast<int>(level[c]) - static_cast<int>(prevLevel_[c]), Dim::kSmoothLimit[c]))
                return false;
        return true;
    }

    Features &features_;
    const uint32_t *pre_; // both LUTs are entered through LUT 0's pre-table
    const uint32_t *nodes_[2];
    bool averaged_ = false;
    uint8_t prevClass_ = 0;
    uint32_t prevLevel_[C] = {};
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
// True when every decoded amount is at most 65535, so an encode lookup of a mean stays in its table.
bool DecodeTableFits(const uint32_t *decode);

// What a walk converts and where it writes: the call's input and output lines.
template <int C, int N>
struct SpanIO {
    const uint8_t *const *planes; // line 0 channels 0..C-1, then line 1
    const uint8_t *const *attr;   // attribute lines 0 and 1
    int32_t pixelStep, attrStep, scale, startX;
    uint8_t *ink[N][2]; // the lines the walk writes; others are null
    uint8_t *intent[2];
    bool writeIntent; // every intent line the walk writes is present
    int32_t reductionMethod;
    const CallContext *ctx;

    template <int Bytes>
    void Read(Block<C> &b, int j, int line, ptrdiff_t pixel) const
    {
        const ptrdiff_t s = pixel * pixelStep;
        for (int c = 0; c < C; ++c) b.level[j][c] = Level<Bytes>(planes[line * C + c], s);
        b.attr[j] = attr[line][pixel * attrStep];
    }
};

// Walks with a vector form (lut3d_walk_vector.h): 3D, no features.
template <class DimT, class FeaturesT>
constexpr bool kHasVectorWalk = std::is_same_v<DimT, Lut3D> &&std::is_same_v<FeaturesT, NoFeatures>;

// Runs a vector form over the whole groups of pairs from first, when this process runs vector forms;
// the generator and the converter's run go on from where it stopped. Returns the next column.
template <int Bytes, int N, class Converter, class VectorForm>
int32_t RunVectorWalk(VectorForm form, int lines, Converter &conv, const SpanIO<3, N> &io, PairClock &clock,
                      int32_t first, int32_t last)
{
    if (!WalkVectorUsable()) return first;
    VectorWalkIO<N> v{};
    for (int l = 0; l < lines; ++l) {
        for (int c = 0; c < 3; ++c) v.plane[l][c] = io.planes[l * 3 + c];
        v.attr[l] = io.attr[l];
        for (int k = 0; k < N; ++k) v.ink[k][l] = io.ink[k][l];
        v.intent[l] = io.writeIntent ? io.intent[l] : nullptr;
    }
    v.pixelStep = io.pixelStep;
    v.attrStep = io.attrStep;
    v.elementSize = Bytes;
    v.scale = io.scale;
    v.pre = io.ctx->luts[0]->pre_table;
    v.nodes[0] = io.ctx->luts[0]->node_table;
    v.nodes[1] = io.ctx->luts[1]->node_table;
    VectorRun<N> run; // the converter is fresh (one per call): no run yet
    const VectorWalkEnd end = form(v, run, clock.state(), clock.remembered(), first, last);
    clock = PairClock(end.state, end.remembered);
    conv.ContinueRun(run);
    return end.next;
}

// The output columns a call records and converts; record false: the call does nothing at all.
struct OutputRange {
    bool record;
    int32_t first, last;
};

// The types of a walk, and the defaults it may override. Span takes its lines and generator by
// value, so the byte stores of the walk cannot alias them.
template <class DimT, int N, class FeaturesT, class Smoothing = SmoothRuns>
struct WalkBase {
    using Dim = DimT;
    using Features = FeaturesT;
    using Converter = LutBlockConverter<DimT, N, FeaturesT, Smoothing>;
    using Result = typename Converter::Result;
    using IO = SpanIO<DimT::kChannels, N>;
    static constexpr int kInks = N;
    static constexpr int C = DimT::kChannels;
    static constexpr int kLines = 2; // ink and intent lines fetched and written
    static OutputRange Range(int32_t s, int32_t startX, int32_t endX) { return {true, s * startX, s * endX}; }
    // Per-call set-up of the walk: what it reads once and the checks of the tables it alone reads.
    static bool Prepare(const CallContext &, IO &) { return true; }
    static int32_t Empty(int32_t s) { return s == 1 ? 2 : 1; }
};

// The prologue every walk shares: fetch the lines the walk writes (a missing ink line: nothing is
// done), check the tables, record the output range, then hand the columns to the walk's span.
template <class Walk>
int32_t RunWalk(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable, ZRKIntermediateData *inkBuffer,
                uint32_t seed, int32_t pixelStep, int32_t elementSize, int32_t scaleMode, const uint8_t ***planeHolder,
                const uint8_t **attrLines, int32_t attrStep, int32_t startX, int32_t endX)
{
    constexpr int N = Walk::kInks, C = Walk::Dim::kChannels;
    SpanIO<C, N> io{};
    for (int k = 0; k < N; ++k)
        for (int l = 0; l < Walk::kLines; ++l) {
            io.ink[k][l] = ZRKGetInkQuantityBuf(inkBuffer, k, l);
            if (!io.ink[k][l]) return 0;
        }
    io.writeIntent = true;
    for (int l = 0; l < Walk::kLines; ++l) {
        io.intent[l] = ZRKGetIntentBuf(inkBuffer, l);
        io.writeIntent = io.writeIntent && io.intent[l];
    }
    if (!lutPair || !lutPair[0] || !lutPair[1] || !lutPair[0]->node_table || !lutPair[1]->node_table ||
        !PreTableFits(lutPair[0]->pre_table, Walk::Dim::kLastNode))
        return 0;
    const CallContext ctx{lutPair, userTable, inkBuffer};
    typename Walk::Features features(ctx);
    if (!features.Usable() || !Walk::Prepare(ctx, io)) return 0;
    const OutputRange range = Walk::Range(scaleMode, startX, endX);
    if (!range.record) return 0;
    ZRKSetWritingArea(inkBuffer, range.first, range.last);
    if (range.first >= range.last) return Walk::Empty(scaleMode);

    io.planes = *planeHolder;
    io.attr = attrLines;
    io.pixelStep = pixelStep;
    io.attrStep = attrStep;
    io.scale = scaleMode;
    io.startX = startX;
    io.ctx = &ctx;
    typename Walk::Converter conv(ctx, features);
    PairClock clock(seed);
    if (elementSize == 2) return static_cast<int32_t>(Walk::template Span<2>(conv, io, clock, range.first, range.last));
    return static_cast<int32_t>(Walk::template Span<1>(conv, io, clock, range.first, range.last));
}

// The Normal walk: output column j shows source pixel j / s on both lines; columns are taken in
// pairs from s * startX, and the pair's two columns and two lines form the block.
template <class DimT, int N, class FeaturesT = NoFeatures>
struct NormalWalk : WalkBase<DimT, N, FeaturesT> {
    using B = WalkBase<DimT, N, FeaturesT>;
    static constexpr int C = B::C;

    template <int Bytes>
    static uint32_t Span(typename B::Converter &conv, const typename B::IO io, PairClock clock, int32_t first,
                         int32_t last)
    {
        const int32_t s = io.scale;
        int32_t i = first;
        if constexpr (kHasVectorWalk<DimT, FeaturesT>)
            i = RunVectorWalk<Bytes, N>(&NormalVector<N>, 2, conv, io, clock, first, last);
        Block<C> b;
        typename B::Result res;
        for (; i < last; i += 2) {
            const uint32_t e = clock.Offset(i);
            const int32_t p = i / s;
            const bool onePixel = (i + 1) / s == p || i == last - 1;
            const int32_t q = onePixel ? p : p + 1;
            io.template Read<Bytes>(b, 0, 0, p);
            io.template Read<Bytes>(b, 1, 0, q);
            io.template Read<Bytes>(b, 2, 1, p);
            io.template Read<Bytes>(b, 3, 1, q);
            conv.Convert(b, e, clock.state(), res);
            if (res.uniform) {
                for (int k = 0; k < N; ++k) {
                    const uint8_t v = InkLanes<N>::LaneInk(res.lanes, k);
                    io.ink[k][0][i] = io.ink[k][0][i + 1] = io.ink[k][1][i] = io.ink[k][1][i + 1] = v;
                }
            } else {
                for (int k = 0; k < N; ++k) {
                    io.ink[k][0][i] = res.pixel[0][k];
                    io.ink[k][0][i + 1] = res.pixel[1][k];
                    io.ink[k][1][i] = res.pixel[2][k];
                    io.ink[k][1][i + 1] = res.pixel[3][k];
                }
            }
            if (io.writeIntent) {
                io.intent[0][i] = b.attr[0];
                io.intent[0][i + 1] = b.attr[1];
                io.intent[1][i] = b.attr[2];
                io.intent[1][i + 1] = b.attr[3];
            }
            clock.Step();
        }
        return clock.state();
    }
};

// The expansion walk for identical lines at an even scale: only line 0 is read and written; each
// source pixel is read once and converted as s / 2 column pairs, every pair by the averaged lookup
// on the pixel's own levels, smoothed with the pair before when the two pixels are alike. There is
// no uniform test, so a feature's Uniform hook is not called here.
template <class DimT, int N, class FeaturesT = NoFeatures>
struct ExpandWalk : WalkBase<DimT, N, FeaturesT> {
    using B = WalkBase<DimT, N, FeaturesT>;
    static constexpr int kLines = 1;
    static constexpr int C = B::C;

    template <int Bytes>
    static uint32_t Span(typename B::Converter &conv, const typename B::IO io, PairClock clock, int32_t first,
                         int32_t last)
    {
        const int32_t s = io.scale;
        int32_t i = first;
        if constexpr (kHasVectorWalk<DimT, FeaturesT>)
            i = RunVectorWalk<Bytes, N>(&ExpandVector<N>, 1, conv, io, clock, first, last);
        Block<C> b;
        typename B::Result res;
        while (i < last) {
            // The block is the pixel on both lines and in both columns.
            const int32_t x = i / s;
            io.template Read<Bytes>(b, 0, 0, x);
            b.cls[0] = ClassOf(b.attr[0]);
            for (int j = 1; j < 4; ++j) {
                for (int c = 0; c < C; ++c) b.level[j][c] = b.level[0][c];
                b.attr[j] = b.attr[0];
                b.cls[j] = b.cls[0];
            }
            const int32_t pixelEnd = (x + 1) * s < last ? (x + 1) * s : last;
            for (; i < pixelEnd; i += 2) {
                conv.ConvertPixel(b, clock.Offset(i), clock.state(), res);
                for (int k = 0; k < N; ++k) io.ink[k][0][i] = io.ink[k][0][i + 1] = InkLanes<N>::LaneInk(res.lanes, k);
                if (io.writeIntent) io.intent[0][i] = io.intent[0][i + 1] = b.attr[0];
                clock.Step();
            }
        }
        return clock.state();
    }
};

// One ink of two neighbouring pixels merged into one reduced pixel.
struct PlainMean {
    static uint8_t Merge(uint8_t a, uint8_t b, const ZRKPRCL2LutColorData *, const ZRKPRCL2LutColorData *)
    {
        return static_cast<uint8_t>((a + b) >> 1);
    }
};
// The mean of the two linear amounts, each decoded with its own pixel's LUT, encoded with the first
// pixel's LUT. The decode tables were checked (DecodeTableFits), so the mean stays in the table.
struct DecodeEncodeMean {
    static uint8_t Merge(uint8_t a, uint8_t b, const ZRKPRCL2LutColorData *first, const ZRKPRCL2LutColorData *second)
    {
        return static_cast<uint8_t>(
            ZRKEncodeDoubleGammaInTable(first->encode_table, (first->decode_table[a] + second->decode_table[b]) >> 1));
    }
};

// The 2:1 horizontal reduction: output column x is made from source pixels startX + 2 (x - first)
// and the one after on each line; both lines keep their own value. A uniform block is averaged and
// never smoothed; in any other block the pixels are looked up alone and merged pair by pair by the
// buffer's reduction method.
template <class DimT, int N, class FeaturesT = NoFeatures>
struct ReduceWalk : WalkBase<DimT, N, FeaturesT, NeverSmooth> {
    using B = WalkBase<DimT, N, FeaturesT, NeverSmooth>;
    static constexpr int C = B::C;

    // The scale code carries the denominator in its upper half: none, no call.
    static OutputRange Range(int32_t scale, int32_t startX, int32_t endX)
    {
        const int32_t den = scale >> 16, num = scale & 0xFFFF;
        if (den == 0) return {false, 0, 0};
        return {true, static_cast<int32_t>(static_cast<int64_t>(startX) * num / den),
                static_cast<int32_t>(static_cast<int64_t>(endX) * num / den)};
    }
    static bool Prepare(const CallContext &ctx, typename B::IO &io)
    {
        io.reductionMethod = ZRKGetReductionMethod(ctx.inkBuffer);
        if (io.reductionMethod == 0) return true;
        return DecodeTableFits(ctx.luts[0]->decode_table) && DecodeTableFits(ctx.luts[1]->decode_table);
    }
    static int32_t Empty(int32_t) { return 0; }

    template <int Bytes>
    static uint32_t Span(typename B::Converter &conv, const typename B::IO &io, PairClock clock, int32_t first,
                         int32_t last)
    {
        if (io.reductionMethod == 0) return Columns<Bytes, PlainMean>(conv, io, clock, first, last);
        return Columns<Bytes, DecodeEncodeMean>(conv, io, clock, first, last);
    }

private:
    template <int Bytes, class Mean>
    static uint32_t Columns(typename B::Converter &conv, const typename B::IO io, PairClock clock, int32_t first,
                            int32_t last)
    {
        const ZRKPRCL2LutColorData *const *luts = io.ctx->luts;
        Block<C> b;
        typename B::Result res;
        for (int32_t x = first; x < last; ++x) {
            const uint32_t e = clock.Offset(2 * x);
            const ptrdiff_t p = io.startX + 2 * static_cast<ptrdiff_t>(x - first);
            io.template Read<Bytes>(b, 0, 0, p);
            io.template Read<Bytes>(b, 1, 0, p + 1);
            io.template Read<Bytes>(b, 2, 1, p);
            io.template Read<Bytes>(b, 3, 1, p + 1);
            conv.Convert(b, e, clock.state(), res);
            if (res.uniform) {
                for (int k = 0; k < N; ++k) io.ink[k][0][x] = io.ink[k][1][x] = InkLanes<N>::LaneInk(res.lanes, k);
            } else {
                const ZRKPRCL2LutColorData *la = luts[b.cls[0]], *lb = luts[b.cls[1]];
                const ZRKPRCL2LutColorData *lc = luts[b.cls[2]], *ld = luts[b.cls[3]];
                for (int k = 0; k < N; ++k) {
                    io.ink[k][0][x] = Mean::Merge(res.pixel[0][k], res.pixel[1][k], la, lb);
                    io.ink[k][1][x] = Mean::Merge(res.pixel[2][k], res.pixel[3][k], lc, ld);
                }
            }
            if (io.writeIntent) {
                io.intent[0][x] = b.attr[0];
                io.intent[1][x] = b.attr[2];
            }
            clock.Step();
        }
        return clock.state();
    }
};

} // namespace lutk

// Defines fn<N> of ZRK_LUT_DECLARE_WALK as the walk Walks<N>::fn run by the shared prologue.
#define ZRK_LUT_DEFINE_WALK(Walks, fn)                                                                                 \
    template <int N>                                                                                                   \
    int32_t fn(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable, ZRKIntermediateData *inkBuffer,      \
               uint32_t seed, int32_t pixelStep, int32_t elementSize, int32_t scaleMode, const uint8_t ***planeHolder, \
               const uint8_t **attrLines, int32_t attrStep, int32_t startX, int32_t endX)                              \
    {                                                                                                                  \
        return lutk::RunWalk<typename Walks<N>::fn>(lutPair, userTable, inkBuffer, seed, pixelStep, elementSize,       \
                                                    scaleMode, planeHolder, attrLines, attrStep, startX, endX);        \
    }
// Instantiated through the kernel type, so a walk whose signature drifts from it does not compile.
#define ZRK_LUT_INSTANTIATE_WALK(fn, n) template std::remove_pointer_t<ZRKColorConvertKernel> fn<n>;

#endif
