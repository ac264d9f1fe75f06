/*
 * Resolves a job's print settings into one record of mode values, info_, by querying the link
 * tables of the resource DLL. Each query takes the same path: a key set is built from the job and
 * from what info_ already holds, the matching table is fetched, checked and stored back into
 * info_, then freed. Later key sets contain earlier answers, so the order of the queries in the
 * constructor matters. Conflicting settings or a failed required table throw, while an optional
 * table that fails leaves -1. The page values are resolved separately through RefreshInitPage,
 * because they depend on the page's colour correction.
 */
#include "core/prt_mode.h"

#include <cstring>

#include "core/debug_callback.h"
#include "core/engine_errors.h"

namespace {

// ex_option bits by number.
enum ExOptionBit {
    // These are bit positions, used to index ex_option_bit in the record; the EXO2_ and FC_
    // constants below are masks for testing raw words. Mixing the two kinds compiles but tests the
    // wrong bit.
    EXO_BR = 0,
    EXO_PK = 1,
    EXO_QR = 4,
    EXO_AC = 5,
    EXO_TB = 10,
    EXO_SP = 11,
    EXO_DP = 12,
    EXO_T4 = 16,
    EXO_CB = 18,
    EXO_SI = 21,
    EXO_AD = 22,
    EXO_FA = 24,
    EXO_BL = 26,
    EXO_FD = 28,
    EXO_DM = 31,
};

// ex_option2 bits of the top-margin handling.
constexpr uint32_t EXO2_CL = 1u << 4;
constexpr uint32_t EXO2_CLAT = 1u << 5;
constexpr uint32_t EXO2_CLFL = 1u << 6;

// cmd_flags_c bits that ask for further tables.
constexpr uint32_t FC_ADJUST_FEED = 1u << 3;
constexpr uint32_t FC_ADJUST_FEED_EX = 1u << 6;
constexpr uint32_t FC_MECH_V3 = 1u << 11;
constexpr uint32_t FC_SN04 = 1u << 12;
constexpr uint32_t FC_MEDIA_INFO = 1u << 15;
constexpr uint32_t FC_TOP_MARGIN = 1u << 30;
// Covers bits 10, 11 and 12, so it overlaps FC_MECH_V3 and FC_SN04: a mode with either of those
// set also takes the mask branch of the mono_mode fallback.
constexpr uint32_t FC_MONO_MASK = 0x1C00u;

constexpr int SN04_MIN_LENGTH = 2; // the checksum alone

// Returns 0 or 1, so results can be used directly as key values. n must stay within 0 to 31, since
// a wider shift of a 32-bit word is undefined.
int bit(uint32_t word, int n)
{
    return static_cast<int>((word >> n) & 1u);
}

// The 16-bit byte-pair and byte-quad combinations of the tables; -1 when a part is missing (a
// missing key reads -1, which would otherwise borrow from the other bytes).
int32_t combine(std::initializer_list<int16_t> parts)
{
    uint32_t value = 0;
    for (int16_t p : parts) {
        if (p == -1) return -1;
        // Most significant part first: {0x12, 0x34} gives 0x1234. Two parts of 255 give 65535,
        // which stays distinct from the -1 of a missing part.
        value = value * 256u + static_cast<uint32_t>(static_cast<int32_t>(p));
    }
    return static_cast<int32_t>(value);
}

int32_t scale(int32_t value, int32_t resolution, int32_t unit)
{
    // The product is taken in 64 bits so that a large value times a resolution cannot overflow
    // before the division. The result truncates toward zero: scale(100, 600, 254) is 60000 / 254 =
    // 236. A zero unit gives 0 instead of a division fault.
    return unit != 0 ? static_cast<int32_t>(int64_t(value) * resolution / unit) : 0;
}

// Gate words of link 28000: record field and key id, in record order.
struct GateKey {
    int16_t tagPRTINFOSTRUCT::*field;
    int16_t key;
};
// The array length is fixed by PRTINFO_GATE_WORDS, so a row left out would become a null member
// pointer, and the loops that write through every row would then have undefined behaviour. Adding
// a gate means changing the constant and the table together.
const GateKey kGateKeys[PRTINFO_GATE_WORDS] = {
    {&tagPRTINFOSTRUCT::paper_thick_mode, 28000}, {&tagPRTINFOSTRUCT::duplex_mode, 28031},
    {&tagPRTINFOSTRUCT::media_id_gate, 28033},    {&tagPRTINFOSTRUCT::jx_gate_01, 28001},
    {&tagPRTINFOSTRUCT::jx_gate_02, 28002},       {&tagPRTINFOSTRUCT::jx_gate_0f, 28003},
    {&tagPRTINFOSTRUCT::jx_gate_08, 28004},       {&tagPRTINFOSTRUCT::jx_gate_20, 28005},
    {&tagPRTINFOSTRUCT::jx_gate_0c, 28006},       {&tagPRTINFOSTRUCT::jx_gate_0d, 28007},
    {&tagPRTINFOSTRUCT::jx_gate_18, 28008},       {&tagPRTINFOSTRUCT::jx_gate_17, 28009},
    {&tagPRTINFOSTRUCT::jx_gate_19, 28010},       {&tagPRTINFOSTRUCT::jx_gate_pages, 28011},
    {&tagPRTINFOSTRUCT::jx_gate_dots, 28012},     {&tagPRTINFOSTRUCT::jx_gate_length, 28013},
    {&tagPRTINFOSTRUCT::jx_gate_2b, 28014},       {&tagPRTINFOSTRUCT::mech_gate_01, 28015},
    {&tagPRTINFOSTRUCT::mech_gate_08, 28016},     {&tagPRTINFOSTRUCT::mech_gate_04, 28017},
    {&tagPRTINFOSTRUCT::mech_gate_05, 28018},     {&tagPRTINFOSTRUCT::mech_gate_82, 28019},
    {&tagPRTINFOSTRUCT::mech_gate_84, 28020},     {&tagPRTINFOSTRUCT::mech_gate_85, 28021},
    {&tagPRTINFOSTRUCT::mech_gate_89, 28022},     {&tagPRTINFOSTRUCT::mech_gate_8f, 28023},
    {&tagPRTINFOSTRUCT::sn06_gate, 28024},        {&tagPRTINFOSTRUCT::sn07_gate, 28025},
    {&tagPRTINFOSTRUCT::sn09_gate, 28026},        {&tagPRTINFOSTRUCT::dry_gate_0, 28027},
    {&tagPRTINFOSTRUCT::dry_gate_1, 28028},       {&tagPRTINFOSTRUCT::dry_gate_64, 28029},
    {&tagPRTINFOSTRUCT::dry_gate_65, 28030},      {&tagPRTINFOSTRUCT::user_media_gate, 28032},
    {&tagPRTINFOSTRUCT::psize_gate_start, 28034}, {&tagPRTINFOSTRUCT::psize_gate_page, 28035},
    {&tagPRTINFOSTRUCT::plength_gate, 28036},     {&tagPRTINFOSTRUCT::plength_gate_end, 28037},
};

bool is_resolution_link(uint16_t id)
{
    return id == LINK_RESOLUTION_COLOUR || id == LINK_RESOLUTION_MONO || id == LINK_RESOLUTION_PHOTO ||
           id == LINK_RESOLUTION_BLACK_ON_COLOUR;
}

// The links whose key set carries the values of the paper tables.
bool is_paper_group(uint16_t id)
{
    // LINK_PAPER is not in this group: its answer supplies paper_id, which these links need as a
    // key, so it is queried before them and without those keys.
    return id == LINK_PAPER_20001 || id == LINK_PAPER_20002 || id == LINK_PAPER_20003 || id == LINK_SN04 ||
           id == LINK_ADJUST_FEED || id == LINK_ADJUST_FEED_EX;
}

bool has_key_rule(uint16_t id)
{
    // A link not listed here gets no key set, so its lookup fails before the DLL is asked. A new
    // link needs an entry here as well as a case in SetRscValue.
    switch (id) {
    case LINK_MEDIA:
    case LINK_MEDIA_BASE:
    case LINK_ITEMS:
    case LINK_PAPER:
    case LINK_GATES:
    case LINK_CLASSES:
    case LINK_COMPRESSION:
    case LINK_PAGE:
    case LINK_PAGE_DUTIES: return true;
    default: return is_resolution_link(id) || is_paper_group(id);
    }
}

// A string of the host's job information: at most `size` characters when the size is positive.
std::string copy_text(const char *text, int32_t size)
{
    if (text == nullptr) return {};
    // strnlen stops at a terminator inside the given size, so an oversized length does not drag in
    // bytes after the text. With a size of zero or less the text must be zero-terminated, because
    // only the terminator ends the copy.
    return size > 0 ? std::string(text, strnlen(text, static_cast<size_t>(size))) : std::string(text);
}

void copy_bytes(const uint8_t *bytes, int32_t count, std::vector<uint8_t> *out)
{
    // Leaves the vector empty for a null pointer or a non-positive count; the caller reads
    // emptiness as "no data".
    if (bytes == nullptr || count <= 0) return;
    out->assign(bytes, bytes + count);
    out->push_back(0); // count + 1 bytes, zero-terminated
}

} // namespace

// Copies the whole record first and then redirects its pointers into this object's own vectors and
// strings, so the pointers replaced here stay valid only while this object lives and its stores
// are not changed.
PrtJobDataCopy::PrtJobDataCopy(const tagJOBDATA_6 &source)
{
    std::memset(&record_, 0, sizeof(record_));
    record_ = source;
    copy_bytes(source.lpInkSetData, source.NumInkSetData, &ink_set_);
    copy_bytes(source.lpHDDOption, source.NumHDDOption, &hdd_option_);
    record_.lpInkSetData = ink_set_.empty() ? nullptr : ink_set_.data();
    // The count stays that of the host and does not include the extra zero byte. When nothing was
    // copied, pointer and count are both cleared, so a null pointer never comes with a positive
    // count.
    record_.NumInkSetData = ink_set_.empty() ? 0 : source.NumInkSetData;
    record_.lpHDDOption = hdd_option_.empty() ? nullptr : hdd_option_.data();
    record_.NumHDDOption = hdd_option_.empty() ? 0 : source.NumHDDOption;
    const struct {
        char *tagJOBDATA_6::*text;
        int32_t tagJOBDATA_6::*size;
        std::string *store;
    } texts[] = {
        {&tagJOBDATA_6::lpszOwnerName, &tagJOBDATA_6::OwnerNameSize, &owner_},
        {&tagJOBDATA_6::lpszDocName, &tagJOBDATA_6::DocNameSize, &document_},
        {&tagJOBDATA_6::lpszHostName, &tagJOBDATA_6::HostNameSize, &host_},
        {&tagJOBDATA_6::lpszVenderInfo, &tagJOBDATA_6::VenderInfoSize, &vendor_},
        {&tagJOBDATA_6::lpszOsVerInfo, &tagJOBDATA_6::OsVerInfoSize, &os_version_},
        {&tagJOBDATA_6::lpszMediaInfo, &tagJOBDATA_6::MediaInfoSize, &media_info_},
    };
    // The table pairs each text with its size field and its owning string. A null text stays null
    // rather than becoming an empty string, so readers can still tell the two apart.
    for (const auto &t : texts) {
        if (source.*t.text == nullptr) {
            record_.*t.text = nullptr;
            continue;
        }
        *t.store = copy_text(source.*t.text, source.*t.size);
        record_.*t.text = t.store->data();
    }
}

// Looks the plane count up by print format, 0 to 16. Format 5 and numbers outside the table give
// 0, which the constructor treats as an illegal parameter.
int CPrtMode::GetNumPlane(int prt_format)
{
    static const int kPlanes[] = {1, 4, 3, 6, 7, 0, 7, 7, 6, 8, 8, 6, 7, 6, 8, 8, 10};
    return prt_format >= 0 && prt_format < static_cast<int>(sizeof(kPlanes) / sizeof(kPlanes[0])) ? kPlanes[prt_format]
                                                                                                  : 0;
}

// The cast yields null when the resource object is not a link DLL. That is not reported here: the
// first required table then fails and throws ENGINE_LOAD_RESOURCE.
CPrtMode::CPrtMode(const tagPRTSTRUCT3_12 *ps, CRscDLL *rsc) : rsc_(rsc), links_(dynamic_cast<CLinkRscDLL *>(rsc))
{
    if (ps == nullptr) throw ENGINE_ILLEGAL_PARAMETER;
    std::memset(&info_, 0, sizeof(info_));
    // 1. The structure, the media options and the owned copies.
    ps_ = *ps;
    // The media options are taken over before any query because key sets read them and some tables
    // write defaults back into them.
    media_opt_.Init(ps_.lpMediaOpt);
    if (ps_.lpCutCmdData != nullptr) {
        cut_ = std::make_unique<tagCUTCMD>();
        *cut_ = *ps_.lpCutCmdData;
    }
    if (ps_.lpTrimInfo != nullptr) {
        trim_ = std::make_unique<tagTRIMINFO>();
        std::memset(trim_.get(), 0, sizeof(tagTRIMINFO));
        // For version 0 only the version is taken and the rest stays zero; the three layout
        // members are read from the caller's record only for a non-zero version.
        trim_->version = ps_.lpTrimInfo->version;
        if (ps_.lpTrimInfo->version != 0) {
            trim_->src_t4base_parea = ps_.lpTrimInfo->src_t4base_parea;
            trim_->src_t4base_parea_ex = ps_.lpTrimInfo->src_t4base_parea_ex;
            trim_->layout_offset = ps_.lpTrimInfo->layout_offset;
        }
    }
    if (ps_.lpJobData != nullptr) job_ = std::make_unique<PrtJobDataCopy>(*ps_.lpJobData);
    // The caller's records are often its stack copies: from here on only the model's own copies
    // are read, and a stray read of the caller's pointer faults instead of reading a dead frame.
    ps_.lpMediaOpt = nullptr;
    ps_.lpJobData = nullptr;
    ps_.lpTrimInfo = nullptr;
    ps_.lpCutCmdData = nullptr;

    // 2. The option bits.
    for (int i = 0; i < PRTINFO_MW_TYPE_BITS; ++i) info_.mw_type_bit[i] = bit(ps_.mw_type, i);
    for (int i = 0; i < PRTINFO_EX_OPTION_BITS; ++i) info_.ex_option_bit[i] = bit(ps_.ex_option, i);
    for (int i = 0; i < PRTINFO_EX_OPTION2_BITS; ++i) info_.ex_option2_bit[i] = bit(ps_.ex_option2, i);
    info_.info_valid = 1;

    // 3. Closing-band and photo sub-modes need their main mode.
    const int *mw = info_.mw_type_bit;
    // Bits 5 and 6 are accepted only together with bit 4, and bit 9 only together with bit 7.
    if ((!mw[4] && (mw[5] || mw[6])) || (mw[9] && !mw[7])) throw ENGINE_ILLEGAL_PARAMETER;

    // 4. Top-margin flags.
    info_.cl_flag = (ps_.ex_option2 & EXO2_CL) != 0;
    // EXO2_CL wins over EXO2_CLFL: with both set, cl_flag is on and the adjustment stays off, so
    // the two are never on together.
    info_.top_margin_adjust = (ps_.ex_option2 & EXO2_CL) == 0 && (ps_.ex_option2 & EXO2_CLFL) != 0;
    info_.upper_skip = 0;
    info_.page_length_extra = 0;
    info_.page_length_extra_next = 0;
    info_.closing_band = 0;
    info_.tray_279 = ps_.bin_ID == 279 && !info_.ex_option_bit[EXO_QR];

    // 5. Forbidden option combinations.
    const int *ex = info_.ex_option_bit;
    // DP, AD and FD exclude one another, SI excludes FA, BR excludes BL, and DM must be set. Key
    // 27 folds DP, AD and FD into one number and relies on at most one of them being on.
    if ((ex[EXO_DP] && (ex[EXO_AD] || ex[EXO_FD])) || (!ex[EXO_DP] && ex[EXO_AD] && ex[EXO_FD]) ||
        (ex[EXO_SI] && ex[EXO_FA]) || (ex[EXO_BR] && ex[EXO_BL]) || !ex[EXO_DM])
        throw ENGINE_ILLEGAL_PARAMETER;

    // 6. Initial values.
    set_initial_values();

    // 7-8. Media tables, then the resolution table of the colour mode.
    require(LINK_MEDIA_BASE);
    // Must follow LINK_MEDIA_BASE, which stores top_margin_enable, one of the keys used here. The
    // resolution query in turn uses media_index from this table and rsc_10102 from the base table.
    require(LINK_MEDIA);
    uint16_t resolution = LINK_RESOLUTION_COLOUR;
    // The first match wins: format 0 takes the mono table even when bit 7 or the CB option is set,
    // and bit 7 takes precedence over CB.
    if (ps_.prt_format == 0)
        resolution = LINK_RESOLUTION_MONO;
    else if (mw[7])
        resolution = LINK_RESOLUTION_PHOTO;
    else if (ex[EXO_CB])
        resolution = LINK_RESOLUTION_BLACK_ON_COLOUR;
    require(resolution);

    // 9-10.
    info_.mode_resolved = 1;
    info_.mw_single = mw[0] && info_.rsc_11001 == 0;
    info_.num_planes = info_.plane_count_key;
    // The table's plane count is used only when colour_type_alt is present too; otherwise the
    // format decides. Only num_planes gets the fallback, so plane_count_key can still be -1 while
    // the items are stored.
    if (info_.colour_type_alt == -1 || info_.plane_count_key == -1) info_.num_planes = GetNumPlane(ps_.prt_format);
    if (info_.num_planes == 0) throw ENGINE_ILLEGAL_PARAMETER;

    // 11-13.
    require(LINK_ITEMS);
    // Runs after the items because the SN04 path needs the code and length they store. The
    // top-margin step follows for a similar reason: it scales the base value that item 13000
    // supplies.
    read_optional_links();
    top_margin_and_closing_band();

    // 14-16. Optional tables: without them the gates, classes and page values keep -1.
    GetLinkResource(LINK_GATES);
    // A table that is missing or rejected could leave a mixture of old and new values, so the
    // whole set goes back to -1.
    if (!GetLinkResource(LINK_CLASSES)) info_.prcl2_class = info_.prcl3_class = info_.pgcl_class = -1;
    if (!GetLinkResource(LINK_COMPRESSION)) info_.compression = info_.builder_variant = -1;
    info_.page_colour_correction = info_.page_halftone_type = info_.image_type = -1;

    // 17.
    DebugExportRecord(DEBUG_PRINT_MODE, &info_);
}

CPrtMode::~CPrtMode() = default;

// Fills the record with "no value" marks, mostly -1, the same number a missing table key reads as.
// It must run after the option bits are unpacked, since colour_mode depends on bit 7, and before
// the first query, since it would wipe stored answers.
void CPrtMode::set_initial_values()
{
    tagPRTINFOSTRUCT &p = info_;
    p.mode_resolved = 1;
    p.media_index = p.rsc_10001 = -1;
    p.paper_thick_lo = p.paper_thick_hi = p.rsc_10004 = -1;
    p.rsc_10005 = 0;
    p.rsc_10100 = p.top_margin_enable = p.rsc_10102 = -1;
    p.rsc_11000 = p.rsc_11001 = -1;
    p.cmd_flags_a = p.cmd_flags_b = 0xFFFF;
    p.cmd_flags_c = 0xFFFFFFFFu;
    p.rsc_11010 = p.rsc_11011 = p.rsc_11012 = p.rsc_11013 = -1;
    p.halftone_subtype = p.output_bits = p.colour_type_alt = p.mono_mode = -1;
    p.pixel_shift_enable = 0;
    p.rsc_11019 = p.rsc_11020 = p.rsc_11021 = -1;
    p.hres_double = 0;
    p.engine_key_0 = p.engine_key_1 = p.engine_key_2 = p.engine_key_3 = -1;
    p.hres_multiplier = p.rsc_11027 = p.rsc_11028 = p.rsc_11029 = p.rsc_11030 = -1;
    p.plane_count_key = p.rsc_11032 = p.halftone_type_override = p.colour_correction_override = -1;
    p.rsc_11038 = -1;
    p.pixel_layout = p.attribute_mode = p.attribute_flags = -1;
    p.border_margin = {0, 0, 0, 0};
    p.sn04_code = -1;
    // 0 for print format 0, otherwise 2 when bit 7 is set and 1 when it is not; format 0 wins over
    // the bit.
    p.colour_mode = ps_.prt_format == 0 ? 0 : info_.mw_type_bit[7] ? 2 : 1;
    p.media_id = p.paper_id = p.rsc_20001 = p.rsc_20002 = p.rsc_20003 = -1;
    p.bin_id = ps_.bin_ID;
    p.rsc_12602 = -1;
    p.sn04_length = -1;
    // Bytes that the SN04 table does not supply keep this 0xFF and are counted as such in the
    // block's checksum.
    std::memset(p.sn04_data, 0xFF, sizeof(p.sn04_data));
    p.adjust_feed = {};
    p.adjust_feed_ex = {};
    for (tagPRTMECHSEQ &e : p.mech_seq) e = {-1, -1};
    for (tagPRTDRYTIME &e : p.dry_time) e = {-1, -1};
    p.paper_path = p.paper_path_value = -1;
    p.trim_banner = -1;
    p.custom_mode_length = 0;
    std::memset(p.custom_mode, 0xFF, sizeof(p.custom_mode));
    p.ink_value = -1;
    for (tagPRTUSERSETTING &e : p.user_settings) e = {-1, -1};
    p.rsc_12100 = 0;
    p.one_head_feed = -1;
    p.rsc_12103 = -1;
    // Picks the unit in which the tables' margins are read. A vertical resolution of 1200 divides
    // by 150 and gives 600; 720 leaves a remainder of 120 and gives 360.
    p.margin_unit = ps_.src_resolution.y % 150 != 0 ? 360 : 600;
    std::memset(p.data_proc, 0xFF, sizeof(p.data_proc));
    p.rsc_10103 = p.us0_suppress = 0;
    p.dot_colour_count = 0;
    for (int16_t &i : p.dot_colour_index) i = -1;
    p.dot_scale = 1;
    std::memset(p.ink_weight, 0, sizeof(p.ink_weight));
    p.top_margin_base = 0;
    for (const GateKey &g : kGateKeys) p.*g.field = -1;
    p.prcl2_class = p.prcl3_class = p.pgcl_class = -1;
    p.compression = p.builder_variant = -1;
    p.page_colour_correction = p.page_halftone_type = p.image_type = -1;
    p.rsc_12245 = p.user_media_sub = -1;
}

// Turns each way a lookup can fail into the same exception: no key rule, no link DLL, no matching
// table, or a table whose content was rejected.
void CPrtMode::require(uint16_t link_id)
{
    if (!GetLinkResource(link_id)) throw ENGINE_LOAD_RESOURCE;
}

// Decides from cmd_flags_c which further tables the mode needs, so the resolution table must
// already be stored. A table that is asked for becomes mandatory, and its absence aborts
// construction.
void CPrtMode::read_optional_links()
{
    const uint32_t fc = info_.cmd_flags_c;
    if (fc & (FC_MECH_V3 | FC_SN04)) {
        require(LINK_PAPER);
        if (info_.media_id == -1 || info_.paper_id == -1) throw ENGINE_LOAD_RESOURCE;
        if (fc & FC_SN04) {
            if (info_.sn04_code == -1 || info_.sn04_length == -1) throw ENGINE_LOAD_RESOURCE;
            // LINK_PAPER may already have supplied this value, and the separate query is made only
            // when it did not. The three 2000x answers are keys for LINK_SN04, so they all have to
            // be in place before it; each is also a key for the queries after it.
            if (info_.rsc_20003 == -1) require(LINK_PAPER_20003);
            require(LINK_PAPER_20001);
            require(LINK_PAPER_20002);
            require(LINK_SN04);
            // When both feed flags are set, only the plain table is read and the extended record
            // keeps its cleared state.
            if (fc & FC_ADJUST_FEED)
                require(LINK_ADJUST_FEED);
            else if (fc & FC_ADJUST_FEED_EX)
                require(LINK_ADJUST_FEED_EX);
        }
    } else if (fc & FC_MEDIA_INFO) {
        require(LINK_PAPER);
    }
}

void CPrtMode::top_margin_and_closing_band()
{
    tagPRTINFOSTRUCT &p = info_;
    const bool top_margin_table = (p.cmd_flags_c & FC_TOP_MARGIN) != 0;
    // Without a top-margin table neither mode can apply. Clearing cl_flag here also changes key 42
    // for the tables queried afterwards, such as the gates and the page values.
    if (!top_margin_table) p.cl_flag = p.top_margin_adjust = 0;
    // Uses BR as the host asked for it, so this has to stay ahead of the code below that may
    // switch BR on. CLAT forces 0 and a clear BR gives 1; with BR set, the skip needs the
    // top-margin table, bit 7 clear and no adjustment.
    if (ps_.ex_option2 & EXO2_CLAT)
        p.upper_skip = 0;
    else if (!p.ex_option_bit[EXO_BR])
        p.upper_skip = 1;
    else
        p.upper_skip = top_margin_table && !p.mw_type_bit[7] && p.top_margin_adjust == 0;

    // Item 13002 stores the extra for the next page whether or not the adjustment is active, so it
    // is dropped here when it is not.
    if (!p.top_margin_adjust) {
        p.page_length_extra_next = 0;
        return;
    }
    // closing_band records that SP was switched on here and not by the host. If the host had
    // already set SP, both values stay as they are. Only the unpacked bit changes; ps_.ex_option
    // keeps the host's word.
    const auto closing_band = [&p] {
        if (p.ex_option_bit[EXO_SP] == 0) {
            p.ex_option_bit[EXO_SP] = 1;
            p.closing_band = 1;
        }
    };
    // For a base of 100 at 600 dots vertically this gives 60000 / 254 = 236 lines.
    p.page_length_extra = scale(p.top_margin_base, ps_.src_resolution.y, 254);
    if (!p.ex_option_bit[EXO_AC]) {
        // Without automatic cutting the pages run on as one continuous job.
        p.ex_option_bit[EXO_BR] = 1;
        closing_band();
    } else {
        if (p.ex_option_bit[EXO_BR]) closing_band();
        // With automatic cutting the extra for following pages is dropped; only the branch without
        // cutting keeps the value from item 13002.
        p.page_length_extra_next = 0;
    }
}

// Performs one complete query. A false result does not mean that info_ is untouched, because the
// store functions may write fields before they reject a table; callers either throw or reset the
// fields concerned.
bool CPrtMode::GetLinkResource(uint16_t link_id)
{
    CLRKeySet keys;
    if (!SetLRKeySetValue(&keys, link_id) || links_ == nullptr) return false;
    RscLinkResult *result = links_->GetRscLinkTable(static_cast<int16_t>(link_id), &keys);
    if (result == nullptr) return false;
    const int stored = SetRscValue(result, link_id);
    // The stored values are plain copies, so the table can be freed whether it was accepted or
    // rejected.
    CLinkRscDLL::FreeRscLinkTable(result);
    return stored != 0;
}

// Builds the question for one link. Some keys go only to the links that use them, and several of
// those are earlier answers that still read -1 if their table has not been stored yet. Returns 0
// for a null set or a link without a key rule.
int CPrtMode::SetLRKeySetValue(CLRKeySet *keys, uint16_t link_id) const
{
    if (keys == nullptr) return 0;
    keys->Init();
    if (!has_key_rule(link_id)) return 0;
    const tagPRTINFOSTRUCT &p = info_;
    const int *mw = p.mw_type_bit;
    const int *ex = p.ex_option_bit;
    const bool paper_group = is_paper_group(link_id);
    const bool items = link_id == LINK_ITEMS;

    keys->Set(0, ps_.prt_format);
    keys->Set(1, ps_.media_type);
    // All paper numbers from 10000 upward share the single key value 256; smaller ones are passed
    // unchanged.
    keys->Set(2, ps_.paper_ID >= 10000 ? 256 : ps_.paper_ID);
    keys->Set(3, ps_.src_resolution.x);
    keys->Set(4, ps_.src_resolution.y);
    keys->Set(5, ps_.prt_resolution.x);
    keys->Set(6, ps_.prt_resolution.y);
    keys->Set(7, paper_group ? p.bin_id : ps_.bin_ID);
    keys->Set(8, mw[0]);
    keys->Set(9, mw[1]);
    keys->Set(10, mw[2]);
    keys->Set(11, ps_.bit_p_color);
    keys->Set(12, ps_.lut_format);
    keys->Set(13, ps_.trim_left_margin);
    keys->Set(14, ex[EXO_TB] || ex[EXO_T4] ? 1 : 0);
    int32_t cutting = 0;
    keys->Set(15, media_opt_.Get_cutting_adjustment(&cutting) ? cutting : -1);
    const tagJOBDATA_6 *job = job_ ? job_->get() : nullptr;
    // One to seven bytes fill keys 16 to 22, just below key 23. A longer list sets none of them
    // rather than being cut short.
    if (job != nullptr && job->lpInkSetData != nullptr && job->NumInkSetData >= 1 && job->NumInkSetData <= 7) {
        for (int i = 0; i < job->NumInkSetData; ++i) keys->Set(16 + i, job->lpInkSetData[i]);
    }
    if (items || paper_group) keys->Set(23, p.rsc_10100);
    if (link_id == LINK_MEDIA || is_resolution_link(link_id) || items || paper_group)
        keys->Set(24, p.top_margin_enable);
    // QR off gives 0 whatever T4 says; QR alone gives 1, and QR with T4 gives 2.
    keys->Set(25, !ex[EXO_QR] ? 0 : ex[EXO_T4] ? 2 : 1);
    keys->Set(26, ex[EXO_SI]);
    keys->Set(27, ex[EXO_DP] ? 1 : ex[EXO_AD] ? 2 : ex[EXO_FD] ? 3 : 0);
    keys->Set(28, p.info_valid);
    keys->Set(29, ex[EXO_FA]);
    keys->Set(30, mw[3]);
    keys->Set(31, mw[8]);
    // Both start at 0, so the keys have a defined value even if a getter writes nothing.
    uint16_t platen_gap = 0, feed_roller = 0;
    media_opt_.Get_platen_gap_mode(&platen_gap);
    media_opt_.Get_feed_roller_type(&feed_roller);
    keys->Set(32, platen_gap);
    keys->Set(33, feed_roller);
    keys->Set(34, ex[EXO_CB]);
    keys->Set(35, mw[10]);
    keys->Set(36, mw[13]);
    keys->Set(37, mw[14]);
    keys->Set(38, mw[11]);
    keys->Set(39, p.ex_option2_bit[0]);
    keys->Set(40, p.ex_option2_bit[1]);
    keys->Set(41, mw[12]);
    keys->Set(42, p.cl_flag ? 1 : 0);
    // These values fill up as the paper tables are read one after another. When LINK_PAPER_20001
    // is queried, for instance, rsc_20001 is still -1, while LINK_SN04 sees all three 2000x
    // answers.
    if (paper_group) {
        keys->Set(43, p.colour_mode);
        keys->Set(44, p.media_id);
        keys->Set(45, p.paper_id);
        keys->Set(46, p.rsc_20001);
        keys->Set(47, p.rsc_20002);
        keys->Set(48, p.rsc_20003);
        keys->Set(49, p.rsc_12602);
        keys->Set(54, p.rsc_11020);
    }
    keys->Set(50, mw[7]);
    if (items) {
        keys->Set(51, p.rsc_11000);
        // The table's pixel shift counts only when the caller passed an lpSBString; without one
        // the items are looked up as if it were off.
        keys->Set(52, ps_.lpSBString != nullptr ? p.pixel_shift_enable : 0);
        keys->Set(53, p.rsc_11019);
        keys->Set(55, p.rsc_11021);
        keys->Set(58, p.engine_key_0);
        keys->Set(59, p.engine_key_1);
        keys->Set(60, p.engine_key_2);
        keys->Set(61, p.engine_key_3);
        keys->Set(62, p.ink_value);
    }
    if (is_resolution_link(link_id)) {
        keys->Set(56, p.rsc_10102);
        keys->Set(57, p.media_index);
    }
    uint16_t page_margin = 0;
    media_opt_.Get_page_margin(&page_margin);
    keys->Set(63, page_margin);
    if (link_id == LINK_PAGE_DUTIES) keys->Set(64, p.rsc_11038);
    // page_cc_ is set by RefreshInitPage, which must store it before these two links are queried.
    if (link_id == LINK_PAGE || link_id == LINK_PAGE_DUTIES) keys->Set(65, page_cc_);
    return 1;
}

// Stores the whole table first and validates at the end, so a return of 0 leaves new values in the
// record. That is tolerable because the constructor then throws.
int CPrtMode::store_resolution(RscLinkResult &r)
{
    tagPRTINFOSTRUCT &p = info_;
    const auto key = [&r](int16_t k) { return r.GetKeyedValue(k); };
    p.rsc_11000 = key(11000);
    p.rsc_11001 = key(11001);
    const int32_t fa = combine({key(11002), key(11003)});
    const int32_t fb = combine({key(11004), key(11005)});
    const int32_t fc = combine({key(11006), key(11007), key(11008), key(11009)});
    // If one part of a flag word is missing, the word becomes all ones, the same as its initial
    // value. Only the first word is mandatory, through the check on fa below.
    p.cmd_flags_a = static_cast<uint16_t>(fa);
    p.cmd_flags_b = static_cast<uint16_t>(fb);
    p.cmd_flags_c = static_cast<uint32_t>(fc);
    p.rsc_11010 = key(11010);
    p.rsc_11011 = key(11011);
    p.rsc_11012 = key(11012);
    p.rsc_11013 = key(11013);
    p.halftone_subtype = key(11014);
    p.output_bits = key(11015);
    p.colour_type_alt = key(11016);
    p.mono_mode = key(11017);
    // Used when the table gives no mono mode: bit 0 of cmd_flags_b means 1; otherwise a mask bit
    // in cmd_flags_c gives 1 for print format 0 and 2 for the others; with neither, the mode stays
    // -1.
    if (p.mono_mode < 0) {
        if (p.cmd_flags_b & 1u)
            p.mono_mode = 1;
        else if (p.cmd_flags_c & FC_MONO_MASK)
            p.mono_mode = ps_.prt_format == 0 ? 1 : 2;
        else
            p.mono_mode = -1;
    }
    // Comparing with 1 makes a missing key, which reads -1, count as off; a plain conversion to a
    // truth value would turn it on.
    p.pixel_shift_enable = key(11018) == 1;
    p.rsc_11019 = key(11019);
    p.rsc_11020 = key(11020);
    p.rsc_11021 = key(11021);
    p.hres_double = key(11022) == 1;
    if (key(11023) != -1) media_opt_.Set_duty_default(key(11023));
    // The low byte is read as a signed number, so a table value of 246 becomes -10.
    if (key(11024) != -1) media_opt_.Set_feeding_offset_adjustment(static_cast<int8_t>(key(11024) & 0xFF));
    p.engine_key_0 = key(11025);
    p.engine_key_1 = key(11035);
    p.engine_key_2 = key(11036);
    p.engine_key_3 = key(11037);
    p.hres_multiplier = key(11026);
    p.rsc_11027 = key(11027);
    p.rsc_11028 = key(11028);
    p.rsc_11029 = key(11029);
    p.rsc_11030 = key(11030);
    p.plane_count_key = key(11031);
    p.rsc_11032 = key(11032);
    p.halftone_type_override = key(11033);
    p.colour_correction_override = key(11034);
    p.rsc_11038 = key(11038);
    if (p.rsc_11001 == -1 || fa == -1) return 0;
    // A doubled horizontal resolution and a multiplier above 1 are mutually exclusive, so a table
    // asking for both is rejected.
    if (p.hres_double && key(11026) > 1) return 0;
    // The plane count sizes the per-ink tables of the record and of the job.
    if (p.plane_count_key < -1 || p.plane_count_key > PRTINFO_INK_WEIGHT_INKS) return 0;
    return 1;
}

// Checks the mandatory keys, then walks the items in table order. Some items own the ones that
// follow them, so a case may move the cursor itself; it has to leave it on the last item it used,
// because the loop then steps once more. A return of 0 rejects the table, though earlier items are
// already stored.
int CPrtMode::store_items(RscLinkResult &r)
{
    tagPRTINFOSTRUCT &p = info_;
    const int16_t k12000 = r.GetKeyedValue(12000), k12001 = r.GetKeyedValue(12001);
    const int32_t flags = combine({r.GetKeyedValue(12002), r.GetKeyedValue(12003)});
    p.pixel_layout = k12000;
    p.attribute_mode = k12001;
    p.attribute_flags = static_cast<int16_t>(flags);
    if (k12000 == -1 || k12001 == -1 || flags == -1) return 0;

    const int *ex = p.ex_option_bit;
    const bool t4 = ex[EXO_T4] != 0, tb = ex[EXO_TB] != 0;
    // Next free slots of the three lists. mech is shared by items 12300 to 12304 and 12500, so
    // both kinds land in one list in table order.
    int mech = 0, dry = 0, user = 0;
    // Value of the item after the cursor when it has the given type.
    const auto follower = [&r](int16_t type, int16_t *value) {
        // Advances the cursor even when the type does not match. Callers return 0 in that case, so
        // the skipped item is never missed.
        if (!r.NextIndex() || r.GetCurType() != type) return false;
        *value = r.GetCurValue();
        return true;
    };
    for (r.ResetIndex(); r.IsMoreElement(); r.NextIndex()) {
        const int type = static_cast<uint16_t>(r.GetCurType());
        const int16_t v = r.GetCurValue();
        int16_t next = 0;
        switch (type) {
        // Top and bottom apply only with T4, left and right with T4 or TB; negative values count
        // as 0. At 720 dots vertically the unit is 360, so an entry of 18 becomes 18 * 720 / 360 =
        // 36 lines.
        case 12004: p.border_margin.top = v < 0 || !t4 ? 0 : scale(v, ps_.src_resolution.y, p.margin_unit); break;
        case 12005: p.border_margin.bottom = v < 0 || !t4 ? 0 : scale(v, ps_.src_resolution.y, p.margin_unit); break;
        case 12006:
            p.border_margin.left = v < 0 || (!t4 && !tb) ? 0 : scale(v, ps_.src_resolution.x, p.margin_unit);
            break;
        case 12007:
            p.border_margin.right = v < 0 || (!t4 && !tb) ? 0 : scale(v, ps_.src_resolution.x, p.margin_unit);
            break;
        case 12100: p.rsc_12100 = v < 0 || !t4 ? 0 : scale(v, ps_.prt_resolution.y, p.margin_unit); break;
        case 12101: p.one_head_feed = v; break;
        case 12102:
            // Replaces the ink value read from the media table, so a negative entry rejects the
            // table rather than erasing that value.
            if (v < 0) return 0;
            p.ink_value = v;
            break;
        case 12103: p.rsc_12103 = v; break;
        case 12200:
            if (!follower(12201, &next) || dry >= PRTINFO_DRY_TIME_ENTRIES) return 0;
            p.dry_time[dry++] = {v, next};
            break;
        case 12210:
            if (!follower(12211, &next)) return 0;
            // Packs two items into one number, the first as the high part: 1 followed by 2 gives
            // 258.
            p.trim_banner = int32_t(v) * 256 + next;
            break;
        case 12220: {
            // Lengths beyond the record's bytes would make the command longer than its data.
            if (v < 0 || v > PRTINFO_CUSTOM_MODE_SIZE) return 0;
            p.custom_mode_length = v;
            // Takes the next v items whatever their types are. Those outside 12221 to 12228 are
            // consumed without being stored, and their bytes keep the initial 0xFF.
            for (int i = 0; i < v && r.NextIndex(); ++i) {
                const int t = static_cast<uint16_t>(r.GetCurType());
                if (t >= 12221 && t <= 12228) p.custom_mode[t - 12221] = static_cast<uint8_t>(r.GetCurValue());
            }
            // The list ended inside the block. The items read so far are kept and the table is
            // accepted, without stepping on from the end.
            if (!r.IsMoreElement()) return 1;
            break;
        }
        case 12240:
            if (!follower(12241, &next)) return 0;
            p.paper_path = v;
            p.paper_path_value = next;
            break;
        case 12245: p.rsc_12245 = v; break;
        case 12246: p.user_media_sub = v; break;
        case 12250:
            if (!follower(12251, &next) || user >= PRTINFO_USER_SETTINGS_ENTRIES) return 0;
            p.user_settings[user++] = {v, next};
            break;
        case 12300:
        case 12301:
        case 12302:
        case 12303:
        case 12304: {
            static const int16_t kCodes[] = {0, 1, 2, 128, 129};
            if (mech >= PRTINFO_MECH_SEQ_ENTRIES) return 0;
            // The item type selects the code and the item value becomes its argument: 12303 with
            // value 5 is stored as {128, 5}.
            p.mech_seq[mech++] = {kCodes[type - 12300], v};
            break;
        }
        case 12500:
            if (!follower(12501, &next) || mech >= PRTINFO_MECH_SEQ_ENTRIES) return 0;
            p.mech_seq[mech++] = {v, next};
            break;
        case 12600: p.sn04_code = v; break;
        case 12601:
            // The block and its checksum must fit the record's bytes.
            if (v != -1 && (v < SN04_MIN_LENGTH || v > PRTINFO_SN04_SIZE)) return 0;
            p.sn04_length = v;
            break;
        // The SI and FA options override the table's value, but only when this item is present;
        // without it the field stays -1.
        case 12602: p.rsc_12602 = ex[EXO_SI] ? 0 : ex[EXO_FA] ? 1 : v; break;
        case 12700:
        case 12701:
        case 12702:
        case 12703:
        case 12704:
        case 12705:
        case 12706:
        case 12707:
        case 12708: p.data_proc[type - 12700] = static_cast<uint8_t>(v); break;
        case 12800: {
            if (v < 0 || v > PRTINFO_DOT_COLOUR_ENTRIES) return 0;
            p.dot_colour_count = v;
            for (int i = 0; i < v && r.NextIndex(); ++i) {
                const int t = static_cast<uint16_t>(r.GetCurType());
                if (t >= 12801 && t <= 12816)
                    p.dot_colour_index[t - 12801] = static_cast<int16_t>(r.GetCurValue() & 0xFF);
            }
            if (!r.IsMoreElement()) return 1;
            break;
        }
        case 12850: p.dot_scale = v; break;
        case 12901: {
            int16_t weight = v;
            bool more = true;
            // The first weight is the 12901 item's own value; the rest are the following items,
            // all sizes of one ink before the next ink, without a check of their types. The ink
            // index stays inside the record because store_resolution limited plane_count_key. At
            // -1 no weight is stored.
            for (int ink = 0; ink < p.plane_count_key && more; ++ink) {
                for (int size = 0; size < PRTINFO_DOT_SIZES; ++size) {
                    if (ink > 0 || size > 0) {
                        if (!r.NextIndex()) {
                            more = false;
                            break;
                        }
                        weight = r.GetCurValue();
                    }
                    p.ink_weight[ink][size] = weight;
                }
            }
            if (!more) return 1;
            break;
        }
        case 13000:
            if (p.top_margin_adjust) {
                p.top_margin_base = v;
                // A base of 0 switches the adjustment off, so top_margin_and_closing_band then
                // takes its early return and adds no page length.
                if (v == 0) p.top_margin_adjust = 0;
            } else {
                p.top_margin_base = 0;
            }
            break;
        case 13002: p.page_length_extra_next = scale(v, ps_.src_resolution.y, 254); break;
        default: break;
        }
    }
    return 1;
}

// Fills the SN04 block from the table's items and closes it with a checksum. The length must
// already be stored by the items, and the only position accepted is -1. A missing value or unknown
// type returns 0 with the block partly written.
int CPrtMode::SetSN04RscParam(RscLinkResult *result, uint8_t *block, int position)
{
    if (result == nullptr || block == nullptr || position != -1) return 0;
    const int length = info_.sn04_length;
    if (length < SN04_MIN_LENGTH || length > PRTINFO_SN04_SIZE) return 0;
    for (int i = 0; i < result->count(); ++i) {
        const int type = static_cast<uint16_t>(result->GetIndexedType(i));
        const int16_t value = result->GetIndexedValue(i);
        if (value == -1) return 0;
        const uint16_t u = static_cast<uint16_t>(value);
        if (type >= 21000 && type <= 21049) {
            const int n = type - 21000;
            // Words at even offsets, low byte first: item 21003 with value 0x1234 puts 0x34 in
            // byte 6 and 0x12 in byte 7.
            block[2 * n] = static_cast<uint8_t>(u);
            block[2 * n + 1] = static_cast<uint8_t>(u >> 8);
        } else if (type >= 22000 && type <= 22099) {
            block[type - 22000] = static_cast<uint8_t>(u);
        } else if (type >= 23001 && type <= 23025) {
            const int n = type - 23000;
            // Words at odd offsets, also low byte first: item 23001 fills bytes 1 and 2, and item
            // 23002 fills bytes 3 and 4.
            block[2 * n - 1] = static_cast<uint8_t>(u);
            block[2 * n] = static_cast<uint8_t>(u >> 8);
        } else {
            return 0;
        }
    }
    uint16_t sum = 0;
    // The sum wraps at 16 bits and leaves out its own two bytes, where it replaces anything the
    // table put there. With length 4 and data 0xF0, 0x20 the sum is 0x0110, stored as 0x10, 0x01.
    // With length 2 there is no data and the sum is 0.
    for (int i = 0; i < length - 2; ++i) sum = static_cast<uint16_t>(sum + block[i]);
    block[length - 2] = static_cast<uint8_t>(sum);
    block[length - 1] = static_cast<uint8_t>(sum >> 8);
    return 1;
}

// Stores one table's answer in the record and says whether it is usable. Only fields that the mode
// cannot do without cause a 0; other missing keys are simply stored as they read.
int CPrtMode::SetRscValue(RscLinkResult *result, uint16_t link_id)
{
    if (result == nullptr) return 0;
    RscLinkResult &r = *result;
    tagPRTINFOSTRUCT &p = info_;
    const auto key = [&r](int16_t k) { return r.GetKeyedValue(k); };
    if (is_resolution_link(link_id)) return store_resolution(r);
    switch (link_id) {
    case LINK_MEDIA:
        p.media_index = key(10000);
        p.rsc_10001 = key(10001);
        if (p.media_index == -1) return 0;
        p.media_id = key(10002);
        p.paper_thick_lo = key(10003);
        p.paper_thick_hi = key(10006);
        p.rsc_10004 = key(10004);
        p.ink_value = key(12102);
        p.rsc_10005 = key(10005) == 1;
        return 1;
    case LINK_MEDIA_BASE:
        p.rsc_10100 = key(10100);
        p.top_margin_enable = key(10101);
        p.rsc_10102 = key(10102);
        p.rsc_10103 = key(10103) == 1;
        p.us0_suppress = key(10104) == 1;
        return p.rsc_10100 != -1;
    case LINK_ITEMS: return store_items(r);
    case LINK_PAPER:
        p.paper_id = key(20000);
        p.rsc_20003 = key(20003);
        // A missing paper_id is an error only when one of these three flags makes the mode depend
        // on it.
        return !((p.cmd_flags_c & (FC_MECH_V3 | FC_SN04 | FC_MEDIA_INFO)) && p.paper_id == -1);
    case LINK_PAPER_20001: p.rsc_20001 = key(20001); return p.rsc_20001 != -1;
    case LINK_PAPER_20002: p.rsc_20002 = key(20002); return p.rsc_20002 != -1;
    case LINK_PAPER_20003: p.rsc_20003 = key(20003); return p.rsc_20003 != -1;
    case LINK_SN04:
        if (p.cmd_flags_c & FC_SN04) return SetSN04RscParam(result, p.sn04_data, -1);
        return 1;
    case LINK_ADJUST_FEED:
        // In the byte-wide fields a missing key turns into 255, while the wider fields beside them
        // keep -1.
        p.adjust_feed.rsc_24000 = static_cast<uint8_t>(key(24000));
        p.adjust_feed.rsc_24001 = key(24001);
        p.adjust_feed.rsc_24002 = key(24002);
        p.adjust_feed.rsc_24003 = static_cast<uint8_t>(key(24003));
        return 1;
    case LINK_ADJUST_FEED_EX:
        p.adjust_feed_ex.rsc_24100 = static_cast<uint8_t>(key(24100));
        p.adjust_feed_ex.rsc_24101 = static_cast<uint8_t>(key(24101));
        p.adjust_feed_ex.rsc_24102 = key(24102);
        p.adjust_feed_ex.rsc_24103 = key(24103);
        p.adjust_feed_ex.rsc_24104 = static_cast<uint8_t>(key(24104));
        p.adjust_feed_ex.rsc_24105 = static_cast<uint8_t>(key(24105));
        return 1;
    case LINK_GATES:
        for (const GateKey &g : kGateKeys) p.*g.field = key(g.key);
        return 1;
    case LINK_CLASSES:
        p.prcl2_class = key(28500);
        p.prcl3_class = key(28501);
        p.pgcl_class = key(28502);
        return 1;
    case LINK_COMPRESSION:
        p.compression = key(29000);
        p.builder_variant = key(29001);
        return 1;
    case LINK_PAGE:
        p.page_colour_correction = key(30000);
        p.page_halftone_type = key(30001);
        p.image_type = key(30002);
        return 1;
    case LINK_PAGE_DUTIES: {
        const int16_t duties[] = {key(31000), key(31001), key(31002), key(31003)};
        // All four values are handed over, including -1 for any key the table lacks.
        media_opt_.Set_duty_default_multi(duties, 4);
        return 1;
    }
    default: return 0;
    }
}

// Resolves the values that depend on the page's colour correction, so it can be repeated for
// another page on the same object. It relies on the constructor's answers, for example rsc_11038
// as a key for the duties.
void CPrtMode::RefreshInitPage(int colour_correction)
{
    page_cc_ = colour_correction;
    // Going back to -1 keeps the values of an earlier call from being used for this page. The
    // duties below likewise fall back to a fixed default.
    if (!GetLinkResource(LINK_PAGE)) info_.page_colour_correction = info_.page_halftone_type = info_.image_type = -1;
    if (!GetLinkResource(LINK_PAGE_DUTIES)) media_opt_.Set_duty_default(MEDIAOPT_DUTY_ONE);
}
