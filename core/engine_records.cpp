// Version conversion of the engine API records. A caller may hand in any older version, whose
// record ends where its last field ends, so the copy length is always the prefix size of the
// version given and never sizeof the current record.
#include "core/engine_records.h"

#include <cstring>

namespace qr {

namespace {

// Byte size of version v from a table of prefix ends for versions 1..current-1.
template <size_t N>
size_t prefix_size(uint32_t version, const size_t (&ends)[N], size_t current_size)
{
    if (version == 0) return 0;
    // The tables list versions 1 to N, so version v sits at index v - 1 and N + 1 is the current
    // version. With the 11 entries of prtstruct3_size, version 3 returns ends[2], while version 12
    // or 40 returns the full size.
    if (version <= N) return ends[version - 1];
    return current_size;
}

} // namespace

size_t prtstruct3_size(uint32_t version)
{
    // Each entry is the offset of the first field the next version added, which is where the older
    // record stops. A new version needs the offset of its first new field appended here; a field
    // inserted before an old boundary would shift the layout older callers still use.
    static constexpr size_t ends[] = {
        offsetof(tagPRTSTRUCT3_12, lpRemoteCmd),      // 1
        offsetof(tagPRTSTRUCT3_12, lut_format),       // 2
        offsetof(tagPRTSTRUCT3_12, trim_left_margin), // 3
        offsetof(tagPRTSTRUCT3_12, lpTrimInfo),       // 4
        offsetof(tagPRTSTRUCT3_12, out_tray_ID),      // 5
        offsetof(tagPRTSTRUCT3_12, lpHeadInfo),       // 6
        offsetof(tagPRTSTRUCT3_12, lpszHMM_File),     // 7
        offsetof(tagPRTSTRUCT3_12, lpBRSData),        // 8
        offsetof(tagPRTSTRUCT3_12, lpInkInfo_Tbl),    // 9
        offsetof(tagPRTSTRUCT3_12, lpCheckFunc),      // 10
        offsetof(tagPRTSTRUCT3_12, quality_type),     // 11
    };
    return prefix_size(version, ends, sizeof(tagPRTSTRUCT3_12));
}

size_t htstruct3_size(uint32_t version)
{
    static constexpr size_t ends[] = {
        offsetof(tagHTSTRUCT3_5, lpIwf_Tbl),       // 1
        offsetof(tagHTSTRUCT3_5, lpSMBidx_Tbl),    // 2
        offsetof(tagHTSTRUCT3_5, page_option),     // 3
        offsetof(tagHTSTRUCT3_5, remaining_pages), // 4
    };
    return prefix_size(version, ends, sizeof(tagHTSTRUCT3_5));
}

size_t mediaopt_size(uint32_t version)
{
    static constexpr size_t ends[] = {
        offsetof(tagMEDIAOPT_8, platen_gap_mode),   // 1
        offsetof(tagMEDIAOPT_8, roll_tension_mode), // 2
        offsetof(tagMEDIAOPT_8, num_overprint),     // 3
        offsetof(tagMEDIAOPT_8, auto_dp_doc_type),  // 4
        offsetof(tagMEDIAOPT_8, reserved),          // 5
        offsetof(tagMEDIAOPT_8, page_margin),       // 6
        offsetof(tagMEDIAOPT_8, multi_duty),        // 7
    };
    return prefix_size(version, ends, sizeof(tagMEDIAOPT_8));
}

size_t jobdata_size(uint32_t version)
{
    static constexpr size_t ends[] = {
        offsetof(tagJOBDATA_6, lpszHostName),             // 1
        offsetof(tagJOBDATA_6, lpszVenderInfo),           // 2
        offsetof(tagJOBDATA_6, lpszMediaInfo),            // 3
        offsetof(tagJOBDATA_6, lpHDDOption),              // 4
        offsetof(tagJOBDATA_6, DisablePrinterErrorCheck), // 5
    };
    return prefix_size(version, ends, sizeof(tagJOBDATA_6));
}

uint16_t record_version(const void *record)
{
    // The record may be shorter than the current type, so just these two bytes are copied out, and
    // memcpy makes no alignment demand on the pointer.
    uint16_t version = 0;
    std::memcpy(&version, record, sizeof version);
    return version;
}

// clang-format off
FlagLabels kMwTypeLabels = {
    "MW", "SP", "HS", "NK", "CL", "CLAT", "CLFL", "MPHX",
    "BRS ", "MPHXHPAT", "SP2", "L3", "BPM", "BSM", "QRC", "PR12",
    "PR13", "CRDI", "MONO", nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

FlagLabels kExOptionLabels = {
    "BR", "PK", "CP", "PC", "QR", "AC", "CL", "FH",
    "FV", "BS", "TB", "SP", "DP", "US", "TJ", "BJ",
    "T4", "ST", "CB", "TO", "SL", "SI", "AD", "NJ",
    "FA", "PL", "BL", "NP", "FD", "NL", "NC", "DM",
};

// An entry's place is its bit number: "BINA" in the fourth place labels bit 3, mask 0x8. A new
// label must replace the null at its own bit and not shift the others.
FlagLabels kExOption2Labels = {
    "BORM", "FMAT", "PHOF", "BINA", nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

FlagLabels kPageOptionLabels = {
    "NEXTPAGE", "REMAINING_PAGES", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

FlagLabels kMediaFieldLabels = {
    "DUTY", "FEED_OFFSET", "PATH_DELAY", "THICK_01", "VACUUM", "CUT_ADJUST", "PAGE_DELAY", "PALATEN_GAP",
    "FEED_ROLLER", "AUTO_DP_DELAY", "ROLL_TENSION", "OVERPRINT", "AUTO_DP_DOC", nullptr, nullptr, nullptr,
    "PAGE_MARGIN", "TOP_MARGIN", "EJECT_ROLLER", "THICK_001", "DUTY_MULTI", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
// clang-format on

} // namespace qr

using qr::record_version;

int GetPRTSTRUCT3(const tagPRTSTRUCT3_12 *src, tagPRTSTRUCT3_12 *dst)
{
    if (src == nullptr || dst == nullptr) return 0;
    const uint16_t version = record_version(src);
    if (version == 0) return 0;

    // Fields beyond the caller's version stay zero or null, because the copy stops at that
    // version's prefix. Building the result in a local is also what lets src and dst be one
    // record: src is read in full before dst is written.
    tagPRTSTRUCT3_12 out{};
    std::memcpy(&out, src, qr::prtstruct3_size(version));

    // Three source formats are folded onto numbers 128 lower (132 becomes 4); other values pass
    // unchanged.
    switch (out.src_format) {
    case 132: out.src_format = 4; break;
    case 135: out.src_format = 7; break;
    case 138: out.src_format = 10; break;
    default: break;
    }
    // Versions 1 and 2 end before lut_format, which would stay 0, so it follows prt_format
    // instead.
    if (version < 3) out.lut_format = out.prt_format;
    if (version < 12) out.quality_type = 1;
    // A version 10 record ends just before lpCheckFunc. From version 11 the pointer counts only
    // with its ex_option2 bit set, so a leftover pointer without the bit is not passed on.
    if (version < 11 || (out.ex_option2 & QR_EXO2_CHECKFUNC) == 0) out.lpCheckFunc = nullptr;
    // The prefix copy brought the caller's version number along, which is why the defaults above
    // test the saved version and not this field.
    out.version = QR_PRTSTRUCT3_VERSION;
    // The whole current record is written, so dst needs the full size even when src is a short old
    // one.
    std::memcpy(dst, &out, sizeof out);
    return 1;
}

int GetHTSTRUCT3(const tagHTSTRUCT3_5 *src, tagHTSTRUCT3_5 *dst)
{
    if (src == nullptr || dst == nullptr) return 0;
    const uint16_t version = record_version(src);
    if (version == 0) return 0;

    tagHTSTRUCT3_5 out{};
    std::memcpy(&out, src, qr::htstruct3_size(version));
    out.version = QR_HTSTRUCT3_VERSION;
    std::memcpy(dst, &out, sizeof out);
    return 1;
}

int GetMEDIAOPT(const tagMEDIAOPT_8 *src, tagMEDIAOPT_8 *dst)
{
    if (src == nullptr || dst == nullptr) return 0;
    const uint16_t version = record_version(src);
    if (version == 0) return 0;

    tagMEDIAOPT_8 out{};
    std::memcpy(&out, src, qr::mediaopt_size(version));
    // Cleared for all versions, also for records long enough to carry these words.
    out.reserved[0] = out.reserved[1] = out.reserved[2] = 0;
    // Version 7 ends where multi_duty begins; without this its entries would stay 0.
    if (version < 8) {
        for (int32_t &duty : out.multi_duty) duty = 1024;
        out.user_media_number = 0;
    }
    // An older caller cannot mean bits it did not know; stale bits would switch on options whose
    // values it never supplied.
    static constexpr uint32_t known_fields[] = {0x7F, 0x3FF, 0x7FF, 0xFFF};
    // Version 2 keeps bits 0 to 9 (0x3FF), so roll tension at bit 10, whose value lies past its
    // record, is dropped. The index is in range because version 0 has already returned and
    // versions above 4 skip the mask.
    if (version <= 4) out.field &= known_fields[version - 1];
    out.version = QR_MEDIAOPT_VERSION;
    std::memcpy(dst, &out, sizeof out);
    return 1;
}

int GetJOBDATA(const tagJOBDATA_6 *src, tagJOBDATA_6 *dst)
{
    if (src == nullptr || dst == nullptr) return 0;
    const uint16_t version = record_version(src);
    if (version == 0) return 0;

    tagJOBDATA_6 out{};
    std::memcpy(&out, src, qr::jobdata_size(version));
    // Version 1 gets -1 explicitly, which keeps it apart from a caller that states type 0.
    if (version == 1) out.HostNameType = -1;
    out.version = QR_JOBDATA_VERSION;
    std::memcpy(dst, &out, sizeof out);
    return 1;
}
