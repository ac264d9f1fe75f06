// Record dumps of the engine API's log: each record as one message under its own title. Every field
// is printed with a format of its own type; null texts and lists print "(null)", a text with a
// size never beyond that size, and pointers as "0x" and their hexadecimal value.
#ifndef QRELL_CORE_RECORD_DUMP_H
#define QRELL_CORE_RECORD_DUMP_H

#include <cstdint>
#include <string>

#include "core/isv_log.h"
#include "qrell_records.h"

namespace qr {

// The texts of the dumps. The print, page, media and job records are the converted ones; the
// input version is the caller's.
std::string DumpPRTSTRUCT3(int32_t input_version, const tagPRTSTRUCT3_12 &ps);
std::string DumpTOLVIOPT(const tagOPTION &opt);
std::string DumpCUTCMD(const tagCUTCMD &cut);
std::string DumpMEDIAOPT(int32_t input_version, const tagMEDIAOPT_8 &media);
std::string DumpJOBDATA(int32_t input_version, const tagJOBDATA_6 &job);
std::string DumpTRIMINFO(const tagTRIMINFO &trim);
std::string DumpBRSDATA(const tagBRSDATA &brs);
std::string DumpHTSTRUCT3(int32_t input_version, const tagHTSTRUCT3_5 &hs);
std::string DumpMPHX_PARAMS(const MPHX_PARAMS &mphx);
// With extras the band-extras form, without them the form with the attribute bitmap.
std::string DumpBandOut(const tagRECT *clip, const tagBANDBMP *in_bmp, const tagBANDBMP *at_bmp, const tagRECT *band,
                        const tagOSDEP3 *osdep);
std::string DumpTPINFO(const tagTPINFOSTRUCT &tp);

// The same, written to the log under the record's title; a null record writes nothing.
void LogPRTSTRUCT3(CISVLog &log, int32_t input_version, const tagPRTSTRUCT3_12 *ps);
void LogTOLVIOPT(CISVLog &log, const tagOPTION *opt);
void LogCUTCMD(CISVLog &log, const tagCUTCMD *cut);
void LogMEDIAOPT(CISVLog &log, int32_t input_version, const tagMEDIAOPT_8 *media);
void LogJOBDATA(CISVLog &log, int32_t input_version, const tagJOBDATA_6 *job);
void LogTRIMINFO(CISVLog &log, const tagTRIMINFO *trim);
void LogBRSDATA(CISVLog &log, const tagBRSDATA *brs);
void LogHTSTRUCT3(CISVLog &log, int32_t input_version, const tagHTSTRUCT3_5 *hs);
void LogMPHX_PARAMS(CISVLog &log, const MPHX_PARAMS *mphx);
void LogBandOut(CISVLog &log, const tagRECT *clip, const tagBANDBMP *in_bmp, const tagBANDBMP *at_bmp,
                const tagRECT *band, const tagOSDEP3 *osdep);
void LogTPINFO(CISVLog &log, const tagTPINFOSTRUCT *tp);

} // namespace qr

#endif
