/*
 * Packs the colour LUTs, grid positions, dot-size tables and dither tables of a job into one
 * contiguous byte stream of little-endian blocks. A block is an 8-byte header of id and body size,
 * then a body padded to 4 bytes; a header of zeros ends the stream. The same writers run twice:
 * with a null cursor they only count bytes, and with a real cursor they also store them.
 * ZRKCreatePRCL3Data drives this: it builds the tables, runs the counting pass, allocates that
 * size, runs the storing pass and deletes the tables. A zero from a writer means failure, and the
 * cursor may then stand in a half-written block, so the whole stream has to be dropped.
 */
#include "htlib/zrk_slut.h"

#include "core/byte_order.h"
#include "htlib/zrk_cfg_res.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_prcl2_data.h"
#include "htlib/zrk_rate_res.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_sml_data.h"

namespace {

// Rows keyed by ink code, each table ending with ink code -1. Ink code 0 (the black placeholder)
// shares the ids of ink code 12.
struct SlutIdRow {
    int32_t code;
    uint32_t id;
};
// The three ids belong to area numbers 0, 1 and 2 of one ink, which ZRKSlutAreaId uses as the
// index.
struct SlutAreaIdRow {
    int32_t code;
    uint32_t id[3];
};

constexpr SlutIdRow SmlResIdTable[] = {
    {1, 0x10001},  {2, 0x10002},  {3, 0x10003}, {12, 0x10004}, {4, 0x10005}, {5, 0x10006},  {7, 0x10007}, {11, 0x10008},
    {14, 0x10009}, {15, 0x1000A}, {9, 0x1000B}, {13, 0x1000C}, {0, 0x10004}, {21, 0x1000D}, {-1, 0},
};
constexpr SlutAreaIdRow DthIndexResIdTable[] = {
    {1, {0x40110, 0x40111, 0x40112}},  {2, {0x40120, 0x40121, 0x40122}},  {3, {0x40130, 0x40131, 0x40132}},
    {12, {0x40140, 0x40141, 0x40142}}, {4, {0x40150, 0x40151, 0x40152}},  {5, {0x40160, 0x40161, 0x40162}},
    {7, {0x40170, 0x40171, 0x40172}},  {11, {0x40180, 0x40181, 0x40182}}, {14, {0x40190, 0x40191, 0x40192}},
    {15, {0x401A0, 0x401A1, 0x401A2}}, {9, {0x401B0, 0x401B1, 0x401B2}},  {13, {0x401C0, 0x401C1, 0x401C2}},
    {0, {0x40140, 0x40141, 0x40142}},  {21, {0x401D0, 0x401D1, 0x401D2}}, {-1, {0, 0, 0}},
};
constexpr SlutIdRow DthOffResIdTable[] = {
    {1, 0x50001},  {2, 0x50002},  {3, 0x50003}, {12, 0x50004}, {4, 0x50005}, {5, 0x50006},  {7, 0x50007}, {11, 0x50008},
    {14, 0x50009}, {15, 0x5000A}, {9, 0x5000B}, {13, 0x5000C}, {0, 0x50004}, {21, 0x5000D}, {-1, 0},
};

// Linear search that stops at the -1 row, so a table without that row would be read past its end.
template <typename Row>
const Row *FindRow(const Row *table, int32_t code)
{
    // Negative codes are turned away here, so an ink code of -1 cannot be taken for the end row.
    if (code < 0) return nullptr;
    for (const Row *r = table; r->code != -1; ++r)
        if (r->code == code) return r;
    return nullptr;
}

// A block: the header is reserved first and written once the body's size is known.
class Block {
public:
    // header_ is captured before the 8 zero bytes move the cursor on; the member order cursor_,
    // header_ does not matter, as both read the parameter. With a null cursor the constructor does
    // nothing visible, and close() adds the 8 bytes to the count.
    explicit Block(ZRKSlutCursor *c) : cursor_(c), header_(c ? c->pos : nullptr) { ZRKWrite0(c, 8); }
    // Pads the body to 4, writes the header and returns the block's bytes (0 for a failed body).
    int32_t close(uint32_t id, int64_t body)
    {
        // The margin of 16 leaves room for up to 3 padding bytes and the 8 header bytes without
        // overflowing int32.
        if (body <= 0 || body > INT32_MAX - 16) return 0;
        const int32_t b = static_cast<int32_t>(body);
        const int32_t padded = b + ZRKWrite0(cursor_, ZRKGetBurySizeAlign4(b));
        if (cursor_ != nullptr && !cursor_->overflow) {
            // A second cursor confined to the 8 reserved bytes fills in the header, so the main
            // cursor keeps its place after the body. The size stored is that of the padded body
            // without the header: a body of 23 bytes is stored as 24, and close() returns 32.
            ZRKSlutCursor at{header_, header_ + 8, false};
            ZRKWriteSlutHeader(&at, id, static_cast<uint32_t>(padded));
        }
        return padded + 8;
    }

private:
    // Borrowed from the caller; null in the counting pass.
    ZRKSlutCursor *cursor_;
    uint8_t *header_;
};

// Reserves n bytes and returns their start, or null when nothing is to be stored. The overflow
// flag sticks: after one request that does not fit, later smaller ones are refused too, so no
// bytes land after a gap. The writers built on this still return their full size on overflow,
// which is why the flag has to be tested separately.
uint8_t *Take(ZRKSlutCursor *c, int32_t n)
{
    if (c == nullptr || c->overflow) return nullptr;
    if (c->pos == nullptr || c->end - c->pos < n) {
        c->overflow = true;
        return nullptr;
    }
    uint8_t *p = c->pos;
    c->pos += n;
    return p;
}

// Tells the LUT kind from the table the slice holds, trying 3D before 4D; 0 means it has neither.
int32_t AxisCount(const ZRKPRCL2LutSlc *slice)
{
    if (ZRKGetPRCL2Lut3DColor(slice) != nullptr) return 3;
    if (ZRKGetPRCL2Lut4DColor(slice) != nullptr) return 4;
    return 0;
}

// LUT block header: version, ink count, colour set, grid count, reserved.
int64_t WriteLutHead(ZRKSlutCursor *c, int32_t inks, int32_t colourSetId, int32_t grid)
{
    return ZRKWriteLe4Byte(c, 1) + ZRKWrite1Byte(c, static_cast<uint32_t>(inks)) +
           ZRKWrite1Byte(c, static_cast<uint32_t>(colourSetId) & 0xFF) +
           ZRKWriteLe2Byte(c, static_cast<uint32_t>(grid)) + ZRKWrite0(c, 8);
}

// Stores one byte per ink for each grid node, in node_table order. With 3 axes, grid 17 and 4 inks
// there are 4913 nodes, so the body is 16 + 19652 = 19668 bytes and the result 19676.
int32_t WriteColourLut(ZRKSlutCursor *c, const ZRKPRCL2LutColorData *rec, int32_t axes, int32_t grid, int32_t inks,
                       int32_t colourSetId, uint32_t id, int32_t lutInks)
{
    const int32_t words = ZRKGetLutUnitSizeU32(lutInks);
    // A node's words hold four ink bytes each, so more than words * 4 inks would read into the
    // next node.
    if (rec == nullptr || rec->node_table == nullptr || grid < 2 || grid > 64 || inks > words * 4) return 0;
    size_t nodes = 1;
    for (int32_t a = 0; a < axes; ++a) nodes *= static_cast<size_t>(grid);
    // Bounds the ink bytes well inside int32, since the block size is returned as one.
    if (nodes * static_cast<size_t>(inks) > INT32_MAX / 2) return 0;
    Block block(c);
    int64_t body = WriteLutHead(c, inks, colourSetId, grid);
    if (c == nullptr) {
        // The counting pass needs no node data and skips the loop; this sum has to agree with what
        // the loop below adds up.
        body += static_cast<int64_t>(nodes) * inks;
    } else {
        for (size_t n = 0; n < nodes; ++n) {
            // The step between nodes follows the LUT's own ink count through words, even when
            // fewer inks are output.
            const uint32_t *node = rec->node_table + n * static_cast<size_t>(words);
            uint8_t *out = Take(c, inks);
            if (out == nullptr) return 0;
            for (int32_t k = 0; k < inks; ++k) out[k] = ZRKUnpackLutInk(node, k);
            body += inks;
        }
    }
    return block.close(id, body);
}

// Stores 256 rows of 16-bit values, taking the first inks values of each row of lutInks. One ink
// gives a body of 16 + 512 = 528 bytes. A grid_count below 1 is refused because the last row,
// which fills missing rows, would not exist.
int32_t WriteMPHXLut(ZRKSlutCursor *c, const ZRKPRCL2LutMPHXData *rec, int32_t grid, int32_t inks, int32_t colourSetId,
                     int32_t lutInks)
{
    if (rec == nullptr || rec->values == nullptr || rec->grid_count < 1 || grid != 256 || inks > lutInks) return 0;
    Block block(c);
    int64_t body = WriteLutHead(c, inks, colourSetId, grid);
    for (int32_t g = 0; g < grid; ++g) {
        // A photo LUT with fewer points than the stream's rows repeats its last row.
        const int32_t row = g < rec->grid_count ? g : rec->grid_count - 1;
        const int32_t *values = rec->values + static_cast<size_t>(row) * static_cast<size_t>(lutInks);
        for (int32_t k = 0; k < inks; ++k) body += ZRKWriteLe2Byte(c, static_cast<uint32_t>(values[k]) & 0xFFFF);
    }
    return block.close(kZRKSlutIdLutMPHX, body);
}

// Context of the SML blocks: the correction-mode entry and the rate parser, when both exist.
struct SmlExtras {
    const uint8_t *entry = nullptr;
    // Bytes per correction value, 1 or 2 once entry is set; 0 without an entry.
    int32_t value_size = 0;
    const ZRKRateResParser *rate = nullptr;
};

// Writes the dot-size block of one ink. Its body opens with offsets to the rate table and to three
// optional parts, counted from the start of the body, where 0 marks an absent part. The offsets
// are worked out before anything is written, because they precede the parts they point to.
int32_t WriteSmlFmt2(ZRKSlutCursor *c, const ZRKSmlColorData &rec, const ZRKPRCL2SmlDataMgr *sml, int32_t code,
                     const SmlExtras &x, const ZRKClrMgr *clr)
{
    const uint32_t id = ZRKSlutSmlId(code);
    const int32_t d = rec.dot_num, g = rec.grad_num;
    if (id == 0 || d < 1 || d > 6 || g < 1 || g > 4096 || rec.rates == nullptr) return 0;
    int32_t index[256];
    if (ZRKGetSDMSmlIndexTable(sml, index, code) != 0) return 0;
    // An index table that maps k to k * 256 throughout, such as 5 to 1280, carries no information
    // and is left out, with its offset kept at 0.
    bool identity = true;
    for (int32_t k = 0; k < 256 && identity; ++k) identity = index[k] == k * 256;

    ZRKCorrectOffset offsets[6]{};
    // The largest count over the dot sizes sets the common row length of the correction table, so
    // that its rows can be indexed evenly.
    int32_t entries = 0;
    const bool extras = x.entry != nullptr && x.rate != nullptr;
    if (extras)
        for (int32_t k = 0; k < d; ++k) {
            offsets[k] = ZRKGetCorrectOffset(x.entry, code, k, x.value_size, clr);
            if (offsets[k].count > entries) entries = offsets[k].count;
        }
    // Offsets of the optional parts within the body, in the order they follow the rate table.
    const int32_t rateAt = 28 + 2 * d;
    // For example, d = 3 and g = 256 give rateAt = 34 and at = 34 + 1536 = 1570. With extras of 4
    // one-byte entries, correctAt is 1570, pointsAt is 1570 + 2 + 12 = 1584, and the index table
    // starts at 1584 + 2 + 24 = 1610.
    int32_t at = rateAt + 2 * g * d;
    int32_t correctAt = 0, pointsAt = 0, indexAt = 0;
    if (extras) {
        correctAt = at;
        at += 2 + d * entries * x.value_size;
        // One-byte values can leave an odd offset; this pad keeps the 16-bit points on an even
        // one. The write below repeats the same pad from the running body size.
        at += ZRKGetBurySizeAlign2(at);
        pointsAt = at;
        at += 2 + 8 * d;
    }
    if (!identity) indexAt = at;

    Block block(c);
    int64_t body =
        ZRKWriteLe4Byte(c, 2) + ZRKWrite1Byte(c, static_cast<uint32_t>(d)) + ZRKWrite1Byte(c, 2) + ZRKWrite0(c, 2) +
        ZRKWriteLe2Byte(c, 4080) + ZRKWriteLe2Byte(c, static_cast<uint32_t>(g)) +
        ZRKWriteLe4Byte(c, static_cast<uint32_t>(rateAt)) + ZRKWriteLe4Byte(c, static_cast<uint32_t>(correctAt)) +
        ZRKWriteLe4Byte(c, static_cast<uint32_t>(pointsAt)) + ZRKWriteLe4Byte(c, static_cast<uint32_t>(indexAt));
    for (int32_t k = 0; k < d; ++k) body += ZRKWriteLe2Byte(c, static_cast<uint32_t>(rec.weight[k] * 10) & 0xFFFF);
    for (int32_t i = 0; i < g * d; ++i) body += ZRKWriteLe2Byte(c, static_cast<uint32_t>(rec.rates[i]) & 0xFFFF);
    if (extras) {
        body +=
            ZRKWrite1Byte(c, static_cast<uint32_t>(entries)) + ZRKWrite1Byte(c, static_cast<uint32_t>(x.value_size));
        // Slots beyond a dot size's own count are filled with all ones in the value's width, which
        // also serves as the mask for the real values.
        const uint32_t fill = x.value_size == 1 ? 0xFF : 0xFFFF;
        for (int32_t k = 0; k < d; ++k)
            for (int32_t e = 0; e < entries; ++e) {
                const uint32_t v = e < offsets[k].count ? static_cast<uint32_t>(offsets[k].values[e]) & fill : fill;
                body += x.value_size == 1 ? ZRKWrite1Byte(c, v) : ZRKWriteLe2Byte(c, v);
            }
        body += ZRKWrite0(c, ZRKGetBurySizeAlign2(static_cast<int32_t>(body)));
        body += ZRKWrite1Byte(c, 1) + ZRKWrite1Byte(c, 0);
        for (int32_t k = 0; k < d; ++k) {
            int32_t points[4];
            // A failed lookup does not fail the block: the dot size gets the fixed pairs (0, 128)
            // and (255, 128) instead.
            if (ZRKGetRateData2Point(x.rate, points, code, k) != 0) {
                points[0] = 0;
                points[1] = 128;
                points[2] = 255;
                points[3] = 128;
            }
            for (int32_t v : points) body += ZRKWriteLe2Byte(c, static_cast<uint32_t>(v) & 0xFFFF);
        }
    }
    if (!identity) {
        body += ZRKWriteLe2Byte(c, 256) + ZRKWrite1Byte(c, 16) + ZRKWrite1Byte(c, 0);
        for (int32_t v : index) body += ZRKWriteLe2Byte(c, static_cast<uint32_t>(v) & 0xFFFF);
    }
    // Compares the bytes counted with the offsets planned above, where 516 is the 4 bytes before
    // the index table plus 256 values of 2 bytes. Any part added or resized has to change both
    // sides, or the block is refused in both passes.
    if (body != (indexAt != 0 ? indexAt + 516 : at)) return 0;
    return block.close(id, body);
}

// Writes one threshold matrix under an id made of the matrix base id plus number, the position in
// the list that the area blocks refer to.
int32_t WriteMatrix(ZRKSlutCursor *c, const ZRKDthSingleInfo *m, int32_t number)
{
    // The pair layout holds exactly width x height 16-bit values.
    if (m == nullptr || m->thresholds == nullptr || m->width < 1 || m->height < 1 || m->width > 0xFFFF ||
        m->height > 0xFFFF || m->stride != m->width || int64_t{m->width} * m->height > INT32_MAX / 4)
        return 0;
    Block block(c);
    int64_t body = ZRKWriteLe4Byte(c, 1) + ZRKWriteLe2Byte(c, static_cast<uint32_t>(m->width)) +
                   ZRKWriteLe2Byte(c, static_cast<uint32_t>(m->height)) + ZRKWrite1Byte(c, 1);
    if (m->shift_h == 0)
        body += ZRKWrite1Byte(c, 1) + ZRKWriteLe2Byte(c, static_cast<uint32_t>(m->shift_v) & 0xFFFF);
    else if (m->shift_v == 0)
        body += ZRKWrite1Byte(c, 2) + ZRKWriteLe2Byte(c, static_cast<uint32_t>(m->shift_h) & 0xFFFF);
    body += ZRKWrite0(c, 4);
    const int64_t values = int64_t{m->width} * m->height;
    for (int64_t i = 0; i < values; ++i) {
        // Each 32-bit word carries two thresholds, the low half first: value 5 is the high half of
        // word 2. With an odd number of values the high half of the last word is not used.
        const uint32_t word = m->thresholds[i / 2];
        body += ZRKWriteLe2Byte(c, i % 2 == 0 ? word & 0xFFFF : word >> 16);
    }
    return block.close(kZRKSlutIdMatrix + static_cast<uint32_t>(number), body);
}

// A block with a single value byte and an 8-byte body, so 16 bytes in the stream.
int32_t WriteSmallBlock(ZRKSlutCursor *c, uint32_t id, uint32_t byte)
{
    Block block(c);
    return block.close(id, ZRKWriteLe4Byte(c, 1) + ZRKWrite1Byte(c, byte) + ZRKWrite0(c, 3));
}

} // namespace

// Like the writers below, returns its fixed size whether or not anything was stored, which is what
// lets both passes share the same sums.
int32_t ZRKWriteLe4Byte(ZRKSlutCursor *cursor, uint32_t value)
{
    if (uint8_t *p = Take(cursor, 4)) qr::StoreLE32(p, value);
    return 4;
}

int32_t ZRKWriteLe2Byte(ZRKSlutCursor *cursor, uint32_t value)
{
    if (uint8_t *p = Take(cursor, 2)) ZRKWriteLe2ByteCore(p, value);
    return 2;
}

int32_t ZRKWrite1Byte(ZRKSlutCursor *cursor, uint32_t value)
{
    if (uint8_t *p = Take(cursor, 1)) *p = static_cast<uint8_t>(value);
    return 1;
}

// A count of zero or less adds nothing, so callers can pass a computed pad without testing it.
int32_t ZRKWrite0(ZRKSlutCursor *cursor, int32_t count)
{
    if (count <= 0) return 0;
    if (uint8_t *p = Take(cursor, count))
        for (int32_t i = 0; i < count; ++i) p[i] = 0;
    return count;
}

int32_t ZRKWriteSlutHeader(ZRKSlutCursor *cursor, uint32_t id, uint32_t size)
{
    return ZRKWriteLe4Byte(cursor, id) + ZRKWriteLe4Byte(cursor, size);
}

// Keeps the low 16 bits, so a negative number cast to unsigned is stored in two's complement: -1
// becomes 0xFFFF.
void ZRKWriteLe2ByteCore(uint8_t *p, uint32_t value)
{
    qr::StoreLE16(p, static_cast<uint16_t>(value));
}

// Bytes missing to the next multiple of 4: 5 gives 3 and 8 gives 0. The unsigned subtraction wraps
// by definition, so no branch is needed.
int32_t ZRKGetBurySizeAlign4(int32_t n)
{
    return static_cast<int32_t>((0u - static_cast<uint32_t>(n)) & 3u);
}

int32_t ZRKGetBurySizeAlign2(int32_t n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(n) & 1u);
}

// Returns 0 for an ink code without a row; callers treat that as a failure, since 0 is also the id
// of the end header.
uint32_t ZRKSlutSmlId(int32_t inkCode)
{
    const SlutIdRow *r = FindRow(SmlResIdTable, inkCode);
    return r ? r->id : 0;
}

uint32_t ZRKSlutAreaId(int32_t inkCode, int32_t area)
{
    const SlutAreaIdRow *r = FindRow(DthIndexResIdTable, inkCode);
    return r && area >= 0 && area < 3 ? r->id[area] : 0;
}

uint32_t ZRKSlutDitherOffsetId(int32_t inkCode)
{
    const SlutIdRow *r = FindRow(DthOffResIdTable, inkCode);
    return r ? r->id : 0;
}

// Writes the LUT block of one intent. For the two colour types the table found in the slice
// decides between 3D and 4D, not lutType itself. The two intents of a 3D LUT get different ids,
// while a 4D LUT has one id whatever the intent.
int32_t ZRKGetSlutLut(ZRKSlutCursor *cursor, const ZRKPRCL2LutSlc *slice, int32_t gridCount, const ZRKClrMgr *clr,
                      int32_t colourSetId, int32_t lutType, int32_t intent)
{
    const int32_t inks = ZRKGetOutputColorNum(clr), lutInks = ZRKGetLutColorNum(clr);
    if (slice == nullptr || inks < 1 || inks > kZRKMaxInks || lutInks < 1 || lutInks > kZRKMaxInks) return 0;
    if (lutType == kZRKLutSlcType3D || lutType == kZRKLutSlcType4D) {
        const int32_t axes = AxisCount(slice);
        if (axes == 0) return 0;
        const ZRKPRCL2LutColorData *rec = axes == 3 ? ZRKGetPRCL2Lut3DColor(slice) : ZRKGetPRCL2Lut4DColor(slice);
        if (axes == 3 && (intent < 0 || intent > 1)) return 0;
        const uint32_t id = axes == 4 ? kZRKSlutIdLut4D : intent == 0 ? kZRKSlutIdLut3D0 : kZRKSlutIdLut3D1;
        return WriteColourLut(cursor, rec, axes, gridCount, inks, colourSetId, id, lutInks);
    }
    if (lutType == kZRKLutSlcTypeMPHX)
        return WriteMPHXLut(cursor, ZRKGetPRCL2LutMPHX(slice), gridCount, inks, colourSetId, lutInks);
    return 0;
}

// Writes the grid positions as one byte each after a 6-byte start. A grid of 17 gives a body of 23
// bytes, padded to 24, and 32 in the stream; the photo type uses the plain positions 0 to 255.
int32_t ZRKGetSlutGrid(ZRKSlutCursor *cursor, const ZRKPRCL2LutSlc *slice, int32_t gridCount, int32_t lutType)
{
    int32_t pos[256];
    if (lutType == kZRKLutSlcType3D || lutType == kZRKLutSlcType4D) {
        const int32_t axes = AxisCount(slice);
        if (axes == 0 || gridCount < 1 || gridCount > 64 || ZRKGetRebuildGridPos(pos, gridCount, axes) != 0) return 0;
    } else if (lutType == kZRKLutSlcTypeMPHX) {
        if (ZRKGetPRCL2LutMPHX(slice) == nullptr || gridCount != 256) return 0;
        for (int32_t i = 0; i < 256; ++i) pos[i] = i;
    } else {
        return 0;
    }
    Block block(cursor);
    int64_t body = ZRKWriteLe4Byte(cursor, 1) + ZRKWriteLe2Byte(cursor, static_cast<uint32_t>(gridCount));
    for (int32_t i = 0; i < gridCount; ++i) body += ZRKWrite1Byte(cursor, static_cast<uint32_t>(pos[i]));
    return block.close(kZRKSlutIdGrid, body);
}

// Writes one dot-size block per output ink, in output order. The table record is picked by output
// position i, while the ids, index table and corrections are looked up by ink code.
int32_t ZRKGetSlutSmlFmt2(ZRKSlutCursor *cursor, const ZRKPRCL2SmlDataMgr *sml, const ZRKResReadController *rc,
                          const ZRKClrMgr *clr, int32_t colourSetId, int32_t outBitCode, int32_t lutType,
                          ZRKStrncmpFunc strncmpFn)
{
    SmlExtras x;
    const ZRKCfgResParser *cfg = ZRKGetCfgRateParser(rc, 0);
    const ZRKRateResParser *rate = ZRKGetRateParser(rc, 0);
    // Corrections need both parsers and a matching mode entry; without one of them x stays empty
    // and the blocks are written without those parts. An entry with a value size other than 1 or 2
    // fails the whole call.
    if (cfg != nullptr && rate != nullptr) {
        x.entry = ZRKSearchCorrectMode(cfg, colourSetId, outBitCode, ZRKGetMicroStr(rc, 0), ZRKGetInkSetStr(rc, 0),
                                       strncmpFn);
        if (x.entry != nullptr) {
            x.value_size = ZRKGetIdPosSize(cfg);
            if (x.value_size != 1 && x.value_size != 2) return 0;
            x.rate = rate;
        }
    }
    const ZRKPRCL2SmlData *table =
        lutType == kZRKLutSlcTypeMPHX ? ZRKGetSDMOrgMPHXSmlTable(sml) : ZRKGetSDMOrgSmlTable(sml);
    const int32_t inks = ZRKGetOutputColorNum(clr);
    if (table == nullptr || inks < 1 || inks > kZRKMaxInks) return 0;
    int64_t total = 0;
    for (int32_t i = 0; i < inks; ++i) {
        const int32_t code = ZRKGetOutputColorCode(clr, i);
        if (code == -1) return 0;
        const int32_t n = WriteSmlFmt2(cursor, table->color[i], sml, code, x, clr);
        if (n == 0) return 0;
        total += n;
    }
    return total > INT32_MAX ? 0 : static_cast<int32_t>(total);
}

// Writes the matrix count, the matrices, then three area blocks per ink naming the matrix to use.
// With 4 inks the small blocks alone take 13 * 16 = 208 bytes.
int32_t ZRKGetSlutDither(ZRKSlutCursor *cursor, const ZRKPRCL2DthDataMgr *dth, const ZRKClrMgr *clr)
{
    const int32_t m = ZRKGetPRCL2DthDataNum(dth), areas = ZRKGetPRCL2DthAreaNum(dth);
    const int32_t inks = ZRKGetOutputColorNum(clr);
    if (m < 0 || m > 4 || areas < 1 || areas >= 4 || inks < 1 || inks > kZRKMaxInks) return 0;
    ZRKDthSingleInfo *list[6 * kZRKMaxInks] = {};
    // The same list numbers the matrix blocks and answers the searches below, so an area block's
    // number matches a matrix id. A list length that differs from the reported count is refused.
    if (ZRKGetPRCL2DthSingleInfoDataList(dth, list) != m) return 0;
    uint8_t number[3][kZRKMaxInks];
    for (int32_t a = 0; a < 3; ++a)
        for (int32_t i = 0; i < inks; ++i) {
            // Areas the data does not have repeat the number of area 0, which works because the
            // outer loop completes area 0 first and areas is at least 1. An ink without a matrix
            // gets 0xFF, and its repeated areas do too.
            const int32_t k = a < areas ? ZRKSherchPRCL2DthSingleInfoData(dth, list, m, a, i) : number[0][i];
            number[a][i] = a < areas && k < 0 ? 0xFF : static_cast<uint8_t>(k);
        }
    int64_t total = WriteSmallBlock(cursor, kZRKSlutIdDither, static_cast<uint32_t>(m));
    for (int32_t k = 0; k < m; ++k) {
        const int32_t n = WriteMatrix(cursor, list[k], k);
        if (n == 0) return 0;
        total += n;
    }
    for (int32_t i = 0; i < inks; ++i) {
        const int32_t code = ZRKGetOutputColorCode(clr, i);
        for (int32_t a = 0; a < 3; ++a) {
            const uint32_t id = ZRKSlutAreaId(code, a);
            if (id == 0) return 0;
            total += WriteSmallBlock(cursor, id, number[a][i]);
        }
    }
    return total > INT32_MAX ? 0 : static_cast<int32_t>(total);
}

// Writes one 16-byte block per output ink holding the ink's offset pair from area 0. An ink
// without an id or a pair fails the call before its block is opened.
int32_t ZRKGetSlutDitherOffset(ZRKSlutCursor *cursor, const ZRKPRCL2DthDataMgr *dth, const ZRKClrMgr *clr)
{
    const int32_t inks = ZRKGetOutputColorNum(clr);
    if (dth == nullptr || inks < 1 || inks > kZRKMaxInks) return 0;
    int32_t total = 0;
    for (int32_t i = 0; i < inks; ++i) {
        const uint32_t id = ZRKSlutDitherOffsetId(ZRKGetOutputColorCode(clr, i));
        const int32_t *pair = ZRKGetPRCL2DthDataMgrDthOffSingleInfo(dth, 0, i);
        if (id == 0 || pair == nullptr) return 0;
        Block block(cursor);
        const int64_t body = ZRKWriteLe4Byte(cursor, 1) + ZRKWriteLe2Byte(cursor, static_cast<uint32_t>(pair[0])) +
                             ZRKWriteLe2Byte(cursor, static_cast<uint32_t>(pair[1]));
        total += block.close(id, body);
    }
    return total;
}

// Runs one whole pass, counting or storing according to the cursor. The LUT is written for each
// intent, but the grid, dot sizes and dither tables come from the first intent alone and serve
// both. The arguments have to be the same in both passes for the sizes to agree.
int32_t CreateSlutResource(ZRKSlutCursor *cursor, const ZRKPRCL2Data *tables, const ZRKResReadController *rc,
                           int32_t gridCount, const ZRKClrMgr *clr, int32_t colourSetId, int32_t outBitCode,
                           int32_t lutType, ZRKStrncmpFunc strncmpFn)
{
    const int32_t intents = ZRKGetIntentNum(rc);
    if (tables == nullptr || ZRKGetOutputColorNum(clr) < 1 || (intents != 1 && intents != 2)) return 0;
    int64_t total = 0;
    // Adds a part's size and reports whether it succeeded, so the chain below stops at the first
    // part that returns 0.
    auto add = [&total](int32_t n) {
        total += n;
        return n != 0;
    };
    for (int32_t i = 0; i < intents; ++i)
        if (!add(ZRKGetSlutLut(cursor, tables->lut[i], gridCount, clr, colourSetId, lutType, i))) return 0;
    if (!add(ZRKGetSlutGrid(cursor, tables->lut[0], gridCount, lutType)) ||
        !add(ZRKGetSlutSmlFmt2(cursor, tables->sml[0][0], rc, clr, colourSetId, outBitCode, lutType, strncmpFn)) ||
        !add(ZRKGetSlutDither(cursor, tables->dth[0], clr)) ||
        !add(ZRKGetSlutDitherOffset(cursor, tables->dth[0], clr)) || !add(ZRKWriteSlutHeader(cursor, 0, 0)))
        return 0;
    // The part sizes do not reveal a buffer that was too short, so the overflow flag is tested
    // once here at the end.
    if (total > INT32_MAX || (cursor != nullptr && cursor->overflow)) return 0;
    return static_cast<int32_t>(total);
}

// Chooses where the duty factors come from. When both per-ink sets pass their check they win and
// the option's factor is not examined; otherwise that factor has to pass. Results 1 and 2 report
// the caller's own error codes, and another nonzero result fails without one. perInk is set on
// every path.
bool ZRKSelectDutyMode(const ZRKJobValues *job, const ZRK_OPTION_INFO *option, const char *dutyId, const ZRKClrMgr *clr,
                       int32_t rangeCode, int32_t blockCode, bool *perInk)
{
    *perInk = ZRK8CheckPRCL2SmlMDFParam(job->duty0, clr) == 0 && ZRK8CheckPRCL2SmlMDFParam(job->duty1, clr) == 0;
    if (*perInk) return true;
    const int32_t r = ZRKCheckPRCL2LutSlcDutyFactorParam(option->duty_factor, dutyId);
    if (r == 1) ZRKFail(rangeCode);
    if (r == 2) ZRKFail(blockCode);
    return r == 0;
}

namespace {

// Fills t step by step and returns false at the first failure, leaving what was already made in t
// for the caller to delete. Two intents are accepted for the 3D LUT type only.
bool BuildSlutTables(ZRKPRCL2Data *t, const ZRKPRCL2Inputs &in, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    const ZRKHtTableNeeds &needs = *in.needs;
    const int32_t type = needs.lut_type;
    bool perInk = false;
    if (!ZRKSelectDutyMode(in.job, in.option, in.duty_id, clr, kZRKSlutDutyRange, kZRKSlutDutyBlock, &perInk))
        return false;
    const int32_t intents = ZRKGetIntentNum(in.rc);
    if ((intents != 1 && intents != 2) || needs.need_lut != 1 || (intents == 2 && type != kZRKLutSlcType3D))
        return false;
    for (int32_t i = 0; i < intents; ++i) {
        const ZRKLutResParser *parser = ZRKGetLutParser(in.rc, i);
        // An intent without a parser keeps a null LUT. The first one is required below; a null
        // second one passes here, but ZRKGetSlutLut then returns 0 for it and no stream results.
        if (parser == nullptr) continue;
        const int32_t ink10 = i == 0 ? in.option->ink10_lut_mode0 : in.option->ink10_lut_mode1;
        t->lut[i] = ZRKCreatePRCL2LutSlc(parser, type, needs.lut_grid_num, needs.lut_grid_info_type, in.halftone,
                                         in.option, in.duty_id, ink10, clr, mem);
        if (t->lut[i] == nullptr) return false;
    }
    if (t->lut[0] == nullptr) return false;
    const ZRKCalibBlob calib{static_cast<const uint8_t *>(in.option->calibration_table), in.calibration_size};
    for (int32_t set = 0; set < 2; ++set) {
        for (int32_t i = 0; i < intents; ++i) {
            int32_t failed = 0;
            // A reference into t, so a manager that was created is already stored there when a
            // later step fails, and is deleted with the rest.
            ZRKPRCL2SmlDataMgr *&m = t->sml[set][i];
            m = ZRKCreatePRCL2SmlDataMgr(in.rc, i, set, needs.sml_grad_num, needs.need_lut, in.halftone, calib, nullptr,
                                         in.callbacks, clr, mem, &failed);
            if (failed != 0) return false;
            // A missing manager without a failure flag is accepted, except for set 0 of the first
            // intent, which the stream is written from.
            if (m == nullptr) continue;
            // The photo rates are expanded before the duty factors are applied to the manager.
            if (type == kZRKLutSlcTypeMPHX && ZRKExpandPRCL2SmlMgrMPHXDotRate(m, clr, mem) != 0) return false;
            if (perInk && ZRKExecMultyDutyFactor(m, i == 0 ? in.job->duty0 : in.job->duty1) != 0) return false;
        }
        if (set == 0 && t->sml[0][0] == nullptr) return false;
    }
    if (needs.need_dth != 1) return false;
    const ZRKDthLayout layout{2, 0, 2, 2, 1, 1};
    for (int32_t i = 0; i < intents; ++i)
        if (ZRKGetDthResMgr(in.rc, i) != nullptr) t->dth[i] = ZRKCreatePRCL2DthDataMgr(in.rc, i, &layout, clr, mem);
    if (t->dth[0] == nullptr) return false;
    // Each area needs both its matrix and its offset information; the offset writer would fail on
    // a missing pair later.
    for (int32_t a = 0; a < t->dth[0]->area_count; ++a)
        if (ZRKGetPRCL2DthDataMgrDthInfo(t->dth[0], a) == nullptr ||
            ZRKGetPRCL2DthDataMgrDthOffInfo(t->dth[0], a) == nullptr)
            return false;
    return true;
}

} // namespace

// Returns tables the caller owns and has to release with ZRKDeletePRCL2Data; null after a failed
// build, with the partial tables already deleted.
ZRKPRCL2Data *ZRKCreateSlutTables(const ZRKPRCL2Inputs *in, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (in == nullptr || in->needs == nullptr || in->halftone == nullptr || in->option == nullptr ||
        in->job == nullptr || in->callbacks == nullptr)
        return nullptr;
    auto *tables = ZRKAllocArray<ZRKPRCL2Data>(mem);
    if (tables == nullptr) return nullptr;
    if (!BuildSlutTables(tables, *in, clr, mem)) {
        ZRKDeletePRCL2Data(tables, mem);
        return nullptr;
    }
    return tables;
}

// Returns a record that owns its byte buffer, both from mem, or null on failure. The checks on in
// are made by ZRKCreateSlutTables, so its fields are read only after that call succeeds.
ZRKPRCL3Data *ZRKCreatePRCL3Data(const ZRKPRCL2Inputs *in, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    ZRKPRCL2Data *tables = ZRKCreateSlutTables(in, clr, mem);
    if (tables == nullptr) return nullptr;
    const ZRKStrncmpFunc cmp = in->callbacks->strncmp;
    const int32_t grid = in->needs->lut_grid_num, type = in->needs->lut_type;
    const int32_t colourSet = in->halftone->color_set_id, outBit = in->halftone->out_bit;
    ZRKPRCL3Data *result = nullptr;
    const int32_t size = CreateSlutResource(nullptr, tables, in->rc, grid, clr, colourSet, outBit, type, cmp);
    // A failed count gives size 0, and then no buffer is requested and the storing pass is
    // skipped.
    uint8_t *bytes = size > 0 ? ZRKAllocArray<uint8_t>(mem, static_cast<size_t>(size)) : nullptr;
    if (bytes != nullptr) {
        // The write pass must fill exactly what the size pass counted.
        ZRKSlutCursor cursor{bytes, bytes + size, false};
        const int32_t written = CreateSlutResource(&cursor, tables, in->rc, grid, clr, colourSet, outBit, type, cmp);
        if (written == size && cursor.pos == bytes + size && (result = ZRKAllocArray<ZRKPRCL3Data>(mem)) != nullptr) {
            result->bytes = bytes;
            result->size = size;
        }
    }
    // The tables are deleted on success and failure alike, as the stream holds copies of their
    // values. If the deletion reports an error, the finished record is given up as well; only the
    // record is freed here, and its buffer is freed just below.
    if (ZRKDeletePRCL2Data(tables, mem) != 0 && result != nullptr) {
        ZRKFreeMem(mem, result);
        result = nullptr;
    }
    if (result == nullptr && bytes != nullptr) ZRKFreeMem(mem, bytes);
    return result;
}

// Hands out the record's own buffer without copying it, so the pointer is valid only as long as
// that buffer is. On a null argument neither output is written.
int32_t ZRKGetSlut(const ZRKPRCL3Data *data, unsigned char **bytes, int *size)
{
    if (data == nullptr || bytes == nullptr || size == nullptr) return kZRKSlutNullArgument;
    *bytes = data->bytes;
    *size = data->size;
    return 0;
}
