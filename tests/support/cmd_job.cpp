/*
 * Fills the records a command generator reads with neutral values, so that a test sets only the
 * fields it is about. A test edits the records, calls make(), drives the generator and compares
 * sent() with expected text. make() has to come before sent(), which flushes the spooler created
 * there. The text helpers at the end build pieces of that expected text.
 */
#include "support/cmd_job.h"

#include <cstring>

#include "output/mw_cmd_prcl2_2.h"

namespace qrtest {

CmdJob::CmdJob()
{
    prt.version = 12;
    prt.prt_format = 1;
    prt.src_resolution = {360, 360};
    prt.prt_resolution = {720, 720};

    std::memset(&info, 0, sizeof info);
    info.num_planes = 4;
    info.mono_mode = static_cast<int16_t>(0x8000); // with a colour format: no colour command
    info.paper_thick_lo = -1;
    info.paper_thick_hi = -1;
    info.media_id = 3;
    info.paper_id = 7;
    info.top_margin_enable = 1;
    info.data_proc[0] = 0xFF;
    info.mech_seq[0].code = -1;
    info.dry_time[0].kind = -1;
    info.user_settings[0].index = -1;
    info.paper_path = -1;
    info.trim_banner = -1;
    info.ink_value = -1;
    info.dot_scale = 1;
    // Pointers to members let one loop set fields scattered over the record. A gate left out of
    // this table keeps the 0 from the memset instead of -1.
    static constexpr int16_t tagPRTINFOSTRUCT::*kGates[] = {
        &tagPRTINFOSTRUCT::paper_thick_mode, &tagPRTINFOSTRUCT::duplex_mode,      &tagPRTINFOSTRUCT::media_id_gate,
        &tagPRTINFOSTRUCT::jx_gate_01,       &tagPRTINFOSTRUCT::jx_gate_02,       &tagPRTINFOSTRUCT::jx_gate_0f,
        &tagPRTINFOSTRUCT::jx_gate_08,       &tagPRTINFOSTRUCT::jx_gate_20,       &tagPRTINFOSTRUCT::jx_gate_0c,
        &tagPRTINFOSTRUCT::jx_gate_0d,       &tagPRTINFOSTRUCT::jx_gate_18,       &tagPRTINFOSTRUCT::jx_gate_17,
        &tagPRTINFOSTRUCT::jx_gate_19,       &tagPRTINFOSTRUCT::jx_gate_pages,    &tagPRTINFOSTRUCT::jx_gate_dots,
        &tagPRTINFOSTRUCT::jx_gate_length,   &tagPRTINFOSTRUCT::jx_gate_2b,       &tagPRTINFOSTRUCT::mech_gate_01,
        &tagPRTINFOSTRUCT::mech_gate_08,     &tagPRTINFOSTRUCT::mech_gate_04,     &tagPRTINFOSTRUCT::mech_gate_05,
        &tagPRTINFOSTRUCT::mech_gate_82,     &tagPRTINFOSTRUCT::mech_gate_84,     &tagPRTINFOSTRUCT::mech_gate_85,
        &tagPRTINFOSTRUCT::mech_gate_89,     &tagPRTINFOSTRUCT::mech_gate_8f,     &tagPRTINFOSTRUCT::sn06_gate,
        &tagPRTINFOSTRUCT::sn07_gate,        &tagPRTINFOSTRUCT::sn09_gate,        &tagPRTINFOSTRUCT::dry_gate_0,
        &tagPRTINFOSTRUCT::dry_gate_1,       &tagPRTINFOSTRUCT::dry_gate_64,      &tagPRTINFOSTRUCT::dry_gate_65,
        &tagPRTINFOSTRUCT::user_media_gate,  &tagPRTINFOSTRUCT::psize_gate_start, &tagPRTINFOSTRUCT::psize_gate_page,
        &tagPRTINFOSTRUCT::plength_gate,     &tagPRTINFOSTRUCT::plength_gate_end,
    };
    for (auto gate : kGates) info.*gate = -1;
    info.prcl2_class = -1;
    info.prcl3_class = -1;
    info.pgcl_class = -1;
    info.image_type = -1;

    media_record.version = 8;
}

// seen_ counts the bytes already rendered, and make() doesn't reset it, so a second generator on
// the same job carries on from there. With 30 bytes rendered and 42 held, the next call renders
// the last 12.
std::string CmdJob::sent()
{
    spooler->Flush();
    const Bytes &all = fake.bytes();
    const Bytes fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return render(split_packets(fresh));
}

void CmdJob::FixedClock(QRF_LOCALTIME *now)
{
    *now = QRF_LOCALTIME{2026, 12, 0, 13, 22, 5, 9, 0};
}

// Call this before make(), which takes its copies of the records then; the trim area is passed on
// only when with_trim is set.
void example_page(CmdJob &j)
{
    j.prt.src_paper_size = {2800, 4000};
    j.prt.src_print_area = {2700, 3800};
    j.prt.src_print_area_ex = {2750, 3900};
    j.prt.src_margin = {40, 50};
    j.trim.src_t4base_parea_ex = {2600, 3700};
}

std::unique_ptr<CMWCmd_PRCL2> make_raster_level(CmdJob &job, int level)
{
    if (level == 1) return make_raster<CMWCmd_PRCL2_1>(job);
    if (level == 2) return make_raster<CMWCmd_PRCL2_2>(job);
    return make_raster<CMWCmd_PRCL2>(job);
}

// Gives the value low byte first with a blank on both sides: 2800 (0x0AF0) becomes " F0 0A 00 00
// ". Two values in a row therefore stand two blanks apart.
std::string le32_text(uint32_t v)
{
    ByteWriter w;
    w.u32le(v);
    // Appending, not const char * + string: GCC 12 at -O3 reports a false -Wrestrict on the latter.
    std::string text(" ");
    text += to_hex(w.data());
    text += ' ';
    return text;
}

std::string dim_text(uint32_t w, uint32_t l)
{
    // 08 00 is the little-endian byte count of the two 32-bit values behind it; length_text has 04
    // 00 for its single value.
    return " 1B 28 53 08 00" + le32_text(w) + le32_text(l);
}
std::string format_text(uint32_t top, uint32_t bottom)
{
    return " 1B 28 63 08 00" + le32_text(top) + le32_text(bottom);
}
std::string length_text(uint32_t n)
{
    return " 1B 28 43 04 00" + le32_text(n);
}

} // namespace qrtest
