// The record converters over records of any version, each in exactly as many bytes as its version
// says, and the media-option accessor over the converted media options. Input: a kind byte (0 print
// structure, 1 page structure, 2 media options, 3 job information), then the record.
#include <cstdint>
#include <cstring>

#include "core/engine_records.h"
#include "core/media_opt.h"
#include "fuzz/fuzz_support.h"

namespace {

template <typename Record>
void convert(const uint8_t *data, size_t size, size_t (*size_of)(uint32_t), int (*fn)(const Record *, Record *),
             Record *out)
{
    if (size < 2) return;
    // A record of version 0 still holds its version word.
    const size_t bytes = size_of(qr::record_version(data));
    if (bytes > size) return;
    const qrfuzz::Exact image(data, bytes < 2 ? 2 : bytes);
    const int ok = fn(reinterpret_cast<const Record *>(image.data()), out);
    if (ok != (bytes != 0 ? 1 : 0)) qrfuzz::fail("a converter disagrees with the size of its version");
}

void read_media_options(const tagMEDIAOPT_8 &record)
{
    CMediaOpt m;
    m.Init(&record);
    uint16_t u16 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    m.Get_version(&u16);
    m.Get_feeding_offset(&i16);
    m.Get_path_delay_time(&i16);
    m.Get_paper_thickness(&u16);
    m.Get_vacuum_intensity(&u16);
    m.Get_cutting_adjustment(&i32);
    m.Get_page_delay_time(&i16);
    m.Get_platen_gap_mode(&u16);
    m.Get_feed_roller_type(&u16);
    m.Get_auto_dp_delay_time(&i16);
    m.Get_roll_tension_mode(&u16);
    m.Get_num_overprint(&u16);
    m.Get_auto_dp_doc_type(&i32);
    m.Get_page_margin(&u16);
    m.Get_top_margin(&u16);
    m.Get_eject_roller(&u16);
    m.Get_user_media_number(&i32);
    int32_t duties[MEDIAOPT_DUTY_ENTRIES];
    for (int count = 0; count <= MEDIAOPT_DUTY_ENTRIES; ++count) {
        m.Get_duty(count, &i32);
        m.Get_duty_multi(count, duties);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t kind = data[0] & 3;
    ++data;
    --size;
    switch (kind) {
    case 0: {
        tagPRTSTRUCT3_12 r;
        std::memset(&r, 0, sizeof(r));
        convert(data, size, qr::prtstruct3_size, GetPRTSTRUCT3, &r);
        break;
    }
    case 1: {
        tagHTSTRUCT3_5 r;
        std::memset(&r, 0, sizeof(r));
        convert(data, size, qr::htstruct3_size, GetHTSTRUCT3, &r);
        break;
    }
    case 2: {
        tagMEDIAOPT_8 r;
        std::memset(&r, 0, sizeof(r));
        convert(data, size, qr::mediaopt_size, GetMEDIAOPT, &r);
        read_media_options(r);
        break;
    }
    default: {
        tagJOBDATA_6 r;
        std::memset(&r, 0, sizeof(r));
        convert(data, size, qr::jobdata_size, GetJOBDATA, &r);
        break;
    }
    }
    return 0;
}
