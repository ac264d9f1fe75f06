/*
 * Unpacks a stream of literals and window matches whose prefix codes, at most 12 bits long, are
 * rebuilt from symbol counts as decoding goes on. ZRKDecompress reads the output length from the
 * first four bytes, starts from equal counts and looks up one symbol at a time, while makecode_r
 * turns the counts into a new code at set intervals. Tables, counts and window live in the state,
 * which a decode resets at its start, so one state can serve successive calls but not two at once.
 */
#include "htlib/zrk_decompress.h"

#include <cstring>

#include "core/byte_order.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr int32_t kLeaves = kZRKDecompSymbols;
constexpr int32_t kNodes = kZRKDecompSymbols - 1;
constexpr int32_t kCodeBits = 12;
constexpr int32_t kEndSymbol = 256;
constexpr int32_t kFirstMatch = 257;
constexpr int32_t kRebuildAt = 4096;
constexpr int32_t kDepthSlots = kNodes + 2; // deeper than any tree of 392 leaves

// Reads bits most significant first. Past the input's end the refills shift in zeros: the coding
// lets a stream leave out the zero bits at its end, and the stated length alone ends the decode.
struct BitReader {
    const uint8_t *in;
    uint64_t length;
    uint64_t pos = 0;
    uint32_t buffer = 0;
    int32_t bits = 0;

    void Refill()
    {
        buffer = (buffer << 8) | (pos < length ? in[pos] : 0u);
        ++pos;
        bits += 8;
    }
    uint32_t Peek12()
    {
        while (bits <= 11) Refill();
        return (buffer >> (bits - kCodeBits)) & 0xFFF;
    }
    void Drop(int32_t n) { bits -= n; }
    uint32_t Take(int32_t n)
    {
        while (bits < n) Refill();
        const uint32_t v = (buffer >> (bits - n)) & ((1u << n) - 1);
        Drop(n);
        return v;
    }
};

} // namespace

void makecode_r(ZRKDecompState *s)
{
    int32_t *count = s->count;
    int32_t *order = s->order;
    for (int32_t i = 0; i < kLeaves; ++i) order[i] = i;

    // Shell sort into descending counts. It is not stable, and the order it leaves among equal
    // counts decides which symbol gets which code, so another sort could decode the same stream
    // differently.
    static constexpr int32_t kGaps[] = {196, 98, 49, 24, 12, 6, 3, 1};
    for (int32_t gap : kGaps) {
        for (int32_t i = gap; i < kLeaves; ++i) {
            for (int32_t j = i - gap; j >= 0 && count[j] < count[j + gap]; j -= gap) {
                const int32_t c = count[j];
                count[j] = count[j + gap];
                count[j + gap] = c;
                const int32_t o = order[j];
                order[j] = order[j + gap];
                order[j + gap] = o;
            }
        }
    }

    // Leaves from the smallest sorted position, nodes in the order they are made; a node wins
    // only with a strictly smaller weight.
    int32_t leaf = kLeaves - 1;
    int32_t oldest = 0;
    for (int32_t k = 0; k < kNodes; ++k) {
        int32_t weight = 0;
        for (int32_t c = 0; c < 2; ++c) {
            // 32767 marks an exhausted queue; real weights stay below it, as the counts add up to
            // at most 4096 at a rebuild.
            const int32_t node_weight = oldest < k ? s->tree[oldest][2] : 32767;
            const int32_t leaf_weight = leaf >= 0 ? count[leaf] : 32767;
            if (node_weight < leaf_weight) {
                s->tree[k][c] = kLeaves + oldest++;
                weight += node_weight;
            } else {
                s->tree[k][c] = leaf--;
                weight += leaf_weight;
            }
        }
        s->tree[k][2] = weight;
    }

    // Leaves per depth (root's children at depth 1). Every node's depth is known before its
    // children's because children are always older nodes.
    int32_t node_depth[kNodes];
    int32_t per_depth[kDepthSlots] = {};
    node_depth[kNodes - 1] = 0;
    for (int32_t k = kNodes - 1; k >= 0; --k) {
        for (int32_t c = 0; c < 2; ++c) {
            const int32_t child = s->tree[k][c];
            const int32_t depth = node_depth[k] + 1;
            if (child >= kLeaves)
                node_depth[child - kLeaves] = depth;
            else
                ++per_depth[depth];
        }
    }

    // No code longer than 12 bits.
    for (int32_t i = kDepthSlots - 1; i > kCodeBits; --i) {
        while (per_depth[i] > 0) {
            // Two leaves leave depth i: one takes their parent's place at i - 1, the other pairs
            // with a leaf from depth j, both then at j + 1. Leaf count and code space stay the
            // same.
            int32_t j = i - 2;
            while (j > 1 && per_depth[j] == 0) --j;
            per_depth[i] -= 2;
            per_depth[i - 1] += 1;
            per_depth[j] -= 1;
            per_depth[j + 1] += 2;
        }
    }

    // Canonical code in sorted order: the most frequent symbols get the shortest codes.
    uint32_t code = 0;
    int32_t p = 0;
    for (int32_t len = 1; len <= kCodeBits; ++len) {
        for (int32_t n = 0; n < per_depth[len] && p < kLeaves; ++n) {
            const int32_t sym = order[p++];
            s->code_length[sym] = len;
            // A code of len bits owns each 12-bit value that begins with it. In the first code,
            // built from equal counts, symbols 0 to 119 get 8 bits and 16 entries each, the other
            // 272 get 9 bits and 8 entries.
            const uint32_t first = code << (kCodeBits - len);
            const uint32_t last = (code + 1) << (kCodeBits - len);
            for (uint32_t e = first; e < last && e < 4096; ++e) s->decode_table[e] = sym;
            ++code;
        }
        code <<= 1;
    }

    // The sort moved the counts away from their symbols, so they start afresh at 1 and the next
    // code reflects only what is decoded from here on.
    for (int32_t i = 0; i < kLeaves; ++i) count[i] = 1;
    s->symbol_counter = kLeaves;
}

uint32_t ZRKDecompress(const uint8_t *input, uint32_t input_length, uint8_t *output, uint32_t capacity,
                       ZRKDecompState *s)
{
    if (input == nullptr || s == nullptr) return 0;
    std::memset(s->decode_table, 0, sizeof s->decode_table);
    std::memset(s->code_length, 0, sizeof s->code_length);
    std::memset(s->count, 0, sizeof s->count);
    s->symbol_counter = 0;
    std::memset(s->window, 0, sizeof s->window);
    s->out_ptr = output;
    s->out_end = output;

    if (input_length < 4) return 0;
    uint32_t remaining = qr::LoadLE32(input);
    if (remaining == 0) return input_length;
    if (output == nullptr) return 0;
    s->out_end = output + capacity;

    for (int32_t i = 0; i < kLeaves; ++i) s->count[i] = 1;
    makecode_r(s);
    // Brings the first rebuild forward: it comes after 1096 symbols, later ones after 4096 - 392 =
    // 3704.
    s->symbol_counter = 3000;

    BitReader br{input + 4, input_length - 4u};
    uint32_t w = 0;
    // Both carry over between matches, since a symbol can ask for the previous distance or length
    // again.
    uint32_t distance = 1;
    uint32_t value = 1;
    bool failed = false;
    for (;;) {
        const int32_t sym = s->decode_table[br.Peek12()];
        ++s->count[sym];
        // Read before the rebuild, which overwrites code_length, while the bits about to be
        // dropped belong to the old code.
        const int32_t len = s->code_length[sym];
        if (++s->symbol_counter == kRebuildAt) makecode_r(s);
        if (sym == kEndSymbol) return 0;
        br.Drop(len);
        if (sym < kEndSymbol) {
            if (s->out_ptr >= s->out_end) return 0;
            *s->out_ptr++ = static_cast<uint8_t>(sym);
            s->window[w] = static_cast<uint8_t>(sym);
            if (--remaining == 0) break;
            w = (w + 1) % kZRKDecompWindow;
            continue;
        }
        // Each distance class spans nine length classes. Symbol 280 gives t = 23, d = 2, v = 5:
        // distance 2 plus one extra bit, value 16 plus four extra bits, so a length of 18 to 33.
        const int32_t t = sym - kFirstMatch;
        const int32_t d = t / 9;
        const int32_t v = t % 9;
        if (d >= 1) {
            distance = 1u << (d - 1);
            if (d >= 2) distance += br.Take(d - 1);
        }
        if (v >= 1) {
            value = 1u << (v - 1);
            if (v >= 2) value += br.Take(v - 1);
        }
        const uint32_t length = value + 2 < remaining ? value + 2 : remaining;
        uint32_t src = (w + kZRKDecompWindow - distance) % kZRKDecompWindow;
        // Copied byte by byte because a match may overlap its own output: distance 1 repeats the
        // last byte.
        for (uint32_t k = 0; k < length; ++k) {
            const uint8_t byte = s->window[src];
            if (s->out_ptr < s->out_end)
                *s->out_ptr++ = byte;
            else
                failed = true;
            s->window[w] = byte;
            src = (src + 1) % kZRKDecompWindow;
            w = (w + 1) % kZRKDecompWindow;
        }
        remaining -= length;
        if (remaining == 0) break;
    }
    if (failed) return 0;
    return static_cast<uint32_t>(s->out_ptr - output);
}

int32_t ZRKDeCompNew(ZRKDecompState **state, ZRKMemMgr *mgr)
{
    if (state == nullptr || mgr == nullptr) return kZRKDeCompNullArgument;
    *state = ZRKAllocArray<ZRKDecompState>(mgr);
    // The block is handed over as allocated; ZRKDecompress sets up its contents.
    return *state == nullptr ? kZRKDeCompNoMemory : 0;
}

int32_t ZRKDeCompDelete(ZRKDecompState *state, ZRKMemMgr *mgr)
{
    if (state == nullptr || mgr == nullptr) return kZRKDeCompNullArgument;
    return ZRKFreeMem(mgr, state);
}
