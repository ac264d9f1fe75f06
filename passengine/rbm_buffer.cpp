/*
 * Splits incoming raster lines into sub-rasters and keeps them in a ring of depth slots, to be
 * fetched by raster, plane, layer and sub-raster number. RBM_Constructor picks the split for the
 * repeat and overlap pair and sizes the buffers. RBM_StartPage must run before rasters are stored,
 * since it builds the split tables for the page offset and clears the lines. RBM_SetRasterdata
 * then fills a slot, its first and trailing counts and a bitmap of non-blank lines, which the read
 * functions consult before touching the slot.
 */
#include "passengine/rbm_buffer.h"

#include "core/cpu_vector.h"

namespace irac {
namespace {

int32_t ol_of(const RbmBuffer *b)
{
    return b->resource->overlap_count;
}
int32_t bpd_of(const RbmBuffer *b)
{
    return b->resource->bits_per_dot;
}

// One table-driven split for every supported pair; R and OL are the repeat
// and overlap counts, so the loops over phases and sub-rasters unroll.
template <int R, int OL>
void split_line(const RbmBuffer *b, const uint8_t *line, uint8_t *out)
{
    const uint32_t sub_bytes = static_cast<uint32_t>(b->sub_line_bytes);
    const uint32_t start = static_cast<uint32_t>(b->offset_step);
    const bool nibbles = R == 1 && b->split_by_nibbles && qr::CpuVectorLevel() >= qr::VectorLevel::Ssse3;
    for (int s = 0; s < OL; ++s) {
        uint8_t *o = out + static_cast<size_t>(s) * b->block_bytes + start;
        const uint16_t *tables = b->split_tables + static_cast<size_t>(s) * R * 256;
        const uint32_t room = sub_bytes - start; // bytes this sub-raster may write
        if constexpr (R == 1) {
            if (nibbles)
                RBM_SplitRepeat1Nibbles(tables, line, b->line_bytes, room, o);
            else
                RBM_SplitRepeat1Scalar(tables, line, b->line_bytes, room, o);
            continue;
        }
        uint32_t pos = 0;
        o[0] = 0;
        uint32_t hi = 0, lo = 0;
        // A page offset can begin mid-group: with R = 4 and offset_phase 3, the first line byte
        // uses table 3 and completes a group alone.
        int phase = b->offset_phase;
        bool open = false;
        for (int32_t k = 0; k < b->line_bytes; ++k) {
            const uint16_t e = tables[phase * 256 + line[k]];
            // An entry's high byte belongs to the current output byte and its low byte spills into
            // the next, so a group's entries are gathered before either is written.
            hi |= e >> 8;
            lo |= e & 0xFF;
            open = true;
            if (++phase == R) {
                phase = 0;
                if (pos + 1 >= room) break; // never past the sub-raster line
                o[pos] = static_cast<uint8_t>(o[pos] | hi);
                // This plain store also wipes what the slot's earlier raster left here; the next
                // group then ORs its high part onto it.
                o[++pos] = static_cast<uint8_t>(lo);
                hi = lo = 0;
                open = false;
            }
        }
        // Flushes a last group with fewer than R bytes. After a break for lack of room the same
        // test fails, so nothing more is written.
        if (open && pos + 1 < room) {
            o[pos] = static_cast<uint8_t>(o[pos] | hi);
            o[pos + 1] = static_cast<uint8_t>(lo);
        }
    }
}

// Precomputes, per sub-raster and byte position in a group of R, where each byte value's dots
// land. RBM_StartPage reruns it because the placement depends on the page's shift.
void fill_split_tables(RbmBuffer *b, int32_t shift)
{
    const int32_t R = b->repeat, ol = ol_of(b), bpd = bpd_of(b);
    const int32_t dots_per_byte = 8 / bpd;
    const uint32_t mask = (1u << bpd) - 1;
    for (int32_t i = 0; i < ol; ++i) {
        const RbmSubRasterPlace place = rbm_sub_raster_place(bpd, R, ol, shift, i);
        const int32_t h = place.bits, g = place.phase;
        for (int32_t q = 0; q < R; ++q) {
            uint16_t *table = b->split_tables + (static_cast<size_t>(i) * R + q) * 256;
            for (uint32_t j = 0; j < 256; ++j) {
                uint32_t contribution = 0;
                for (int32_t t = 0; t < dots_per_byte; ++t) {
                    const int32_t dot = q * dots_per_byte + t; // dot index in the group
                    // Every ol-th dot from phase g belongs to this sub-raster; the second test
                    // matters because a negative multiple of ol also leaves remainder 0.
                    if ((dot - g) % ol != 0 || dot < g) continue;
                    const int32_t k = (dot - g) / ol;
                    // With bpd 1, R = 1 and ol = 2, dot 4 at phase 0 gives k = 2 and position 4,
                    // so gaps stay between the dots; with R = 2 it goes to position 2, closing
                    // them.
                    const int32_t position = k * (bpd * ol / R); // bits from the top
                    const uint32_t value = (j >> (8 - bpd * (t + 1))) & mask;
                    contribution |= value << (8 - bpd - position);
                }
                // Moves the dots right by h bits across the 16-bit entry: h = 3 turns 0xFF into
                // 0x1FE0, 0x1F for this byte and 0xE0 for the next.
                table[j] = static_cast<uint16_t>((contribution << (8 - h)) & 0xFFFF);
            }
        }
    }
    // One entry that differs from the OR of its two nibble entries turns the vector path off for
    // the whole page.
    b->split_by_nibbles = 1;
    for (uint64_t t = 0; t < uint64_t(R) * ol; ++t) {
        const uint16_t *table = b->split_tables + t * 256;
        for (uint32_t j = 0; j < 256; ++j)
            if (table[j] != (table[j & 0x0F] | table[j & 0xF0])) b->split_by_nibbles = 0;
    }
}

// Only these pairs have a split; null for any other makes RBM_Constructor fail with
// RBM_ERR_SPLIT_PAIR.
RbmSplitFn choose_split(int32_t R, int32_t ol)
{
    struct Entry {
        int32_t r, ol;
        RbmSplitFn fn;
    };
    static const Entry table[] = {
        {1, 1, RBM_Masking_RasterData_repeat1},     {1, 2, RBM_Masking_RasterData_repeat1_ol2},
        {1, 4, RBM_Masking_RasterData_repeat1_ol4}, {2, 2, RBM_Masking_RasterData_repeat2},
        {2, 4, RBM_Masking_RasterData_repeat2_ol4}, {2, 8, RBM_Masking_RasterData_repeat2_ol8},
        {4, 4, RBM_Masking_RasterData_repeat4},     {8, 8, RBM_Masking_RasterData_repeat8},
        {16, 16, RBM_Masking_RasterData_repeat16},
    };
    for (const Entry &e : table)
        if (e.r == R && e.ol == ol) return e.fn;
    return nullptr;
}

// The ring's line blocks, left as the allocator gives them: RBM_StartPage
// clears every line before a page stores its first raster, and nothing reads
// a line before that, so clearing them here too would only clear them twice.
uint8_t *alloc_ring(const IracServices &s, uint64_t bytes)
{
    if (bytes == 0 || bytes > static_cast<uint64_t>(INT32_MAX)) return nullptr;
    return static_cast<uint8_t *>(s.alloc(static_cast<int32_t>(bytes)));
}

int32_t line_count(const RbmBuffer *b)
{
    return int32_t(b->layer_count) * b->plane_count;
}

bool map_bit(const RbmBuffer *b, int32_t slot, int32_t plane, int32_t layer)
{
    const uint8_t *row = b->map + (static_cast<size_t>(slot) * b->layer_count + layer) * b->map_row_bytes;
    return (row[plane / 8] >> (plane % 8)) & 1;
}

bool valid_read(const RbmBuffer *b, int32_t raster, int16_t plane, int16_t layer, int32_t sub)
{
    return raster >= 0 && plane >= 0 && plane < b->plane_count && layer >= 0 && layer < b->layer_count && sub >= 0 &&
           sub < ol_of(b);
}

#if QR_X86_VECTOR
// Matches the scalar split for m bytes, looking up each nibble's contribution with byte shuffles.
// It writes m + 1 bytes, so the caller keeps m below the room.
QR_TARGET_SSSE3 void split_repeat1_ssse3(const uint16_t *table, const uint8_t *line, uint32_t m, uint8_t *o)
{
    alignas(16) uint8_t nib[4][16]; // high bytes by low and high nibble, then the low bytes
    for (int i = 0; i < 16; ++i) {
        nib[0][i] = static_cast<uint8_t>(table[i] >> 8);
        nib[1][i] = static_cast<uint8_t>(table[i << 4] >> 8);
        nib[2][i] = static_cast<uint8_t>(table[i]);
        nib[3][i] = static_cast<uint8_t>(table[i << 4]);
    }
    const __m128i hiLo = _mm_load_si128(reinterpret_cast<const __m128i *>(nib[0]));
    const __m128i hiHi = _mm_load_si128(reinterpret_cast<const __m128i *>(nib[1]));
    const __m128i loLo = _mm_load_si128(reinterpret_cast<const __m128i *>(nib[2]));
    const __m128i loHi = _mm_load_si128(reinterpret_cast<const __m128i *>(nib[3]));
    const __m128i low4 = _mm_set1_epi8(0x0F);
    __m128i before = _mm_setzero_si128(); // low bytes of the previous sixteen
    uint32_t k = 0;
    for (; k + 16 <= m; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + k));
        // There is no 8-bit shift, so the 16-bit one drags in bits of the neighbouring byte, which
        // the mask removes.
        const __m128i a = _mm_and_si128(v, low4), b = _mm_and_si128(_mm_srli_epi16(v, 4), low4);
        const __m128i hi = _mm_or_si128(_mm_shuffle_epi8(hiLo, a), _mm_shuffle_epi8(hiHi, b));
        const __m128i lo = _mm_or_si128(_mm_shuffle_epi8(loLo, a), _mm_shuffle_epi8(loHi, b));
        // Each low byte belongs one place further on, so the stored part is the previous block's
        // last low byte followed by this block's first fifteen.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + k), _mm_or_si128(hi, _mm_alignr_epi8(lo, before, 15)));
        before = lo;
    }
    // The last low byte still waits to be written; it is 0 if fewer than sixteen bytes came in.
    uint8_t carry = static_cast<uint8_t>(_mm_extract_epi16(before, 7) >> 8);
    for (; k < m; ++k) {
        const uint16_t e = table[line[k]];
        o[k] = static_cast<uint8_t>(carry | (e >> 8));
        carry = static_cast<uint8_t>(e);
    }
    o[m] = carry;
}
#endif

} // namespace

void RBM_SplitRepeat1Scalar(const uint16_t *table, const uint8_t *line, int32_t n, uint32_t room, uint8_t *o)
{
    uint32_t pos = 0;
    o[0] = 0;
    for (int32_t k = 0; k < n; ++k) {
        const uint16_t e = table[line[k]];
        if (pos + 1 >= room) break; // never past the sub-raster line
        o[pos] = static_cast<uint8_t>(o[pos] | (e >> 8));
        o[++pos] = static_cast<uint8_t>(e & 0xFF);
    }
}

void RBM_SplitRepeat1Nibbles(const uint16_t *table, const uint8_t *line, int32_t n, uint32_t room, uint8_t *o)
{
#if QR_X86_VECTOR
    // Bytes of the line that are split: each writes its own byte and the next one's low part.
    const uint32_t m = room == 0 || n <= 0 ? 0 : (uint32_t(n) < room - 1 ? uint32_t(n) : room - 1);
    if (m == 0) {
        o[0] = 0;
        return;
    }
    split_repeat1_ssse3(table, line, m, o);
#else
    RBM_SplitRepeat1Scalar(table, line, n, room, o);
#endif
}

void RBM_Masking_RasterData_repeat1(const RbmBuffer *b, const uint8_t *l, uint8_t *o)
{
    split_line<1, 1>(b, l, o);
}
void RBM_Masking_RasterData_repeat1_ol2(const RbmBuffer *b, const uint8_t *l, uint8_t *o)
{
    split_line<1, 2>(b, l, o);
}
void RBM_Masking_RasterData_repeat1_ol4(const RbmBuffer *b, const uint8_t *l, uint8_t *o)
{
    split_line<1, 4>(b, l, o);
}
void RBM_Masking_RasterData_repeat2(const RbmBuffer *b, const uint8_t *l, uint8_t *o)
{
    split_line<2, 2>(b, l, o);
}
void RBM_Masking_RasterData_repeat2_ol4(const RbmBuffer *b, const uint8_t *l, uint8_t *o)
{
    split_line<2, 4>(b, l, o);
}
void RBM_Masking_RasterData_repeat2_ol8(const RbmBuffer *b, const uint8_t *l, uint8_t *o)
{
    split_line<2, 8>(b, l, o);
}
void RBM_Masking_RasterData_repeat4(const RbmBuffer *b, const uint8_t *l, uint8_t *o)
{
    split_line<4, 4>(b, l, o);
}
void RBM_Masking_RasterData_repeat8(const RbmBuffer *b, const uint8_t *l, uint8_t *o)
{
    split_line<8, 8>(b, l, o);
}
void RBM_Masking_RasterData_repeat16(const RbmBuffer *b, const uint8_t *l, uint8_t *o)
{
    split_line<16, 16>(b, l, o);
}

int32_t RBM_Constructor(RbmBuffer **out, int32_t line_bytes, int16_t plane_count, uint8_t layer_count, int32_t depth,
                        const RscParser *parser, int32_t *sub_line_bytes, const IracServices &s)
{
    if (line_bytes < 1 || plane_count < 1 || plane_count > 32 || layer_count < 1 || depth < 1) return RBM_ERR_RECORD;
    RbmBuffer *b = alloc_array<RbmBuffer>(s, 1);
    if (!b) return RBM_ERR_RECORD;
    b->services = s;
    b->line_bytes = line_bytes;
    b->plane_count = plane_count;
    b->layer_count = layer_count;
    b->depth = depth;
    RbmResourceData *res = nullptr;
    int32_t st = RSC_GetRBMResourceData(parser, &res);
    if (st == 0) {
        b->resource = res;
        const int32_t R = res->horizontal_resolution / res->pass_horizontal_resolution;
        const int32_t bpd = res->bits_per_dot, ol = res->overlap_count;
        b->split = choose_split(R, ol);
        if (!b->split || (bpd != 1 && bpd != 2)) {
            st = RBM_ERR_SPLIT_PAIR;
        } else {
            b->repeat = static_cast<int16_t>(R);
            b->align_unit = bpd * bpd * R;
            // Leaves space for the page offset and the spilled low byte: 100 line bytes with bpd 1
            // and R = 2 give align_unit 2 and (100 + 2 + 2 - 2) / 2 + 2 = 53.
            const int64_t sub = (int64_t(line_bytes) + b->align_unit + R - 2) / R + 2;
            const int64_t block = (sub + kRbmLineGuard) * depth;
            // Keeps ol * block_bytes within 32 bits, the size RBM_StartPage clears per line.
            if (block > INT32_MAX / ol) {
                st = RBM_ERR_LINES;
            } else {
                b->sub_line_bytes = static_cast<int32_t>(sub);
                b->line_stride = static_cast<int32_t>(sub + kRbmLineGuard);
                b->block_bytes = static_cast<int32_t>(block);
                b->table_bytes = R * 512 * ol;
                b->split_tables = alloc_array<uint16_t>(s, uint64_t(R) * 256 * ol);
                if (!b->split_tables) st = RBM_ERR_SPLIT_TABLES;
            }
        }
    }
    const int32_t n = line_count(b);
    if (st == 0) {
        b->lines = alloc_array<uint8_t *>(s, n);
        b->first_offsets = alloc_array<int32_t *>(s, n);
        b->trailing_zeros = alloc_array<int32_t *>(s, n);
        if (!b->lines || !b->first_offsets || !b->trailing_zeros) st = RBM_ERR_LINES;
    }
    for (int32_t i = 0; st == 0 && i < n; ++i) {
        // One allocation holds ol blocks of depth lines, so sub-raster s of a slot lies s *
        // block_bytes further on.
        b->lines[i] = alloc_ring(s, uint64_t(ol_of(b)) * b->block_bytes);
        if (!b->lines[i])
            st = RBM_ERR_LINES;
        else if (!(b->first_offsets[i] = alloc_array<int32_t>(s, uint64_t(ol_of(b)) * depth)) ||
                 !(b->trailing_zeros[i] = alloc_array<int32_t>(s, uint64_t(ol_of(b)) * depth)))
            st = RBM_ERR_OFFSETS;
    }
    if (st == 0) {
        b->map_row_bytes = static_cast<uint8_t>(plane_count / 8 + 1);
        b->map = alloc_array<uint8_t>(s, uint64_t(depth) * layer_count * b->map_row_bytes);
        if (!b->map) st = RBM_ERR_MAP;
    }
    if (st != 0) {
        RBM_Destructor(b);
        return st;
    }
    if (sub_line_bytes) *sub_line_bytes = b->sub_line_bytes;
    *out = b;
    return 0;
}

void RBM_Destructor(RbmBuffer *b)
{
    if (!b) return;
    // A copy, because the record that holds the services is itself freed last.
    const IracServices s = b->services;
    const int32_t n = line_count(b);
    for (int32_t i = 0; i < n; ++i) {
        if (b->lines) release(s, b->lines[i]);
        if (b->first_offsets) release(s, b->first_offsets[i]);
        if (b->trailing_zeros) release(s, b->trailing_zeros[i]);
    }
    release(s, b->lines);
    release(s, b->first_offsets);
    release(s, b->trailing_zeros);
    release(s, b->map);
    release(s, b->split_tables);
    s.free(b);
}

int32_t RBM_StartPage(RbmBuffer *b, int32_t x, int32_t, int32_t, int32_t, int32_t, int32_t *shift_out)
{
    const int32_t R = b->repeat, bpd = bpd_of(b);
    if (x < 0) x = 0; // the engine refuses negative offsets before this point
    const int32_t u = 8 * bpd * R;
    // The offset splits into a multiple of u, whole bytes and leftover dots: with bpd 2 and R = 2,
    // x = 45 gives left_offset 32, rem 13, shift 1, offset_bytes 3, offset_step 1 and offset_phase
    // 1.
    b->left_offset = (x / u) * u;
    const int32_t rem = x - b->left_offset;
    const int32_t shift = rem % (8 / bpd);
    b->partial_byte = shift != 0 ? 1 : 0;
    b->offset_bytes = bpd * rem / 8;
    b->offset_step = b->offset_bytes / R;
    b->offset_phase = b->offset_bytes % R;
    fill_split_tables(b, shift);
    const int32_t n = line_count(b);
    // The split leaves the bytes before offset_step and after its last spill byte alone, so they
    // must be zero for the trailing search in RBM_SetRasterdata.
    for (int32_t i = 0; i < n; ++i)
        b->services.fill(b->lines[i], 0, static_cast<uint32_t>(ol_of(b)) * static_cast<uint32_t>(b->block_bytes));
    if (shift_out) *shift_out = shift;
    return 0;
}

int32_t RBM_SetRasterdata(RbmBuffer *b, int32_t raster, uint32_t stride, uint8_t *const *lines, int32_t row, int32_t,
                          int32_t *printed)
{
    if (raster < 0) return 0;
    const int32_t slot = raster % b->depth;
    uint8_t *map = b->map + static_cast<size_t>(slot) * b->layer_count * b->map_row_bytes;
    // Clearing the bits first makes every plane blank until its line proves otherwise, also when
    // lines is null or row is negative.
    b->services.fill(map, 0, static_cast<uint32_t>(b->layer_count) * b->map_row_bytes);
    const int32_t n = line_count(b), ol = ol_of(b), R = b->repeat;
    for (int32_t t = 0; t < n && lines && row >= 0; ++t) {
        const int32_t plane = t % b->plane_count, layer = t / b->plane_count;
        const uint8_t *line;
        if (b->layered) {
            // Layered input has one pointer per plane and layer for each row. Otherwise a row has
            // one base pointer with planes stride bytes apart, and each layer reads the same data.
            line = lines[static_cast<size_t>(row) * n + t];
        } else {
            const uint8_t *base = lines[row];
            line = base ? base + static_cast<size_t>(plane) * stride : nullptr;
        }
        if (!line) continue;
        const int32_t z = b->services.memsearch(line, b->line_bytes);
        // A line without a hit keeps its bit clear and skips the split; old bytes stay in the
        // slot, but the clear bit keeps readers from them.
        if (z >= b->line_bytes) continue;
        map[layer * b->map_row_bytes + plane / 8] |= static_cast<uint8_t>(1u << (plane % 8));
        uint8_t *buf = b->lines[t] + static_cast<size_t>(slot) * b->line_stride;
        b->split(b, line, buf);
        for (int32_t s = 0; s < ol; ++s) {
            const uint8_t *sub = buf + static_cast<size_t>(s) * b->block_bytes;
            // No dot can land before this byte, so the search skips ahead: z = 10 with R = 4 and
            // offset_step 1 starts at byte 3. The clamp keeps the search length from going
            // negative.
            int32_t o = z / R + b->offset_step;
            if (o > b->sub_line_bytes) o = b->sub_line_bytes;
            const size_t e = static_cast<size_t>(s) * b->depth + slot;
            b->first_offsets[t][e] = o + b->services.memsearch(sub + o, b->sub_line_bytes - o);
            b->trailing_zeros[t][e] = b->services.memrsearch(sub, b->sub_line_bytes);
        }
    }
    if (printed) {
        *printed = 0;
        for (int32_t i = 0; i < b->layer_count * b->map_row_bytes; ++i)
            if (map[i]) *printed = 1;
    }
    return 0;
}

// Only the map bits go; the slot's line bytes and counts stay, and the read functions return 0
// before looking at them.
void RBM_SetBlankRasterdata(RbmBuffer *b, int32_t raster)
{
    if (raster < 0) return;
    const int32_t slot = raster % b->depth;
    b->services.fill(b->map + static_cast<size_t>(slot) * b->layer_count * b->map_row_bytes, 0,
                     static_cast<uint32_t>(b->layer_count) * b->map_row_bytes);
}

// Hands out a pointer into the ring, not a copy. Slots carry no raster number, so the result is
// this raster's own data only until raster + depth is stored or blanked.
int32_t RBM_GetRasterdata(const RbmBuffer *b, int32_t raster, int16_t plane, int16_t layer, int32_t sub, uint8_t **out)
{
    *out = nullptr;
    if (!valid_read(b, raster, plane, layer, sub)) return 0;
    const int32_t slot = raster % b->depth;
    if (!map_bit(b, slot, plane, layer)) return 0;
    *out = b->lines[plane + layer * b->plane_count] + static_cast<size_t>(sub) * b->block_bytes +
           static_cast<size_t>(slot) * b->line_stride;
    return 1;
}

int32_t RBM_GetSpacesize(const RbmBuffer *b, int32_t raster, int16_t plane, int16_t layer, int32_t sub, int32_t *first,
                         int32_t *trailing)
{
    if (!valid_read(b, raster, plane, layer, sub)) return 0;
    const int32_t slot = raster % b->depth;
    if (!map_bit(b, slot, plane, layer)) return 0;
    const int32_t t = plane + layer * b->plane_count;
    const size_t e = static_cast<size_t>(sub) * b->depth + slot;
    *first = b->first_offsets[t][e];
    *trailing = b->trailing_zeros[t][e];
    // A printed line can still leave one sub-raster empty; the outputs are then filled in but the
    // result is 0. The earlier exits leave them untouched.
    return *first < b->sub_line_bytes ? 1 : 0;
}

int32_t RBM_CalcRasterTop(const RbmBuffer *b, int32_t x)
{
    // Rounds x * repeat down to a multiple of align_unit: x = 7 with bpd 2 and R = 2 gives 14, and
    // the unit of 8 brings it to 8.
    return b->align_unit * ((x * b->repeat) / b->align_unit);
}

int32_t RBM_CalcRasterGraphicsWidth(const RbmBuffer *b, int32_t x, int32_t y, int32_t *start, int32_t *width)
{
    int32_t st = x / b->repeat;
    if (st < 0) st = 0;
    if (st > b->sub_line_bytes) st = b->sub_line_bytes;
    // A shifted page counts one more byte, which only shows when y trims the width: 53 bytes, st
    // 5, y 4 and partial_byte 1 give 45, while y 0 gives 49, cut to 48 below.
    int32_t w = b->sub_line_bytes + b->partial_byte - st - y;
    // The graphic never reaches past its sub-raster line.
    if (w > b->sub_line_bytes - st) w = b->sub_line_bytes - st;
    if (w < 0) w = 0;
    *start = st;
    *width = w;
    return 0;
}

int32_t RBM_GetLeftOffset(const RbmBuffer *b)
{
    return b->left_offset;
}
int16_t RBM_GetRepeatNum(const RbmBuffer *b)
{
    return b->repeat;
}
int32_t RBM_SetOn_Rasterdata_forLayeredHT(RbmBuffer *b)
{
    // Must be set before RBM_SetRasterdata is called, because it changes how that function indexes
    // the lines array.
    b->layered = 1;
    return 0;
}
int32_t RBM_SearchNextRaster(const RbmBuffer *, int32_t, int32_t)
{
    return -1;
}
int32_t RBM_SearchNextColorRaster(const RbmBuffer *, int32_t, int32_t)
{
    return -1;
}
int32_t RBM_SearchNextMonoRaster(const RbmBuffer *, int32_t, int32_t)
{
    return -1;
}
int32_t RBM_CountBlankRaster(const RbmBuffer *, int32_t, int32_t, int32_t)
{
    return 0;
}
int32_t RBM_GetRasterbufferSize(const RbmBuffer *)
{
    return 0;
}
int32_t RBM_SumAllocateMemorySize(const RbmBuffer *)
{
    return 0;
}

} // namespace irac
