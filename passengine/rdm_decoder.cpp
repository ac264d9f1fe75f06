/*
 * Unpacks a resource container into one of the same layout whose payload is plain.
 * IRAC_GetResourceDataSize tells the caller how much room that takes, and IRAC_DecompressResource
 * checks the header, zeroes an RdmWork and runs decode on it. decode reads symbols through
 * BitReader, writes literals and matches both to the output and to a ring window, and counts
 * symbol frequencies in the work area. RDM_MakecodeReverse rebuilds the code from those counts at
 * fixed points of the stream, so a change to its ordering or tie-breaking would put the decoder
 * out of step with the data.
 */
#include "passengine/rdm_decoder.h"

namespace irac {
namespace {

constexpr uint32_t kHeader = 9;
constexpr uint16_t kExhausted = 32767; // weight of an empty queue side

// Shell sort into descending frequency. It is not stable, so the gap sequence fixes how equal
// frequencies are ordered, and that order decides which symbol gets which code.
void sort_by_frequency(RdmWork *w)
{
    static constexpr int gaps[] = {196, 98, 49, 24, 12, 6, 3, 1};
    for (int i = 0; i < kRdmSymbols; ++i) w->order[i] = static_cast<uint16_t>(i);
    for (int gap : gaps) {
        for (int i = gap; i < kRdmSymbols; ++i) {
            for (int j = i; j >= gap && w->frequency[w->order[j - gap]] < w->frequency[w->order[j]]; j -= gap) {
                const uint16_t t = w->order[j];
                w->order[j] = w->order[j - gap];
                w->order[j - gap] = t;
            }
        }
    }
}

} // namespace

uint32_t RDM_PayloadLength(const uint8_t *h)
{
    // Bytes 5 to 8 holding 00 34 00 12 give 0x1234.
    return static_cast<uint32_t>(h[6]) | static_cast<uint32_t>(h[8]) << 8 | static_cast<uint32_t>(h[5]) << 16 |
           static_cast<uint32_t>(h[7]) << 24;
}

void RDM_MakecodeReverse(RdmWork *w, QRF_FillFn fill)
{
    sort_by_frequency(w);

    // Two queues: leaves from the light end of the sorted list, internal
    // nodes oldest first; a leaf wins a tie.
    int next_leaf = kRdmSymbols - 1;
    int next_node = 0;
    for (int n = 0; n < kRdmSymbols - 1; ++n) {
        RdmNode &node = w->nodes[n];
        uint32_t weight = 0;
        for (uint16_t &child : node.child) {
            const uint16_t leaf_w = next_leaf >= 0 ? w->frequency[w->order[next_leaf]] : kExhausted;
            // Only nodes already built, those below n, can become children, so the first node
            // takes two leaves.
            const uint16_t node_w = next_node < n ? w->nodes[next_node].weight : kExhausted;
            if (leaf_w <= node_w) {
                child = w->order[next_leaf--];
                weight += leaf_w;
            } else {
                child = static_cast<uint16_t>(kRdmSymbols + next_node++);
                weight += node_w;
            }
        }
        node.weight = static_cast<uint16_t>(weight);
    }

    // Leaves per depth, from the root (the last node) down.
    uint16_t per_depth[33];
    fill(per_depth, 0, sizeof per_depth);
    uint8_t depth_of_node[kRdmSymbols - 1];
    depth_of_node[kRdmSymbols - 2] = 0;
    // A node's children have lower indices than the node itself, so walking down from the last one
    // sets every depth before it is read.
    for (int n = kRdmSymbols - 2; n >= 0; --n) {
        const int d = depth_of_node[n] + 1;
        for (uint16_t child : w->nodes[n].child) {
            if (child >= kRdmSymbols)
                depth_of_node[child - kRdmSymbols] = static_cast<uint8_t>(d);
            else
                ++per_depth[d > 32 ? 32 : d];
        }
    }

    // Limit the lengths to 12 bits (the adjustment of the JPEG standard's annex K.3).
    for (int d = 32; d > kRdmTableBits; --d) {
        // Two codes at depth d give way to one at d - 1, and one code at depth j becomes two at j
        // + 1. With d = 13 and j = 11, two 13-bit codes and one 11-bit code turn into three 12-bit
        // codes, which fill the same code space.
        while (per_depth[d] > 0) {
            int j = d - 2;
            while (j > 0 && per_depth[j] == 0) --j;
            per_depth[d] -= 2;
            per_depth[d - 1] += 1;
            per_depth[j + 1] += 2;
            per_depth[j] -= 1;
        }
    }

    // Canonical codes in sorted order, most frequent symbol first.
    uint32_t code = 0;
    int rank = 0;
    for (int len = 1; len <= kRdmTableBits; ++len) {
        for (int k = 0; k < per_depth[len] && rank < kRdmSymbols; ++k, ++rank) {
            const uint16_t sym = w->order[rank];
            w->length[sym] = static_cast<uint16_t>(len);
            // A code owns all 12-bit values that start with it: the 9-bit code 5 fills entries 40
            // to 47.
            const uint32_t first = code << (kRdmTableBits - len);
            const uint32_t span = 1u << (kRdmTableBits - len);
            for (uint32_t e = first; e < first + span && e < (1u << kRdmTableBits); ++e) w->table[e] = sym;
            ++code;
        }
        code <<= 1;
    }
    for (int i = 0; i < kRdmSymbols; ++i) w->frequency[i] = 1;
    w->counter = kRdmSymbols;
}

namespace {

class BitReader {
public:
    BitReader(const uint8_t *data, uint32_t size) : data_(data), size_(size) {}
    uint32_t peek(int n)
    {
        refill(n);
        // Consumed bits stay in buf_ above the low bits_ bits; the mask drops them.
        return static_cast<uint32_t>(buf_ >> (bits_ - n)) & ((1u << n) - 1);
    }
    void consume(int n) { bits_ -= n; }
    uint32_t take(int n)
    {
        if (n == 0) return 0;
        const uint32_t v = peek(n);
        consume(n);
        return v;
    }

private:
    void refill(int n)
    {
        while (bits_ < n) {
            // Missing input reads as zero bytes.
            const uint8_t byte = pos_ < size_ ? data_[pos_] : 0;
            ++pos_;
            buf_ = (buf_ << 8) | byte;
            bits_ += 8;
        }
    }
    const uint8_t *data_;
    uint32_t size_;
    uint32_t pos_ = 0;
    uint64_t buf_ = 0;
    int bits_ = 0;
};

int32_t decode(RdmWork *w, const uint8_t *src, uint32_t src_len, uint8_t *out, QRF_FillFn fill)
{
    for (int i = 0; i < kRdmSymbols; ++i) w->frequency[i] = 1;
    RDM_MakecodeReverse(w, fill);
    // The first rebuild comes after 1096 symbols; later ones start from a counter of 392 and come
    // 3704 symbols apart.
    w->counter = 3000;
    BitReader in(src, src_len);
    uint32_t distance = 1, length = 1, window_pos = 0;
    auto put = [&](uint8_t byte) {
        out[w->out_pos++] = byte;
        w->window[window_pos] = byte;
        window_pos = (window_pos + 1) & (kRdmWindow - 1);
    };
    // Class 0 repeats the previous value; class k reads k - 1 further bits, so class 4 gives 8 to
    // 15.
    auto class_value = [&](uint32_t k, uint32_t previous) {
        if (k == 0) return previous;
        return (1u << (k - 1)) + in.take(static_cast<int>(k - 1));
    };
    while (w->out_pos < w->out_end) {
        const uint16_t sym = w->table[in.peek(kRdmTableBits)];
        // The bits consumed are those of the code that decoded the symbol,
        // even when this symbol triggers a rebuild of the code.
        const uint16_t bits = w->length[sym];
        ++w->frequency[sym];
        if (++w->counter == 4096) RDM_MakecodeReverse(w, fill);
        in.consume(bits);
        if (sym == kRdmEndCode) return RDM_ERR_END_CODE;
        if (sym < 256) {
            put(static_cast<uint8_t>(sym));
            continue;
        }
        // Symbols 257 to 391 pair 15 distance classes with 9 length classes. Symbol 300 gives s =
        // 43, so distance class 4 and length class 7: distance 8 to 15, length 64 to 127, and a
        // copy of 66 to 129 bytes. The distance bits come first in the stream.
        const uint32_t s = sym - 257u;
        distance = class_value(s / 9, distance);
        length = class_value(s % 9, length);
        const uint32_t left = w->out_end - w->out_pos;
        const uint32_t n = length + 2 < left ? length + 2 : left;
        for (uint32_t i = 0; i < n; ++i) {
            if (w->out_pos >= w->out_end) return RDM_ERR_OVERFLOW;
            // Copied byte by byte, because a distance shorter than the length rereads bytes this
            // same copy has just written.
            put(w->window[(window_pos - distance) & (kRdmWindow - 1)]);
        }
    }
    return 0;
}

} // namespace
} // namespace irac

using namespace irac;

extern "C" {

int32_t IRAC_GetResourceDataSize(const uint8_t *source, uint32_t source_length, uint32_t *size)
{
    if (!source) return RDM_ERR_SIZE_NULL;
    if (source_length <= kHeader) return RDM_ERR_SHORT_SOURCE;
    if (source[4] != 1) return RDM_ERR_SIZE_METHOD;
    const uint64_t total = uint64_t(RDM_PayloadLength(source)) + kHeader;
    if (total > UINT32_MAX) return RDM_ERR_LENGTH; // the decoded form could not be addressed
    if (size) *size = static_cast<uint32_t>(total);
    return 0;
}

int32_t IRAC_DecompressResource(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                                uint32_t destination_length, void *reserved, const QRF_COMMON *services)
{
    if (reserved) return RDM_ERR_RESERVED;
    if (!destination || !source || !services) return RDM_ERR_NULL;
    if (source_length <= kHeader) return RDM_ERR_SHORT_SOURCE;
    const uint32_t payload = RDM_PayloadLength(source);
    // The marker check at the end reads three payload bytes.
    if (payload < 3) return RDM_ERR_LENGTH;
    if (uint64_t(payload) + kHeader > destination_length) return RDM_ERR_DESTINATION;
    if (source[4] != 1) return RDM_ERR_METHOD;
    if (!services->alloc || !services->free || !services->copy || !services->fill) return RDM_ERR_NULL;

    services->copy(destination, source, kHeader);
    auto *w = static_cast<RdmWork *>(services->alloc(static_cast<int32_t>(sizeof(RdmWork))));
    if (!w) return RDM_ERR_WORK_AREA;
    // With the window cleared, a distance reaching back before the first output byte reads zeros.
    services->fill(w, 0, sizeof(RdmWork));
    w->out_end = payload;
    w->out_pos = 0;
    const int32_t st = decode(w, source + kHeader, source_length - kHeader, destination + kHeader, services->fill);
    const uint32_t written = w->out_pos;
    services->free(w);
    if (st != 0) return st;
    if (written == 0) return RDM_ERR_EMPTY;
    if (written != payload) return RDM_ERR_COUNT;
    if (destination[9] != 0xAB || destination[10] != 0xB0 || destination[11] != 0xA0) return RDM_ERR_MAGIC;
    // Marks the payload as unpacked, which RSC_Constructor requires, and only once decoding has
    // succeeded.
    destination[4] = 0;
    return 0;
}

} // extern "C"
