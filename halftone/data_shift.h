// Data-shift table: per line and colour, how many heads take part, which nozzle row each head
// uses and at what SML rate. Only the built-in table exists: one head, rate 255, nozzle number
// equal to the line number, for every line and colour.
#ifndef QRELL_HALFTONE_DATA_SHIFT_H
#define QRELL_HALFTONE_DATA_SHIFT_H

#include <cstdint>

struct ZRKClrMgr;
struct ZRKMemMgr;

constexpr int32_t kDataShiftLineError = 10105;
constexpr int kDataShiftEntrySize = 6; // nozzle of head 0 and 1 (LE16, 0xFFFF absent), rate of head 0 and 1

struct ZRKDataShift {
    int32_t entryIndex[12]; // per colour index
    int32_t entriesPerLine;
    int32_t lastLine;  // lines 0 to lastLine have entries
    int32_t entrySize; // bytes; 0 in the built-in table
    const uint8_t *entries;
    uint8_t builtin[kDataShiftEntrySize];
};

ZRKDataShift *ZRKCreateDataShift(const int32_t *setting, const ZRKClrMgr *clrMgr, ZRKMemMgr *mem);
// setting: two words; a null setting or one with a zero word installs the built-in table (0),
// anything else is refused (1).
int32_t ZRKSetDataShiftDataShift(ZRKDataShift *table, const int32_t *setting, const ZRKClrMgr *clrMgr);
int32_t ZRKDataShiftGetCorrection(const ZRKDataShift *table, int32_t line);
int32_t ZRKGetUseHeadNum(const ZRKDataShift *table, int32_t line, int32_t colour);
int32_t ZRKGetUseSmlRate(const ZRKDataShift *table, int32_t line, int32_t colour, int32_t head);
int32_t ZRKGetUseNozzleNumber(const ZRKDataShift *table, int32_t line, int32_t colour, int32_t head);
int32_t ZRKIsDataShiftCorrection(const ZRKDataShift *table);

#endif
