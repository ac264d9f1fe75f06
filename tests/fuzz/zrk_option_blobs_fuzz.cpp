// The option info's blobs over any bytes: the calibration tables, the correction-ID list and the
// user LUT, each read in full. Input: a kind byte (0 calibration, 1 correction IDs, 2 user LUT),
// then the blob.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "htlib/zrk_clb_tbl.h"
#include "htlib/zrk_crct_id.h"
#include "htlib/zrk_user_lut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t kind = data[0] % 3;
    const qrfuzz::Exact blob(data + 1, size - 1);
    if (kind == 0) {
        const ZRKClbTblParser p = ZRKCreateClbTblParser(blob.data(), blob.size());
        for (int32_t ink = -1; ink < 32; ++ink) {
            const uint8_t *table = ZRKSearchCalibTable(&p, ink);
            if (table == nullptr) continue;
            for (int32_t level = 0; level < 256; ++level) ZRKGetCalibData(table, level);
        }
    } else if (kind == 1) {
        // The instance copies as many bytes as the header states; a longer claim is refused first.
        if (blob.size() >= 3 && ZRKGetCrctIdBlobSize(blob.data()) > blob.size()) return 0;
        const ZRKCrctIdParser p = ZRKCreateCrctIdParser(blob.data(), blob.size());
        ZRKIsCrctIdAllZero(&p);
        for (int32_t i = -1; i <= p.count; ++i) ZRKGetCrctId(&p, i);
    } else {
        if (blob.size() >= 4 && ZRKGetUserLutBlobSize(blob.data()) > blob.size()) return 0;
        const ZRKUserLutParser p = ZRKCreateUserLutParser(blob.data(), blob.size());
        int32_t out[16];
        for (int32_t e = -1; e <= p.entry_count; ++e) ZRKGetUserLutData(&p, e, out);
    }
    return 0;
}
