// Conversion of the engine API's versioned records to their current versions, the byte size each
// older version occupies, and the log labels of the records' flag words.
#ifndef QRELL_CORE_ENGINE_RECORDS_H
#define QRELL_CORE_ENGINE_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "qrell_records.h"

// Each converter reads only the bytes the source's version carries, fills the missing fields with
// their defaults and stores the current version in dst. Returns 1, or 0 (dst untouched) for a
// version-0 or null source. src and dst may be the same record.
int GetPRTSTRUCT3(const tagPRTSTRUCT3_12 *src, tagPRTSTRUCT3_12 *dst);
int GetHTSTRUCT3(const tagHTSTRUCT3_5 *src, tagHTSTRUCT3_5 *dst);
int GetMEDIAOPT(const tagMEDIAOPT_8 *src, tagMEDIAOPT_8 *dst);
int GetJOBDATA(const tagJOBDATA_6 *src, tagJOBDATA_6 *dst);

namespace qr {

// Bytes a record of the given version occupies (0 for version 0; versions above the current one
// are read as the current layout).
size_t prtstruct3_size(uint32_t version);
size_t htstruct3_size(uint32_t version);
size_t mediaopt_size(uint32_t version);
size_t jobdata_size(uint32_t version);

// Reads the 16-bit version at the start of a record without touching anything after it.
uint16_t record_version(const void *record);

// Log labels of a flag word, indexed by bit number; null where a bit has no label.
using FlagLabels = const char *const[32];
extern FlagLabels kMwTypeLabels;
extern FlagLabels kExOptionLabels;
extern FlagLabels kExOption2Labels;
extern FlagLabels kPageOptionLabels;
extern FlagLabels kMediaFieldLabels;

// The label of one bit (0..31) or null.
inline const char *flag_label(const FlagLabels &labels, unsigned bit)
{
    return bit < 32 ? labels[bit] : nullptr;
}

} // namespace qr

#endif
