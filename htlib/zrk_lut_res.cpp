/*
 * Reads a tagged "QR" resource into a ZRKLutResParser and answers queries about the tables found
 * in it. ZRKCreateLutResParser checks the header, notes where each known tag's block starts, then
 * runs the parser of each block that is present; one bad block makes the whole call return null.
 * The parser structure keeps sizes and gammas as numbers but inks, grid positions and nodes as
 * pointers into the resource, so the resource bytes must stay in place and unchanged until the
 * parser is no longer used. The getters work from that structure alone, with no further checks
 * against the resource size, and return -1 for a null parser or an index out of range.
 */
#include "htlib/zrk_lut_res.h"

#include <initializer_list>

#include "core/resource_cursor.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

// ParseClut, ParseMlut, ParseEgry and ParseMphx refuse a block with more units than this, so the
// node getters can write one value per ink without knowing the size of the caller's array.
constexpr int32_t kMaxUnits = 12; // the callers' output arrays hold 12 inks
// Indexed by the maximum index byte of the egry and mphx blocks, which is why both parsers refuse
// an index above 3 first. Index 1 gives 4095.
constexpr int32_t kMaxValues[4] = {4080, 4095, 255, 65280};

// The order must match kTags, since the same number picks the tag text and the slot in
// Blocks::offset.
enum Tag { kClut, kMlut, kEgry, kCdbg, kMdbg, kGama, kEncd, kInkd, kMphx, kCtcn, kTagCount };
constexpr char kTags[kTagCount][5] = {"clut", "mlut", "egry", "cdbg", "mdbg", "gama", "encd", "inkd", "mphx", "ctcn"};

// Where each tagged block starts, 0 for a block that is not there (no block can start at 0: the
// header's "QR" is no tag). A block runs from its offset to the end of the resource, so each
// parser reads it through a cursor at that offset.
struct Blocks {
    // Must stay the first member: ZRKCreateLutResParser initializes it by position and leaves the
    // offsets at zero.
    qr::ResourceCursor resource;
    uint64_t offset[kTagCount] = {};
    bool has(Tag t) const { return offset[t] != 0; }
    // Gives a fresh cursor on each call, so reading one block does not move another's position.
    // Test has() first: for an absent block the offset is 0 and the cursor would stand on the
    // resource header.
    qr::ResourceCursor operator[](Tag t) const { return resource.at(offset[t]); }
};

// Positions must start at 0, end at 255 and never fall; equal neighbours pass, so 0, 128, 128, 255
// is valid. A grid of one point fails because its single entry cannot be both 0 and 255.
bool GridPosValid(const uint8_t *pos, int32_t g)
{
    // The g < 1 test has to come first, as it keeps pos[g - 1] from reading before the list.
    if (g < 1 || pos[0] != 0 || pos[g - 1] != 255) return false;
    for (int32_t i = 1; i < g; ++i)
        if (pos[i] < pos[i - 1]) return false;
    return true;
}

// Slot of the tone and rate records by entry type; types 1 and 4 are tested against range 0,
// 2 and 5 against range 1, 3 against range 2.
constexpr int kTypeSlot[6] = {-1, 3, 4, 0, 1, 2};
// Entry 0 is -1 in both tables and is not read, because ParseCtcn skips type 0 before it looks
// anything up.
constexpr int kTypeRange[6] = {-1, 0, 1, 2, 0, 1};

// Fills the tone, rate and range records of p from the tone-control block. On false p may already
// be partly written, which does no harm as the caller then gives up the whole parser.
bool ParseCtcn(qr::ResourceCursor b, ZRKLutResParser *p)
{
    const uint8_t *head = b.view(8);
    if (head == nullptr || head[6] != 4) return false;
    const uint32_t c = head[4];
    const int32_t rate_mode = head[7];
    // The block is an 8-byte head, c type bytes, 12 bytes of ranges, 8 bytes of tones per entry
    // and 12 bytes of rates per entry. With c = 5 that makes 8 + 5 + 12 + 40 + 60 = 125 bytes.
    const uint8_t *types = b.view(c), *ranges = b.view(12), *tones = b.view(8 * uint64_t{c});
    const uint8_t *rates = b.view(12 * uint64_t{c});
    // Only the last view is tested, which counts on the cursor staying failed once an earlier view
    // did not fit. The same pattern serves in the other parsers.
    if (rates == nullptr) return false;
    int32_t range[3][2];
    for (int r = 0; r < 3; ++r) {
        const uint8_t *q = ranges + 4 * r;
        // Each range is stored maximum first, then minimum, but kept in p as minimum then maximum.
        // Just 75 and -75 are accepted.
        const int32_t max = qr::LoadSignedLE16(q), min = qr::LoadSignedLE16(q + 2);
        if (max != 75 || min != -75) return false;
        range[r][0] = min;
        range[r][1] = max;
    }
    p->ctcn_rate_mode = rate_mode;
    p->ctcn_values = 4;
    for (int r = 0; r < 3; ++r) {
        p->range[r][0] = range[r][0];
        p->range[r][1] = range[r][1];
    }
    // Entries may come in any order. If a type occurs twice, the later entry overwrites the slot
    // of the earlier one.
    for (uint32_t j = 0; j < c; ++j) {
        const uint32_t type = types[j];
        if (type == 6 || (type >= 17 && type <= 19) || type >= 22) return false;
        if (type < 1 || type > 5) continue; // 0, 7 to 16, 20 and 21 are skipped
        const uint8_t *tone = tones + 8 * j;
        const uint8_t *rate = rates + 12 * j;
        // For example type 4 goes to slot 1 and its tones are tested against range 0, while type 3
        // goes to slot 0 and uses range 2.
        const int slot = kTypeSlot[type];
        const int32_t *rg = range[kTypeRange[type]];
        for (int v = 0; v < 4; ++v) {
            const int32_t t = qr::LoadSignedLE16(tone + 2 * v);
            if (t < rg[0] || t > rg[1]) return false;
            p->tone[slot][v] = t;
        }
        for (int v = 0; v < 6; ++v) p->rate[slot][v] = qr::LoadSignedLE16(rate + 2 * v);
        // In rate modes 1 and 2 the third rate of every stored entry has to be zero, or the block
        // is refused.
        if ((rate_mode == 1 || rate_mode == 2) && p->rate[slot][2] != 0) return false;
    }
    return true;
}

// Returns 0 or an error code, and writes to p only after every check has passed. After the head
// come d grid counts, u ink codes, d position lists of g bytes and then the nodes.
int32_t ParseClut(qr::ResourceCursor b, ZRKLutResParser *p, ZRKMemcmpFunc memcmp_fn)
{
    const uint8_t *head = b.view(7); // tag, dimensions, units, output type
    if (head == nullptr) return kZRKLutBadResource;
    const int32_t d = head[4];
    if (d != 3 && d != 4) return kZRKLutBadDimension;
    const int32_t u = head[5];
    const uint8_t *grids = b.view(uint64_t(d));
    if (grids == nullptr) return kZRKLutBadResource;
    const int32_t g = grids[0];
    // All axes must share one grid count, and further down one position list, because p keeps a
    // single count and a single list for the whole table.
    for (int32_t a = 1; a < d; ++a)
        if (grids[a] != g) return kZRKLutUnequalGrid;
    const uint8_t *inks = b.view(uint64_t(u)), *lists = b.view(uint64_t(d) * uint64_t(g));
    if (u > kMaxUnits || lists == nullptr) return kZRKLutBadResource;
    for (int32_t a = 1; a < d; ++a)
        if (memcmp_fn(lists, lists + uint64_t(a) * g, size_t(g)) != 0) return kZRKLutUnequalGridPos;
    if (!GridPosValid(lists, g)) return kZRKLutBadColorGridPos;
    // Counted in 64 bits: a 4-axis grid of 255 with 12 units needs 255^4 x 12 = 50,739,007,500
    // bytes, past a 32-bit number. A 3-axis grid of 17 with 4 units needs 17^3 x 4 = 19652.
    uint64_t nodes = uint64_t(u);
    for (int32_t a = 0; a < d; ++a) nodes *= uint64_t(g);
    const uint8_t *table = b.view(nodes);
    if (table == nullptr) return kZRKLutBadResource;
    p->clut_dim = d;
    p->clut_unit = u;
    p->clut_type = head[6];
    p->clut_grid = g;
    p->clut_inks = inks;
    p->clut_grid_pos = lists;
    p->clut_nodes = table;
    return 0;
}

// A one-axis table with one byte per unit and, unlike the other tables, no ink list between head
// and positions. With g = 17 and u = 1 the block takes 8 + 17 + 17 = 42 bytes.
int32_t ParseMlut(qr::ResourceCursor b, ZRKLutResParser *p)
{
    const uint8_t *head = b.view(8); // tag, dimension, units, output type, grid count
    if (head == nullptr) return kZRKLutBadResource;
    const int32_t u = head[5], g = head[7];
    const uint8_t *grid_pos = b.view(uint64_t(g)), *nodes = b.view(uint64_t(g) * u);
    if (u > kMaxUnits || nodes == nullptr) return kZRKLutBadResource;
    if (!GridPosValid(grid_pos, g)) return kZRKLutBadMonoGridPos;
    p->mlut_dim = head[4];
    p->mlut_unit = u;
    p->mlut_type = head[6];
    p->mlut_grid = g;
    p->mlut_grid_pos = grid_pos;
    p->mlut_nodes = nodes;
    return 0;
}

// Like the mono table but with an ink list, a gamma and 16-bit node values, hence the factor 2 in
// the node size.
int32_t ParseEgry(qr::ResourceCursor b, ZRKLutResParser *p)
{
    const uint8_t *head = b.view(14); // ... grid count, gamma, maximum index
    if (head == nullptr) return kZRKLutBadResource;
    const int32_t u = head[5], g = head[7];
    const int32_t max_index = head[11];
    // Tested before the lists are read, so a bad index is reported as such even when the rest of
    // the block is cut short.
    if (max_index > 3) return kZRKLutBadMaxValue;
    const uint8_t *inks = b.view(uint64_t(u)), *grid_pos = b.view(uint64_t(g));
    const uint8_t *nodes = b.view(2 * uint64_t(g) * u);
    if (u > kMaxUnits || nodes == nullptr) return kZRKLutBadResource;
    if (!GridPosValid(grid_pos, g)) return kZRKLutBadGrayGridPos;
    p->egry_dim = head[4];
    p->egry_unit = u;
    p->egry_type = head[6];
    p->egry_grid = g;
    p->egry_gamma = qr::LoadSignedLE16(head + 8);
    p->egry_max = kMaxValues[max_index];
    p->egry_inks = inks;
    p->egry_grid_pos = grid_pos;
    p->egry_nodes = nodes;
    return 0;
}

// The monochrome-photo part: ink duty list, LUT and tone-control block. No codes but 4459.
int32_t ParseMphx(const Blocks &blocks, ZRKLutResParser *p)
{
    // Stays -1 when there is no inkd block. That block is looked at only here, so it has no effect
    // in a resource without mphx.
    p->total_ink_duty = -1;
    if (blocks.has(kInkd)) {
        qr::ResourceCursor ink = blocks[kInkd];
        const uint8_t *head = ink.view(6);
        if (head == nullptr) return kZRKLutBadResource;
        const uint32_t m = head[5];
        // All m codes come first, then all m 16-bit duties, so code j belongs to the duty at byte
        // 2 * j.
        const uint8_t *codes = ink.view(m), *duties = ink.view(2 * uint64_t{m});
        if (m == 0 || duties == nullptr) return -1;
        bool found = false;
        // Stops at the first code 20; later ones are ignored. An inkd block that lacks code 20
        // fails the parse instead of counting as absent.
        for (uint32_t j = 0; j < m && !found; ++j) {
            if (codes[j] == 20) {
                p->total_ink_duty = qr::LoadSignedLE16(duties + 2 * j);
                found = true;
            }
        }
        if (!found) return -1;
    }
    qr::ResourceCursor b = blocks[kMphx];
    const uint8_t *head = b.view(15);
    if (head == nullptr) return kZRKLutBadResource;
    if (head[4] != 1) return kZRKLutBadMaxValue;
    const int32_t u = head[5];
    // The grid count is a signed 16-bit number here, not a byte, so it can be zero or negative and
    // is tested below before it sizes any view.
    const int32_t g = qr::LoadSignedLE16(head + 7);
    const int32_t gamma = qr::LoadSignedLE16(head + 9);
    const int32_t max_index = head[12];
    if (u > kMaxUnits || gamma < 1 || max_index > 3 || g < 1) return -1;
    const uint8_t *inks = b.view(uint64_t(u)), *grid_pos = b.view(uint64_t(g));
    const uint8_t *nodes = b.view(2 * uint64_t(g) * u);
    if (nodes == nullptr) return kZRKLutBadResource;
    // Dimension and output type are set to fixed values, not copied from the head.
    // ZRKGetLutMPHXLut needs the dimension to be 1 before it reads nodes.
    p->mphx_dim = 1;
    p->mphx_unit = u;
    p->mphx_type = 0;
    p->mphx_grid = g;
    p->mphx_gamma = gamma;
    p->mphx_max = kMaxValues[max_index];
    p->mphx_inks = inks;
    p->mphx_grid_pos = grid_pos;
    p->mphx_nodes = nodes;
    // The tone-control block is read only along with an mphx block, and last, so a failure in it
    // also fails the mphx part.
    if (blocks.has(kCtcn) && !ParseCtcn(blocks[kCtcn], p)) return -1;
    return 0;
}

} // namespace

// The header holds "QR" at byte 0, four version digits at byte 16, the tag count at byte 20 and
// the directory from byte 24. A null resource or callback returns null without a call to ZRKFail.
ZRKLutResParser *ZRKCreateLutResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKAtoiFunc atoi_fn,
                                       ZRKMemcmpFunc memcmp_fn, ZRKMemMgr *mgr)
{
    if (res == nullptr || strncmp_fn == nullptr || atoi_fn == nullptr || memcmp_fn == nullptr) return nullptr;
    // The size < 2 test must precede the comparison, which reads two bytes. The 24-byte minimum
    // covers the version and tag count read later.
    if (size < 2 || strncmp_fn(reinterpret_cast<const char *>(res), "QR", 2) != 0 || size < 24) {
        ZRKFail(kZRKLutBadResource);
        return nullptr;
    }
    Blocks blocks{qr::ResourceCursor(res, size)};
    qr::ResourceCursor directory = blocks.resource.at(20);
    // Held in 64 bits so that 8 * tag_count cannot wrap for any 32-bit count read from the
    // resource.
    const uint64_t tag_count = directory.u32();
    const uint8_t *entries = directory.view(8 * tag_count);
    if (entries == nullptr) {
        ZRKFail(kZRKLutBadResource);
        return nullptr;
    }
    // Each directory entry is a 4-byte tag and a 4-byte little-endian offset. If a tag is listed
    // twice, the last entry that points at a matching block wins; an entry that fails the check
    // leaves an earlier good offset alone.
    for (uint64_t e = 0; e < tag_count; ++e) {
        const uint8_t *entry = entries + 8 * e;
        const uint64_t offset = qr::LoadLE32(entry + 4);
        for (int t = 0; t < kTagCount; ++t) {
            if (strncmp_fn(reinterpret_cast<const char *>(entry), kTags[t], 4) != 0) continue;
            // Only a block that itself begins with its tag is used.
            if (qr::RangeFits(offset, 4, size) &&
                strncmp_fn(reinterpret_cast<const char *>(res + offset), kTags[t], 4) == 0)
                blocks.offset[t] = offset;
        }
    }

    auto *p = ZRKAllocArray<ZRKLutResParser>(mgr);
    if (p == nullptr) return nullptr;
    // The version digits have no terminator in the resource, so they are copied and closed with a
    // zero to stop atoi_fn from running on into the tag count.
    char version[5] = {static_cast<char>(res[16]), static_cast<char>(res[17]), static_cast<char>(res[18]),
                       static_cast<char>(res[19]), 0};
    if (atoi_fn(version) != 5100) {
        ZRKFail(kZRKLutBadVersion);
        return nullptr;
    }
    // -1 marks a value whose block is absent. The getters pass it on as it is, and the gamma
    // comparison at the end depends on it.
    p->clut_dim = p->clut_unit = p->clut_type = p->clut_grid = -1;
    p->mlut_dim = p->mlut_unit = p->mlut_type = p->mlut_grid = -1;
    p->egry_dim = p->egry_unit = p->egry_type = p->egry_grid = p->egry_gamma = p->egry_max = -1;
    p->c_dbl_gamma0 = p->c_dbl_gamma255 = p->m_dbl_gamma0 = p->m_dbl_gamma255 = p->gamma = -1;

    int32_t rc = 0;
    if (blocks.has(kClut) && (rc = ParseClut(blocks[kClut], p, memcmp_fn)) != 0) {
        ZRKFail(rc);
        return nullptr;
    }
    if (blocks.has(kMlut) && (rc = ParseMlut(blocks[kMlut], p)) != 0) {
        ZRKFail(rc);
        return nullptr;
    }
    if (blocks.has(kEgry) && (rc = ParseEgry(blocks[kEgry], p)) != 0) {
        ZRKFail(rc);
        return nullptr;
    }
    // Both double-gamma blocks share one layout: the tag, then the value for 0, then the value for
    // 255.
    for (Tag t : {kCdbg, kMdbg}) {
        if (!blocks.has(t)) continue;
        qr::ResourceCursor b = blocks[t];
        b.skip(4);
        // The two reads run left to right, each moving the cursor by two bytes, so their order
        // here is the order in the block.
        const int32_t gamma0 = b.i16(), gamma255 = b.i16();
        if (b.failed()) {
            ZRKFail(kZRKLutBadResource);
            return nullptr;
        }
        // dst[1] is the field straight after the chosen gamma0 field, so each gamma255 field must
        // stay directly behind its gamma0 field in ZRKLutResParser.
        int32_t *dst = t == kCdbg ? &p->c_dbl_gamma0 : &p->m_dbl_gamma0;
        dst[0] = gamma0;
        dst[1] = gamma255;
    }
    if (blocks.has(kGama)) {
        qr::ResourceCursor b = blocks[kGama];
        b.skip(4);
        const int32_t gamma = b.i16();
        if (b.failed()) {
            ZRKFail(kZRKLutBadResource);
            return nullptr;
        }
        p->gamma = gamma;
    }
    // Must run for mphx only after the directory scan, as ParseMphx looks up inkd and ctcn itself
    // through blocks.
    if (blocks.has(kMphx) && (rc = ParseMphx(blocks, p)) != 0) {
        // A result of -1 makes the creation fail without reporting a code; only positive results
        // go to ZRKFail.
        if (rc > 0) ZRKFail(rc);
        return nullptr;
    }
    // The gray table and the gama block must agree when both give a gamma. With -1 for either one
    // there is nothing to compare, and the parser is accepted.
    if (p->egry_gamma != -1 && p->gamma != -1 && p->egry_gamma != p->gamma) {
        ZRKFail(kZRKLutGammaMismatch);
        return nullptr;
    }
    return p;
}

// Releases the parser structure alone; the resource it points into stays with the caller. Pass the
// manager that was given at creation.
int32_t ZRKDeleteLutResParser(ZRKLutResParser *p, ZRKMemMgr *mgr)
{
    if (p == nullptr) return kZRKLutNullParser;
    return ZRKFreeMem(mgr, p);
}

namespace {

// Counts the codes before the first 0xFF, or all units if there is none: 0, 1, 2, 0xFF with unit 4
// gives 3. Nodes are still spaced by the unit count, so the two numbers must not be swapped.
int32_t InkNum(const uint8_t *inks, int32_t unit)
{
    if (inks == nullptr) return -1;
    int32_t n = 0;
    while (n < unit && inks[n] != 0xFF) ++n;
    return n;
}

// An absent block has a null list or a count of -1, and either gives -1 here before anything is
// read.
int32_t ListEntry(const uint8_t *list, int32_t count, int32_t i)
{
    if (list == nullptr || i < 0 || i >= count) return -1;
    return list[i];
}

// Writes the n values of one node in the three modes: all, all but k (as 0), only k.
template <typename Read, typename Out>
int32_t WriteNode(int32_t n, int32_t mode, int32_t k, Out *out, Read read)
{
    // A bad mode is refused before any write. For values 10, 20, 30 and k = 1, mode 1 writes 10,
    // 0, 30 and mode 2 writes 0, 20, 0. If k matches no ink, mode 1 writes all values and mode 2
    // all zeros.
    if (mode < 0 || mode > 2) return -1;
    for (int32_t j = 0; j < n; ++j) {
        if (mode == 0)
            out[j] = static_cast<Out>(read(j));
        else if (mode == 1)
            out[j] = j == k ? 0 : static_cast<Out>(read(j));
        else
            out[j] = j == k ? static_cast<Out>(read(j)) : 0;
    }
    return 0;
}

int32_t ColorNode(const ZRKLutResParser *p, int32_t dim, const int32_t *idx, int32_t mode, int32_t k, uint8_t *out)
{
    // The dimension must match exactly, since a 3-index call on a 4-axis table would work out a
    // wrong node.
    if (p == nullptr || out == nullptr || p->clut_dim != dim || p->clut_nodes == nullptr) return -1;
    const int32_t g = p->clut_grid;
    uint64_t node = 0;
    // The first index varies slowest. On a grid of 17, indices 1, 2, 3 give (1 x 17 + 2) x 17 + 3
    // = node 326, which with 4 units starts at byte 1304.
    for (int32_t a = 0; a < dim; ++a) {
        if (idx[a] < 0 || idx[a] >= g) return -1;
        node = node * uint64_t(g) + uint64_t(idx[a]);
    }
    const uint8_t *src = p->clut_nodes + node * uint64_t(p->clut_unit);
    return WriteNode(ZRKGetLutColorInkNum(p), mode, k, out, [src](int32_t j) { return src[j]; });
}

} // namespace

// Makes one plain getter per field: null gives -1, otherwise the stored number is returned
// unchanged.
#define ZRK_LUT_WORD_GETTER(name, field)                                                                               \
    int32_t name(const ZRKLutResParser *p)                                                                             \
    {                                                                                                                  \
        return p ? p->field : -1;                                                                                      \
    }

ZRK_LUT_WORD_GETTER(ZRKGetLutColorDimension, clut_dim)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorUnitSize, clut_unit)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorOutputType, clut_type)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorGridNum, clut_grid)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoDimension, mlut_dim)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoUnitSize, mlut_unit)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoOutputType, mlut_type)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoGridNum, mlut_grid)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayDimension, egry_dim)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayUnitSize, egry_unit)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayOutputType, egry_type)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayGridNum, egry_grid)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayGamma, egry_gamma)
ZRK_LUT_WORD_GETTER(ZRKGetLut16GrayMaxValue, egry_max)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorDblGamma0, c_dbl_gamma0)
ZRK_LUT_WORD_GETTER(ZRKGetLutColorDblGamma255, c_dbl_gamma255)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoDblGamma0, m_dbl_gamma0)
ZRK_LUT_WORD_GETTER(ZRKGetLutMonoDblGamma255, m_dbl_gamma255)
ZRK_LUT_WORD_GETTER(ZRKGetLutGamma, gamma)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXDimension, mphx_dim)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXUnitSize, mphx_unit)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXOutputType, mphx_type)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXGridNum, mphx_grid)
ZRK_LUT_WORD_GETTER(ZRKGetLutMPHXGamma, mphx_gamma)
#undef ZRK_LUT_WORD_GETTER

int32_t ZRKGetLutMPHXMaxValue(const ZRKLutResParser *p)
{
    // Zero counts as absent too, here and in the two getters that follow, so a stored ink duty of
    // 0 is reported as -1.
    return p && p->mphx_max > 0 ? p->mphx_max : -1;
}
int32_t ZRKGetLutMPHXTotalInkDuty(const ZRKLutResParser *p)
{
    return p && p->total_ink_duty > 0 ? p->total_ink_duty : -1;
}
int32_t ZRKGetLutMPHXCtcnNum(const ZRKLutResParser *p)
{
    return p && p->ctcn_values > 0 ? p->ctcn_values : -1;
}
int32_t ZRKGetLutMPHXCtcnIncAndDecRate(const ZRKLutResParser *p)
{
    // Zero is let through here, because ParseCtcn can store 0 as a rate mode.
    return p && p->ctcn_rate_mode >= 0 ? p->ctcn_rate_mode : -1;
}

int32_t ZRKGetLutColorInkCode(const ZRKLutResParser *p, int32_t i)
{
    return p ? ListEntry(p->clut_inks, p->clut_unit, i) : -1;
}
int32_t ZRKGetLutColorInkNum(const ZRKLutResParser *p)
{
    return p ? InkNum(p->clut_inks, p->clut_unit) : -1;
}
int32_t ZRKGetLutColorGridPos(const ZRKLutResParser *p, int32_t i)
{
    return p ? ListEntry(p->clut_grid_pos, p->clut_grid, i) : -1;
}

int32_t ZRKGetLutColor3dLut(const ZRKLutResParser *p, int32_t i0, int32_t i1, int32_t i2, int32_t mode, int32_t k,
                            uint8_t *out)
{
    const int32_t idx[3] = {i0, i1, i2};
    return ColorNode(p, 3, idx, mode, k, out);
}

int32_t ZRKGetLutColor4dLut(const ZRKLutResParser *p, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t mode,
                            int32_t k, uint8_t *out)
{
    const int32_t idx[4] = {i0, i1, i2, i3};
    return ColorNode(p, 4, idx, mode, k, out);
}

int32_t ZRKGetLutMonoInkCode(const ZRKLutResParser *p, int32_t i)
{
    // Mono blocks carry no ink list, so each valid unit index answers with code 0.
    if (p == nullptr || i < 0 || i >= p->mlut_unit) return -1;
    return 0;
}
int32_t ZRKGetLutMonoInkNum(const ZRKLutResParser *p)
{
    // One ink is reported whatever the unit count, so ZRKGetLutMonoLut writes only the first byte
    // of a node while still stepping by mlut_unit.
    return p && p->mlut_unit > 0 ? 1 : -1;
}
int32_t ZRKGetLutMonoGridPos(const ZRKLutResParser *p, int32_t i)
{
    return p ? ListEntry(p->mlut_grid_pos, p->mlut_grid, i) : -1;
}
int32_t ZRKGetLutMonoLut(const ZRKLutResParser *p, int32_t i, uint8_t *out)
{
    if (p == nullptr || out == nullptr || p->mlut_nodes == nullptr || i < 0 || i >= p->mlut_grid) return -1;
    const uint8_t *src = p->mlut_nodes + int64_t{i} * p->mlut_unit;
    return WriteNode(ZRKGetLutMonoInkNum(p), 0, 0, out, [src](int32_t j) { return src[j]; });
}

int32_t ZRKGetLut16GrayInkCode(const ZRKLutResParser *p, int32_t i)
{
    return p ? ListEntry(p->egry_inks, p->egry_unit, i) : -1;
}
int32_t ZRKGetLut16GrayInkNum(const ZRKLutResParser *p)
{
    return p ? InkNum(p->egry_inks, p->egry_unit) : -1;
}
int32_t ZRKGetLut16GrayGridPos(const ZRKLutResParser *p, int32_t i)
{
    return p ? ListEntry(p->egry_grid_pos, p->egry_grid, i) : -1;
}
int32_t ZRKGetLut16GrayLut(const ZRKLutResParser *p, int32_t i, int32_t mode, int32_t k, int32_t *out)
{
    if (p == nullptr || out == nullptr || p->egry_nodes == nullptr || i < 0 || i >= p->egry_grid) return -1;
    // Two bytes per value and egry_unit values per node: with 4 units, node 3 starts at byte 24.
    const uint8_t *src = p->egry_nodes + 2 * int64_t{i} * p->egry_unit;
    return WriteNode(ZRKGetLut16GrayInkNum(p), mode, k, out,
                     [src](int32_t j) { return qr::LoadSignedLE16(src + 2 * j); });
}

int32_t ZRKGetLutMPHXInkCode(const ZRKLutResParser *p, int32_t i)
{
    return p ? ListEntry(p->mphx_inks, p->mphx_unit, i) : -1;
}
int32_t ZRKGetLutMPHXInkNum(const ZRKLutResParser *p)
{
    return p ? InkNum(p->mphx_inks, p->mphx_unit) : -1;
}
int32_t ZRKGetLutMPHXGridPos(const ZRKLutResParser *p, int32_t i)
{
    return p ? ListEntry(p->mphx_grid_pos, p->mphx_grid, i) : -1;
}
int32_t ZRKGetLutMPHXLut(const ZRKLutResParser *p, int32_t i, int32_t *out)
{
    if (p == nullptr || out == nullptr || p->mphx_dim != 1 || p->mphx_nodes == nullptr || i < 0 || i >= p->mphx_grid)
        return -1;
    const uint8_t *src = p->mphx_nodes + 2 * int64_t{i} * p->mphx_unit;
    // Read as unsigned, so a stored 65280 comes out as 65280 and not as -256.
    return WriteNode(ZRKGetLutMPHXInkNum(p), 0, 0, out, [src](int32_t j) { return qr::LoadLE16(src + 2 * j); });
}

// Hands out tones with their range in a and rates in b for three channels. Each of the six arrays
// must hold six values, and all pointers are checked before the first write.
int32_t ZRKGetLutMPHXColorControlParam(const ZRKLutResParser *p, int32_t *a[3], int32_t *b[3])
{
    if (p == nullptr || p->mphx_inks == nullptr || a == nullptr || b == nullptr) return -1;
    for (int i = 0; i < 3; ++i)
        if (a[i] == nullptr || b[i] == nullptr) return -1;
    bool has4 = false, has5 = false;
    const int32_t n = ZRKGetLutMPHXInkNum(p);
    for (int32_t j = 0; j < n; ++j) {
        has4 = has4 || p->mphx_inks[j] == 4;
        has5 = has5 || p->mphx_inks[j] == 5;
    }
    // Ink codes 4 and 5 must appear together or not at all, since they jointly choose the records
    // of the first two channels.
    if (has4 != has5) return -1;
    // Slots of the tone and rate records: 0 type 3, 1 type 4, 2 type 5, 3 type 1, 4 type 2.
    const int slots[3] = {has4 ? 1 : 3, has4 ? 2 : 4, 0};
    // With inks 4 and 5 present, channels 0 and 1 take the records of types 4 and 5, otherwise
    // those of types 1 and 2; channel 2 takes type 3 either way. Range i fits in both cases, as
    // types 1 and 4 share range 0 and types 2 and 5 share range 1.
    for (int i = 0; i < 3; ++i) {
        const int32_t *t = p->tone[slots[i]];
        const int32_t *r = p->rate[slots[i]];
        const int32_t *rg = p->range[i];
        // Reorders the stored values for the caller: tones 1, 2, 3, 4 come out as 3, 1, 4, 2,
        // followed by the range minimum and maximum.
        const int32_t ta[6] = {t[2], t[0], t[3], t[1], rg[0], rg[1]};
        // Stored rates 10, 11, 12, 13, 14, 15 come out as 14, 12, 15, 13, 11, 10.
        const int32_t rb[6] = {r[4], r[2], r[5], r[3], r[1], r[0]};
        for (int v = 0; v < 6; ++v) {
            a[i][v] = ta[v];
            b[i][v] = rb[v];
        }
    }
    return 0;
}
