/*
 * Compresses bytes by a greedy search for repeats and codes the result with prefix codes that
 * adapt to the data. ZrkCompressStream finds matches through hash chains and hands each literal or
 * match to Encoder, which picks a symbol, takes its code from Model and sends the bits to BitSink.
 * The model and the last distance and length carry over between symbols, so a decoder must repeat
 * the same updates in the same order. Other entry points feed in hand-picked symbols or wrap the
 * stream in headers.
 */
#include "support/zrk_compressor.h"

#include <algorithm>
#include <array>

namespace qrtest {

namespace {

// 392 = 257 + 15 * 9: after the symbols below kFirstMatch come 15 distance classes (0 to 14) times
// 9 length classes (0 to 8).
constexpr int kSymbols = 392;
constexpr int kFirstMatch = 257;
constexpr int kMaxBits = 12;
// Distances stay below this, so the largest, 16383, falls in class 14. Lengths are coded minus 2,
// so the longest, 257, gives 255 and falls in class 8.
constexpr uint32_t kWindow = 16384;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 257;

// The adaptive model shared by both ends: counts since the last rebuild, and the canonical code.
class Model {
public:
    Model()
    {
        count_.fill(1);
        Build();
        // Must follow Build, which leaves 392 here. The first rebuild comes after 1096 symbols,
        // later ones after 3704.
        counter_ = 3000;
    }

    uint32_t code(int s) const { return code_[s]; }
    int length(int s) const { return length_[s]; }

    // Counts the symbol that was just coded; the rebuild uses it in the old period's counts.
    void Update(int s)
    {
        ++count_[s];
        if (++counter_ == 4096) Build();
    }

private:
    // Takes code lengths from a Huffman tree over the counts, caps them, then numbers the codes.
    // The equal counts of the first call give symbols 0 to 119 eight bits and 120 to 391 nine.
    void Build()
    {
        std::array<int, kSymbols> order;
        std::array<int, kSymbols> cnt = count_;
        for (int i = 0; i < kSymbols; ++i) order[i] = i;
        // Shell sort, descending, never swapping equal counts.
        for (int gap : {196, 98, 49, 24, 12, 6, 3, 1}) {
            // The gaps decide how equal counts end up ordered, and so which symbol gets which
            // code; a decoder needs the same order.
            for (int i = gap; i < kSymbols; ++i) {
                for (int j = i - gap; j >= 0 && cnt[j] < cnt[j + gap]; j -= gap) {
                    std::swap(cnt[j], cnt[j + gap]);
                    std::swap(order[j], order[j + gap]);
                }
            }
        }
        // Two-queue tree: leaves from the least frequent sorted position up, nodes as made.
        struct Node {
            int child[2];
            int weight;
        };
        std::array<Node, kSymbols - 1> nodes{};
        int next_leaf = kSymbols - 1;
        int next_node = 0;
        for (int k = 0; k < kSymbols - 1; ++k) {
            int weight = 0;
            for (int c = 0; c < 2; ++c) {
                // 32767 marks an empty queue. It exceeds every real weight, because the counts of
                // a period sum to at most 4096. On a tie the leaf is taken.
                const int node_weight = next_node < k ? nodes[next_node].weight : 32767;
                const int leaf_weight = next_leaf >= 0 ? cnt[next_leaf] : 32767;
                if (node_weight < leaf_weight) {
                    nodes[k].child[c] = kSymbols + next_node;
                    weight += node_weight;
                    ++next_node;
                } else {
                    nodes[k].child[c] = next_leaf;
                    weight += leaf_weight;
                    --next_leaf;
                }
            }
            nodes[k].weight = weight;
        }
        // Leaves per depth, walking down from the root.
        std::array<int, 64> per_depth{};
        std::array<int, kSymbols - 1> node_depth{};
        node_depth[kSymbols - 2] = 0;
        // Children have lower indexes than their parent, so going down sets each node's depth
        // before it is used.
        for (int k = kSymbols - 2; k >= 0; --k) {
            for (int c = 0; c < 2; ++c) {
                const int child = nodes[k].child[c];
                const int depth = node_depth[k] + 1;
                if (child >= kSymbols)
                    node_depth[child - kSymbols] = depth;
                else
                    ++per_depth[std::min(depth, 63)];
            }
        }
        // Limit to 12 bits: two leaves of the deepest level move up, a shallower leaf splits.
        for (int i = 63; i > kMaxBits; --i) {
            while (per_depth[i] > 0) {
                // Leaf count and code space both stay the same: with i = 13 and j = 11, two leaves
                // at 13 and one at 11 become three at 12.
                int j = i - 2;
                while (j > 0 && per_depth[j] == 0) --j;
                per_depth[i] -= 2;
                per_depth[i - 1] += 1;
                per_depth[j] -= 1;
                per_depth[j + 1] += 2;
            }
        }
        // Canonical codes in sorted order, shortest first.
        uint32_t code = 0;
        int p = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            for (int n = 0; n < per_depth[len]; ++n) {
                const int s = order[p++];
                code_[s] = code++;
                length_[s] = len;
            }
            // The shift carries the code on to the next length: in the first code, symbol 119 has
            // the 8-bit code 119 and symbol 120 the 9-bit code 240.
            code <<= 1;
        }
        count_.fill(1);
        counter_ = kSymbols;
    }

    std::array<int, kSymbols> count_{};
    std::array<uint32_t, kSymbols> code_{};
    std::array<int, kSymbols> length_{};
    int counter_ = 0;
};

class BitSink {
public:
    explicit BitSink(Bytes &out) : out_(out) {}
    void Put(uint32_t value, int bits)
    {
        for (int b = bits - 1; b >= 0; --b) {
            acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> b) & 1));
            if (++fill_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                fill_ = 0;
            }
        }
    }
    void Flush()
    {
        // Pads the last byte with zero bits on the right: a leftover 101 becomes A0.
        if (fill_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - fill_)));
        fill_ = 0;
    }

private:
    Bytes &out_;
    uint8_t acc_ = 0;
    int fill_ = 0;
};

int ClassOf(uint32_t value)
{ // class c covers 2^(c-1) to 2^c - 1
    int c = 0;
    while ((value >> c) != 0) ++c;
    return c;
}

class Encoder {
public:
    explicit Encoder(Bytes &out) : sink_(out) {}

    void Literal(uint8_t byte) { Symbol(byte, 0, 0, 0, 0); }

    // Class 0 can mean a repeat because distance and length - 2 are at least 1. Otherwise distance
    // 5 is class 3 with extra 1 in two bits, length 10 gives value 8, class 4 with extra 0 in
    // three bits, and the symbol is 257 + 3 * 9 + 4 = 288.
    void Match(uint32_t distance, uint32_t length)
    {
        int d = 0, v = 0;
        uint32_t d_extra = 0, v_extra = 0;
        if (distance != last_distance_) {
            d = ClassOf(distance);
            d_extra = distance - (1u << (d - 1));
            last_distance_ = distance;
        }
        const uint32_t value = length - 2;
        if (value != last_value_) {
            v = ClassOf(value);
            v_extra = value - (1u << (v - 1));
            last_value_ = value;
        }
        Symbol(kFirstMatch + d * 9 + v, d, d_extra, v, v_extra);
    }

    // Leaves last_distance_ and last_value_ alone, so the caller must work out what class 0
    // repeats. Symbol 288 splits back into classes 3 and 4.
    void Raw(const ZrkSymbol &s)
    {
        int d = 0, v = 0;
        if (s.symbol >= kFirstMatch) {
            d = (s.symbol - kFirstMatch) / 9;
            v = (s.symbol - kFirstMatch) % 9;
        }
        Symbol(s.symbol, d, s.distance_extra, v, s.length_extra);
    }

    void Finish() { sink_.Flush(); }

private:
    void Symbol(int s, int d, uint32_t d_extra, int v, uint32_t v_extra)
    {
        sink_.Put(model_.code(s), model_.length(s));
        // Counted after its code is written, since a decoder can count a symbol only once it has
        // read it. The extra bits do not depend on the model.
        model_.Update(s);
        if (d >= 2) sink_.Put(d_extra, d - 1);
        if (v >= 2) sink_.Put(v_extra, v - 1);
    }

    BitSink sink_;
    Model model_;
    // With both at 1, an opening match at distance 1 or of length 3 is already coded as a repeat.
    uint32_t last_distance_ = 1;
    uint32_t last_value_ = 1;
};

void PutLe32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

// No end symbol is written, so a reader needs the decoded length from the prefix or elsewhere.
// Empty data yields just the prefix, if any.
Bytes ZrkCompressStream(const Bytes &data, const ZrkCompressOptions &options)
{
    Bytes out;
    if (options.count_prefix) PutLe32(out, static_cast<uint32_t>(data.size()));
    Encoder enc(out);
    const size_t n = data.size();
    // Hash chains over three-byte prefixes.
    constexpr size_t kHashSize = 1 << 15;
    std::vector<int64_t> head(kHashSize, -1);
    std::vector<int64_t> prev(n, -1);
    auto hash = [&](size_t i) {
        return ((data[i] * 2654435761u) ^ (data[i + 1] * 40503u) ^ data[i + 2]) & (kHashSize - 1);
    };
    auto insert = [&](size_t i) {
        if (i + 2 >= n) return;
        const size_t h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<int64_t>(i);
    };
    size_t i = 0;
    while (i < n) {
        size_t best_len = 0, best_dist = 0;
        if (options.use_matches && i + kMinMatch <= n) {
            int chain = options.max_chain;
            const size_t limit = std::min<size_t>(kMaxMatch, n - i);
            // Chains run from newest to oldest, so the first distance outside the window ends the
            // search, and the strict length test keeps the nearest of equally long matches.
            for (int64_t c = head[hash(i)]; c >= 0 && chain-- > 0; c = prev[c]) {
                const size_t dist = i - static_cast<size_t>(c);
                if (dist >= kWindow) break;
                // A match may run past i and overlap itself: aaaaa becomes one literal, then
                // distance 1 with length 4.
                size_t len = 0;
                while (len < limit && data[c + len] == data[i + len]) ++len;
                if (len > best_len) {
                    best_len = len;
                    best_dist = dist;
                    if (len == limit) break;
                }
            }
        }
        if (best_len >= kMinMatch) {
            enc.Match(static_cast<uint32_t>(best_dist), static_cast<uint32_t>(best_len));
            // Covered positions are chained too, so later matches can start inside this one.
            for (size_t k = 0; k < best_len; ++k) insert(i + k);
            i += best_len;
        } else {
            enc.Literal(data[i]);
            insert(i);
            ++i;
        }
    }
    enc.Finish();
    return out;
}

Bytes ZrkEncodeSymbolBits(const std::vector<ZrkSymbol> &symbols)
{
    Bytes out;
    Encoder enc(out);
    for (const ZrkSymbol &s : symbols) enc.Raw(s);
    enc.Finish();
    return out;
}

Bytes ZrkEncodeSymbols(uint32_t decoded_length, const std::vector<ZrkSymbol> &symbols)
{
    Bytes out;
    PutLe32(out, decoded_length);
    const Bytes bits = ZrkEncodeSymbolBits(symbols);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

Bytes ZrkCompressEngineContainer(const Bytes &decoded, ZrkCompressOptions options)
{
    constexpr size_t kHeader = 9;
    options.count_prefix = false;
    // Input shorter than nine bytes is copied whole and leaves an empty payload.
    Bytes out(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(std::min(kHeader, decoded.size())));
    if (out.size() > 4) out[4] = 1;
    const Bytes payload(decoded.begin() + static_cast<std::ptrdiff_t>(out.size()), decoded.end());
    const Bytes bits = ZrkCompressStream(payload, options);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

Bytes ZrkCompressContainer(const Bytes &data, uint8_t signature_last, const ZrkCompressOptions &options)
{
    const Bytes stream = ZrkCompressStream(data, options);
    Bytes out = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, signature_last};
    PutLe32(out, static_cast<uint32_t>(stream.size()));
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes ZrkCompressPlanarLut(const Bytes &lut, size_t table_offset, size_t table_size, int ink_count)
{
    Bytes planar = lut;
    // Two nodes of three inks, a0 b0 c0 a1 b1 c1, become a0 a1 b0 b1 c0 c1. ink_count must not be
    // zero; bytes outside the table stay as they were.
    const size_t nodes = table_size / static_cast<size_t>(ink_count);
    for (size_t node = 0; node < nodes; ++node)
        for (int k = 0; k < ink_count; ++k)
            planar[table_offset + k * nodes + node] = lut[table_offset + node * ink_count + k];
    return ZrkCompressContainer(planar, 0xBA);
}

} // namespace qrtest
