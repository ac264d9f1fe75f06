/*
 * Turns bands of rasters into printer raster commands, one unit of lines at a time.
 * STM_DrawRasterData shifts each inked line into its plane's buffer and advances the page-wide
 * counter; whenever that reaches a multiple of unit_lines, STM_DrawRastergraphics sends the unit,
 * and STM_EndPage sends a partial one. The presence flags decide which buffer lines count. The
 * state field enforces the call order: bits per dot must be set before the first page, bands need
 * an open page, and a failure blocks further drawing. The STR functions load the small resource
 * that fixes the unit size, compression byte and ink map.
 */
#include "passengine/stm_stream.h"

#include <climits>

#include "core/byte_order.h"
#include "passengine/icm_engine.h"
#include "passengine/mle_queries.h"

namespace irac {

// ---- stream-mode resource -------------------------------------------------

int32_t STR_Constructor(StrRecord **out, const IracServices &s)
{
    // Layout read below: bytes 0-1 must hold 1, 2-4 go to three, 5-8 are the unit's line count, 9
    // the compression byte, 10-11 the ink count n, then n input codes and n output codes. With n =
    // 4 the inputs are bytes 12-15 and the outputs 16-19.
    const auto *res = static_cast<const uint8_t *>(s.get_resource(s.stream_resource_context, IRAC_RESOURCE_STREAM));
    if (!res) return STR_ERR_MISSING;
    StrRecord *rec = alloc_array<StrRecord>(s, 1);
    int32_t st = rec ? 0 : STR_ERR_ALLOC;
    if (st == 0) {
        rec->services = s;
        rec->table = alloc_array<StrTable>(s, 1);
        if (!rec->table) st = STR_ERR_ALLOC;
    }
    // The service hands over no size: the resource is delimited by its own
    // count, which must not be negative.
    const int16_t n = qr::LoadSignedLE16(res + 10);
    if (st == 0 && (qr::LoadLE16(res) != 1 || n < 0)) st = STR_ERR_FORMAT;
    if (st == 0) {
        StrTable &t = *rec->table;
        t.format = res[0];
        t.second = res[1];
        for (int i = 0; i < 3; ++i) t.three[i] = res[2 + i];
        t.unit_lines = qr::LoadLE32(res + 5);
        t.compression = static_cast<int8_t>(res[9]);
        t.inks.count = n;
        if (n > 0) {
            t.inks.input = alloc_array<int8_t>(s, n);
            t.inks.output = alloc_array<int8_t>(s, n);
            if (!t.inks.input || !t.inks.output) {
                st = STR_ERR_ALLOC;
            } else {
                s.copy(t.inks.input, res + 12, n);
                s.copy(t.inks.output, res + 12 + n, n);
            }
        }
    }
    // Given back on success and failure alike; the ink maps were copied above, so the record keeps
    // no pointer into the resource.
    s.free_resource(s.stream_resource_context, const_cast<uint8_t *>(res));
    if (st != 0) {
        STR_Destructor(rec, s);
        return st;
    }
    *out = rec;
    return 0;
}

// Also takes a half-built record from STR_Constructor, where the table or its ink maps may not
// have been set yet. This counts on alloc_array handing out zeroed memory.
void STR_Destructor(StrRecord *rec, const IracServices &s)
{
    if (!rec) return;
    if (rec->table) {
        release(s, rec->table->inks.input);
        release(s, rec->table->inks.output);
    }
    release(s, rec->table);
    s.free(rec);
}

uint32_t STR_GetLineNum(const StrRecord *rec)
{
    return rec->table->unit_lines;
}

int8_t STR_GetRle(const StrRecord *rec)
{
    return rec->table->compression;
}

const StrInkInfo *STR_GetZRKInkInfo(const StrRecord *rec)
{
    return &rec->table->inks;
}

// Returns 0 when the code is found and an error code otherwise, so the result must not be read as
// a boolean.
int32_t STR_CheckZRKInkCodeExist(const StrRecord *rec, int8_t code)
{
    const StrInkInfo &k = rec->table->inks;
    for (int32_t i = 0; i < k.count; ++i)
        if (k.input[i] == code) return 0;
    return STR_ERR_INK_CODE;
}

// ---- stream-mode engine -----------------------------------------------------

namespace {

bool bit4(const StmInstance *inst)
{
    return (inst->option.flags & IRAC_OPT_STREAM_LOAD_MODEL) != 0;
}

// States 3 and 4 are excluded, so queries and settings gated by this are refused after a failure.
bool job_open(const StmInstance *inst)
{
    return inst->state == 1 || inst->state == 2;
}

// Also the cleanup for a constructor that stopped midway, so the parts may be missing. The
// scheduler was constructed from the parser and therefore goes before it; the instance itself goes
// last because it holds the services.
void release_all(StmInstance *inst)
{
    const IracServices &s = inst->services;
    if (inst->encoder) QRC_Destructor_for_STM(inst->encoder);
    inst->encoder = nullptr;
    if (inst->scheduler) MLE_Destructor(inst->scheduler);
    inst->scheduler = nullptr;
    if (inst->parser) RSC_Destructor(inst->parser);
    inst->parser = nullptr;
    STR_Destructor(inst->str, s);
    inst->str = nullptr;
    for (int32_t p = 0; p < kStmMaxPlanes; ++p) {
        release(s, inst->planes[p]);
        release(s, inst->first_ink[p]);
        release(s, inst->trailing[p]);
    }
    release(s, inst->zero_line);
    release(s, inst->presence);
    release(s, inst->colour_codes);
    s.free(inst);
}

// Job end and abort alike: nothing of the pending unit is sent.
void end_job(StmInstance *inst)
{
    if (!inst) return;
    // States 2 and 3 are taken to have a scheduler page still to close. STM_EndPage closes it
    // itself and leaves state 1 or 4, so it is not closed a second time here.
    if ((inst->state == 2 || inst->state == 3) && bit4(inst)) MLE_EndPage(inst->scheduler);
    release_all(inst);
}

uint8_t *line_presence(StmInstance *inst, uint32_t k)
{
    return inst->presence + size_t(k) * size_t(inst->print_data.plane_count);
}

// Clears only the flags. The pixels, first_ink and trailing of the slot keep values from an
// earlier unit, so readers must test the flag first.
void mark_empty(StmInstance *inst, uint32_t k)
{
    uint8_t *f = line_presence(inst, k);
    for (int32_t p = 0; p < inst->print_data.plane_count; ++p) f[p] = 0;
}

// Advances the raster counter past one line; flushes a completed unit.
int32_t advance(StmInstance *inst)
{
    // The counter runs over the whole page, and a line's slot is the counter modulo unit_lines.
    // With units of 8, slots 0 to 7 fill while it goes from 0 to 8, and the step to 8 sends the
    // unit.
    ++inst->counter;
    if (uint32_t(inst->counter) % inst->unit_lines != 0) return 0;
    return STM_DrawRastergraphics(inst);
}

// Stores one plane of a line, moved right by sub_byte whole bytes and bit_shift bits. A blank
// source returns early and leaves the flag that mark_empty cleared, so neither buffer nor margins
// are touched.
void take_line(StmInstance *inst, uint32_t k, int32_t p, const uint8_t *src)
{
    const IracServices &s = inst->services;
    const int32_t n = inst->print_data.line_bytes;
    const int32_t i = s.memsearch(src, n);
    if (i >= n) return;
    line_presence(inst, k)[p] = 1;
    // This is a lower bound: the shift can push all ink of the first byte into the next one, as
    // 0x01 shifted by 6 gives 0x00 and then 0x04. The trailing count is taken after the shift
    // instead.
    inst->first_ink[p][k] = i + inst->sub_byte;
    uint8_t *line = inst->planes[p] + size_t(k) * size_t(inst->line_length);
    // Slots are reused by every unit, so old pixels must go before the new ones are written over
    // part of the line.
    s.fill(line, 0, static_cast<uint32_t>(inst->line_length));
    // The sub-byte offset is below b * b and one carry byte follows the data,
    // so the line's last byte stays zero.
    const int32_t shift = inst->bit_shift;
    uint8_t *dst = line + i + inst->sub_byte;
    uint8_t carry = 0;
    for (int32_t j = i; j < n; ++j) {
        const uint8_t b = src[j];
        *dst++ = static_cast<uint8_t>(carry | (b >> shift));
        // The bits pushed out on the right start the next byte: 0xFF shifted by 6 leaves 0x03 here
        // and carries 0xC0.
        carry = shift ? static_cast<uint8_t>(b << (8 - shift)) : 0;
    }
    *dst = carry;
    inst->trailing[p][k] = s.memrsearch(line, inst->line_length);
}

// Either leaves a scheduler page open and returns 0, or returns an error with none open.
// STM_StartPage relies on that, as it closes nothing when this fails.
int32_t scheduler_page(StmInstance *inst)
{
    int32_t top = 0;
    int32_t st = MLE_StartPage(inst->scheduler, inst->print_data.page_length, inst->print_data.plane_count,
                               inst->colour_codes, 0, &top);
    if (st != 0) return st;
    st = MLE_CreateSchedulingTable(inst->scheduler, 0, &inst->scheduling_result);
    if (st != 0) MLE_EndPage(inst->scheduler);
    return st;
}

// One plane of the unit: trimmed to the columns inked on any of its a lines.
int32_t flush_plane(StmInstance *inst, int32_t p, uint32_t a, bool *moved)
{
    const int32_t size = inst->plane_buffer_size;
    // Both start above any value a single line can have, so the first inked line replaces them.
    // They end as the smallest left margin and smallest right margin, in bytes, over the inked
    // lines.
    int32_t d = size, t = size;
    bool inked = false;
    for (uint32_t k = 0; k < a; ++k) {
        if (!line_presence(inst, k)[p]) continue;
        inked = true;
        if (inst->first_ink[p][k] < d) d = inst->first_ink[p][k];
        if (inst->trailing[p][k] < t) t = inst->trailing[p][k];
    }
    // A plane without ink in this unit sends nothing at all, not even a position.
    if (!inked) return 0;
    QrcEncoder *enc = inst->encoder;
    int32_t st = 0;
    // The vertical move is sent once per unit, by the first plane that has ink; the flag is shared
    // across the planes through the caller.
    if (!*moved) {
        st = QRC_SendVPos(enc, inst->unit_start);
        if (st != 0) return st;
        *moved = true;
    }
    // The left edge is rounded down to a multiple of unit_bytes so that the position is a whole
    // multiple of unit_dots. With 2 bits per dot and d = 10, f is 8 and the offset 8 * 8 / 2 = 32
    // dots, added to base_position.
    const int32_t ub = inst->unit_bytes;
    const int32_t f = ub * (d / ub);
    st = QRC_SendHPos(enc, f * 8 / inst->bits + inst->base_position);
    if (st != 0) return st;
    // With a line_length of 105, f = 8 and t = 20, 77 bytes per line remain.
    const int32_t raw = inst->line_length - f - t;
    if (raw < 0) return STM_ERR_LINE_BYTES;
    const uint8_t *buffer = inst->planes[p];
    // A blank line within an inked plane must still be sent as zeros, and its own slot may hold an
    // earlier unit's pixels, so the shared zero line takes its place.
    auto line_at = [&](uint32_t k) {
        return line_presence(inst, k)[p] ? buffer + size_t(k) * size_t(inst->line_length) + f : inst->zero_line + f;
    };
    const uint8_t colour = inst->colour_codes[p];
    if (QRC_CheckCompress(enc)) {
        // Every inked line ends in a zero byte (t >= 1), so an odd width
        // raised by one stays within the line.
        const int32_t r = raw + (raw & 1);
        // The limit uses the padded width: 4 lines of 77 bytes are coded as 78 each, giving 312.
        // The loops below stop as soon as the total passes it, since the raw form is then certain.
        const int64_t limit = int64_t(a) * r;
        // Each line is coded once, into the coded buffer; the block is sent coded when all of it
        // codes within the raw size, else the coded bytes are dropped and the raw lines go.
        const uint32_t mark = QRC_CodedFill(enc);
        int64_t total = 0;
        uint32_t k = 0;
        bool short_buffer = false;
        for (; k < a && total <= limit; ++k) {
            const int32_t len = line_presence(inst, k)[p] ? QRC_EncodeRastergraphics(enc, line_at(k), r)
                                                          : QRC_EncodeNullRastergraphics(enc, r);
            // A negative length means the coded buffer has no room. k stays on this line, so the
            // sizing loop below starts with it and no line is left out of the total.
            if (len < 0) {
                short_buffer = true;
                break;
            }
            total += len;
        }
        if (short_buffer) {
            // The rest is only sized: a block that would go coded does not fit the buffer.
            for (; k < a && total <= limit; ++k) total += QRC_ClacRunLengthEncodingSize(enc, line_at(k), r);
            if (total <= limit) return QRC_ERR_BEYOND_BUFFER;
        }
        // Getting here within the limit means all a lines were coded, because the loop otherwise
        // ends only by passing the limit.
        if (total <= limit) {
            st = QRC_SendRasterImage_head_stm(enc, 0, colour, r, static_cast<int32_t>(total), static_cast<int32_t>(a),
                                              1, inst->bits, inst->long_form);
            if (st == 0) st = QRC_SendRasterImage_data_multi(enc, nullptr);
            return st != 0 ? st : QRC_SendCR(enc);
        }
        QRC_RewindCoded(enc, mark);
    }
    // The raw form uses the unpadded width, and each line is passed in turn, zero line included.
    st = QRC_SendRasterImage_head_stm(enc, 0, colour, raw, static_cast<int32_t>(int64_t(a) * raw),
                                      static_cast<int32_t>(a), 0, inst->bits, inst->long_form);
    for (uint32_t k = 0; st == 0 && k < a; ++k) st = QRC_SendRasterImage_data_multi(enc, line_at(k));
    return st != 0 ? st : QRC_SendCR(enc);
}

} // namespace

int32_t STM_Constructor(StmInstance **out, const EngineIdentifier *id, const EnginePrintData *pd,
                        const EngineOption &opt, EngineValue *value, const IracServices &s)
{
    // Arguments are checked before anything is allocated. This engine accepts no head correction
    // and no pixel shift on any plane.
    if (!pd || !id || !opt.pixel_shift) return STM_ERR_NULL;
    const bool model = (opt.flags & IRAC_OPT_STREAM_LOAD_MODEL) != 0;
    if (pd->line_bytes <= 0 || pd->page_length <= 0 || pd->plane_count < 1 || pd->plane_count > kStmMaxPlanes ||
        opt.head_correction != 0)
        return STM_ERR_PRINT_DATA;
    for (int32_t p = 0; p < pd->plane_count; ++p)
        if (opt.pixel_shift[p] != 0) return STM_ERR_PRINT_DATA;
    // The unsigned cast makes negative values fail together with those above 4. Without the model
    // resource only 0 is accepted.
    if (model ? static_cast<uint32_t>(id->paper_source) > 4 : id->paper_source != 0) return STM_ERR_PRINT_DATA;

    // From here each step runs only while st is 0, and one exit at the end releases whatever was
    // made. *out is written only on success.
    StmInstance *inst = alloc_array<StmInstance>(s, 1);
    if (!inst) return STM_ERR_INSTANCE;
    inst->services = s;
    inst->identifier = *id;
    inst->print_data = *pd;
    inst->option = opt;
    inst->state = 1;
    int32_t st = STR_Constructor(&inst->str, inst->services);
    if (st == 0 && model) {
        st = RSC_Constructor(&inst->parser, &inst->identifier, inst->services, opt.flags);
        if (st == 0) st = RSC_GetICMResourceData(inst->parser, &inst->icm_resource);
        if (st == 0) st = MLE_Constructor(&inst->scheduler, opt.head_correction, &inst->services, inst->parser);
    }
    if (st == 0) {
        // The upper bound, 67108863 lines, keeps unit_lines times the 32 possible planes within
        // int32_t.
        inst->unit_lines = STR_GetLineNum(inst->str);
        // A unit of no lines would never be flushed, and its line tables are
        // indexed by the raster counter modulo the unit.
        if (inst->unit_lines == 0 || inst->unit_lines > INT32_MAX / kStmMaxPlanes) st = STR_ERR_FORMAT;
    }
    if (st == 0) st = QRC_Constructor_for_STM(&inst->encoder, inst->services, STR_GetRle(inst->str));
    if (st == 0) {
        value->off_area_top = 0;
        value->off_area_bottom = 0;
        inst->long_form = 1;
        inst->colour_codes = alloc_array<uint8_t>(s, pd->plane_count);
        if (!inst->colour_codes) st = STM_ERR_COLOUR_CODES;
    }
    // Only the per-line margin tables are made here. The pixel buffers depend on the bits per dot,
    // which are not known until STM_SetValue_BITLEN, so STM_StartPage makes them.
    for (int32_t p = 0; st == 0 && p < pd->plane_count; ++p) {
        inst->first_ink[p] = alloc_array<int32_t>(s, inst->unit_lines);
        inst->trailing[p] = alloc_array<int32_t>(s, inst->unit_lines);
        if (!inst->first_ink[p] || !inst->trailing[p]) st = STM_ERR_PLANE_ARRAYS;
    }
    if (st == 0) {
        inst->presence = alloc_array<uint8_t>(s, uint64_t(inst->unit_lines) * uint64_t(pd->plane_count));
        if (!inst->presence) st = STM_ERR_LINE_PRESENCE;
    }
    if (st != 0) {
        release_all(inst);
        return st;
    }
    *out = inst;
    return 0;
}

// Needs state 1 and a previous STM_SetValue_BITLEN, since bits is 0 until then. Each failure
// leaves state 4, from which no further page can be started.
int32_t STM_StartPage(StmInstance *inst, int32_t x, const int8_t *ink_codes)
{
    if (inst->state != 1) {
        inst->state = 4;
        return STM_ERR_PAGE_START_ORDER;
    }
    inst->state = 2;
    if (!ink_codes || x < 0 || inst->bits == 0) {
        inst->state = 4;
        return STM_ERR_PAGE_START;
    }
    const IracServices &s = inst->services;
    const int32_t b = inst->bits;
    const int32_t planes = inst->print_data.plane_count;
    if (!inst->buffers_made) {
        inst->unit_bytes = b * b;
        inst->unit_dots = 8 * b;
        // Computed in 64 bits so that the range check sees the true size. For 100 line bytes, 2
        // bits per dot and 8 lines, a line takes 100 + 4 + 1 = 105 bytes and a plane 840.
        const int64_t lambda = int64_t(inst->print_data.line_bytes) + b * b + 1;
        const int64_t size = lambda * int64_t(inst->unit_lines);
        if (lambda > INT32_MAX || size > INT32_MAX) {
            inst->state = 4;
            return STM_ERR_PLANE_BUFFERS;
        }
        inst->line_length = static_cast<int32_t>(lambda);
        inst->plane_buffer_size = static_cast<int32_t>(size);
        for (int32_t p = 0; p < planes; ++p) {
            inst->planes[p] = alloc_array<uint8_t>(s, uint64_t(size));
            if (!inst->planes[p]) {
                inst->state = 4;
                return STM_ERR_PLANE_BUFFERS;
            }
        }
        inst->zero_line = alloc_array<uint8_t>(s, uint64_t(lambda));
        if (!inst->zero_line) {
            inst->state = 4;
            return STM_ERR_PLANE_BUFFERS;
        }
        inst->buffers_made = 1;
    }
    for (int32_t p = 0; p < planes; ++p) s.fill(inst->planes[p], 0, static_cast<uint32_t>(inst->plane_buffer_size));
    // Splits the left offset into a multiple of unit_dots, whole bytes and bits. With 2 bits per
    // dot and x = 23, base_position is 16, the remaining 7 dots are 1 byte (4 dots) and 3 dots, so
    // bit_shift is 6.
    const int32_t e = inst->unit_dots, dots_per_byte = 8 / b;
    inst->base_position = e * (x / e);
    const int32_t rho = x - inst->base_position;
    inst->sub_byte = rho / dots_per_byte;
    inst->bit_shift = b * (rho % dots_per_byte);

    const StrInkInfo &inks = *STR_GetZRKInkInfo(inst->str);
    // The map must have at least as many entries as there are planes, even if planes share a code.
    if (inks.count < planes) {
        inst->state = 4;
        return STM_ERR_INK_CODE;
    }
    for (int32_t p = 0; p < planes; ++p) {
        // The first matching entry wins if the map lists an input code twice; a code that is not
        // listed fails the page.
        int32_t k = 0;
        while (k < inks.count && inks.input[k] != ink_codes[p]) ++k;
        if (k == inks.count) {
            inst->state = 4;
            return STM_ERR_INK_CODE;
        }
        inst->colour_codes[p] = static_cast<uint8_t>(inks.output[k]);
    }
    inst->counter = 0;
    inst->unit_start = 0;
    inst->unit_sent = 0;
    if (bit4(inst)) {
        if (int32_t st = scheduler_page(inst)) {
            inst->state = 4;
            return st;
        }
    }
    if (int32_t st =
            QRC_StartPage_for_STM(inst->encoder, inst->plane_buffer_size, static_cast<int32_t>(inst->unit_lines))) {
        inst->state = 4;
        // The page opened just above has to be closed here, because end_job does not close it in
        // state 4.
        if (bit4(inst)) MLE_EndPage(inst->scheduler);
        return st;
    }
    return 0;
}

int32_t STM_DrawRasterData(StmInstance *inst, const EngineRasterData *band)
{
    if (inst->state != 2) {
        inst->state = 3;
        return STM_ERR_BAND_ORDER;
    }
    if (!band) {
        inst->state = 3;
        return STM_ERR_BAND_NULL;
    }
    // The cast rejects strides above INT32_MAX. A band starting before unit_start is refused
    // because those lines have already been sent.
    if (!band->lines || static_cast<int32_t>(band->stride) < 0 || band->count < 1 || band->count > 2 ||
        band->first_raster < 0 || band->first_raster < inst->unit_start) {
        inst->state = 3;
        return STM_ERR_BAND;
    }
    const uint32_t u = inst->unit_lines;
    int32_t st = 0;
    while (st == 0 && inst->counter < band->first_raster) {
        mark_empty(inst, uint32_t(inst->counter) % u);
        st = advance(inst);
    }
    for (int32_t r = 0; st == 0 && r < band->count; ++r) {
        const uint32_t k = uint32_t(inst->counter) % u;
        mark_empty(inst, k);
        // A null line pointer stands for a blank raster, which still takes its slot. Otherwise the
        // planes follow one another, stride bytes apart.
        const uint8_t *raster = band->lines[r];
        for (int32_t p = 0; raster && p < inst->print_data.plane_count; ++p)
            take_line(inst, k, p, raster + size_t(p) * band->stride);
        st = advance(inst);
    }
    if (st != 0) inst->state = 3;
    return st;
}

int32_t STM_DrawRastergraphics(StmInstance *inst)
{
    const uint32_t u = inst->unit_lines;
    // The counter has already moved past the last line, so a remainder of 0 means a full unit.
    // With units of 8, counter 16 gives 8 lines and counter 21 gives 5.
    const uint32_t a = uint32_t(inst->counter) % u == 0 ? u : uint32_t(inst->counter) % u;
    bool moved = false;
    for (int32_t p = 0; p < inst->print_data.plane_count; ++p)
        if (int32_t st = flush_plane(inst, p, a, &moved)) return st;
    // Reached only when all planes went out. The next unit's vertical position starts here, and
    // unit_sent closes the window for STM_SetValue_LENGTH even if the unit was blank.
    inst->unit_start = inst->counter;
    inst->unit_sent = 1;
    return 0;
}

int32_t STM_EndPage(StmInstance *inst)
{
    // The remainder test keeps a unit that advance already sent from going out again. State 1 lets
    // another page start; if the last unit fails, the scheduler page is still closed but the state
    // becomes 4.
    if (inst->state == 2) {
        inst->state = 1;
        int32_t st = 0;
        if (uint32_t(inst->counter) % inst->unit_lines != 0) st = STM_DrawRastergraphics(inst);
        if (bit4(inst)) MLE_EndPage(inst->scheduler);
        if (st != 0) inst->state = 4;
        return st;
    }
    // The band error was already returned by the call that failed, so closing the page reports
    // success, yet the job cannot start another page.
    if (inst->state == 3) {
        if (bit4(inst)) MLE_EndPage(inst->scheduler);
        inst->state = 4;
        return 0;
    }
    inst->state = 4;
    return STM_ERR_PAGE_END_ORDER;
}

void STM_Destructor(StmInstance *inst)
{
    end_job(inst);
}

void STM_AbortJob(StmInstance *inst)
{
    end_job(inst);
}

// ---- value queries and settings ----------------------------------------------

namespace {

// Option bit 4 is tested first because the scheduler is constructed only with it.
int32_t brs_gate(const StmInstance *inst)
{
    if (!bit4(inst)) return STM_ERR_NEEDS_MODEL;
    if (!MLE_BRS(inst->scheduler)) return ICM_ERR_NO_BRS;
    if (inst->switches[0]) return ICM_ERR_BRS_SKIP;
    return 0;
}

} // namespace

int32_t STM_GetValue_BRS_STARTJOB(StmInstance *inst, IRACS_BRS_STARTJOB *rec)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    if (int32_t st = brs_gate(inst)) return st;
    IRAC_BrsStartJob(inst->scheduler, *inst->icm_resource, inst->identifier.paper_source, rec);
    return 0;
}

int32_t STM_GetValue_BRS_STARTPAGE(StmInstance *inst, IRACS_BRS_STARTPAGE *rec)
{
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    if (int32_t st = brs_gate(inst)) return st;
    return IRAC_BrsStartPage(inst->scheduler, inst->unit_raster, &inst->brs_gap, rec);
}

int32_t STM_GetValue_MINIMUM_LENGTH(StmInstance *inst, int32_t *out)
{
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    if (!bit4(inst)) return STM_ERR_NEEDS_MODEL;
    return MLE_GetMinLength(inst->scheduler, out);
}

int32_t STM_GetValue_SWITCHING_POSITION(StmInstance *inst, IRACS_SWITCHING_POSITION *rec)
{
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    if (!bit4(inst)) return STM_ERR_NEEDS_MODEL;
    return IRAC_SwitchingPositions(inst->scheduler, inst->unit_raster, inst->switching, rec);
}

int32_t STM_GetValue_USE_HEAD(StmInstance *inst, IRACS_USE_HEAD **out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    // The bit test must come first: icm_resource is set only when the model resource was loaded.
    // The caller receives a pointer into that record, not a copy.
    if (!bit4(inst) || inst->icm_resource->use_head.count == 0) return STM_ERR_USE_HEAD;
    *out = &inst->icm_resource->use_head;
    return 0;
}

int32_t STM_GetValue_LAYERS_INKCODE(StmInstance *inst, IRACS_LAYERS_INKCODE *rec)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    if (rec->layer_count < 1 || rec->layer_count > 4) return STM_ERR_LAYERS;
    if (rec->plane_count < 1 || rec->plane_count > kStmMaxPlanes) return STM_ERR_LAYER_PLANES;
    // The total may not exceed 32, so 4 layers allow at most 8 planes each.
    if (rec->total < 1 || rec->total > kStmMaxPlanes || rec->total != rec->layer_count * rec->plane_count)
        return STM_ERR_LAYER_PLANES;
    if (!rec->ink_codes || !rec->out_codes) return STM_ERR_LAYER_POINTERS;
    for (int32_t p = 0; p < rec->plane_count; ++p)
        if (rec->ink_codes[p] > 31) return STM_ERR_LAYER_CODE;
    // Input codes stay within the low five bits, leaving the top two for the layer. Ink code 5
    // becomes 0x05, 0x85, 0x45 and 0xC5 for layers 0 to 3.
    static const uint8_t kLayerBits[4] = {0x00, 0x80, 0x40, 0xC0};
    for (int32_t l = 0; l < rec->layer_count; ++l)
        for (int32_t p = 0; p < rec->plane_count; ++p) {
            const uint8_t code = static_cast<uint8_t>(rec->ink_codes[p] | kLayerBits[l]);
            // Stored before the check, so on an unknown code the output holds everything up to and
            // including the one that failed.
            rec->out_codes[l * rec->plane_count + p] = code;
            if (int32_t st = STR_CheckZRKInkCodeExist(inst->str, static_cast<int8_t>(code))) return st;
        }
    return 0;
}

int32_t STM_SetValue_UNITRASTER(StmInstance *inst, int32_t value)
{
    if (!job_open(inst)) return ICM_ERR_SETTING_ORDER;
    if (value == 0) return ICM_ERR_UNIT_RASTER;
    inst->unit_raster = static_cast<uint32_t>(value);
    return 0;
}

// Allowed only on an open page before its first unit goes out. A value below the scheduler's
// minimum changes nothing and can be retried, while a failed table rebuild sets state 3, which
// stops further bands.
int32_t STM_SetValue_LENGTH(StmInstance *inst, int32_t value)
{
    if (inst->state != 2 || inst->unit_sent) return ICM_ERR_SETTING_ORDER;
    if (bit4(inst)) {
        int32_t minimum = 0;
        if (int32_t st = MLE_GetMinLength(inst->scheduler, &minimum)) return st;
        if (value < minimum) return ICM_ERR_MIN_LENGTH;
        if (int32_t st = MLE_ReCreateSchedulingTable(inst->scheduler, value)) {
            inst->state = 3;
            return st;
        }
    }
    inst->length_setting = value;
    return 0;
}

int32_t STM_SetValue_BITLEN(StmInstance *inst, int32_t value)
{
    // Set between pages only. Once the buffers exist, repeating the same value is the one accepted
    // call.
    if (inst->state != 1) return ICM_ERR_SETTING_ORDER;
    // The plane buffers are sized by the first page's bits per dot.
    if (value != 1 && value != 2) return STM_ERR_BITLEN;
    if (inst->buffers_made && value != inst->bits) return STM_ERR_BITLEN;
    inst->bits = static_cast<uint8_t>(value);
    return 0;
}

int32_t STM_SetValue_ESCiFORM(StmInstance *inst, int8_t value)
{
    if (inst->state != 1) return ICM_ERR_SETTING_ORDER;
    if (value > 1) return STM_ERR_ESCI_FORM;
    // Zero and negative values both select the short form; only 1 selects the long one, which is
    // also the constructor's default.
    inst->long_form = value == 1 ? 1 : 0;
    return 0;
}

} // namespace irac
