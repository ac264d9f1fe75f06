/*
 * Builds and sends the ESC command stream of a printed page, and run-length codes raster data for
 * it. Bytes leave through the send helper, which hands them to the services' callback. A raster
 * goes out as a head call followed by data calls; the head leaves byte count, coding mode and
 * block size in the encoder, and the data calls rely on them. Coded bytes wait in one of three
 * places: the work buffer filled by a head, the coded buffer that blocks are appended to, and the
 * line store with its slots. The encoder also tracks the vertical position, so that moves are sent
 * as relative feeds.
 */
#include "passengine/qrc_encoder.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/byte_order.h"
#include "core/cpu_vector.h"

namespace irac {
namespace {

constexpr uint8_t ESC = 0x1B;

// The callback reports success through a non-zero low byte of its result; a zero low byte becomes
// the caller's own error code, so the code tells which command failed. unit_end is 1 only for the
// ESC ( d command and the carriage return.
int32_t send(const QrcEncoder *e, const uint8_t *bytes, uint32_t n, int32_t unit_end, int32_t fail)
{
    if (n == 0) return 0; // nothing to send is not a send
    const int32_t r = e->services.send_data(e->services.send_context, bytes, n, unit_end);
    return (r & 0xFF) ? 0 : fail;
}

// The length of the run of p[0] from p, at most limit: sixteen bytes are compared at once where
// SSE2 is part of the target (every x86-64, and the i386 build), then eight (the first differing
// byte of a word is the lowest set byte of the difference, little-endian loads), then one.
uint32_t measure_run(const uint8_t *p, uint32_t limit)
{
    uint32_t n = 1;
    // The limit is tested first so that p[1] is not read when just one byte is left.
    if (limit < 2 || p[1] != p[0]) return 1; // most bytes of a literal stretch
#if defined(__SSE2__)
    const __m128i same = _mm_set1_epi8(static_cast<char>(p[0]));
    for (; n + 16 <= limit; n += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n));
        const uint32_t eq = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, same)));
        // The lowest clear bit of eq marks the first differing byte: eq 0xFFF7 at n = 17 gives a
        // run of 17 + 3 = 20.
        if (eq != 0xFFFF) return n + static_cast<uint32_t>(__builtin_ctz(~eq));
    }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t pattern = p[0] * 0x0101010101010101ull;
    for (; n + 8 <= limit; n += 8) {
        uint64_t w;
        std::memcpy(&w, p + n, sizeof w);
        // The shift turns a bit number into a byte number: a lowest set bit of 18 lies in byte 2,
        // so two more bytes belong to the run.
        if (const uint64_t diff = w ^ pattern) return n + static_cast<uint32_t>(__builtin_ctzll(diff) >> 3);
    }
#endif
    while (n < limit && p[n] == p[0]) ++n;
    return n;
}

// Writes the run record (1 - run, byte) at out, or only counts it without dst.
void put_run(uint8_t *dst, uint32_t &out, uint32_t run, uint8_t byte)
{
    if (dst) {
        // A run of 1 gives 0x00, a run of 2 gives 0xFF, and 128, the longest that callers pass,
        // gives 0x81. A count of 0x00 reads the same as the head of a one-byte literal.
        dst[out] = static_cast<uint8_t>(1 - static_cast<int32_t>(run));
        dst[out + 1] = byte;
    }
    out += 2;
}

// Both coders with a minimum run of 1: every run, a single byte too, is one
// (1 - run, byte) record and no literal is ever made.  Sixteen bytes are
// compared with their next ones at once: the single bytes before the first
// equal pair are written as one interleave of zero counts and the bytes, and a
// run that ends inside the sixteen is read off the same compare.  Only a run
// reaching past them is measured on.  The stores may reach past the records
// they hold, never past the worst case of two bytes per byte.  The scalar
// form alone runs where the vector forms are switched off.
uint32_t runs_only(const uint8_t *src, uint8_t *dst, uint32_t n)
{
    uint32_t out = 0, i = 0;
#if defined(__SSE2__)
    const bool vector = qr::CpuVectorLevel() != qr::VectorLevel::Scalar;
#endif
    while (i < n) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        // Seventeen bytes must be left, because next reads src[i + 1] to src[i + 16].
        while (vector && i + 17 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 1));
            const uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, next)));
            if (same & 1) {
                // A run of two or more starts here; bit k set: byte k + 1 continues it.
                const uint32_t differ = ~same & 0xFFFF;
                if (!differ) break; // it goes on past the sixteen
                // For A A A B the compare sets bits 0 and 1 and leaves bit 2 clear, so the run is
                // 2 + 1 = 3.
                const uint32_t run = static_cast<uint32_t>(__builtin_ctz(differ)) + 1;
                put_run(dst, out, run, src[i]);
                i += run;
                continue;
            }
            // Bytes before the first equal pair stand alone: for A B C C the first set bit is 2,
            // so A and B are written and C starts the next round as a run.
            const uint32_t ones = same ? static_cast<uint32_t>(__builtin_ctz(same)) : 16;
            if (dst) {
                // All 32 bytes are stored even when fewer records count; the next record
                // overwrites the surplus. out is at most 2 * i here and i + 17 <= n, so the store
                // ends within 2 * n bytes.
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + out), _mm_unpacklo_epi8(zero, v));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + out + 16), _mm_unpackhi_epi8(zero, v));
            }
            out += 2 * ones;
            i += ones;
        }
        if (i >= n) break;
#endif
        const uint32_t remaining = n - i;
        // Handles the tail too short for the vector loop and runs that outlast one compare. 128 is
        // the longest run a count byte can hold, so a longer one becomes several records.
        const uint32_t run = measure_run(src + i, remaining < 128 ? remaining : 128);
        put_run(dst, out, run, src[i]);
        i += run;
    }
    return out;
}

// The run-length coders; with dst null only the length is computed.
template <bool Plus>
uint32_t run_length(const IracServices *s, const uint8_t *src, uint8_t *dst, uint32_t n, uint32_t m)
{
    // From here on m is at least 2. Runs of m bytes or more become run records, shorter ones are
    // gathered into literals, each with a control byte of length - 1 in front.
    if (m <= 1) return runs_only(src, dst, n);
    uint32_t out = 0, consumed = 0;
    // Length of a run already measured at the consumed position while a literal was being closed,
    // or -1 when there is none; it saves measuring the same bytes twice.
    int64_t pending = -1;
    auto literal = [&](uint32_t len) {
        if (dst) {
            dst[out] = static_cast<uint8_t>(len - 1);
            s->copy(dst + out + 1, src + consumed, static_cast<int32_t>(len));
        }
        out += len + 1;
        consumed += len;
    };
    while (n - consumed >= m) {
        const uint32_t remaining = n - consumed;
        const uint32_t limit = remaining < 128 ? remaining : 128;
        const uint32_t run = pending >= 0 ? static_cast<uint32_t>(pending) : measure_run(src + consumed, limit);
        pending = -1;
        if (run >= m) {
            put_run(dst, out, run, src[consumed]);
            consumed += run;
            continue;
        }
        // The two forms differ only here. Plus puts the first m bytes into the literal unexamined,
        // Minus only the short run just measured. With m = 3 and A B B B, Minus writes A and then
        // a run of three B, while Plus takes A B B as literal and looks again at the last B.
        uint32_t len = Plus ? m : run;
        for (;;) {
            // Tested before measuring ahead, as no byte would be left to look at.
            if (len == remaining) {
                literal(len);
                break;
            }
            const uint32_t ahead = remaining - len < 128 ? remaining - len : 128;
            const uint32_t next = measure_run(src + consumed + len, ahead);
            // A run worth its own record ends the literal; it is handed to the next round through
            // pending.
            if (next >= m) {
                literal(len);
                pending = next;
                break;
            }
            // A literal holds at most 127 bytes, so its control byte stays within 0 to 126 and
            // cannot be taken for a run count of 0x81 to 0xFF. With len 126 and next 5 the literal
            // takes one byte of the short run, and 126 + 5 - 127 = 4 bytes of it stay pending.
            if (len + next >= 128) {
                literal(127);
                pending = len + next - 127;
                break;
            }
            len += next;
        }
    }
    // Fewer than m bytes are left, too few for a run record, even if they are all equal.
    if (n > consumed) literal(n - consumed);
    return out;
}

// The sign of the compression setting picks the coder and its size is the minimum run: 3 means
// Plus with runs from three, -3 Minus with the same. A null dst only measures. The widening before
// the negation lets -128 become 128.
uint32_t code(const QrcEncoder *e, const uint8_t *src, uint8_t *dst, uint32_t n)
{
    const int8_t c = e->esc->compression;
    if (c > 0) return run_length<true>(&e->services, src, dst, n, static_cast<uint32_t>(c));
    return run_length<false>(&e->services, src, dst, n, static_cast<uint32_t>(-static_cast<int32_t>(c)));
}

// Colour remap: every match replaces the colour (the last one wins) and the
// bits byte becomes 3.
void remap(const QrcEncoder *e, uint8_t &colour, uint8_t &bits)
{
    const ColourRemap *r = e->esc->colour_remap;
    if (!(e->esc->command_flags & 1) || !r) return;
    // Matches are tested against the colour as passed in, so a replaced colour is not mapped a
    // second time by a later entry.
    const uint8_t wanted = colour;
    for (int32_t i = 0; i < r->count; ++i) {
        if (static_cast<uint8_t>(r->input[i]) == wanted) {
            colour = static_cast<uint8_t>(r->output[i]);
            bits = 3;
        }
    }
}

// A raster head that was refused or not sent leaves nothing for the data call
// after it: the data of the head before must not go out under no head.
void forget_head(QrcEncoder *e)
{
    e->bytes_per_raster = 0;
    e->compress = 0;
    e->block_size = 0;
    e->coded_length = 0;
}

// Sends a raster head; a failed send forgets it like a refused one.
int32_t send_head(QrcEncoder *e, const uint8_t *head, uint32_t n, int32_t fail)
{
    const int32_t st = send(e, head, n, 0, fail);
    if (st != 0) forget_head(e);
    return st;
}

// The ESC i head of the multi-line and stream forms; the short form sends its first nine bytes.
int32_t send_i_head(QrcEncoder *e, uint8_t line, uint8_t colour, uint8_t mode, uint8_t bits, int32_t n, int32_t s,
                    int32_t r, uint32_t length)
{
    // Byte 9 holds the line and bytes 10 to 13 the block size, low byte first. The short form
    // stops before both, so its receiver sees neither.
    uint8_t head[14] = {ESC,
                        0x69,
                        colour,
                        mode,
                        bits,
                        static_cast<uint8_t>(n),
                        static_cast<uint8_t>(n >> 8),
                        static_cast<uint8_t>(r),
                        static_cast<uint8_t>(r >> 8),
                        line};
    qr::StoreLE32(head + 10, static_cast<uint32_t>(s));
    return send_head(e, head, length, QRC_ERR_SEND_MULTI_HEAD);
}

// The feed of a vertical move: a pending extra feed replaces the computed one
// once.
int32_t take_feed(QrcEncoder *e, int32_t target)
{
    // The pending feed is used up here, whatever the distance to the target. With vpos 100, target
    // 140 and 10 pending, the feed is 10 and the callers still record 140 as the position.
    if (e->pending_feed != 0) {
        const int32_t feed = e->pending_feed;
        e->pending_feed = 0;
        return feed;
    }
    // Subtracting as unsigned makes an extreme distance wrap instead of overflowing a signed
    // value.
    return static_cast<int32_t>(static_cast<uint32_t>(target) - static_cast<uint32_t>(e->vpos));
}

// Sizes both buffers by the worst case of one raster: work holds one coded raster, coded holds one
// for each of the rasters. On failure a buffer already made stays in the encoder, and the caller
// has to release it.
int32_t make_buffers(QrcEncoder *e, uint32_t per_raster, uint32_t rasters, bool with_work, int32_t fail)
{
    const IracServices &s = e->services;
    e->worst_case = QRC_WorstCaseSize(per_raster, e->esc->compression);
    if (with_work) {
        e->work = alloc_array<uint8_t>(s, e->worst_case);
        if (!e->work) return fail;
        e->work_capacity = e->worst_case;
    }
    if (rasters > 0) {
        e->coded = alloc_array<uint8_t>(s, uint64_t(e->worst_case) * rasters);
        if (!e->coded) return fail;
        e->coded_capacity = e->worst_case * rasters;
    }
    return 0;
}

} // namespace

// Upper bound of the coded length, for sizing buffers before coding. With a minimum run of 1 each
// byte may take two. From 3 on, a run saves at least the control byte of the literal before it,
// leaving one extra byte per 127. For n = 100 the results are 201, 151 and 102 for minimum runs of
// 1, 2 and 3. The added byte keeps the size above zero for n = 0.
uint32_t QRC_WorstCaseSize(uint32_t n, int8_t compression)
{
    const int32_t m = compression < 0 ? -compression : compression;
    uint64_t w;
    if (m <= 1)
        w = 2ull * n;
    else if (m == 2)
        w = n + (n + 1) / 2;
    else
        w = n + (n + 126) / 127;
    w += 1;
    return w > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(w);
}

// Takes the command settings from the parser's resource. With a > 0 it also makes the buffers for
// rasters of a bytes, q of them in the coded buffer; otherwise they are not made here. out is
// written only on success.
int32_t QRC_Constructor(QrcEncoder **out, const IracServices &s, const RscParser *parser, int32_t a, int16_t q, int32_t)
{
    QrcEncoder *e = alloc_array<QrcEncoder>(s, 1);
    if (!e) return QRC_ERR_RECORD;
    e->services = s;
    int32_t st = RSC_GetESCResourceData(parser, &e->esc);
    if (st == 0 && a > 0) {
        e->bytes_per_raster = a;
        e->raster_count = q;
        // Command flag 0x4 leaves out the work buffer; a compressed QRC_SendRasterImage_head is
        // then refused, since it codes into that buffer.
        st = make_buffers(e, static_cast<uint32_t>(a), q > 0 ? static_cast<uint32_t>(q) : 0,
                          !(e->esc->command_flags & 0x4), QRC_ERR_BUFFER);
        e->coder = e->esc->compression > 0 ? QrcCoder::Plus : QrcCoder::Minus;
        e->buffers_made = 1;
    }
    if (st != 0) {
        // The destructor copes with a half-built encoder, so every failure after the record exists
        // ends here.
        QRC_Destructor(e);
        return st;
    }
    *out = e;
    return 0;
}

// Makes an encoder without a parser: it allocates its own settings record and fills in just the
// compression. The buffers follow in QRC_StartPage_for_STM, when the raster size is known.
int32_t QRC_Constructor_for_STM(QrcEncoder **out, const IracServices &s, int8_t compression)
{
    QrcEncoder *e = alloc_array<QrcEncoder>(s, 1);
    if (!e) return QRC_ERR_RECORD;
    e->services = s;
    e->esc = alloc_array<EscResourceData>(s, 1);
    if (!e->esc) {
        s.free(e);
        return QRC_ERR_RECORD;
    }
    // Tells the destructor to free the settings record along with the encoder.
    e->owns_esc = 1;
    e->esc->compression = compression;
    e->coder = compression > 0 ? QrcCoder::Plus : QrcCoder::Minus;
    *out = e;
    return 0;
}

void QRC_Destructor(QrcEncoder *e)
{
    if (!e) return;
    // Copied, because the services live inside the record that is freed last.
    const IracServices s = e->services;
    release(s, e->coded);
    release(s, e->work);
    release(s, e->store);
    release(s, e->stored);
    if (e->owns_esc) release(s, e->esc);
    s.free(e);
}

void QRC_Destructor_for_STM(QrcEncoder *e)
{
    QRC_Destructor(e);
}

// Records where the head already stands; nothing is sent, and the next feed is counted from here.
void QRC_StartPage(QrcEncoder *e, int32_t position)
{
    e->vpos = position;
}

int32_t QRC_StartPage_for_STM(QrcEncoder *e, int32_t bytes, int32_t lines)
{
    e->vpos = 0;
    // Buffers are made once: later pages keep the first page's sizes and their bytes and lines
    // arguments are ignored.
    if (e->buffers_made) return 0;
    if (bytes < 0 || lines < 0) return QRC_ERR_RECORD;
    const int32_t st =
        make_buffers(e, static_cast<uint32_t>(bytes), static_cast<uint32_t>(lines), true, QRC_ERR_RECORD);
    if (st != 0) {
        // buffers_made stays 0 on this path, so the next page start tries again from a clean
        // state.
        release(e->services, e->coded);
        release(e->services, e->work);
        e->coded_capacity = e->work_capacity = 0;
        return st;
    }
    e->bytes_per_raster = bytes;
    e->buffers_made = 1;
    return 0;
}

// Sends the set-up commands in a fixed order and stops at the first that fails, returning the
// error code of that step. With send_d set it ends with the vertical move and the ESC ( d command.
int32_t QRC_SendInitializeCommand(QrcEncoder *e, int32_t position, uint8_t send_d)
{
    const EscResourceData &r = *e->esc;
    // The model resource's reader checked both quotients to lie in 1 to 255.
    const int32_t base = r.base_resolution;
    // Both quotients go out as single bytes, hence the range noted above: 1440 / 8 = 180 fits,
    // while 1440 / 4 = 360 would be cut to 104.
    const uint8_t d[] = {ESC,
                         0x28,
                         0x44,
                         0x04,
                         0x00,
                         static_cast<uint8_t>(base),
                         static_cast<uint8_t>(base >> 8),
                         static_cast<uint8_t>(base / r.vertical_divisor),
                         static_cast<uint8_t>(base / r.horizontal_divisor)};
    if (int32_t st = send(e, d, sizeof d, 0, QRC_ERR_SEND_D)) return st;
    // Flag 0x8 chooses the one-byte parameter; otherwise all four bytes are sent and the length
    // field says 4.
    if (r.command_flags & 0x8) {
        const uint8_t m[] = {ESC, 0x28, 0x6D, 0x01, 0x00, static_cast<uint8_t>(r.m_parameter)};
        if (int32_t st = send(e, m, sizeof m, 0, QRC_ERR_SEND_M)) return st;
    } else {
        uint8_t m[9] = {ESC, 0x28, 0x6D, 0x04, 0x00};
        qr::StoreLE32(m + 5, r.m_parameter);
        if (int32_t st = send(e, m, sizeof m, 0, QRC_ERR_SEND_M)) return st;
    }
    if (r.f_length > 0) {
        // The length field counts the 0x01 that goes out with the head as well as the bytes sent
        // after it: 255 bytes give 256, written as 00 01.
        const uint32_t n = static_cast<uint32_t>(r.f_length) + 1;
        const uint8_t f[] = {ESC, 0x28, 0x66, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0x01};
        if (int32_t st = send(e, f, sizeof f, 0, QRC_ERR_SEND_F_HEAD)) return st;
        if (int32_t st = send(e, r.f_bytes, static_cast<uint32_t>(r.f_length), 0, QRC_ERR_SEND_F_BYTES)) return st;
    }
    const uint8_t dot[] = {ESC, 0x28, 0x65, 0x02, 0x00, 0x00, r.dot_size};
    if (int32_t st = send(e, dot, sizeof dot, 0, QRC_ERR_SEND_E)) return st;
    if (send_d) return QRC_SendTCCommand(e, position);
    return 0;
}

int32_t QRC_SendTCCommand(QrcEncoder *e, int32_t position)
{
    if (int32_t st = QRC_SendVPos(e, position)) return st;
    static const uint8_t d[] = {ESC, 0x28, 0x64, 0x01, 0x00, 0x00};
    return send(e, d, sizeof d, 1, QRC_ERR_SEND_TC);
}

// Sends the move to target as a relative feed, or nothing if the feed is zero. The tracked
// position changes only after a successful send.
int32_t QRC_SendVPos(QrcEncoder *e, int32_t target)
{
    const int32_t feed = take_feed(e, target);
    if (feed == 0) return 0;
    uint8_t v[9] = {ESC, 0x28, 0x76, 0x04, 0x00};
    qr::StoreLE32(v + 5, static_cast<uint32_t>(feed));
    if (int32_t st = send(e, v, sizeof v, 0, QRC_ERR_SEND_V)) return st;
    e->vpos = target;
    return 0;
}

// Sends an explicit feed of zero, which QRC_SendVPos leaves out. The position and a pending feed
// stay untouched.
int32_t QRC_SendVPosZero(QrcEncoder *e)
{
    static const uint8_t v[] = {ESC, 0x28, 0x76, 0x04, 0x00, 0, 0, 0, 0};
    return send(e, v, sizeof v, 0, QRC_ERR_SEND_V_ZERO);
}

// Same bookkeeping as QRC_SendVPos, but the feed is returned instead of sent, and it uses up a
// pending feed too.
int32_t QRC_SetVPos(QrcEncoder *e, int32_t target)
{
    const int32_t feed = take_feed(e, target);
    e->vpos = target;
    return feed;
}

// Adds to the pending feed rather than setting it: calls with 3 and 4 make the next move feed 7. A
// sum of zero counts as nothing pending.
void QRC_Set_arc_vpos(QrcEncoder *e, int32_t v)
{
    e->pending_feed += v;
}
// Shifts the tracked position without sending. After d = 20 at position 100, a move to 150 feeds
// 30.
void QRC_ChangeCurrentHeadPos(QrcEncoder *e, int32_t d)
{
    e->vpos += d;
}

int32_t QRC_SendHPos(QrcEncoder *e, int32_t x)
{
    if (x < 0) return QRC_ERR_NEGATIVE_HPOS;
    if (x == 0) return 0;
    uint8_t h[9] = {ESC, 0x28, 0x24, 0x04, 0x00};
    qr::StoreLE32(h + 5, static_cast<uint32_t>(x));
    return send(e, h, sizeof h, 0, QRC_ERR_SEND_HPOS);
}

// Starts a raster of r lines with n bytes each. When coding is on, the given line is coded into
// the work buffer before the head goes out, and QRC_SendRasterImage_data sends that result when
// called with use_work.
int32_t QRC_SendRasterImage_head(QrcEncoder *e, uint8_t colour, int32_t n, int32_t r, uint8_t compress,
                                 const uint8_t *data)
{
    // Done before the checks, so that each refusal below leaves no usable head behind.
    forget_head(e);
    if (n > 32767 || r > 32767 || n < 0 || r < 0) return QRC_ERR_HEAD_SIZE;
    uint8_t bits = e->esc->bits_per_dot;
    remap(e, colour, bits);
    uint8_t mode = 0;
    if (compress && e->esc->compression != 0) {
        if (!e->work || QRC_WorstCaseSize(static_cast<uint32_t>(n), e->esc->compression) > e->work_capacity)
            return QRC_ERR_BEYOND_BUFFER;
        e->coded_length = code(e, data, e->work, static_cast<uint32_t>(n));
        mode = 1;
    }
    e->compress = mode;
    e->bytes_per_raster = n;
    const uint8_t head[] = {ESC,
                            0x69,
                            colour,
                            mode,
                            bits,
                            static_cast<uint8_t>(n),
                            static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(r),
                            static_cast<uint8_t>(r >> 8)};
    return send_head(e, head, sizeof head, QRC_ERR_SEND_HEAD);
}

// Sends one line under the last head: raw, from the work buffer (data is then ignored), or freshly
// coded. After a forgotten head the length is 0 and nothing is sent.
int32_t QRC_SendRasterImage_data(QrcEncoder *e, const uint8_t *data, uint8_t use_work)
{
    const uint32_t n = static_cast<uint32_t>(e->bytes_per_raster);
    if (!e->compress) return send(e, data, n, 0, QRC_ERR_SEND_DATA);
    if (use_work) return send(e, e->work, e->coded_length, 0, QRC_ERR_SEND_DATA);
    if (!e->coded || QRC_WorstCaseSize(n, e->esc->compression) > e->coded_capacity) return QRC_ERR_BEYOND_BUFFER;
    // Codes to the start of the coded buffer whatever coded_fill says, so blocks appended there
    // must have been sent before.
    const uint32_t len = code(e, data, e->coded, n);
    return send(e, e->coded, len, 0, QRC_ERR_SEND_DATA);
}

// Announces a block instead of coding one: s is the length that QRC_SendRasterImage_data_multi
// will take from the coded buffer, so the lines must already be appended there with
// QRC_EncodeRastergraphics or its null form. Mode 4 means raw, 5 coded.
int32_t QRC_SendRasterImage_head_multi(QrcEncoder *e, uint8_t line, uint8_t colour, int32_t n, int32_t s, int32_t r,
                                       uint8_t compress)
{
    forget_head(e);
    if (n > 65535 || r > 65535 || n < 0 || r < 0) return QRC_ERR_MULTI_HEAD_SIZE;
    uint8_t bits = e->esc->bits_per_dot;
    remap(e, colour, bits);
    uint8_t mode = 4;
    if (compress && e->esc->compression != 0) {
        mode = 5;
        e->compress = 1;
    }
    e->bytes_per_raster = n;
    e->block_size = static_cast<uint32_t>(s);
    return send_i_head(e, line, colour, mode, bits, n, s, r, 14u);
}

// Stream form: the bits byte comes from the caller and the colour is not remapped. The mode is the
// sum of 1 for coding and 4 for the long head, giving 0, 1, 4 or 5.
int32_t QRC_SendRasterImage_head_stm(QrcEncoder *e, uint8_t line, uint8_t colour, int32_t n, int32_t s, int32_t r,
                                     uint8_t compress, uint8_t bits, uint8_t long_form)
{
    forget_head(e);
    if (n > 32767 || r > 32767 || n < 0 || r < 0) return QRC_ERR_MULTI_HEAD_SIZE;
    const bool coding = compress && e->esc->compression != 0;
    const uint8_t mode = static_cast<uint8_t>((coding ? 1 : 0) + (long_form ? 4 : 0));
    e->compress = coding ? 1 : 0;
    // The limits above keep the product within int32_t: 32767 * 32767 = 1073676289.
    e->bytes_per_raster = coding ? n * r : n;
    e->block_size = static_cast<uint32_t>(s);
    return send_i_head(e, line, colour, mode, bits, n, s, r, long_form ? 14u : 9u);
}

int32_t QRC_SendRasterImage_data_multi(QrcEncoder *e, const uint8_t *data)
{
    // Only the fill mark goes back to zero; the bytes stay in place and are sent below. The next
    // append overwrites them.
    e->coded_fill = 0;
    if (e->compress) {
        // Never more than the coded buffer holds.
        if (e->block_size > e->coded_capacity) return QRC_ERR_BEYOND_BUFFER;
        return send(e, e->coded, e->block_size, 0, QRC_ERR_SEND_BLOCK);
    }
    return send(e, data, static_cast<uint32_t>(e->bytes_per_raster), 0, QRC_ERR_SEND_BLOCK);
}

int32_t QRC_SendCR(QrcEncoder *e)
{
    static const uint8_t cr[] = {0x0D};
    return send(e, cr, 1, 1, QRC_ERR_SEND_CR);
}

int32_t QRC_SendColorMonoSelection(QrcEncoder *e, uint8_t v)
{
    const uint8_t k[] = {ESC, 0x28, 0x4B, 0x02, 0x00, 0x00, v};
    return send(e, k, sizeof k, 0, QRC_ERR_SEND_K);
}

int32_t QRC_SendDirection(QrcEncoder *e, uint8_t v)
{
    const uint8_t u[] = {ESC, 0x55, v};
    return send(e, u, sizeof u, 0, QRC_ERR_SEND_U);
}

int32_t QRC_CheckCompress(const QrcEncoder *e)
{
    return e->esc->compression != 0 ? 1 : 0;
}

// Appends one coded line to the coded buffer and returns its length. It returns -1 with the fill
// unchanged when coding is off, n is negative or the room is too small, so a result of 0 is not a
// failure.
int32_t QRC_EncodeRastergraphics(QrcEncoder *e, const uint8_t *data, int32_t n)
{
    if (e->esc->compression == 0 || n < 0) return -1;
    // Appending is refused when the worst case would not fit what is left.
    const uint64_t worst = QRC_WorstCaseSize(static_cast<uint32_t>(n), e->esc->compression);
    if (!e->coded || e->coded_fill + worst > e->coded_capacity) return -1;
    const uint32_t len = code(e, data, e->coded + e->coded_fill, static_cast<uint32_t>(n));
    e->coded_fill += len;
    return static_cast<int32_t>(len);
}

// Appends the record that n zero bytes would code to, without needing a source. For n = 300 and a
// minimum run of 3 that is 81 00 81 00 D5 00: two runs of 128 and one of 44. For n = 130 the last
// two zeros are a literal, 01 00 00.
int32_t QRC_EncodeNullRastergraphics(QrcEncoder *e, int32_t n)
{
    const int8_t c = e->esc->compression;
    if (c == 0 || n < 0) return -1;
    const uint32_t m = static_cast<uint32_t>(c < 0 ? -static_cast<int32_t>(c) : c);
    const uint32_t pairs = static_cast<uint32_t>(n) / 128, r = static_cast<uint32_t>(n) % 128;
    const uint64_t len = uint64_t(pairs) * 2 + (r == 0 ? 0 : r >= m ? 2 : r + 1);
    // The length is known exactly here, so the check needs no worst case.
    if (!e->coded || e->coded_fill + len > e->coded_capacity) return -1;
    uint8_t *p = e->coded + e->coded_fill;
    for (uint32_t i = 0; i < pairs; ++i) {
        *p++ = 0x81;
        *p++ = 0x00;
    }
    if (r >= m) {
        *p++ = static_cast<uint8_t>(1 - static_cast<int32_t>(r));
        *p++ = 0x00;
    } else if (r > 0) {
        *p++ = static_cast<uint8_t>(r - 1);
        for (uint32_t i = 0; i < r; ++i) *p++ = 0x00;
    }
    e->coded_fill += static_cast<uint32_t>(len);
    return static_cast<int32_t>(len);
}

uint32_t QRC_CodedFill(const QrcEncoder *e)
{
    return e->coded_fill;
}

void QRC_RewindCoded(QrcEncoder *e, uint32_t fill)
{
    // Drops what was appended after an earlier QRC_CodedFill; a larger value is ignored, so the
    // fill can't move over unwritten bytes.
    if (fill < e->coded_fill) e->coded_fill = fill;
}

// Measures the coded length without writing. With coding off it gives the largest int32_t, above
// any real length.
int32_t QRC_ClacRunLengthEncodingSize(const QrcEncoder *e, const uint8_t *data, int32_t n)
{
    if (e->esc->compression == 0) return 2147483647;
    if (n <= 0) return 0;
    return static_cast<int32_t>(code(e, data, nullptr, static_cast<uint32_t>(n)));
}

// Makes the store that keeps lines coded while being measured, so that sending needs no second
// coding. It does not release an earlier store, so call it once per encoder. With coding off it
// succeeds without making one.
int32_t QRC_MakeLineStore(QrcEncoder *e, int32_t lines, int32_t bytes)
{
    if (e->esc->compression == 0 || lines <= 0 || bytes <= 0) return 0;
    const IracServices &s = e->services;
    // The extra worst case lets the room check of QRC_StoreLineSize pass as long as the fill is at
    // most lines * bytes. Ten lines of 100 bytes with a minimum run of 3 need 1000 + 102.
    const uint64_t capacity =
        uint64_t(lines) * uint64_t(bytes) + QRC_WorstCaseSize(uint32_t(bytes), e->esc->compression);
    if (capacity <= UINT32_MAX) e->store = alloc_array<uint8_t>(s, capacity);
    e->stored = alloc_array<QrcStoredLine>(s, uint64_t(lines));
    if (!e->store || !e->stored) {
        release(s, e->store);
        release(s, e->stored);
        return QRC_ERR_BUFFER;
    }
    e->store_capacity = static_cast<uint32_t>(capacity);
    e->stored_count = lines;
    return 0;
}

// Empties the store. Slots are recognised by source address and length, not by content, so call
// this before line buffers are refilled, or old coded data could be sent for new bytes.
void QRC_ClearLineStore(QrcEncoder *e)
{
    e->store_fill = 0;
    for (int32_t i = 0; i < e->stored_count; ++i) e->stored[i].src = nullptr;
}

int32_t QRC_StoreLineSize(QrcEncoder *e, int32_t slot, const uint8_t *data, int32_t n)
{
    if (e->esc->compression == 0) return 2147483647;
    if (n <= 0) return 0;
    const uint32_t m = static_cast<uint32_t>(n);
    // Without a valid slot or enough room the line is only measured; the returned length is the
    // same, and sending codes the line again.
    if (slot < 0 || slot >= e->stored_count ||
        uint64_t(e->store_fill) + QRC_WorstCaseSize(m, e->esc->compression) > e->store_capacity)
        return static_cast<int32_t>(code(e, data, nullptr, m));
    QrcStoredLine &line = e->stored[slot];
    line.src = data;
    line.n = m;
    line.at = e->store_fill;
    line.length = code(e, data, e->store + e->store_fill, m);
    e->store_fill += line.length;
    return static_cast<int32_t>(line.length);
}

int32_t QRC_SendRasterImage_data_stored(QrcEncoder *e, int32_t slot, const uint8_t *data)
{
    if (e->compress && slot >= 0 && slot < e->stored_count) {
        const QrcStoredLine &line = e->stored[slot];
        // The stored bytes are used only for the same source address and the length given by the
        // current head; otherwise the line goes the normal way.
        if (line.src == data && line.n == static_cast<uint32_t>(e->bytes_per_raster))
            return send(e, e->store + line.at, line.length, 0, QRC_ERR_SEND_DATA);
    }
    return QRC_SendRasterImage_data(e, data, 0);
}

// Direct use of the coder without an encoder; a null dst only measures. A compression of zero or
// less falls back to a minimum run of 1, and dst must then hold 2 * n bytes.
int32_t QRC_RunLengthEncoding_Plus(const IracServices &s, const uint8_t *src, uint8_t *dst, int32_t n,
                                   int8_t compression)
{
    if (n <= 0) return 0;
    return static_cast<int32_t>(run_length<true>(&s, src, dst, static_cast<uint32_t>(n),
                                                 static_cast<uint32_t>(compression > 0 ? compression : 1)));
}

// Counterpart for negative settings: -3 means runs from three, and zero or a positive value falls
// back to 1.
int32_t QRC_RunLengthEncoding_Minus(const IracServices &s, const uint8_t *src, uint8_t *dst, int32_t n,
                                    int8_t compression)
{
    if (n <= 0) return 0;
    const int32_t m = -static_cast<int32_t>(compression);
    return static_cast<int32_t>(
        run_length<false>(&s, src, dst, static_cast<uint32_t>(n), static_cast<uint32_t>(m > 0 ? m : 1)));
}

uint8_t QRC_GetDotSize(const QrcEncoder *e)
{
    return e->esc->dot_size;
}
uint8_t *QRC_GetNozzleType(QrcEncoder *e)
{
    return e->nozzle_type;
}

// Adds up the encoder record, the coded buffer for raster_count rasters and, if made, the work
// buffer, capped at the largest int32_t.
int32_t QRC_SumAllocateMemorySize(const QrcEncoder *e)
{
    uint64_t total = sizeof(QrcEncoder) + uint64_t(e->worst_case) * (e->raster_count > 0 ? e->raster_count : 0);
    if (e->work) total += e->worst_case;
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int32_t QRC_SetNozzleAreaInfo(QrcEncoder *)
{
    return 0;
}
void QRC_SetNozzlePitch(QrcEncoder *, int32_t) {}
void QRC_SetNozzleAreaNum(QrcEncoder *, int32_t) {}

} // namespace irac
