// The print-mode index table over any text: every row it parses is looked up with its own keys,
// and every field of every match is read. Input: the table text.
#include <cstdint>
#include <cstring>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_index_res.h"

// Parses the input as index text and turns up to 64 of the parsed rows into halftone requests,
// which go through the count, the direct match, the numbered search and the info builder. The
// count bounds the inner loop, which runs one step past it: with 2 matches n takes 0, 1 and 2, so
// the getters and the info calls also meet a search that has run out of matches. Return values are
// dropped, since only a crash or a sanitizer report counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact text(data, size);
    qrfuzz::ZrkHeap heap;
    ZRKIndexResParser *p = ZRKCreateIndexResParser(text.data(), text.size(), heap.mgr, &std::strcmp, &std::strcpy,
                                                   &std::atoi, &std::strlen);
    if (p == nullptr) return 0;
    for (int32_t r = 0; r < p->row_count && r < 64; ++r) {
        const ZRKIndexRow &row = p->rows[r];
        const ZRK_HALFTONE_INFO ht = {
            1, row.media, row.doc_type_color, row.sub_type, row.halftone, row.h_res, row.v_res, row.out_bit, 0, 1, 0};
        const int32_t count = ZRKCountMatchedMode(p, ht.color_set_id, ht.media, ht.doc_type, ht.sub_type,
                                                  ht.halftone_type, ht.h_res, ht.v_res, ht.out_bit);
        ZRKGetMatchedPrintMode(p, &ht);
        for (int32_t n = 0; n <= count && n < 4; ++n) {
            const ZRKIndexRowRef ref = ZRKSearchPrintMode(p, ht.color_set_id, ht.media, ht.doc_type, ht.sub_type,
                                                          ht.halftone_type, ht.h_res, ht.v_res, ht.out_bit, n);
            for (int32_t type = kZRKIndexLutId; type <= kZRKIndexDblGamma255; ++type)
                ZRKGetIndexData(ref, &std::atoi, type);
            // The string getter is given no length, so this buffer must be as large as the longest
            // text it may copy.
            char out[kZRKIndexTextSize];
            ZRKGetIndexString(ref, kZRKIndexInkSet, out, &std::strcpy);
            ZRKGetIndexString(ref, kZRKIndexMicro, out, &std::strcpy);
            ZRKDeleteIndexInfo(ZRKCreateIndexInfo(p, &ht, n, heap.mgr, &std::strcpy, &std::atoi), heap.mgr);
        }
    }
    ZRKDeleteIndexResParser(p, heap.mgr);
    return 0;
}
