// Tone-table upload stream (SLUT): the job's colour LUTs, LUT grid, dot-size tables and dither
// matrices packed into one little-endian block stream for a printer that converts and halftones
// by itself. Every writer runs twice over the same tables, first to size the stream and then to
// fill it, so the stream is allocated once at its exact size.
#ifndef QRELL_HTLIB_ZRK_SLUT_H
#define QRELL_HTLIB_ZRK_SLUT_H

#include <cstdint>

#include "htlib/zrk_host_funcs.h"
#include "zrk.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKResReadController;
struct ZRKPRCL2Data;
struct ZRKPRCL2Inputs;
struct ZRKPRCL2LutSlc;
struct ZRKPRCL2SmlDataMgr;
struct ZRKPRCL2DthDataMgr;
struct ZRKJobValues;

// The kept result: the stream bytes, from the instance's memory manager.
struct ZRKPRCL3Data {
    uint8_t *bytes;
    int32_t size;
};

#if defined(__i386__)
static_assert(sizeof(ZRKPRCL3Data) == 8);
#endif

enum : int32_t {
    kZRKSlutNullArgument = 7101,
    kZRKSlutDutyRange = 7151,
    kZRKSlutDutyBlock = 7152,
};

// Block ids that do not depend on the ink.
enum : uint32_t {
    kZRKSlutIdLut3D0 = 0x10,
    kZRKSlutIdLut3D1 = 0x11,
    kZRKSlutIdLutMPHX = 0x20,
    kZRKSlutIdLut4D = 0x30,
    kZRKSlutIdGrid = 0x20001,
    kZRKSlutIdDither = 0x40000,
    kZRKSlutIdMatrix = 0x40010,
};

// Write position of a pass. A null cursor only sizes; a cursor writes and never past its end: a
// write that would pass it marks the cursor overflowed and writes nothing.
struct ZRKSlutCursor {
    uint8_t *pos;
    uint8_t *end;
    bool overflow;
};

// Byte writers: each returns its size and writes only with a cursor.
int32_t ZRKWriteLe4Byte(ZRKSlutCursor *cursor, uint32_t value);
int32_t ZRKWriteLe2Byte(ZRKSlutCursor *cursor, uint32_t value);
int32_t ZRKWrite1Byte(ZRKSlutCursor *cursor, uint32_t value);
int32_t ZRKWrite0(ZRKSlutCursor *cursor, int32_t count);
int32_t ZRKWriteSlutHeader(ZRKSlutCursor *cursor, uint32_t id, uint32_t size);
void ZRKWriteLe2ByteCore(uint8_t *p, uint32_t value);
int32_t ZRKGetBurySizeAlign4(int32_t n);
int32_t ZRKGetBurySizeAlign2(int32_t n);

// Ids by ink code; 0 when the ink code has no row.
uint32_t ZRKSlutSmlId(int32_t inkCode);
uint32_t ZRKSlutAreaId(int32_t inkCode, int32_t area);
uint32_t ZRKSlutDitherOffsetId(int32_t inkCode);

// Block writers: the bytes of their blocks including headers, 0 on failure.
int32_t ZRKGetSlutLut(ZRKSlutCursor *cursor, const ZRKPRCL2LutSlc *slice, int32_t gridCount, const ZRKClrMgr *clr,
                      int32_t colourSetId, int32_t lutType, int32_t intent);
int32_t ZRKGetSlutGrid(ZRKSlutCursor *cursor, const ZRKPRCL2LutSlc *slice, int32_t gridCount, int32_t lutType);
int32_t ZRKGetSlutSmlFmt2(ZRKSlutCursor *cursor, const ZRKPRCL2SmlDataMgr *sml, const ZRKResReadController *rc,
                          const ZRKClrMgr *clr, int32_t colourSetId, int32_t outBitCode, int32_t lutType,
                          ZRKStrncmpFunc strncmpFn);
int32_t ZRKGetSlutDither(ZRKSlutCursor *cursor, const ZRKPRCL2DthDataMgr *dth, const ZRKClrMgr *clr);
int32_t ZRKGetSlutDitherOffset(ZRKSlutCursor *cursor, const ZRKPRCL2DthDataMgr *dth, const ZRKClrMgr *clr);

// The whole stream from a table set (slots lut, sml[0], dth of both intents); its size, 0 on failure.
int32_t CreateSlutResource(ZRKSlutCursor *cursor, const ZRKPRCL2Data *tables, const ZRKResReadController *rc,
                           int32_t gridCount, const ZRKClrMgr *clr, int32_t colourSetId, int32_t outBitCode,
                           int32_t lutType, ZRKStrncmpFunc strncmpFn);

// Per-ink or block-wide duty factors for the job's SML managers. Sets *perInk; false (with
// rangeCode or blockCode recorded) when the option words are no usable duty-factor block.
bool ZRKSelectDutyMode(const ZRKJobValues *job, const ZRK_OPTION_INFO *option, const char *dutyId, const ZRKClrMgr *clr,
                       int32_t rangeCode, int32_t blockCode, bool *perInk);

// The private table set the stream is packed from (LUT slices, SML managers of both sets, dither
// managers in the stream's row-pair layout), freed again on failure.
ZRKPRCL2Data *ZRKCreateSlutTables(const ZRKPRCL2Inputs *in, const ZRKClrMgr *clr, ZRKMemMgr *mem);
// Builds the stream for the job (the halftone controller's needs ride in `in`), keeping only the
// bytes; the private tables are deleted again. Null on any failure.
ZRKPRCL3Data *ZRKCreatePRCL3Data(const ZRKPRCL2Inputs *in, const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKGetSlut(const ZRKPRCL3Data *data, unsigned char **bytes, int *size);

#endif
