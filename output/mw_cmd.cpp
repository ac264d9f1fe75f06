/*
 * Turns the copied print parameters, the media options and the job data into the printer command
 * bytes that open and close a document. Builders in C write one command through Buf() and return
 * its length, and SendCom then passes that many bytes of cmd_ to the spooler, so each command must
 * be sent before the next is built. SendStartDoc_RemoteCmd emits one remote-mode block: job
 * records first, then mechanism, paper and cut settings, then the host's own bytes. The
 * end-of-document methods open a second block that reports usage, restores defaults and ends the
 * job. Dot counts given to SetDotCount are held until SendJXPredictionInfoCmd sends and frees
 * them.
 */
#include "output/mw_cmd.h"

#include <algorithm>
#include <cstring>

#include "core/engine_errors.h"

namespace {

// The host's raw remote commands, carried in the print parameters.
struct RemoteCmdRecord {
    const uint8_t *data;
    // Signed: zero or a negative length means there is nothing to send.
    int32_t length;
};

// A gate word: 1 sends, 2 sends when the matching media option is present, anything else never.
bool Gate(int16_t gate, bool present)
{
    return gate == 1 || (gate == 2 && present);
}

// Keeps the value modulo 256, so 300 becomes 44 and -1 becomes 255. Lo(v) with Lo(v >> 8) gives
// the two bytes of a 16-bit field.
uint8_t Lo(int32_t v)
{
    return static_cast<uint8_t>(v);
}

// A host string of `size` bytes, cut to `limit`; empty when absent or of no positive size.
size_t Cut(const char *text, int32_t size, size_t limit)
{
    // The sign is tested before the cast; a negative size would otherwise become a huge size_t and
    // come out as `limit` instead of 0.
    if (text == nullptr || size <= 0) return 0;
    return std::min(static_cast<size_t>(size), limit);
}

// JX record collector; the largest set of start records is 323 bytes.
class JXRecords {
public:
    // Appends tag, length byte and payload. A record that does not fit is dropped whole, so the
    // records already collected stay well formed. The length byte can describe at most 255 bytes
    // of payload.
    void Add(uint8_t tag, const uint8_t *data, size_t n)
    {
        // The 2 is the tag and length byte: with 390 bytes used, a payload of 8 fills the buffer
        // exactly and one of 9 is dropped.
        if (used_ + 2 + n > sizeof bytes_) return;
        bytes_[used_++] = tag;
        bytes_[used_++] = static_cast<uint8_t>(n);
        // With n of 0 `data` may be null, which memcpy does not allow even for an empty copy.
        if (n > 0) std::memcpy(bytes_ + used_, data, n);
        used_ += n;
    }
    void Add(uint8_t tag, const char *data, size_t n) { Add(tag, reinterpret_cast<const uint8_t *>(data), n); }
    size_t size() const { return used_; }
    const uint8_t *data() const { return bytes_; }

private:
    // Only the first used_ bytes are set. The start records add up, headers included, to 3 + 10 +
    // 98 + 39 + 50 + 50 + 4 + 42 + 12 + 12 + 3 = 323.
    uint8_t bytes_[400];
    size_t used_ = 0;
};

} // namespace

// prt and info are copied, so the caller may change its structures afterwards, but pointers inside
// them are copied as pointers. The spooler, media, cut, trim and job objects are kept by address
// and must stay alive as long as this object uses them.
CMWCmd::CMWCmd(const tagPRTSTRUCT3_12 *prt, const tagPRTINFOSTRUCT *info, CTolviSpooler *spooler, CMediaOpt *media,
               tagCUTCMD *cut, tagTRIMINFO *trim, tagJOBDATA_6 *job)
    : media_(media),
      cut_(cut),
      trim_(trim),
      job_(job),
      spooler_(spooler),
      clock_(GetLocalTime)
{
    // A null prt or info leaves its copy all zero. With a zero source resolution GetUSFact throws,
    // so a start block cannot be sent without print parameters.
    std::memset(&prt_, 0, sizeof prt_);
    std::memset(&info_, 0, sizeof info_);
    if (prt != nullptr) prt_ = *prt;
    if (info != nullptr) info_ = *info;
}

// Releases a dot count block that was set but not sent; the spooler is neither flushed nor freed
// here.
CMWCmd::~CMWCmd()
{
    Mem_Free(dot_count_);
    dot_count_ = nullptr;
    dot_count_size_ = 0;
    printed_length = 0;
}

// Only zero is refused; a negative divisor passes.
void CMWCmd::CheckDivisor(int64_t d)
{
    if (d == 0) throw ENGINE_ILLEGAL_PARAMETER;
}

// Sends the first n bytes of cmd_, where the builder has just put its command. A length of 0 sends
// nothing, and the cap keeps the read inside cmd_.
void CMWCmd::SendCom(unsigned short n)
{
    if (n == 0) return;
    spooler_->SendData(reinterpret_cast<const char *>(cmd_), std::min<unsigned>(n, sizeof cmd_));
}

void CMWCmd::SetMarginValue(unsigned short top, unsigned short bottom)
{
    top_margin_corr_ = top;
    bottom_margin_corr_ = bottom;
}

// Gives the units per source dot for each axis. Resolutions that are zero or negative throw before
// they can be used as divisors.
void CMWCmd::GetUSFact(tagPOINT *out)
{
    const int32_t sx = prt_.src_resolution.x;
    const int32_t sy = prt_.src_resolution.y;
    if (sx <= 0 || sy <= 0) throw ENGINE_ILLEGAL_PARAMETER;
    // At 540 the factor is 57600 divided by the source resolution, rounded up: for 540 it is (540
    // + 57599) / 540 = 107. The 64-bit sum cannot overflow for a large resolution.
    if (prt_.prt_resolution.y == 540) {
        out->x = static_cast<int32_t>((int64_t{sx} + 57599) / sx);
        out->y = static_cast<int32_t>((int64_t{sy} + 57599) / sy);
        return;
    }
    // The vertical printer resolution serves both axes, in tenths of a printer dot and rounded
    // down: 720 over a source of 360 gives 7200 / 360 = 20, that is 2.0 printer dots per source
    // dot.
    const int32_t p = static_cast<int32_t>(static_cast<uint16_t>(prt_.prt_resolution.y)) * 10;
    out->x = p / sx;
    out->y = p / sy;
}

void CMWCmd::SendVPosCmd(unsigned int n)
{
    SendCom(C::SetRelVPosV3(Buf(), n));
}

// Replaces the held block with one 12-byte record per colour: small, medium and large dot counts,
// each scaled. Empty input leaves an earlier block in place.
void CMWCmd::SetDotCount(const tagSMLDATA *counts, int size, int entries)
{
    if (size <= 0 || counts == nullptr) return;
    // A block is at most one 12-byte record per colour of the colour index table.
    size = std::min(size, 12 * PRTINFO_DOT_COLOUR_ENTRIES);
    Mem_Free(dot_count_);
    dot_count_size_ = size;
    dot_count_ = static_cast<uint8_t *>(Mem_Alloc(size));
    // With pointer and size both cleared, SendJXPredictionInfoCmd leaves the dot record out.
    if (dot_count_ == nullptr) {
        dot_count_size_ = 0;
        return;
    }
    // Limited by the declared count, the index table and the whole records in `size`: 30 bytes
    // hold 2 records. A negative count becomes 0.
    const int colours = std::clamp(info_.dot_colour_count, 0, std::min(PRTINFO_DOT_COLOUR_ENTRIES, size / 12));
    // The factor is the square of dot_scale, so a dot_scale of 2 multiplies each count by 4.
    const uint32_t scale = static_cast<uint32_t>(static_cast<int32_t>(info_.dot_scale) * info_.dot_scale);
    for (int i = 0; i < colours; ++i) {
        const int k = info_.dot_colour_index[i];
        if (k <= 0 || k > entries) continue; // no ink, or an index the counts do not hold
        // Indexes start at 1, so index 1 reads counts[0].
        const tagSMLDATA &c = counts[k - 1];
        const uint32_t v[3] = {c.small * scale, c.medium * scale, c.large * scale};
        for (int j = 0; j < 3; ++j) {
            // Written byte by byte, low byte first, so the layout does not depend on the host's
            // byte order. The large count (j = 2) of colour 1 starts at 12 + 8 = 20.
            uint8_t *p = dot_count_ + 12 * i + 4 * j;
            p[0] = static_cast<uint8_t>(v[j]);
            p[1] = static_cast<uint8_t>(v[j] >> 8);
            p[2] = static_cast<uint8_t>(v[j] >> 16);
            p[3] = static_cast<uint8_t>(v[j] >> 24);
        }
    }
}

// Collects page count, dot counts and printed length into one JX command; a gate of -1 leaves its
// record out. The call also uses up state: the pending blank pages are reset and a dot block that
// was added is freed, so a second call does not repeat it.
void CMWCmd::SendJXPredictionInfoCmd()
{
    JXRecords rec;
    if (info_.jx_gate_pages != -1) {
        // Blank pages still pending are not counted: 5 pages with 1 pending report 4. With BR set
        // the count is fixed at 1.
        const int32_t p = Ex(exo::BR) ? 1 : page_count - pending_blank_pages;
        const uint8_t d[2] = {Lo(p), Lo(p >> 8)};
        rec.Add(0x10, d, 2);
    }
    // Reset even when the page gate is closed.
    pending_blank_pages = 0;
    if (info_.jx_gate_dots != -1 && dot_count_ != nullptr && dot_count_size_ > 0) {
        rec.Add(0x21, dot_count_, static_cast<size_t>(dot_count_size_));
        // `rec` already holds its own copy of the bytes. Clearing the pointer keeps the destructor
        // from freeing the block again.
        Mem_Free(dot_count_);
        dot_count_ = nullptr;
        dot_count_size_ = 0;
    }
    if (info_.jx_gate_length != -1) {
        // Only the low 16 bits are sent, low byte first: a length of 70,000 goes out as 4,464.
        const uint8_t d[2] = {Lo(static_cast<int32_t>(printed_length)), Lo(static_cast<int32_t>(printed_length >> 8))};
        rec.Add(0x29, d, 2);
    }
    if (rec.size() > 0) SendCom(C::SetJXCommand(Buf(), static_cast<unsigned short>(rec.size()), rec.data()));
}

// One record with tag 0x01, length 1 and value 2; the start record has the same tag with value 1.
// Both follow jx_gate_01, so a gated job that sends no start sends no end either.
void CMWCmd::SendJXEndCmd()
{
    if (info_.jx_gate_01 == -1) return;
    const uint8_t end[] = {0x01, 0x01, 0x02};
    SendCom(C::SetJXCommand(Buf(), sizeof end, end));
}

void CMWCmd::SendESCKCom()
{
    // Bit 15 chooses between colour selection and mono mode. The unsigned 16-bit form lets it be
    // tested, and the low bits be sent, without sign extension.
    const uint16_t m = static_cast<uint16_t>(info_.mono_mode);
    if (m & 0x8000) {
        if (prt_.prt_format == 0) SendCom(C::SelectColor(Buf(), C::PlaneToColor(3)));
    } else {
        SendCom(C::SelectMonoMode(Buf(), m));
    }
    if (Fc(mwflag::kBlackPrint)) SendCom(C::SelectBlackPrintMode(Buf(), MwBit(12) || MwBit(13) ? 1 : 0));
    // Sent only when bit 15 is clear, since only then does m hold a mode; CB replaces the mode's
    // low byte with 1.
    if (Fc(mwflag::kDriverColor) && !(m & 0x8000))
        SendCom(C::SelectDriverColorSetting(Buf(), Ex(exo::CB) ? 1 : static_cast<uint8_t>(m)));
}

// Feeds one_head_feed units in steps, because a line advance amount is a single byte. 600 becomes
// two feeds of 255 and one of 90.
void CMWCmd::SendLFOfOneHead()
{
    const int32_t n = info_.one_head_feed;
    // A negative amount means six feeds at whatever advance is currently set; the advance is not
    // changed, so the final reset to 60 is skipped.
    if (n < 0) {
        for (int i = 0; i < 6; ++i) SendCom(C::LineFeed(Buf()));
        return;
    }
    if (n <= 255) {
        SendCom(C::SetLineAdvanceAmount(Buf(), static_cast<uint8_t>(n)));
        SendCom(C::LineFeed(Buf()));
    } else {
        SendCom(C::SetLineAdvanceAmount(Buf(), 255));
        for (int32_t i = 0; i < n / 255; ++i) SendCom(C::LineFeed(Buf()));
        // An exact multiple such as 510 has no remainder and needs no extra feed.
        if (n % 255 != 0) {
            SendCom(C::SetLineAdvanceAmount(Buf(), static_cast<uint8_t>(n % 255)));
            SendCom(C::LineFeed(Buf()));
        }
    }
    // Later line feeds rely on this advance, not on the last step used above.
    SendCom(C::SetLineAdvanceAmount(Buf(), 60));
}

void CMWCmd::SendDummyCom()
{
    // The last two bytes are the payload length, low byte first: 0xFF + 256 * 0x7F = 32,767. They
    // must match the size of `zeros`, or the printer would take following commands as payload or
    // zeros as commands.
    static const char header[] = {0x1B, '(', 'd', static_cast<char>(0xFF), 0x7F};
    static const char zeros[32767] = {};
    spooler_->SendData(header, sizeof header);
    spooler_->SendData(zeros, sizeof zeros);
}

void CMWCmd::SendPreamble()
{
    const char byte = 0x11;
    for (int i = 0; i < 16384; ++i) spooler_->SendData(&byte, 1);
}

// ---------------------------------------------------------------------------------------------
// Remote-mode start block.

void CMWCmd::MediaAndPaperId(uint8_t *media_id, uint8_t *paper_id) const
{
    int32_t user_media = 0;
    // Success of the getter decides, not the number it delivers: a user-defined medium is
    // announced as 252 in place of info_.media_id. The number itself travels in a separate
    // command.
    const bool has_user_media = media_ != nullptr && media_->Get_user_media_number(&user_media);
    *media_id = has_user_media ? 252 : Lo(info_.media_id);
    *paper_id = Lo(info_.paper_id);
}

// T4 takes precedence over QR, and us0_suppress affects only QR.
uint8_t CMWCmd::UserSetting0() const
{
    if (Ex(exo::T4)) return 2;
    if (Ex(exo::QR) && info_.us0_suppress == 0) return 1;
    return 0;
}

// Sends the mechanism table up to the entry with code -1. Each entry starts with its table value;
// a media option may replace it, and the code's gate then decides whether it is sent at all. An
// option outside its accepted range leaves the table value but still counts as present for a gate
// of 2.
void CMWCmd::SendMechSeqEntries()
{
    uint16_t u16 = 0;
    int16_t s16 = 0;
    for (const tagPRTMECHSEQ &e : info_.mech_seq) {
        if (e.code == -1) break;
        const uint8_t code = Lo(e.code);
        int32_t value = e.value;
        bool present = false;
        // Codes without a case below keep this gate and go out with their table value.
        int16_t gate = 1;
        switch (code) {
        // Codes 6, 7 and 9 are skipped whatever the table says; SendStartDoc_RemoteCmd derives
        // them from other settings after this loop.
        case 0x06:
        case 0x07:
        case 0x09: continue;
        case 0x01:
            gate = info_.mech_gate_01;
            present = media_ != nullptr && media_->Get_platen_gap_mode(&u16);
            if (present && u16 <= 6) value = u16;
            break;
        case 0x08:
            gate = info_.mech_gate_08;
            // The margin comes from the media option, or 0 without one. Values up to 14 count as 0
            // and larger ones stop at 255. Being computed here, it counts as present even without
            // a media option.
            if (info_.top_margin_enable == 1) {
                int32_t m = media_ != nullptr && media_->Get_top_margin(&u16) ? u16 : 0;
                if (m <= 14) m = 0;
                if (m > 255) m = 255;
                if (info_.top_margin_adjust != 0) {
                    // Subtracts a tenth of the base but keeps at least 1: with a base of 300, q is
                    // 30, so a margin of 50 gives 20 and one of 31 or less gives 1.
                    const int32_t q = info_.top_margin_base / 10;
                    m = m > q + 1 ? m - q : 1;
                }
                value = m;
                present = true;
            }
            break;
        // `present` stays false here, so a gate of 2 does not send this entry.
        case 0x04: gate = info_.mech_gate_04; break;
        case 0x05:
            gate = info_.mech_gate_05;
            present = media_ != nullptr && media_->Get_vacuum_intensity(&u16);
            if (present) {
                const int32_t v = std::min<int32_t>(u16, 168);
                // Scales the part of the table value above 1 by the percentage v: 51 at 80 gives
                // (8000 / 100 + 2) / 2 = 41, at 100 it stays 51, and at 0 it becomes 1.
                value = ((2 * (e.value - 1) * v) / 100 + 2) / 2;
            }
            break;
        case 0x82:
            gate = info_.mech_gate_82;
            present = media_ != nullptr && media_->Get_feeding_offset(&s16);
            // 71 is the centre of the range 1 to 141, so table value and offset together can shift
            // it by 70 either way; a sum of -80 gives -9 and is raised to 1.
            if (present) value = std::clamp<int32_t>(e.value + s16 + 71, 1, 141);
            break;
        case 0x84:
            gate = info_.mech_gate_84;
            // The table value is not used for this code. Cut options other than 1 and 2 are sent
            // as 0.
            value = 0;
            if (Ex(exo::AC) && cut_ != nullptr && cut_->version == 1) {
                value = cut_->cut_option == 1 || cut_->cut_option == 2 ? cut_->cut_option : 0;
                present = true;
            }
            break;
        case 0x85: {
            gate = info_.mech_gate_85;
            uint16_t eject = 0;
            present = media_ != nullptr && media_->Get_eject_roller(&eject);
            if (present) {
                // The eject roller option has precedence. The feed roller type is only a fallback:
                // it changes the value but leaves `present` false, so a gate of 2 stays closed.
                if (eject <= 3) value = eject;
            } else if (media_ != nullptr && media_->Get_feed_roller_type(&u16) && u16 <= 3) {
                value = u16;
            }
            break;
        }
        case 0x89:
            gate = info_.mech_gate_89;
            present = media_ != nullptr && media_->Get_roll_tension_mode(&u16);
            if (present && u16 <= 3) value = u16;
            break;
        case 0x8F:
            gate = info_.mech_gate_8f;
            present = media_ != nullptr && media_->Get_page_margin(&u16);
            if (present && u16 <= 2) value = u16;
            break;
        default: break;
        }
        if (Gate(gate, present)) SendCom(C::SelectMechSeq(Buf(), code, Lo(value)));
    }
}

// Sends the drying times up to the entry with kind -1, adding the media option's delay where the
// kind has one. Sums are kept to 16 bits, so a negative delay must not exceed the table time.
void CMWCmd::SendDryTimeEntries()
{
    const bool newer = Fa(mwflag::kNewLevel);
    for (const tagPRTDRYTIME &e : info_.dry_time) {
        if (e.kind == -1) break;
        // Only the low byte reaches the printer, so it alone decides which kind an entry is.
        const uint8_t kind = Lo(e.kind);
        uint16_t time = static_cast<uint16_t>(e.time);
        bool send = true;
        int16_t s16 = 0;
        // The path delay belongs to kind 0 before the new level and to kind 64 from it on. The
        // kind that does not match the level is sent with its table time and without a gate.
        if ((kind == 0 && !newer) || (kind == 64 && newer)) {
            const bool present = media_ != nullptr && media_->Get_path_delay_time(&s16);
            // The path delay counts in hundreds of the table's unit: 3 adds 300.
            if (present) time = static_cast<uint16_t>(time + 100 * s16);
            send = Gate(kind == 0 ? info_.dry_gate_0 : info_.dry_gate_64, present);
        } else if (kind == 1) {
            const bool present = media_ != nullptr && media_->Get_page_delay_time(&s16);
            if (present) time = static_cast<uint16_t>(time + s16);
            send = Gate(info_.dry_gate_1, present);
        } else if (kind == 65) {
            // No media option belongs to this kind, so only a gate of 1 sends it.
            send = Gate(info_.dry_gate_65, false);
        } else if (kind == 66) {
            // No gate applies here; the option only lengthens the time.
            if (media_ != nullptr && media_->Get_auto_dp_delay_time(&s16)) time = static_cast<uint16_t>(time + s16);
        }
        if (send) SendCom(C::SetDryTime(Buf(), kind, time));
    }
}

// The media option has precedence over the lo/hi pair, where -1 marks an absent half. Mode 1 sends
// one byte in units ten times coarser than mode 2, which sends a low and a high byte; other modes
// send nothing.
void CMWCmd::SendPaperThickness()
{
    uint16_t t = 0;
    const bool has_t = media_ != nullptr && media_->Get_paper_thickness(&t);
    const int16_t lo = info_.paper_thick_lo;
    const int16_t hi = info_.paper_thick_hi;
    if (info_.paper_thick_mode == 1) {
        if (has_t) {
            // 123 becomes 12, and anything above 150 stays at 15.
            SendCom(C::SetPaperThick(Buf(), t > 150 ? 15 : static_cast<uint8_t>(t / 10)));
        } else if (lo != -1) {
            if (hi == -1)
                SendCom(C::SetPaperThick(Buf(), Lo(lo)));
            else
                SendCom(C::SetPaperThick(Buf(), Lo((Lo(hi) * 256 + Lo(lo)) / 10)));
        }
    } else if (info_.paper_thick_mode == 2) {
        if (has_t) {
            SendCom(C::SetPaperThick2(Buf(), static_cast<uint8_t>(std::min<uint16_t>(t, 250)), 0));
        } else if (lo != -1) {
            if (hi == -1) {
                // lo alone is in the coarse unit of mode 1, hence the factor: 30 becomes 300, sent
                // as 0x2C, 0x01.
                const int32_t v = lo * 10;
                SendCom(C::SetPaperThick2(Buf(), Lo(v), Lo(v >> 8)));
            } else {
                SendCom(C::SetPaperThick2(Buf(), Lo(lo), Lo(hi)));
            }
        }
    }
}

// Passes the host's bytes on unchanged and without cmd_, so the size of that buffer does not limit
// them. They land inside the open remote block and must be valid there.
void CMWCmd::SendHostRemoteCmd()
{
    const auto *rec = static_cast<const RemoteCmdRecord *>(prt_.lpRemoteCmd);
    if (rec == nullptr || rec->data == nullptr || rec->length <= 0) return;
    spooler_->SendData(reinterpret_cast<const char *>(rec->data), static_cast<unsigned>(rec->length));
}

// Sends the top position, then the bottom one, in printer dots. cut_ must not be null; the caller
// checks it.
void CMWCmd::SendCutPositions(const tagPOINT &uf)
{
    uint8_t code;
    switch (prt_.prt_resolution.y) {
    case 360: code = 0; break;
    case 720: code = 1; break;
    case 1440: code = 2; break;
    case 2880: code = 3; break;
    // Without a code for the resolution the positions could not be expressed, so none are sent.
    default: return;
    }
    // uf.y is in tenths, so the division by 10 comes after the 64-bit product: a factor of 24 and
    // a top of 100 give 240, while dividing first would give 200.
    const uint32_t t = static_cast<uint32_t>(static_cast<int64_t>(uf.y) * cut_->top / 10);
    const uint32_t b = static_cast<uint32_t>(static_cast<int64_t>(uf.y) * cut_->bottom / 10);
    switch (cut_->cut_option) {
    case 1:
        SendCom(C::SetCutPos(Buf(), 0, 1, code, t));
        SendCom(C::SetCutPos(Buf(), 0, 0, code, b));
        break;
    case 2:
        SendCom(C::SetCutPos(Buf(), 0, 0, code, t));
        SendCom(C::SetCutPos(Buf(), 0, 0, code, b));
        break;
    case 3:
        SendCom(C::SetCutPos(Buf(), 0, 1, code, t));
        SendCom(C::SetCutPos(Buf(), 0, 2, code, b));
        break;
    default: break;
    }
}

void CMWCmd::SendStartDoc_RemoteCmd()
{
    using namespace mwflag;
    tagPOINT uf{};
    // Done before StartRemote, so an illegal resolution throws before any byte of the block is
    // sent.
    GetUSFact(&uf);
    uint8_t media_id, paper_id;
    MediaAndPaperId(&media_id, &paper_id);
    int32_t user_media = 0;
    if (media_ != nullptr) media_->Get_user_media_number(&user_media);

    SendCom(C::StartRemote(Buf()));
    if (Fa(kTimeStamp)) {
        QRF_LOCALTIME t{};
        clock_(&t);
        SendCom(C::SetTimeStamp(Buf(), t.year, Lo(t.month), Lo(t.day), Lo(t.hour), Lo(t.minute), Lo(t.second)));
    }
    // The job records come first in the block, in one of two forms.
    if (Fc(kJX))
        SendJXStartCmd();
    else
        SendJS_JU_JH_HD_StartCmd();
    // The comparison needs kMediaIdEarly set and both V3 flags clear; the V3 path below sends the
    // ID at its own place.
    if ((info_.cmd_flags_c & (kMediaIdEarly | kMechV3 | kMechV3SN04)) == kMediaIdEarly && info_.media_id_gate == 1)
        SendCom(C::SetMediaPaperID(Buf(), media_id, paper_id));
    if (user_media != 0 && info_.user_media_gate == 1)
        SendCom(C::SetUserMediaNumber(Buf(), Lo(user_media), Lo(info_.user_media_sub)));
    if (!Fa(kNewLevel)) SendCom(C::SelectPRCL2(Buf()));
    if (Fb(kDuplex)) {
        // In mode 1 DP precedes AD, and an explicit 0 for neither goes out only with a V3 flag.
        // Mode 2 needs DP and TJ together. SendEndDocDuplexAndJobEnd sets duplex back to 0.
        if (info_.duplex_mode == 1) {
            if (Ex(exo::DP))
                SendCom(C::SetDuplex(Buf(), 1));
            else if (Ex(exo::AD))
                SendCom(C::SetDuplex(Buf(), 2));
            else if (Fc(kMechV3 | kMechV3SN04))
                SendCom(C::SetDuplex(Buf(), 0));
        } else if (info_.duplex_mode == 2) {
            if (Ex(exo::DP) && Ex(exo::TJ)) SendCom(C::SetDuplex(Buf(), 1));
        }
    }
    // Pairs with SendEndDocSequence: 1 here is followed by 0 there with BR, and 3 by 2 without it.
    if (Fb(kInkRest)) SendCom(C::SetInkRest(Buf(), Ex(exo::BR) ? 1 : 3));

    if (Fa(kMechSeq)) {
        const bool v3 = Fc(kMechV3 | kMechV3SN04);
        if (v3) {
            if (Fc(kMechV3SN04) && Fc(kV3PaperPath) && info_.paper_path != -1)
                SendCom(C::SetPaperPathMode(Buf(), Lo(info_.paper_path), Lo(info_.paper_path_value)));
            SendCom(C::SelectMechSeq_04HVer3(Buf()));
            if (Fc(kMechV3SN04)) {
                // The length is brought into the range of sn04_data, so the builder is not told to
                // read past the array; a negative length becomes 0.
                const int len = std::clamp<int>(info_.sn04_length, 0, PRTINFO_SN04_SIZE);
                SendCom(C::SelectMechSeq_04H(Buf(), Lo(info_.sn04_code), static_cast<unsigned short>(len),
                                             info_.sn04_data));
                if (Fc(kAdjustFeed)) {
                    const tagPRTADJUSTFEED &a = info_.adjust_feed;
                    SendCom(C::SetAdjustFeed(Buf(), a.rsc_24000, static_cast<uint16_t>(a.rsc_24001),
                                             static_cast<uint16_t>(a.rsc_24002), a.rsc_24003));
                } else if (Fc(kAdjustFeedEx)) {
                    const tagPRTADJUSTFEEDEX &a = info_.adjust_feed_ex;
                    SendCom(C::SetAdjustFeedEx(Buf(), a.rsc_24100, a.rsc_24101, static_cast<uint16_t>(a.rsc_24102),
                                               static_cast<uint16_t>(a.rsc_24103), a.rsc_24104, a.rsc_24105));
                }
            }
            if (info_.media_id_gate == 1) SendCom(C::SetMediaPaperID(Buf(), media_id, paper_id));
            if (user_media != 0 && info_.user_media_gate == 1)
                SendCom(C::SetUserMediaNumber(Buf(), Lo(user_media), Lo(info_.user_media_sub)));
            uint16_t gap = 0;
            if (media_ == nullptr || !media_->Get_platen_gap_mode(&gap)) gap = 0;
            // kUS2On precedes kUS2Off, and PL counts only when neither flag is set.
            const uint8_t s2 = Fc(kUS2On) ? 1 : Fc(kUS2Off) ? 0 : Ex(exo::PL) ? 1 : 0;
            SendCom(C::SetUserSetting(Buf(), 0, UserSetting0()));
            SendCom(C::SetUserSetting(Buf(), 1, Lo(gap)));
            SendCom(C::SetUserSetting(Buf(), 2, s2));
        }
        SendMechSeqEntries();
        // Supplies codes 6, 7 and 9, which SendMechSeqEntries skips.
        if (!v3) {
            if (Fb(kSN06) && (info_.sn06_gate == 1 || info_.sn06_gate == 2))
                SendCom(C::SelectMechSeq(Buf(), 6, prt_.prt_resolution.x > 720 ? 1 : 0));
            if (Fb(kDuplex) && (info_.sn07_gate == 1 || info_.sn07_gate == 2)) {
                // Both gates send the duplex values, but only a gate of 1 also sends the 0 for a
                // job without DP.
                if (Ex(exo::DP))
                    SendCom(C::SelectMechSeq(Buf(), 7, Ex(exo::US) ? 2 : 1));
                else if (info_.sn07_gate == 1)
                    SendCom(C::SelectMechSeq(Buf(), 7, 0));
            }
            if (Fb(kSN09)) {
                // From the new level on, user setting 0 takes the place of sequence code 9.
                if (Fa(kNewLevel)) {
                    SendCom(C::SetUserSetting(Buf(), 0, UserSetting0()));
                } else if (info_.sn09_gate == 1 || info_.sn09_gate == 2) {
                    if (Ex(exo::T4))
                        SendCom(C::SelectMechSeq(Buf(), 9, 1));
                    else if (info_.sn09_gate == 1)
                        SendCom(C::SelectMechSeq(Buf(), 9, 0));
                }
            }
        }
    }

    for (const tagPRTUSERSETTING &u : info_.user_settings) {
        if (u.index == -1) break;
        SendCom(C::SetUserSetting(Buf(), Lo(u.index), Lo(u.value)));
    }

    if (Fa(kBanner)) SendCom(C::SetBannerMode(Buf(), Ex(exo::BR) ? 1 : Ex(exo::BL) ? 2 : 0));
    if (Fb(kSN09) || (info_.cmd_flags_a & (kBanner | kTrimBanner)) == (kBanner | kTrimBanner)) {
        uint8_t h, l;
        // -1 means the value is derived from the options. Any other value is split into high and
        // low byte: 0x1234 gives 0x12 and 0x34.
        if (info_.trim_banner == -1) {
            const bool trim = Ex(exo::TB) || Ex(exo::T4);
            h = trim ? 176 : 0;
            l = trim ? 255 : 0;
        } else {
            h = Lo(info_.trim_banner >> 8);
            l = Lo(info_.trim_banner);
        }
        SendCom(C::SetTrimBannerMode(Buf(), h, l));
    }
    // A length out of range drops the command; it is not clamped as sn04_length is.
    if (info_.custom_mode_length >= 1 && info_.custom_mode_length <= PRTINFO_CUSTOM_MODE_SIZE)
        SendCom(C::SetPrintingModeCustom(Buf(), info_.custom_mode_length, info_.custom_mode));
    if (Fb(kDryTime)) SendDryTimeEntries();
    // With kInkWithJob the ink choice is left to SendJS_JU_JH_HD_StartCmd.
    if (!Fc(kInkWithJob) && info_.ink_value != -1) SendCom(C::SetInk(Buf(), Lo(info_.ink_value)));

    if (Fa(kNewLevel)) {
        if (Fa(kBanner)) {
            SendCom(C::SetCutLineMode(Buf(), Ex(exo::CL) && !Ex(exo::TB) && !Ex(exo::T4) ? 1 : 0));
            // AC precedes CL. The next command uses the same builder for a separate choice, 0x41
            // or 0x40 by SP.
            SendCom(C::SetAutCutMode(Buf(), Ex(exo::AC) ? 1 : Ex(exo::CL) ? 2 : 0));
            SendCom(C::SetAutCutMode(Buf(), Ex(exo::SP) ? 0x41 : 0x40));
        }
        SendPaperThickness();
    } else if (Fc(kPaperThick)) {
        SendPaperThickness();
    }
    if (Fc(kPaperCheck)) SendCom(C::SetPaperChkMode(Buf(), Ex(exo::PC) ? 1 : 0));
    if ((Fa(kNewLevel) || Fc(kPaperCheck | kPaperPath)) && info_.paper_path != -1)
        SendCom(C::SetPaperPathMode(Buf(), Lo(info_.paper_path), Lo(info_.paper_path_value)));
    // These tests also guarantee the non-null cut_ that SendCutPositions needs.
    if (!Fa(kNewLevel) && Ex(exo::BR) && Ex(exo::AC) && cut_ != nullptr && cut_->version == 1) SendCutPositions(uf);
    SendHostRemoteCmd();
    SendCom(C::EndRemote(Buf()));
}

// ---------------------------------------------------------------------------------------------
// Job records.

void CMWCmd::SendJXStartCmd()
{
    SendJXStart(true);
}

// Collects the start records into one JX command. With `gated` false the gates are ignored, but
// the ink set (0x02) and copy count (0x0F) are left out altogether.
void CMWCmd::SendJXStart(bool gated)
{
    const tagJOBDATA_6 *jd = JobData();
    auto open = [&](int16_t gate) { return !gated || gate != -1; };
    JXRecords rec;
    // NJ removes the records in this block only; media information (0x19) and the error check
    // switch (0x2B) follow outside it.
    if (!Ex(exo::NJ)) {
        if (open(info_.jx_gate_01)) {
            const uint8_t start = 0x01;
            rec.Add(0x01, &start, 1);
        }
        if (gated && info_.jx_gate_02 != -1) {
            uint8_t ink[8] = {1, 1, 0, 0, 0, 0, 0, 0};
            // A set of 1 to 8 bytes replaces the default and is filled up with zeros; a missing or
            // longer set leaves the default.
            if (jd != nullptr && jd->lpInkSetData != nullptr && jd->NumInkSetData >= 1 && jd->NumInkSetData <= 8) {
                std::memset(ink, 0, sizeof ink);
                std::memcpy(ink, jd->lpInkSetData, static_cast<size_t>(jd->NumInkSetData));
            }
            rec.Add(0x02, ink, 8);
        }
        if (jd != nullptr) {
            if (open(info_.jx_gate_08)) {
                if (size_t n = Cut(jd->lpszDocName, jd->DocNameSize, 96)) rec.Add(0x08, jd->lpszDocName, n);
            }
            if (open(info_.jx_gate_20) && jd->HostNameType >= 0) {
                if (size_t n = Cut(jd->lpszHostName, jd->HostNameSize, 32)) {
                    // Type, then the four job ID bytes, low byte first, then up to 32 bytes of
                    // name. A negative type suppresses this record, but not 0x0D, which carries
                    // the host name alone.
                    uint8_t d[5 + 32];
                    d[0] = Lo(jd->HostNameType);
                    for (int i = 0; i < 4; ++i) d[1 + i] = static_cast<uint8_t>(jd->dwJobID >> (8 * i));
                    std::memcpy(d + 5, jd->lpszHostName, n);
                    rec.Add(0x20, d, n + 5);
                }
            }
            if (open(info_.jx_gate_0c)) {
                if (size_t n = Cut(jd->lpszOwnerName, jd->OwnerNameSize, 48)) rec.Add(0x0C, jd->lpszOwnerName, n);
            }
            if (open(info_.jx_gate_0d)) {
                if (size_t n = Cut(jd->lpszHostName, jd->HostNameSize, 48)) rec.Add(0x0D, jd->lpszHostName, n);
            }
        }
        if (gated && info_.jx_gate_0f != -1) {
            const int32_t copies = Ex(exo::CP) ? prt_.num_copy : 1;
            const uint8_t d[2] = {Lo(copies), Lo(copies >> 8)};
            rec.Add(0x0F, d, 2);
        }
        if (jd != nullptr) {
            if (open(info_.jx_gate_18)) {
                if (size_t n = Cut(jd->lpszVenderInfo, jd->VenderInfoSize, 40)) rec.Add(0x18, jd->lpszVenderInfo, n);
            }
            if (open(info_.jx_gate_17)) {
                if (size_t n = Cut(jd->lpszOsVerInfo, jd->OsVerInfoSize, 10)) rec.Add(0x17, jd->lpszOsVerInfo, n);
            }
        }
    }
    if (jd != nullptr) {
        if (open(info_.jx_gate_19)) {
            if (size_t n = Cut(jd->lpszMediaInfo, jd->MediaInfoSize, 10)) rec.Add(0x19, jd->lpszMediaInfo, n);
        }
        if (open(info_.jx_gate_2b) && jd->DisablePrinterErrorCheck == 1) {
            const uint8_t one = 0x01;
            rec.Add(0x2B, &one, 1);
        }
    }
    if (rec.size() > 0) SendCom(C::SetJXCommand(Buf(), static_cast<unsigned short>(rec.size()), rec.data()));
}

namespace {

// "JS" and "JU" carry two 00 bytes before the name. Names are cut to what the command buffer holds.
size_t PrefixedName(uint8_t *dst, size_t capacity, const char *name, int32_t size)
{
    // `capacity` must be at least 2. An absent name still yields the two zero bytes, so the result
    // is never below 2.
    dst[0] = 0;
    dst[1] = 0;
    const size_t n = Cut(name, size, capacity - 2);
    if (n > 0) std::memcpy(dst + 2, name, n);
    return n + 2;
}

// An "HD" field: the text in a field of fixed width filled with blanks.
void PaddedField(uint8_t *dst, size_t width, const char *text, size_t n)
{
    // A 6-byte text in a field of 10 is followed by four blanks.
    std::memset(dst, 0x20, width);
    std::memcpy(dst, text, std::min(n, width));
}

} // namespace

// Sends separate commands where SendJXStart packs records into one. Both read the same job data,
// but limits differ: the vendor and system texts are skipped here when too long, not cut.
void CMWCmd::SendJS_JU_JH_HD_StartCmd()
{
    using namespace mwflag;
    const tagJOBDATA_6 *jd = JobData();
    // Must be at least as large as the capacities passed to PrefixedName below, which come from
    // sizeof cmd_.
    uint8_t field[512];
    if (Fc(kJobRecords) && !Ex(exo::NJ)) {
        if (Fc(kInkWithJob) && info_.ink_value != -1) SendCom(C::SetInk(Buf(), Lo(info_.ink_value)));
        if (Fc(kNozzleCheck)) SendCom(C::SetNozzleCheck(Buf(), Ex(exo::NC) ? 1 : 0));
        // Tests job_ itself, not `jd`: no job structure sends empty records, while a structure for
        // which JobData() gives null sends none.
        if (job_ == nullptr) {
            const uint8_t none[2] = {0, 0};
            SendCom(C::JobStart(Buf(), none, 2));
            if (Fa(kNewLevel)) SendCom(C::JobUserName(Buf(), none, 2));
        } else if (jd != nullptr) {
            // A size of -2 suppresses the record; other sizes that are not positive send it with
            // an empty name.
            if (jd->DocNameSize != -2) {
                const size_t n = PrefixedName(field, sizeof cmd_ - 6, jd->lpszDocName, jd->DocNameSize);
                SendCom(C::JobStart(Buf(), field, static_cast<unsigned short>(n)));
            }
            if (Fc(kHostName) && jd->HostNameType >= 0) {
                if (size_t n = Cut(jd->lpszHostName, jd->HostNameSize, sizeof cmd_ - 10))
                    SendCom(C::JobHostName(Buf(), reinterpret_cast<const uint8_t *>(jd->lpszHostName),
                                           static_cast<unsigned short>(n), Lo(jd->HostNameType), jd->dwJobID));
            }
            if (Fa(kNewLevel) && jd->OwnerNameSize != -2) {
                const size_t n = PrefixedName(field, sizeof cmd_ - 5, jd->lpszOwnerName, jd->OwnerNameSize);
                SendCom(C::JobUserName(Buf(), field, static_cast<unsigned short>(n)));
            }
            if (Fc(kHD)) {
                if (jd->lpszVenderInfo != nullptr && jd->VenderInfoSize >= 1 && jd->VenderInfoSize <= 40) {
                    PaddedField(field, 40, jd->lpszVenderInfo, static_cast<size_t>(jd->VenderInfoSize));
                    SendCom(C::SetHDdata(Buf(), field, 40, 1));
                }
                if (jd->lpszOsVerInfo != nullptr && jd->OsVerInfoSize >= 1 && jd->OsVerInfoSize <= 10) {
                    PaddedField(field, 10, jd->lpszOsVerInfo, static_cast<size_t>(jd->OsVerInfoSize));
                    SendCom(C::SetHDdata(Buf(), field, 10, 2));
                }
            }
        }
    }
    // Stands outside the block above, so neither NJ nor a clear kJobRecords holds it back.
    if (Fc(kHD) && jd != nullptr && jd->version > 3 && jd->lpszMediaInfo != nullptr && jd->MediaInfoSize >= 1 &&
        jd->MediaInfoSize <= 10) {
        PaddedField(field, 10, jd->lpszMediaInfo, static_cast<size_t>(jd->MediaInfoSize));
        SendCom(C::SetHDdata(Buf(), field, 10, 4));
    }
}

void CMWCmd::SendEndDocDuplexAndJobEnd(bool ad_alone)
{
    using namespace mwflag;
    const bool dp = Ex(exo::DP);
    const bool bj = Ex(exo::BJ);
    const bool ended = bj || abort_flag != 0;
    // With ad_alone, AD is enough by itself and DP still waits for BJ or an abort; otherwise both
    // wait.
    const bool consider = ad_alone ? Ex(exo::AD) || (dp && ended) : (dp || Ex(exo::AD)) && ended;
    if (Fb(kDuplex) && consider) {
        // In mode 2 an abort alone does not reset duplex: DP and BJ must both be set.
        if (info_.duplex_mode == 1 || (info_.duplex_mode == 2 && dp && bj)) SendCom(C::SetDuplex(Buf(), 0));
    }
    if (!Ex(exo::NL)) SendCom(C::LoadDefault(Buf()));
    if (!Ex(exo::NJ)) {
        if (Fc(kJX))
            SendJXEndCmd();
        else if (Fb(kJobEnd))
            SendCom(C::JobEnd(Buf()));
    }
}

// `leave` builds the command that goes out before remote mode is entered. The usage records must
// precede the job end, and the blanks follow EndRemote because they lie outside the block. The
// flush comes last, so it covers the closing marker too.
void CMWCmd::SendEndDocSequence(uint32_t (*leave)(C::Out), bool ad_alone)
{
    using namespace mwflag;
    Marker(1);
    SendCom(leave(Buf()));
    SendCom(C::StartRemote(Buf()));
    if (Fb(kInkRest)) SendCom(C::SetInkRest(Buf(), Ex(exo::BR) ? 0 : 2));
    if (Fc(kJX)) SendJXPredictionInfoCmd();
    SendEndDocDuplexAndJobEnd(ad_alone);
    SendCom(C::EndRemote(Buf()));
    if (Fb(kTrailZeros)) SendCom(C::SendBlank(Buf(), 3));
    Marker(2);
    spooler_->Flush();
}

// Shorter form without ink rest, usage records or a duplex reset. The JX end depends on NJ and its
// gate, not on kJX.
void CMWCmd::SendReducedEndDoc(uint32_t (*leave)(C::Out))
{
    Marker(1);
    SendCom(leave(Buf()));
    SendCom(C::StartRemote(Buf()));
    // Defaults are held back only while DP is set, BJ is clear and no abort is pending.
    if (!(Ex(exo::DP) && !Ex(exo::BJ) && abort_flag == 0)) SendCom(C::LoadDefault(Buf()));
    if (!Ex(exo::NJ)) SendJXEndCmd();
    SendCom(C::EndRemote(Buf()));
    Marker(2);
    spooler_->Flush();
}

// The reset comes first, so the cut command is sent in a fresh remote block. Nothing is flushed
// here; that is left to the caller.
void CMWCmd::SendAbortCut()
{
    SendCom(C::ResetPrinter(Buf()));
    SendCom(C::StartRemote(Buf()));
    SendCom(C::SetAutCutMode(Buf(), 0x41));
    SendCom(C::EndRemote(Buf()));
}
