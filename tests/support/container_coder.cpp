/*
 * Encodes test data into the bit stream the decoder under irac reads. code_container picks
 * literals and matches, Model turns each symbol into its current code, and BitWriter packs the
 * bits. Model runs the decoder's own table builder on its own work area, so both sides stay in
 * step only while symbols are counted and tables rebuilt at the same points.
 */
#include "support/container_coder.h"

#include <cstring>
#include <memory>

#include "passengine/rdm_decoder.h"

namespace qrtest {
namespace {

void fill(void* d, int32_t v, uint32_t n) { std::memset(d, v, n); }

class BitWriter {
public:
    // Bits go out highest first: put(5, 3) appends 1, 0, 1.
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
            if (++n_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                n_ = 0;
            }
        }
    }
    Bytes finish()
    {
        // The last byte is filled with zero bits at its low end, so a remaining 101 becomes 0xA0.
        if (n_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - n_)));
        return std::move(out_);
    }

private:
    Bytes out_;
    uint8_t acc_ = 0;
    int n_ = 0;
};

// Mirrors the decoder's adaptive model: the code of a symbol is read back
// from the lookup table the decoder will use.
class Model {
public:
    Model() : w_(std::make_unique<irac::RdmWork>())
    {
        std::memset(w_.get(), 0, sizeof(irac::RdmWork));
        // A starting frequency of 1 gives symbols a code before they have occurred.
        for (auto& f : w_->frequency) f = 1;
        irac::RDM_MakecodeReverse(w_.get(), fill);
        // Starting at 3000 puts the first rebuild after 1096 symbols, when the counter reaches
        // 4096.
        w_->counter = 3000;
    }
    void emit(BitWriter& out, uint16_t sym)
    {
        const int len = w_->length[sym];
        // The first table index holding the symbol starts with its code, and the shift below drops
        // the index bits behind it. The loop needs a symbol that is in the table, or it runs past
        // the end.
        uint32_t entry = 0;
        while (w_->table[entry] != sym) ++entry;
        out.put(entry >> (irac::kRdmTableBits - len), len);
        // Counted after the code is written, since a decoder knows the symbol only once it has
        // read that code.
        ++w_->frequency[sym];
        if (++w_->counter == 4096) irac::RDM_MakecodeReverse(w_.get(), fill);
    }

private:
    std::unique_ptr<irac::RdmWork> w_;
};

// Class of a value under the "previous value" rule: 0 repeats, k >= 1 codes
// 2^(k-1) plus k-1 bits.
int value_class(uint32_t v, uint32_t previous)
{
    if (v == previous) return 0;
    // For v = 6 the loop stops at k = 3, as 8 > 6; the base is 4 and the two extra bits hold 2.
    int k = 1;
    while ((1u << k) <= v) ++k;
    return k;
}

}  // namespace

Bytes code_symbols(const std::vector<CodedSymbol>& symbols)
{
    BitWriter out;
    Model model;
    for (const CodedSymbol& s : symbols) {
        model.emit(out, s.symbol);
        if (s.extra_bits) out.put(s.extra, s.extra_bits);
    }
    return out.finish();
}

Bytes code_container(const Bytes& decoded, bool use_matches)
{
    BitWriter out;
    Model model;
    uint32_t prev_distance = 1, prev_length = 1;
    const size_t start = 9;
    size_t pos = start;
    while (pos < decoded.size()) {
        // Longest match within the window (lengths 3 .. 257, distances up to 16383).
        size_t best_len = 0, best_dist = 0;
        if (use_matches) {
            // Measured from start, so a match can't reach back into the nine header bytes.
            const size_t max_dist = std::min<size_t>(pos - start, irac::kRdmWindow - 1);
            for (size_t d = 1; d <= max_dist; ++d) {
                size_t l = 0;
                while (pos + l < decoded.size() && l < 257 && decoded[pos + l] == decoded[pos + l - d]) ++l;
                // Strictly greater, so among equally long matches the nearest one wins. A match
                // may overlap itself: a run of one byte is found at distance 1.
                if (l > best_len) {
                    best_len = l;
                    best_dist = d;
                }
                if (best_len == 257) break;
            }
        }
        if (best_len >= 3) {
            // Lengths 3 to 257 are coded as 1 to 255, which fits class 8 at most.
            const uint32_t length = static_cast<uint32_t>(best_len - 2);
            const uint32_t distance = static_cast<uint32_t>(best_dist);
            const int dc = value_class(distance, prev_distance);
            const int lc = value_class(length, prev_length);
            if (lc <= 8 && dc <= 14) {
                // Each distance class takes nine symbols, one for each length class 0 to 8: dc = 2
                // and lc = 3 give 257 + 18 + 3 = 278.
                model.emit(out, static_cast<uint16_t>(257 + dc * 9 + lc));
                if (dc > 1) out.put(distance - (1u << (dc - 1)), dc - 1);
                if (lc > 1) out.put(length - (1u << (lc - 1)), lc - 1);
                // Only matches update these; literals in between leave them, so a later match can
                // still repeat the values as class 0.
                prev_distance = distance;
                prev_length = length;
                pos += best_len;
                continue;
            }
        }
        model.emit(out, decoded[pos]);
        ++pos;
    }
    // The header is copied uncoded, so decoded must hold at least nine bytes; byte 4 becomes 1
    // whatever it was.
    Bytes coded(decoded.begin(), decoded.begin() + 9);
    coded[4] = 1;
    const Bytes body = out.finish();
    coded.insert(coded.end(), body.begin(), body.end());
    return coded;
}

}  // namespace qrtest
