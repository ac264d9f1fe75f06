// Version conversion of the engine records: every version from 1 to one above the current one is
// handed in as a heap block of exactly that version's size, filled with sentinels, so reading one
// byte past the version shows up under AddressSanitizer.
#include "core/engine_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// One row of a version table. The offset in end comes from the current struct, so it follows the
// build's pointer size, while i386_bytes is a fixed number that is compared only in 32-bit x86
// builds.
struct VersionCase {
    uint16_t version;
    size_t end;        // first byte the version does not carry
    size_t i386_bytes; // documented size on the target platform
};

// Block of exactly `size` bytes with sentinels that differ per byte, version stored at the front.
std::unique_ptr<uint8_t[]> sentinel_record(size_t size, uint16_t version)
{
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    // The set top bit keeps each sentinel non-zero, so a copied byte can't pass for a cleared one.
    // As 37 is odd, the low seven bits repeat only after 128 bytes and neighbours differ: bytes 2
    // and 3 are 0xD5 and 0xFA. A field copied from the wrong offset therefore shows.
    for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(0x80 | (i * 37 + 11));
    // Stored last, because it has to replace the sentinels in the first two bytes.
    std::memcpy(block.get(), &version, sizeof version);
    return block;
}

// Builds the plain part of the expected result: the carried bytes unchanged, and zeros for
// whatever the version lacks. Callers then patch in the version, the defaults and the masked
// fields. Clearing the whole object first also fixes any padding, which the later memcmp reads
// too.
template <class Record>
Record expected_prefix(const uint8_t *src, size_t end)
{
    Record r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r, src, end);
    return r;
}

// Compares the whole record at once, so fields that no test names are covered as well. A failure
// tells the source version but not the field.
template <class Record>
void expect_same_bytes(const Record &actual, const Record &expected, uint16_t version)
{
    EXPECT_EQ(0, std::memcmp(&actual, &expected, sizeof(Record))) << "source version " << version;
}

// The table's ends must also be the documented sizes on the target platform.
void expect_i386_size(const VersionCase &c)
{
#if defined(__i386__)
    EXPECT_EQ(c.end, c.i386_bytes) << "version " << c.version;
#else
    (void)c;
#endif
}

TEST(EngineRecords, PrintParametersEveryVersion)
{
    // Each row ends where the next version's first new field begins, so a field added to the
    // record needs a new row here. Version 13 has the size of version 12 and must come out as 12:
    // a newer caller's record is cut to the fields known here.
    const VersionCase cases[] = {
        {1, offsetof(tagPRTSTRUCT3_12, lpRemoteCmd), 24 * 4},
        {2, offsetof(tagPRTSTRUCT3_12, lut_format), 25 * 4},
        {3, offsetof(tagPRTSTRUCT3_12, trim_left_margin), 27 * 4},
        {4, offsetof(tagPRTSTRUCT3_12, lpTrimInfo), 31 * 4},
        {5, offsetof(tagPRTSTRUCT3_12, out_tray_ID), 32 * 4},
        {6, offsetof(tagPRTSTRUCT3_12, lpHeadInfo), 33 * 4},
        {7, offsetof(tagPRTSTRUCT3_12, lpszHMM_File), 35 * 4},
        {8, offsetof(tagPRTSTRUCT3_12, lpBRSData), 36 * 4},
        {9, offsetof(tagPRTSTRUCT3_12, lpInkInfo_Tbl), 37 * 4},
        {10, offsetof(tagPRTSTRUCT3_12, lpCheckFunc), 38 * 4},
        {11, offsetof(tagPRTSTRUCT3_12, quality_type), 40 * 4},
        {12, sizeof(tagPRTSTRUCT3_12), 41 * 4},
        {13, sizeof(tagPRTSTRUCT3_12), 41 * 4},
    };
    for (const VersionCase &c : cases) {
        expect_i386_size(c);
        EXPECT_EQ(c.end, qr::prtstruct3_size(c.version));
        auto src = sentinel_record(c.end, c.version);
        tagPRTSTRUCT3_12 dst;
        // 0x5A is neither zero nor a possible sentinel, which has its top bit set, so a byte the
        // conversion forgets to write can't match the expected record.
        std::memset(&dst, 0x5A, sizeof dst);
        ASSERT_EQ(1, GetPRTSTRUCT3(reinterpret_cast<const tagPRTSTRUCT3_12 *>(src.get()), &dst));

        // src_format needs no patch below: its sentinel is none of the values the conversion
        // remaps. PrintParameterEdgeCases covers those.
        auto want = expected_prefix<tagPRTSTRUCT3_12>(src.get(), c.end);
        want.version = 12;
        // Versions 1 and 2 end before lut_format, so the conversion has to derive it from
        // prt_format instead of leaving it zero.
        if (c.version < 3) want.lut_format = want.prt_format;
        // quality_type arrives with version 12; older sources get 1, not the zero of other missing
        // fields.
        if (c.version < 12) want.quality_type = 1;
        // The sentinels set ex_option2 bit 31, so from version 11 on the callback survives.
        if (c.version < 11) want.lpCheckFunc = nullptr;
        expect_same_bytes(dst, want, c.version);
    }
}

TEST(EngineRecords, PageParametersEveryVersion)
{
    // Version 13 is far above the current 5, yet its size must stop at the full struct and the
    // result must be labelled 5.
    const VersionCase cases[] = {
        {1, offsetof(tagHTSTRUCT3_5, lpIwf_Tbl), 14 * 4},
        {2, offsetof(tagHTSTRUCT3_5, lpSMBidx_Tbl), 15 * 4},
        {3, offsetof(tagHTSTRUCT3_5, page_option), 18 * 4},
        {4, offsetof(tagHTSTRUCT3_5, remaining_pages), 19 * 4},
        {5, sizeof(tagHTSTRUCT3_5), 20 * 4},
        {13, sizeof(tagHTSTRUCT3_5), 20 * 4},
    };
    for (const VersionCase &c : cases) {
        expect_i386_size(c);
        EXPECT_EQ(c.end, qr::htstruct3_size(c.version));
        auto src = sentinel_record(c.end, c.version);
        tagHTSTRUCT3_5 dst;
        std::memset(&dst, 0x5A, sizeof dst);
        ASSERT_EQ(1, GetHTSTRUCT3(reinterpret_cast<const tagHTSTRUCT3_5 *>(src.get()), &dst));
        // This record has no defaults of its own: whatever an older version lacks stays zero, and
        // only the version number changes.
        auto want = expected_prefix<tagHTSTRUCT3_5>(src.get(), c.end);
        want.version = 5;
        expect_same_bytes(dst, want, c.version);
    }
}

TEST(EngineRecords, MediaOptionsEveryVersion)
{
    struct MediaCase {
        VersionCase v;
        // Bits of field that may survive the conversion from this version. For version 1 the mask
        // 0x7F leaves bits 0 to 6; each later step up to version 4 adds the bits for the members
        // that version brought.
        uint32_t kept_fields;
    };
    const MediaCase cases[] = {
        {{1, offsetof(tagMEDIAOPT_8, platen_gap_mode), 26}, 0x7F},
        {{2, offsetof(tagMEDIAOPT_8, roll_tension_mode), 32}, 0x3FF},
        {{3, offsetof(tagMEDIAOPT_8, num_overprint), 34}, 0x7FF},
        {{4, offsetof(tagMEDIAOPT_8, auto_dp_doc_type), 36}, 0xFFF},
        {{5, offsetof(tagMEDIAOPT_8, reserved), 40}, 0xFFFFFFFF},
        {{6, offsetof(tagMEDIAOPT_8, page_margin), 46}, 0xFFFFFFFF},
        {{7, offsetof(tagMEDIAOPT_8, multi_duty), 52}, 0xFFFFFFFF},
        {{8, sizeof(tagMEDIAOPT_8), 120}, 0xFFFFFFFF},
        {{9, sizeof(tagMEDIAOPT_8), 120}, 0xFFFFFFFF},
    };
    for (const MediaCase &c : cases) {
        expect_i386_size(c.v);
        EXPECT_EQ(c.v.end, qr::mediaopt_size(c.v.version));
        auto src = sentinel_record(c.v.end, c.v.version);
        tagMEDIAOPT_8 dst;
        std::memset(&dst, 0x5A, sizeof dst);
        ASSERT_EQ(1, GetMEDIAOPT(reinterpret_cast<const tagMEDIAOPT_8 *>(src.get()), &dst));
        auto want = expected_prefix<tagMEDIAOPT_8>(src.get(), c.v.end);
        want.version = 8;
        // The sentinels set bits 7, 15, 23 and 31 of field, so a version 1 source really offers
        // bits that its mask must remove. Without the masking, a bit could announce a member the
        // source never carried.
        want.field &= c.kept_fields;
        // The reserved words are expected to be zero even from versions 6 to 9, whose source
        // blocks hold sentinels there.
        want.reserved[0] = want.reserved[1] = want.reserved[2] = 0;
        if (c.v.version < 8) {
            // Before version 8 there are no duty values, and each entry gets 1024 as its default
            // rather than zero.
            for (int32_t &d : want.multi_duty) d = 1024;
            want.user_media_number = 0;
        }
        expect_same_bytes(dst, want, c.v.version);
    }
}

TEST(EngineRecords, JobDataEveryVersion)
{
    const VersionCase cases[] = {
        {1, offsetof(tagJOBDATA_6, lpszHostName), 7 * 4},
        {2, offsetof(tagJOBDATA_6, lpszVenderInfo), 11 * 4},
        {3, offsetof(tagJOBDATA_6, lpszMediaInfo), 15 * 4},
        {4, offsetof(tagJOBDATA_6, lpHDDOption), 17 * 4},
        {5, offsetof(tagJOBDATA_6, DisablePrinterErrorCheck), 19 * 4},
        {6, sizeof(tagJOBDATA_6), 20 * 4},
        {7, sizeof(tagJOBDATA_6), 20 * 4},
    };
    for (const VersionCase &c : cases) {
        expect_i386_size(c);
        EXPECT_EQ(c.end, qr::jobdata_size(c.version));
        auto src = sentinel_record(c.end, c.version);
        tagJOBDATA_6 dst;
        std::memset(&dst, 0x5A, sizeof dst);
        ASSERT_EQ(1, GetJOBDATA(reinterpret_cast<const tagJOBDATA_6 *>(src.get()), &dst));
        auto want = expected_prefix<tagJOBDATA_6>(src.get(), c.end);
        want.version = 6;
        // Version 1 ends before the host name, so its type is marked -1; from version 2 on the
        // source's own value is kept.
        if (c.version == 1) want.HostNameType = -1;
        expect_same_bytes(dst, want, c.version);
    }
}

// The sources are full-size blocks, so the refusal can only come from the version. The
// destinations keep their 0x5A fill, which means a refused call must not write anything, not even
// a cleared record.
TEST(EngineRecords, VersionZeroRefusedAndDestinationUntouched)
{
    // Sized for the largest of the four records (164 bytes on the target platform, against 120 and
    // twice 80), so one pattern serves all four comparisons.
    uint8_t untouched[sizeof(tagPRTSTRUCT3_12)];
    std::memset(untouched, 0x5A, sizeof untouched);

    auto p = sentinel_record(sizeof(tagPRTSTRUCT3_12), 0);
    tagPRTSTRUCT3_12 pd;
    std::memset(&pd, 0x5A, sizeof pd);
    EXPECT_EQ(0, GetPRTSTRUCT3(reinterpret_cast<const tagPRTSTRUCT3_12 *>(p.get()), &pd));
    EXPECT_EQ(0, std::memcmp(&pd, untouched, sizeof pd));

    auto h = sentinel_record(sizeof(tagHTSTRUCT3_5), 0);
    tagHTSTRUCT3_5 hd;
    std::memset(&hd, 0x5A, sizeof hd);
    EXPECT_EQ(0, GetHTSTRUCT3(reinterpret_cast<const tagHTSTRUCT3_5 *>(h.get()), &hd));
    EXPECT_EQ(0, std::memcmp(&hd, untouched, sizeof hd));

    auto m = sentinel_record(sizeof(tagMEDIAOPT_8), 0);
    tagMEDIAOPT_8 md;
    std::memset(&md, 0x5A, sizeof md);
    EXPECT_EQ(0, GetMEDIAOPT(reinterpret_cast<const tagMEDIAOPT_8 *>(m.get()), &md));
    EXPECT_EQ(0, std::memcmp(&md, untouched, sizeof md));

    auto j = sentinel_record(sizeof(tagJOBDATA_6), 0);
    tagJOBDATA_6 jd;
    std::memset(&jd, 0x5A, sizeof jd);
    EXPECT_EQ(0, GetJOBDATA(reinterpret_cast<const tagJOBDATA_6 *>(j.get()), &jd));
    EXPECT_EQ(0, std::memcmp(&jd, untouched, sizeof jd));

    EXPECT_EQ(0, GetPRTSTRUCT3(nullptr, &pd));
    EXPECT_EQ(0, GetMEDIAOPT(nullptr, &md));
}

// Gives the tests a known non-null callback address to compare; its result plays no part in them.
int32_t check_func(int32_t, int32_t, void *)
{
    return 0;
}

TEST(EngineRecords, PrintParameterEdgeCases)
{
    { // version 2: LUT layout follows the ink layout, quality 1, no callback
        tagPRTSTRUCT3_12 src{};
        src.version = 2;
        src.prt_format = 101;
        src.src_format = 1;
        tagPRTSTRUCT3_12 dst;
        ASSERT_EQ(1, GetPRTSTRUCT3(&src, &dst));
        EXPECT_EQ(101, dst.lut_format);
        EXPECT_EQ(1, dst.quality_type);
        EXPECT_EQ(nullptr, dst.lpCheckFunc);
        EXPECT_EQ(12, dst.version);
    }
    // Bit 31 of ex_option2 alone decides whether the callback is kept. 0x7FFFFFFF sets all the
    // other bits and must still lose it. The sources are version 11, the first to carry
    // lpCheckFunc, so a null result comes from the flag and not from the version.
    struct CallbackCase {
        uint32_t ex_option2;
        bool kept;
    };
    for (const CallbackCase &c :
         {CallbackCase{0, false}, CallbackCase{0x80000000u, true}, CallbackCase{0x7FFFFFFFu, false}}) {
        tagPRTSTRUCT3_12 src{};
        src.version = 11;
        src.ex_option2 = c.ex_option2;
        src.lpCheckFunc = check_func;
        tagPRTSTRUCT3_12 dst;
        ASSERT_EQ(1, GetPRTSTRUCT3(&src, &dst));
        EXPECT_EQ(c.kept ? check_func : nullptr, dst.lpCheckFunc) << std::hex << c.ex_option2;
    }
    // Formats 132, 135 and 138 lose 128 and become 4, 7 and 10. 128 itself stays, as do the small
    // values that are already in the plain form.
    struct FormatCase {
        int32_t in, out;
    };
    for (const FormatCase &c : {FormatCase{132, 4}, FormatCase{135, 7}, FormatCase{138, 10}, FormatCase{128, 128},
                                FormatCase{7, 7}, FormatCase{1, 1}}) {
        tagPRTSTRUCT3_12 src{};
        src.version = 9;
        src.src_format = c.in;
        tagPRTSTRUCT3_12 dst;
        ASSERT_EQ(1, GetPRTSTRUCT3(&src, &dst));
        EXPECT_EQ(c.out, dst.src_format) << c.in;
    }
}

// Source and destination may be the same block. A conversion that stored the new version first and
// then read it back as the source's would take this version 1 record for a current one.
TEST(EngineRecords, ConversionInPlace)
{
    auto block = std::make_unique<tagJOBDATA_6>();
    // The 0x77 bytes past the end of version 1 stand for stale data. They must not survive as a
    // host name pointer, while DocNameSize, which version 1 carries, keeps them.
    std::memset(block.get(), 0x77, sizeof(tagJOBDATA_6));
    block->version = 1;
    ASSERT_EQ(1, GetJOBDATA(block.get(), block.get()));
    EXPECT_EQ(6, block->version);
    EXPECT_EQ(nullptr, block->lpszHostName);
    EXPECT_EQ(-1, block->HostNameType);
    EXPECT_EQ(0x77777777, block->DocNameSize);
}

// The second argument is a bit number, not a mask. A bit without a label gives null, and so does
// 32, which lies past the last bit of a 32-bit word.
TEST(EngineRecords, FlagLabels)
{
    EXPECT_STREQ("BR", qr::flag_label(qr::kExOptionLabels, 0));
    EXPECT_STREQ("NJ", qr::flag_label(qr::kExOptionLabels, 23));
    EXPECT_STREQ("DM", qr::flag_label(qr::kExOptionLabels, 31));
    // The trailing space is part of the label.
    EXPECT_STREQ("BRS ", qr::flag_label(qr::kMwTypeLabels, 8));
    EXPECT_STREQ("MONO", qr::flag_label(qr::kMwTypeLabels, 18));
    EXPECT_EQ(nullptr, qr::flag_label(qr::kMwTypeLabels, 19));
    EXPECT_STREQ("BINA", qr::flag_label(qr::kExOption2Labels, 3));
    // Bit 31 has no label although it has a meaning: it is the one that keeps lpCheckFunc.
    EXPECT_EQ(nullptr, qr::flag_label(qr::kExOption2Labels, 31));
    EXPECT_STREQ("REMAINING_PAGES", qr::flag_label(qr::kPageOptionLabels, 1));
    // Bit 12 is the first one outside the version 4 mask 0xFFF, in line with auto_dp_doc_type
    // arriving in version 5.
    EXPECT_STREQ("AUTO_DP_DOC", qr::flag_label(qr::kMediaFieldLabels, 12));
    EXPECT_EQ(nullptr, qr::flag_label(qr::kMediaFieldLabels, 13));
    EXPECT_STREQ("DUTY_MULTI", qr::flag_label(qr::kMediaFieldLabels, 20));
    EXPECT_EQ(nullptr, qr::flag_label(qr::kMediaFieldLabels, 32));
}

} // namespace
