// CMWCmd: base of the job's command generator. Holds the job's copies of the print parameters and
// the resolved print mode, the 512-byte command buffer every builder writes into, and the
// operations the raster, page-language and page-printer sequences share: unit factors, the
// colour/monochrome block, the one-head feed, the dot-count block, the remote-mode start block and
// the job records at job start and end.
//
// Errors of the byte sink are thrown by the spooler and pass through unchanged. A zero resolution
// or page length that would be divided by throws "Illegal Parameter Exception"; the raster
// document start checks the divisors of its page ends too, before it sends anything.
#ifndef QRELL_OUTPUT_MW_CMD_H
#define QRELL_OUTPUT_MW_CMD_H

#include <cstdint>

#include "core/engine_services.h"
#include "core/media_opt.h"
#include "core/prtinfo.h"
#include "core/sml_data.h"
#include "core/tolvi_spooler.h"
#include "output/pcommand_conv.h"
#include "qrell_records.h"

// Bits of the print mode's command-flag words (Fa = cmd_flags_a, Fb = cmd_flags_b,
// Fc = cmd_flags_c) as the command sequences use them.
namespace mwflag {
// Fa
constexpr uint16_t kMechSeq = 0x0001;    // mechanical-sequence section of the remote block
constexpr uint16_t kTimeStamp = 0x0004;  // "TI"
constexpr uint16_t kBanner = 0x0020;     // "EX" banner; with kNewLevel cut-line and auto-cut
constexpr uint16_t kNoRemote = 0x0400;   // no remote block at the raster document start
constexpr uint16_t kPaperDim = 0x1000;   // paper dimension at the raster document start
constexpr uint16_t kTrimBanner = 0x4000; // "FP" (with kBanner)
constexpr uint16_t kNewLevel = 0x8000;   // the newer command level
// Fb
constexpr uint16_t kD4Off = 0x0004;      // leave packet mode at document start
constexpr uint16_t kInkRest = 0x0008;    // "IR" at document start and end
constexpr uint16_t kJobEnd = 0x0020;     // "JE" when no JX records are used
constexpr uint16_t kDryTime = 0x0100;    // dry-time entries
constexpr uint16_t kDuplex = 0x0400;     // "DP", "SN" 07
constexpr uint16_t kSN06 = 0x0800;       // "SN" 06
constexpr uint16_t kSN09 = 0x1000;       // "SN" 09 or "US" 0, and "FP"
constexpr uint16_t kTrailZeros = 0x2000; // three 00 bytes after the job end
// Fc
constexpr uint32_t kPreamble = 0x00000002;     // the 0x11 preamble
constexpr uint32_t kJobRecords = 0x00000004;   // "JS"/"JU"/"JH"/"HD"
constexpr uint32_t kAdjustFeed = 0x00000008;   // "AF" in the version-3 section
constexpr uint32_t kPaperCheck = 0x00000020;   // "PC"; "PP"
constexpr uint32_t kAdjustFeedEx = 0x00000040; // extended "AF" in the version-3 section
constexpr uint32_t kUS2On = 0x00000080;        // "US" 2 = 1
constexpr uint32_t kUS2Off = 0x00000100;       // "US" 2 = 0
constexpr uint32_t kPaperPath = 0x00000200;    // "PP"
constexpr uint32_t kMechV3 = 0x00000800;       // version-3 mechanical section
constexpr uint32_t kMechV3SN04 = 0x00001000;   // version-3 section with the "SN" 04H block
constexpr uint32_t kHostName = 0x00002000;     // "JH"
constexpr uint32_t kMediaIdEarly = 0x00008000; // "MI" right after the job records
constexpr uint32_t kV3PaperPath = 0x00010000;  // "PP" at the start of the version-3 section
constexpr uint32_t kESCKPerPage = 0x00020000;  // colour/monochrome block per page, not at start
constexpr uint32_t kHD = 0x00040000;           // "HD" records
constexpr uint32_t kBlackPrint = 0x00080000;   // ESC ( K 01
constexpr uint32_t kUnidirOn = 0x00200000;     // ESC U 1 at the raster document start
constexpr uint32_t kUnidirOff = 0x00400000;    // ESC U 0 at the raster document start
constexpr uint32_t kPaperThick = 0x00800000;   // paper thickness below the newer level
constexpr uint32_t kInkWithJob = 0x01000000;   // "IK" with the job records
constexpr uint32_t kNozzleCheck = 0x02000000;  // "NC"
constexpr uint32_t kAbortZeroed = 0x04000000;  // zeroed page commands on an aborted raster page
constexpr uint32_t kJX = 0x08000000;           // JX records instead of "JS"/"JU"/"JH"/"HD"
constexpr uint32_t kDriverColor = 0x10000000;  // ESC ( K 02
} // namespace mwflag

// Bit numbers of ex_option in the print mode's unpacked option words.
namespace exo {
constexpr int BR = 0, PK = 1, CP = 2, PC = 3, QR = 4, AC = 5, CL = 6, BS = 9, TB = 10, SP = 11, DP = 12, US = 13,
              TJ = 14, BJ = 15, T4 = 16, CB = 18, TO = 19, AD = 22, NJ = 23, PL = 25, BL = 26, NP = 27, NL = 29,
              NC = 30;
} // namespace exo

// Source of the remote time stamp's local time.
using MWCmdClock = void (*)(QRF_LOCALTIME *now);

class CMWCmd {
public:
    CMWCmd(const tagPRTSTRUCT3_12 *prt, const tagPRTINFOSTRUCT *info, CTolviSpooler *spooler, CMediaOpt *media,
           tagCUTCMD *cut, tagTRIMINFO *trim, tagJOBDATA_6 *job);
    CMWCmd(const CMWCmd &) = delete;
    CMWCmd &operator=(const CMWCmd &) = delete;

    virtual void SendStartDoc_RemoteCmd();                            // slot 0
    virtual void SendJXStartCmd();                                    // slot 1
    virtual void GetUSFact(tagPOINT *out);                            // slot 2
    virtual ~CMWCmd();                                                // slots 3, 4
    virtual void SendStartDocCmd(int continuing) {}                   // slot 5
    virtual void SendStartPageCmd(int pages) {}                       // slot 6
    virtual void SendEndPageCmd() {}                                  // slot 7
    virtual void SendEndDocCmd() {}                                   // slot 8
    virtual void SendVPosCmd(unsigned int n);                         // slot 9
    virtual void SetColorOption(int, int, int, int, int, int, int) {} // slot 10

    // Sends the first n bytes of the command buffer.
    void SendCom(unsigned short n);
    void SetMarginValue(unsigned short top, unsigned short bottom);
    // counts holds `entries` planes; the block covers dot_colour_count colours in `size` bytes.
    void SetDotCount(const tagSMLDATA *counts, int size, int entries);
    void SendJXPredictionInfoCmd();
    void SendJXEndCmd();
    void SendESCKCom();
    void SendLFOfOneHead();
    void SendDummyCom();
    void SendJS_JU_JH_HD_StartCmd();

    // Replaces the clock of the remote time stamp (tests).
    void SetClock(MWCmdClock clock) { clock_ = clock; }

    // Written by the job object before the page and job events.
    int32_t abort_flag = 0;
    int32_t page_count = 0;
    int32_t first_raster = 0;
    int32_t last_raster = 0;
    int32_t skipped_amount = 0;
    int32_t pending_blank_pages = 0;
    int32_t page_mode_flag = 0;
    uint32_t printed_length = 0;
    int32_t job_word = 0;

    int DotCountSize() const { return dot_count_size_; }
    const uint8_t *DotCountBlock() const { return dot_count_; }

protected:
    using C = CPCommandConv;

    bool Ex(int bit) const { return info_.ex_option_bit[bit] != 0; }
    bool MwBit(int bit) const { return info_.mw_type_bit[bit] != 0; }
    bool Fa(uint16_t bits) const { return (info_.cmd_flags_a & bits) != 0; }
    bool Fb(uint16_t bits) const { return (info_.cmd_flags_b & bits) != 0; }
    bool Fc(uint32_t bits) const { return (info_.cmd_flags_c & bits) != 0; }
    // The job data's fields count only when the record exists with a version above 0.
    const tagJOBDATA_6 *JobData() const { return job_ != nullptr && job_->version != 0 ? job_ : nullptr; }

    // Remote-block pieces shared with the reduced blocks of the subclasses.
    void MediaAndPaperId(uint8_t *media_id, uint8_t *paper_id) const;
    void SendMechSeqEntries();
    void SendDryTimeEntries();
    void SendPaperThickness();
    void SendHostRemoteCmd();
    // JX start records; `gated` false sends records 1 and 3 to 6, 8 and 9 (while NJ is clear),
    // 10 and 11 by their data alone, without records 2 and 7.
    void SendJXStart(bool gated);
    void SendPreamble();
    // Document end inside the remote block, after the ink-rest and prediction records: duplex off,
    // the printer's defaults and the job end. With `ad_alone` an automatic-duplex job turns duplex
    // off whatever its last page was; otherwise only together with BJ or an abort.
    void SendEndDocDuplexAndJobEnd(bool ad_alone);
    // After an aborted page: a reset, then the remote-mode cut that ends the sheet.
    void SendAbortCut();
    // The full document end; `leave` is the command that leaves the page mode, `ad_alone` as above.
    void SendEndDocSequence(uint32_t (*leave)(C::Out), bool ad_alone);
    // The reduced levels' document end; `leave` is the command that leaves the page mode.
    void SendReducedEndDoc(uint32_t (*leave)(C::Out));

    // Page arithmetic: products wrap in 32 bits; page lengths (L x uf / 10) divide unsigned,
    // widths and page-format values signed.
    static uint32_t LengthUnits(int32_t length, int32_t factor)
    {
        return static_cast<uint32_t>(length) * static_cast<uint32_t>(factor) / 10u;
    }
    static int32_t WidthUnits(int32_t width, int32_t factor) { return Mul(width, factor) / 10; }
    static int32_t Mul(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    }
    static int32_t Add(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    }
    // Refuses a zero divisor reaching the page arithmetic.
    static void CheckDivisor(int64_t d);

    // Section marker around a sequence.
    void Marker(unsigned short code) { spooler_->SendEscape(code); }
    CMWCmd::C::Out Buf() { return CPCommandConv::Out(cmd_, sizeof cmd_); }

    tagPRTSTRUCT3_12 prt_;
    tagPRTINFOSTRUCT info_;
    CMediaOpt *media_;
    tagCUTCMD *cut_;
    tagTRIMINFO *trim_;
    tagJOBDATA_6 *job_;
    uint8_t cmd_[512];
    uint16_t top_margin_corr_ = 0xFFFF;
    uint16_t bottom_margin_corr_ = 0xFFFF;
    uint8_t *dot_count_ = nullptr;
    int32_t dot_count_size_ = 0;
    CTolviSpooler *spooler_;

private:
    uint8_t UserSetting0() const;
    void SendCutPositions(const tagPOINT &uf);

    MWCmdClock clock_;
};

#endif
