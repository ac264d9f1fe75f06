// QRC: the printer command encoder.  Page-start commands, vertical and
// horizontal moves, raster heads (9 and 14 bytes), raw or run-length coded
// raster data, colour/mono selection and the carriage return, each written at
// once through the send_data service.
#ifndef QRELL_PASSENGINE_QRC_ENCODER_H
#define QRELL_PASSENGINE_QRC_ENCODER_H

#include "passengine/irac_services.h"
#include "passengine/rsc_parser.h"

namespace irac {

enum : int32_t {
    QRC_ERR_RECORD = 301,
    QRC_ERR_BUFFER = 302,
    QRC_ERR_NEGATIVE_HPOS = 317,
    QRC_ERR_HEAD_SIZE = 318,
    QRC_ERR_MULTI_HEAD_SIZE = 319,
    // The data of a head does not fit the buffers the encoder was made for.
    QRC_ERR_BEYOND_BUFFER = 320,
    QRC_ERR_SEND_D = 331,
    QRC_ERR_SEND_M = 332,
    QRC_ERR_SEND_F_HEAD = 333,
    QRC_ERR_SEND_F_BYTES = 334,
    QRC_ERR_SEND_V = 335,
    QRC_ERR_SEND_HPOS = 336,
    QRC_ERR_SEND_HEAD = 337,
    QRC_ERR_SEND_DATA = 338,
    QRC_ERR_SEND_CR = 339,
    QRC_ERR_SEND_U = 340,
    QRC_ERR_SEND_E = 341,
    QRC_ERR_SEND_TC = 342,
    QRC_ERR_SEND_K = 343,
    QRC_ERR_SEND_MULTI_HEAD = 344,
    QRC_ERR_SEND_BLOCK = 345,
    QRC_ERR_SEND_V_ZERO = 346,
};

enum class QrcCoder : uint8_t { Plus, Minus };

// A line the run-length estimate coded into the line store: where its source
// was, how wide, and where its coded bytes lie in the store.
struct QrcStoredLine {
    const uint8_t *src;
    uint32_t n;
    uint32_t at;
    uint32_t length;
};

struct QrcEncoder {
    IracServices services;
    int32_t vpos;
    int32_t bytes_per_raster;
    QrcCoder coder;
    uint8_t *coded;
    uint32_t worst_case; // worst-case coded size of one raster
    int16_t raster_count;
    uint32_t coded_fill;
    uint32_t block_size;
    uint8_t compress;
    uint8_t *work;
    uint32_t coded_length;
    uint8_t nozzle_type[8];
    EscResourceData *esc;
    int32_t pending_feed;
    uint8_t owns_esc;
    uint32_t coded_capacity; // bytes of the coded buffer
    uint32_t work_capacity;
    uint8_t buffers_made; // stream form: buffers come with the first page
    // The line form's store: the estimate of a block codes its lines into it,
    // and a line that goes out unchanged is sent from it rather than coded again.
    uint8_t *store;
    uint32_t store_capacity;
    uint32_t store_fill;
    QrcStoredLine *stored; // one per head-local nozzle
    int32_t stored_count;
};

// The true worst case of the run-length coders for n bytes under a compression
// byte: a minimum run of 1 may double the data (a one-byte literal per byte),
// a minimum run of 2 adds at most half, longer minimum runs one byte per
// 127-byte literal; one more byte covers the closing literal.
uint32_t QRC_WorstCaseSize(uint32_t n, int8_t compression);

int32_t QRC_Constructor(QrcEncoder **out, const IracServices &s, const RscParser *parser, int32_t bytes_per_raster,
                        int16_t raster_count, int32_t unused);
int32_t QRC_Constructor_for_STM(QrcEncoder **out, const IracServices &s, int8_t compression);
void QRC_Destructor(QrcEncoder *enc);
void QRC_Destructor_for_STM(QrcEncoder *enc);
void QRC_StartPage(QrcEncoder *enc, int32_t position);
int32_t QRC_StartPage_for_STM(QrcEncoder *enc, int32_t bytes, int32_t lines);

int32_t QRC_SendInitializeCommand(QrcEncoder *enc, int32_t position, uint8_t send_d);
int32_t QRC_SendTCCommand(QrcEncoder *enc, int32_t position);
int32_t QRC_SendVPos(QrcEncoder *enc, int32_t target);
int32_t QRC_SendVPosZero(QrcEncoder *enc);
int32_t QRC_SetVPos(QrcEncoder *enc, int32_t target);
void QRC_Set_arc_vpos(QrcEncoder *enc, int32_t v);
void QRC_ChangeCurrentHeadPos(QrcEncoder *enc, int32_t d);
int32_t QRC_SendHPos(QrcEncoder *enc, int32_t x);

int32_t QRC_SendRasterImage_head(QrcEncoder *enc, uint8_t colour, int32_t n, int32_t r, uint8_t compress,
                                 const uint8_t *data);
int32_t QRC_SendRasterImage_data(QrcEncoder *enc, const uint8_t *data, uint8_t use_work);
int32_t QRC_SendRasterImage_head_multi(QrcEncoder *enc, uint8_t line, uint8_t colour, int32_t n, int32_t s, int32_t r,
                                       uint8_t compress);
int32_t QRC_SendRasterImage_head_stm(QrcEncoder *enc, uint8_t line, uint8_t colour, int32_t n, int32_t s, int32_t r,
                                     uint8_t compress, uint8_t bits, uint8_t long_form);
int32_t QRC_SendRasterImage_data_multi(QrcEncoder *enc, const uint8_t *data);
int32_t QRC_SendCR(QrcEncoder *enc);
int32_t QRC_SendColorMonoSelection(QrcEncoder *enc, uint8_t v);
int32_t QRC_SendDirection(QrcEncoder *enc, uint8_t v);

int32_t QRC_CheckCompress(const QrcEncoder *enc);
int32_t QRC_EncodeRastergraphics(QrcEncoder *enc, const uint8_t *data, int32_t n);
int32_t QRC_EncodeNullRastergraphics(QrcEncoder *enc, int32_t n);
// The fill of the coded buffer, and a return to an earlier fill (dropping what was coded since).
uint32_t QRC_CodedFill(const QrcEncoder *enc);
void QRC_RewindCoded(QrcEncoder *enc, uint32_t fill);
int32_t QRC_ClacRunLengthEncodingSize(const QrcEncoder *enc, const uint8_t *data, int32_t n);
// The line store for blocks of up to `lines` lines of up to `bytes` bytes (none
// without coding): every line of a block whose estimate stays within the raw
// size fits, since the estimate stops once its sum passes lines x bytes.
int32_t QRC_MakeLineStore(QrcEncoder *enc, int32_t lines, int32_t bytes);
// Forgets every stored line: the next block's lines come from other rasters.
void QRC_ClearLineStore(QrcEncoder *enc);
// The coded length of n bytes of data, as QRC_ClacRunLengthEncodingSize; the
// coded bytes are kept as line `slot` when the store has room for them.
int32_t QRC_StoreLineSize(QrcEncoder *enc, int32_t slot, const uint8_t *data, int32_t n);
// QRC_SendRasterImage_data(enc, data, 0), taking the coded bytes of line
// `slot` from the store when they were coded from this very data.
int32_t QRC_SendRasterImage_data_stored(QrcEncoder *enc, int32_t slot, const uint8_t *data);
int32_t QRC_RunLengthEncoding_Plus(const IracServices &s, const uint8_t *src, uint8_t *dst, int32_t n,
                                   int8_t compression);
int32_t QRC_RunLengthEncoding_Minus(const IracServices &s, const uint8_t *src, uint8_t *dst, int32_t n,
                                    int8_t compression);

uint8_t QRC_GetDotSize(const QrcEncoder *enc);
uint8_t *QRC_GetNozzleType(QrcEncoder *enc);
int32_t QRC_SumAllocateMemorySize(const QrcEncoder *enc);
int32_t QRC_SetNozzleAreaInfo(QrcEncoder *enc);
void QRC_SetNozzlePitch(QrcEncoder *enc, int32_t pitch);
void QRC_SetNozzleAreaNum(QrcEncoder *enc, int32_t count);

} // namespace irac

#endif
