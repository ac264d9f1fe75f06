/*
 * Answers questions about heads, rates and nozzles from six-byte entries found by line and colour.
 * The built-in table has zero strides, so a single entry serves every line and colour. A table
 * must be set before it is queried, and each query has its own failure value, such as 0 heads or
 * nozzle -1.
 */
#include "halftone/data_shift.h"

#include <cstring>

#include "core/byte_order.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr uint8_t kBuiltinEntry[kDataShiftEntrySize] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};
constexpr uint16_t kHeadAbsent = 0xFFFF;

// The colour's entry for the line, or null (a line outside the table records 10105).
const uint8_t *Entry(const ZRKDataShift *table, int32_t line, int32_t colour)
{
    if (line < 0 || line > table->lastLine) {
        ZRKSetErrorInfo(kDataShiftLineError);
        return nullptr;
    }
    if (colour < 0 || colour >= 12) return nullptr;
    // In 64 bits: line numbers run up to INT32_MAX.
    const int64_t offset = static_cast<int64_t>(table->entrySize) * table->entriesPerLine * line +
                           static_cast<int64_t>(table->entryIndex[colour]) * table->entrySize;
    return table->entries + offset;
}

bool HeadPresent(const uint8_t *entry, int32_t head)
{
    // The head is tested first so that the load stays within the entry's two nozzle fields.
    return (head == 0 || head == 1) && qr::LoadLE16(entry + 2 * head) != kHeadAbsent;
}

} // namespace

ZRKDataShift *ZRKCreateDataShift(const int32_t *setting, const ZRKClrMgr *clrMgr, ZRKMemMgr *mem)
{
    ZRKDataShift *table = ZRKAllocArray<ZRKDataShift>(mem);
    if (!table) return nullptr;
    if (ZRKSetDataShiftDataShift(table, setting, clrMgr) != 0) return nullptr;
    return table;
}

int32_t ZRKSetDataShiftDataShift(ZRKDataShift *table, const int32_t *setting, const ZRKClrMgr *)
{
    if (!table) return 1;
    // Refused before anything is changed, so the table in force survives.
    if (setting && setting[0] != 0 && setting[1] != 0) return 1;
    for (int32_t &index : table->entryIndex) index = 0;
    table->entriesPerLine = 0;
    table->lastLine = 0x7FFFFFFF;
    table->entrySize = 0;
    std::memcpy(table->builtin, kBuiltinEntry, sizeof kBuiltinEntry);
    // Points into the table itself: a copy of the struct would still refer to the original's
    // bytes.
    table->entries = table->builtin;
    return 0;
}

int32_t ZRKDataShiftGetCorrection(const ZRKDataShift *table, int32_t line)
{
    if (!table || line < 0 || line > table->lastLine) return 1;
    return 0;
}

int32_t ZRKGetUseHeadNum(const ZRKDataShift *table, int32_t line, int32_t colour)
{
    if (!table) return 0;
    const uint8_t *entry = Entry(table, line, colour);
    // Without head 0 the answer is 0, even if head 1 is present.
    if (!entry || !HeadPresent(entry, 0)) return 0;
    return HeadPresent(entry, 1) ? 2 : 1;
}

int32_t ZRKGetUseSmlRate(const ZRKDataShift *table, int32_t line, int32_t colour, int32_t head)
{
    if (!table) return 0;
    const uint8_t *entry = Entry(table, line, colour);
    if (!entry || !HeadPresent(entry, head)) return 0;
    return entry[4 + head];
}

int32_t ZRKGetUseNozzleNumber(const ZRKDataShift *table, int32_t line, int32_t colour, int32_t head)
{
    if (!table) return -1;
    const uint8_t *entry = Entry(table, line, colour);
    if (!entry || !HeadPresent(entry, head)) return -1;
    return table->entrySize == 0 ? line : qr::LoadLE16(entry + 2 * head);
}

int32_t ZRKIsDataShiftCorrection(const ZRKDataShift *table)
{
    if (!table) return -1;
    const uint8_t *entry = Entry(table, 0, 0);
    if (!entry) return -1;
    const bool builtin = table->entriesPerLine == 0 && table->lastLine == 0x7FFFFFFF && table->entrySize == 0 &&
                         std::memcmp(entry, kBuiltinEntry, sizeof kBuiltinEntry) == 0;
    return builtin ? 0 : 1;
}
