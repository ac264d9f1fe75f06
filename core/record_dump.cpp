// Record dumps of the engine API's log.
#include "core/record_dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/engine_records.h"

namespace qr {

namespace {

// A pointer as "0x" and its value in hexadecimal.
#define PTR "0x%" PRIxPTR

// Turns a pointer into the integer type that the PTR format expects; passing the pointer itself
// would not match that format. As a template it also takes pointers to const, void and function
// types without a cast at the call. Null comes out as 0x0.
template <typename T>
uintptr_t P(T *pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// Passing a null pointer to %s is undefined, so unsized texts go through here first. The result is
// the caller's own pointer, not a copy, and the text must end in a NUL because no length limits
// the read.
const char *S(const char *text)
{
    return text != nullptr ? text : "(null)";
}

// A text that comes with its size: never read past the size.
std::string SN(const char *text, int32_t size)
{
    // Null is tested before the size, so a null text prints "(null)" even with size 0, while a
    // present text with size 0 prints as empty.
    if (text == nullptr) return "(null)";
    // A negative size has to stop here: cast to size_t it would become a huge limit and strnlen
    // would run far past the text.
    if (size <= 0) return {};
    // The text ends at its first NUL or at the size, whichever comes first, so it need not be
    // terminated. Size 5 over the bytes "ab", NUL, "cd" gives "ab".
    return std::string(text, strnlen(text, static_cast<size_t>(size)));
}

// Collects printf-style pieces into one growing string. A dump function creates one, calls add for
// each group of lines and ends with take.
class Text {
public:
    // Appends one formatted piece of whatever length by formatting twice, first to measure and
    // then to write. In the attribute the format is argument 2 and the values start at 3, because
    // the hidden object pointer counts as argument 1; with it the compiler checks each call's
    // values against its format.
    Text &add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        // The measuring pass uses up args, so the writing pass needs its own copy, and that copy
        // must be taken before the first pass starts.
        va_list again;
        va_copy(again, args);
        // With a null buffer and size 0 nothing is written; the result is the length needed
        // without the closing NUL, or a negative number on error.
        const int len = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        // An error or an empty piece leaves the text as it was.
        if (len > 0) {
            const size_t at = text_.size();
            // One byte more than the piece is reserved because vsnprintf also writes a NUL, and
            // the second resize drops it again. With 10 characters present and a piece of 5, the
            // string grows to 16, the write starts at 10 with room for 6, and the final length is
            // 15.
            text_.resize(at + static_cast<size_t>(len) + 1);
            std::vsnprintf(text_.data() + at, static_cast<size_t>(len) + 1, format, again);
            text_.resize(at + static_cast<size_t>(len));
        }
        // Stands outside the length test because a va_copy needs its va_end on the failing path
        // too.
        va_end(again);
        return *this;
    }
    // Moves the text out instead of copying it, so it belongs at the end of a dump: afterwards the
    // content of this object is unspecified.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// The slot of one flag bit: its label when set, else as many underscores as the label has.
std::string slot(const FlagLabels &labels, uint32_t word, unsigned bit)
{
    // A bit without a label gives "__" whether it is set or not, so such a bit can be seen only in
    // the hexadecimal word printed after the slots.
    const char *label = flag_label(labels, bit);
    if (label == nullptr) return "__";
    if ((word >> bit) & 1u) return label;
    // Using the label's own width keeps the columns of two logged words aligned: a clear bit with
    // a four-letter label prints "____".
    return std::string(std::strlen(label), '_');
}

// Slots of bits high down to 0.
std::vector<std::string> slots_down(const FlagLabels &labels, uint32_t word, unsigned high)
{
    // The result has high + 1 entries and starts with the highest bit, so entry i stands for bit
    // high - i. Callers index it by fixed positions and depend on that size.
    std::vector<std::string> slots;
    // The test comes before the decrement, which lets an unsigned counter reach 0 without
    // wrapping. With high = 19 the counter starts at 20, the body sees 19 down to 0, and 20 slots
    // result.
    for (unsigned bit = high + 1; bit-- > 0;) slots.push_back(slot(labels, word, bit));
    return slots;
}

// One line of a 32-bit flag word: "name (slots) = word".
void add_flags32(Text &t, const char *name, const std::vector<std::string> &v, uint32_t word)
{
    // Reads v[0] to v[31] without a check, so the caller must pass at least 32 slots. %4x pads
    // short words with blanks to four digits and prints longer ones in full.
    t.add("%s (%s:%s:%s:%s: %s:%s:%s:%s: %s:%s:%s:%s: %s:%s:%s:%s %s:%s:%s:%s: %s:%s:%s:%s: %s:%s:%s:%s: "
          "%s:%s:%s:%s) = %4x\n",
          name, v[0].c_str(), v[1].c_str(), v[2].c_str(), v[3].c_str(), v[4].c_str(), v[5].c_str(), v[6].c_str(),
          v[7].c_str(), v[8].c_str(), v[9].c_str(), v[10].c_str(), v[11].c_str(), v[12].c_str(), v[13].c_str(),
          v[14].c_str(), v[15].c_str(), v[16].c_str(), v[17].c_str(), v[18].c_str(), v[19].c_str(), v[20].c_str(),
          v[21].c_str(), v[22].c_str(), v[23].c_str(), v[24].c_str(), v[25].c_str(), v[26].c_str(), v[27].c_str(),
          v[28].c_str(), v[29].c_str(), v[30].c_str(), v[31].c_str(), word);
}

// A rectangle's values, or "(null)".
std::string rect_values(const tagRECT *r)
{
    if (r == nullptr) return "(null)";
    // Four 32-bit values take at most 11 characters each and the punctuation 10, so 54 characters
    // and the NUL fit easily.
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d), (%d, %d)", r->left, r->top, r->right, r->bottom);
    return text;
}

} // namespace

std::string DumpPRTSTRUCT3(int32_t input_version, const tagPRTSTRUCT3_12 &ps)
{
    // The high bit 19 yields exactly the 20 slots that the mw_type line below indexes; changing
    // one means changing the other. Higher bits show up only in the hexadecimal value.
    const std::vector<std::string> mw = slots_down(kMwTypeLabels, ps.mw_type, 19);
    const std::vector<std::string> ex = slots_down(kExOptionLabels, ps.ex_option, 31);
    // 28 placeholders and the four slots added next make the 32 that add_flags32 needs. The last
    // four follow the order of the list, bits 2, 1, 0 and 3, so the final slot on that line is bit
    // 3 and not bit 0.
    std::vector<std::string> ex2(28, "__");
    for (unsigned bit : {2u, 1u, 0u, 3u}) ex2.push_back(slot(kExOption2Labels, ps.ex_option2, bit));

    Text t;
    t.add("[PRTSTRUCT3]\nversion(input) = %d\nversion(Tolvi) = %d\n", input_version, ps.version);
    t.add("src_format (0:GRAY, 1:RGB, 2:BGR, 3:XRGB, 7:RGBX) = %d\n", ps.src_format);
    t.add("prt_format (0:MONO 1:CMYK 3:CMYKcm 4:CMYKcmDY 6:CMYKcmLk 7:CMYKRVCl 8:CMYKRV 9:CMYKcmLkLLk "
          "10:CMYmkRVClpk \n             11:CMYKC2M2 12:CMYKROrCl 13:CMYKROr 14:CMYmkROrClpk 15:CMYKcmOrGr "
          "16:CMYKcmLkLLkOrGr)        = %d\n",
          ps.prt_format);
    t.add("src_resolution = (%d, %d)\nprt_resolution = (%d, %d)\n", ps.src_resolution.x, ps.src_resolution.y,
          ps.prt_resolution.x, ps.prt_resolution.y);
    t.add("src_paper_size = (%d, %d)\nsrc_print_area = (%d, %d)\nsrc_print_area_ex = (%d, %d)\n", ps.src_paper_size.x,
          ps.src_paper_size.y, ps.src_print_area.x, ps.src_print_area.y, ps.src_print_area_ex.x,
          ps.src_print_area_ex.y);
    t.add("src_margin = (%d, %d)\nmedia_type (QRDM_MEDIA) = %d\nbit_p_color = %d\nnum_copy = %d\n", ps.src_margin.x,
          ps.src_margin.y, ps.media_type, ps.bit_p_color, ps.num_copy);
    t.add("mw_type ((%s:%s:%s:%s %s:%s:%s:%s  %s:%s:%s:%s  %s:%s:%s:%s  %s:%s:%s:%s) = %4x\n", mw[0].c_str(),
          mw[1].c_str(), mw[2].c_str(), mw[3].c_str(), mw[4].c_str(), mw[5].c_str(), mw[6].c_str(), mw[7].c_str(),
          mw[8].c_str(), mw[9].c_str(), mw[10].c_str(), mw[11].c_str(), mw[12].c_str(), mw[13].c_str(), mw[14].c_str(),
          mw[15].c_str(), mw[16].c_str(), mw[17].c_str(), mw[18].c_str(), mw[19].c_str(), ps.mw_type);
    add_flags32(t, "ex_option", ex, ps.ex_option);
    t.add("printer_ID = %d\nbin_ID = %d\npaper_ID = %d\n", ps.printer_ID, ps.bin_ID, ps.paper_ID);
    // Linked records appear here only as addresses. Their contents come from their own dump
    // functions, such as DumpCUTCMD for lpCutCmdData.
    t.add("head_ID = %d, lpRemoteCmd = " PTR ", lut_format = %d, lpCutCmdData = " PTR "\n", ps.head_ID,
          P(ps.lpRemoteCmd), ps.lut_format, P(ps.lpCutCmdData));
    t.add("trim_left_margin = %d\n", ps.trim_left_margin);
    t.add("lpSBString = " PTR ", lpSBString(string) = %s\n", P(ps.lpSBString), S(ps.lpSBString));
    t.add("lpMediaOpt = " PTR "\nlpJobData = " PTR "\nlpTrimInfo = " PTR "\n", P(ps.lpMediaOpt), P(ps.lpJobData),
          P(ps.lpTrimInfo));
    t.add("out_tray_ID = %d\nlpHeadInfo = " PTR "\n", ps.out_tray_ID, P(ps.lpHeadInfo));
    add_flags32(t, "ex_option2", ex2, ps.ex_option2);
    t.add("lpszHMM_File = %s\nlpBRSData = " PTR "\nlpInkInfo_Tbl = " PTR "\n", S(ps.lpszHMM_File), P(ps.lpBRSData),
          P(ps.lpInkInfo_Tbl));
    // %x takes an unsigned int, hence the cast of quality_type.
    t.add("lpCheckFunc  = " PTR "\nlpIsv = " PTR "\nquality_type = 0x%x\n\n", P(ps.lpCheckFunc), P(ps.lpIsv),
          static_cast<unsigned>(ps.quality_type));
    return t.take();
}

std::string DumpTOLVIOPT(const tagOPTION &opt)
{
    // Both the list and its count are checked before the first entry is read; a list with NumRsc 0
    // prints "(null)" for that entry. Further entries are not printed.
    const char *first = (opt.lppszRsc_File != nullptr && opt.NumRsc >= 1) ? opt.lppszRsc_File[0] : nullptr;
    Text t;
    t.add("[TOLVIOPT]\nlpszHT_File = %s\nlpszMW_File = %s\nlppszRsc_File[0] = %s\n", S(opt.lpszHT_File),
          S(opt.lpszMW_File), S(first));
    t.add("lppszRsc_File = " PTR "\nNumRsc = %d\nlpfuncSpool = " PTR "\nhParam = " PTR "\n", P(opt.lppszRsc_File),
          opt.NumRsc, P(opt.lpfuncSpool), P(opt.hParam));
    return t.take();
}

std::string DumpCUTCMD(const tagCUTCMD &cut)
{
    Text t;
    // At most one of the three names is non-empty. Option 2 prints "2( TWOCUT )", and a value
    // outside 1 to 3 prints empty brackets after the number.
    t.add("[CUTCMD]\n version\t= %d\n cut_option\t= %d(%s%s%s)\n top\t= %d\n bottom\t= %d\n", cut.version,
          cut.cut_option, cut.cut_option == 1 ? " ONECUT " : "", cut.cut_option == 2 ? " TWOCUT " : "",
          cut.cut_option == 3 ? " PANORAMA " : "", cut.top, cut.bottom);
    return t.take();
}

std::string DumpMEDIAOPT(int32_t input_version, const tagMEDIAOPT_8 &m)
{
    // Unlike slots_down, this runs from bit 0 upwards and leaves out unlabelled bits altogether.
    // The field line below reads f[0] to f[17], so kMediaFieldLabels must label at least 18 of the
    // 32 bits, and a newly labelled bit needs its own %s and index there.
    std::vector<std::string> f;
    for (unsigned bit = 0; bit < 32; ++bit) {
        const char *label = flag_label(kMediaFieldLabels, bit);
        // A clear field is a single underscore here, not one as wide as its label.
        if (label != nullptr) f.push_back((m.field >> bit) & 1u ? label : "_");
    }
    const int32_t *d = m.multi_duty;
    Text t;
    t.add("[MEDIAOPT]\n version(input)\t= %d\n version(Tolvi)\t= %d\n", input_version, m.version);
    t.add(" field\t= %u (%s:%s:%s:%s:%s:%s:%s:%s:%s:%s:%s:%s:%s:%s:%s:%s:%s:%s)\n", m.field, f[0].c_str(), f[1].c_str(),
          f[2].c_str(), f[3].c_str(), f[4].c_str(), f[5].c_str(), f[6].c_str(), f[7].c_str(), f[8].c_str(),
          f[9].c_str(), f[10].c_str(), f[11].c_str(), f[12].c_str(), f[13].c_str(), f[14].c_str(), f[15].c_str(),
          f[16].c_str(), f[17].c_str());
    t.add(" duty\t= %d\n feeding_offset\t= %d\n path_delay_time\t= %d\n paper_thickness\t= %d\n", m.duty,
          m.feeding_offset, m.path_delay_time, m.paper_thickness);
    t.add(" vacuum_intensity\t= %d\n cutting_adjustment\t= %d\n page_delay_time\t= %d\n platen_gap_mode\t= %d\n",
          m.vacuum_intensity, m.cutting_adjustment, m.page_delay_time, m.platen_gap_mode);
    t.add(" feed_roller_type\t= %d\n auto_dp_delay_time\t= %d\n roll_tension_mode\t= %d\n num_overprint\t= %d\n",
          m.feed_roller_type, m.auto_dp_delay_time, m.roll_tension_mode, m.num_overprint);
    t.add(" auto_dp_doc_type\t= %d\n page_margin\t= %d\n top_margin\t= %d\n eject_roller\t= %d\n", m.auto_dp_doc_type,
          m.page_margin, m.top_margin, m.eject_roller);
    // The 16 in brackets is a constant that matches the sixteen indexes written out, not a count
    // taken from the record.
    t.add(" multi_duty[%d]\t= {%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d}\n", 16, d[0], d[1], d[2], d[3], d[4],
          d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
    t.add(" user_media_number\t= %d\n", m.user_media_number);
    return t.take();
}

std::string DumpJOBDATA(int32_t input_version, const tagJOBDATA_6 &j)
{
    // Bytes beyond the given count, or of a null list, print as 0.
    auto byte_at = [](const uint8_t *list, int32_t count, int32_t i) -> unsigned {
        // The null test must come first. A zero or negative count makes each index print 0, so a
        // printed 0 may be a real byte or an absent one; the count printed beside the list tells
        // which. With NumInkSetData 1 the second ink byte prints as 0.
        return (list != nullptr && i < count) ? list[i] : 0u;
    };
    const uint8_t *ink = j.lpInkSetData;
    const uint8_t *hdd = j.lpHDDOption;
    const int32_t nh = j.NumHDDOption;
    Text t;
    t.add("[JOBDATA]\n version(input)\t= %d\n version(Tolvi)\t= %d\n", input_version, j.version);
    t.add(" lpInkSetData\t= " PTR "\n NumInkSetData = %d\n InkSetData[0],InkSetData[1] = (0x%2x, 0x%2x)\n",
          P(j.lpInkSetData), j.NumInkSetData, byte_at(ink, j.NumInkSetData, 0), byte_at(ink, j.NumInkSetData, 1));
    // SN returns a temporary string whose characters live until the end of the full statement.
    // That is long enough for add, which copies them, but the c_str() pointer must not be kept in
    // a variable.
    t.add(" lpszOwnerName\t= %s\n OwnerNameSize\t= %d\n", SN(j.lpszOwnerName, j.OwnerNameSize).c_str(),
          j.OwnerNameSize);
    t.add(" lpszDocName\t= %s\n DocNameSize\t= %d\n", SN(j.lpszDocName, j.DocNameSize).c_str(), j.DocNameSize);
    t.add(" lpszHostName  = %s\n HostNameSize\t= %d\n HostNameType\t= %d\n dwJobID     \t= 0x%08x\n",
          SN(j.lpszHostName, j.HostNameSize).c_str(), j.HostNameSize, j.HostNameType, j.dwJobID);
    t.add(" lpszVenderInfo= %s\n VenderInfoSize= %d\n", SN(j.lpszVenderInfo, j.VenderInfoSize).c_str(),
          j.VenderInfoSize);
    t.add(" lpszOsVerInfo = %s\n OsVerInfoSize = %d\n", SN(j.lpszOsVerInfo, j.OsVerInfoSize).c_str(), j.OsVerInfoSize);
    t.add(" lpszMediaInfo = %s\n MediaInfoSize = %d\n", SN(j.lpszMediaInfo, j.MediaInfoSize).c_str(), j.MediaInfoSize);
    t.add(" lpHDDOption = " PTR "\n NumHDDOption = %d\n", P(j.lpHDDOption), nh);
    // Eight bytes are printed whatever the count: with NumHDDOption 3, entries 3 to 7 print as 0,
    // and entries from 8 on are left out.
    t.add(" lpHDDOption[0]-[7] = (%2xh,%2xh,%2xh,%2xh,%2xh,%2xh,%2xh,%2xh)\n", byte_at(hdd, nh, 0), byte_at(hdd, nh, 1),
          byte_at(hdd, nh, 2), byte_at(hdd, nh, 3), byte_at(hdd, nh, 4), byte_at(hdd, nh, 5), byte_at(hdd, nh, 6),
          byte_at(hdd, nh, 7));
    t.add(" DisablePrinterErrorCheck = %d\n", j.DisablePrinterErrorCheck);
    return t.take();
}

std::string DumpTRIMINFO(const tagTRIMINFO &r)
{
    Text t;
    t.add("[TRIMINFO]\n version\t= %d\n src_t4base_parea = (%d, %d)\n src_t4base_parea_ex = (%d, %d)\n"
          " layout_offset = (%d, %d)\n",
          r.version, r.src_t4base_parea.x, r.src_t4base_parea.y, r.src_t4base_parea_ex.x, r.src_t4base_parea_ex.y,
          r.layout_offset.x, r.layout_offset.y);
    return t.take();
}

std::string DumpBRSDATA(const tagBRSDATA &b)
{
    // The printer name and directory exist from version 3; an older record has none to read.
    const bool named = b.version >= 3;
    Text t;
    t.add("[BRSDATA]\n version\t= %d\n lpszBRS_File = %s\n lpszCalibFile = %s\n lpszCDG_File = %s\n", b.version,
          S(b.lpszBRS_File), S(b.lpszCalibFile), S(b.lpszCDG_File));
    // Only the address and size of the two calibration blocks are logged; their bytes are not
    // read.
    t.add(" lpRasterCalibData = " PTR "\n nRasterCalibDataSize = %d\n lpIMSCalibData = " PTR
          "\n nIMSCalibDataSize = %d\n",
          P(b.lpRasterCalibData), b.nRasterCalibDataSize, P(b.lpIMSCalibData), b.nIMSCalibDataSize);
    // The conditional keeps S from touching the two fields of an older record. Such a record
    // prints them as empty, which differs from the "(null)" of a newer record with a null pointer.
    t.add(" lpszPrinterName = %s\n lpszDirectoryPath = %s\n", named ? S(b.lpszPrinterName) : "",
          named ? S(b.lpszDirectoryPath) : "");
    return t.take();
}

std::string DumpHTSTRUCT3(int32_t input_version, const tagHTSTRUCT3_5 &h)
{
    // Only bits 1 and 0 of page_option are looked up. The two leading slots of its line are fixed
    // "__", and other set bits appear only in the hexadecimal value.
    const std::string remaining = slot(kPageOptionLabels, h.page_option, 1);
    const std::string next = slot(kPageOptionLabels, h.page_option, 0);
    Text t;
    t.add("[HTSTRUCT3]\nversion(input) = %d\nversion(Tolvi) = %d\n", input_version, h.version);
    t.add("color_correction (0:P, 2:G, 4:NONE, 5:Q_P, 6:QRGB, 7:MPHX, 10:AT, 11:AT2) = %d\ndoRotation = %d\n",
          h.color_correction, h.doRotation);
    t.add("halftone_type (0:NONE, 1:DIFF, 2:CLUST, 3:DISPERS) = %d\n", h.halftone_type);
    t.add("brightness = %d\ncontrast = %d\nsaturation = %d\n", h.brightness, h.contrast, h.saturation);
    t.add("r_strength = %d\ng_strength = %d\nb_strength = %d\ngamma = %d\nOsCMM = %d\n", h.r_strength, h.g_strength,
          h.b_strength, h.gamma, h.OsCMM);
    // These tables and lpMPHX_params are logged as addresses; DumpMPHX_PARAMS prints the contents
    // of the latter as a separate text.
    t.add("lpID_Tbl = " PTR "\nlpCalibratePro = " PTR "\nlpIwf_Tbl = " PTR "\n", P(h.lpID_Tbl), P(h.lpCalibratePro),
          P(h.lpIwf_Tbl));
    t.add("lpSMBidx_Tbl = " PTR "\nlpSMBCalibrate_Tbl = " PTR "\nlpMPHX_params= " PTR "\n", P(h.lpSMBidx_Tbl),
          P(h.lpSMBCalibrate_Tbl), P(h.lpMPHX_params));
    t.add("page_option (%s:%s:%s:%s) = %4x\nremaining_pages = %d\n", "__", "__", remaining.c_str(), next.c_str(),
          h.page_option, h.remaining_pages);
    return t.take();
}

std::string DumpMPHX_PARAMS(const MPHX_PARAMS &m)
{
    Text t;
    t.add("[MPHX_PARAMS]\nversion\t= %d\ncircle_x, circle_y = ( %d , %d )\nmono_gamma\t= %d\n", m.version, m.circle_x,
          m.circle_y, m.mono_gamma);
    t.add("mono_brightness = %d\nmono_contrast = %d\nshadow_tonality = %d\nhighlight_tonality = %d\n",
          m.mono_brightness, m.mono_contrast, m.shadow_tonality, m.highlight_tonality);
    t.add("max_od = %d\nhighlight_point = %d\n", m.max_od, m.highlight_point);
    return t.take();
}

std::string DumpBandOut(const tagRECT *clip, const tagBANDBMP *in_bmp, const tagBANDBMP *at_bmp, const tagRECT *band,
                        const tagOSDEP3 *osdep)
{
    Text t;
    t.add("lpClipRect (left, top), (right, bottom) = %s\n", rect_values(clip).c_str());
    // The bitmap may be null, so both of its lines have a "(null)" form and the number of lines
    // stays the same. The pixels themselves are not read.
    if (in_bmp != nullptr) {
        t.add("inBMP.WidthBytes = %d\ninBMP.Bits = " PTR "\n", in_bmp->WidthBytes, P(in_bmp->Bits));
    } else {
        t.add("inBMP.WidthBytes = (null)\ninBMP.Bits = (null)\n");
    }
    // The attribute bitmap is logged only when there are no extras; with extras the at_bmp
    // argument has no effect on the text.
    if (osdep == nullptr) t.add("atBMP\t\t= " PTR "\n", P(at_bmp));
    t.add("lpBandRect (left, top), (right, bottom) = %s\n", rect_values(band).c_str());
    t.add("lpOsDep = " PTR "\n", P(osdep));
    if (osdep != nullptr) {
        t.add("lpOsdep->wBandNum = %d  not use \nlpOsdep->wCMD = %d not use \nlpOsdep->dwSize = %u not use \n"
              "lpOsdep->ImageFrameSize = %u\n",
              osdep->wBandNum, osdep->wCMD, osdep->dwSize, osdep->ImageFrameSize);
    }
    return t.take();
}

std::string DumpTPINFO(const tagTPINFOSTRUCT &tp)
{
    Text t;
    t.add("[TPINFOSTRUCT]\nversion(structure version) = %d\nbAbort = %d\n", tp.version, tp.bAbort);
    return t.take();
}

void LogPRTSTRUCT3(CISVLog &log, int32_t input_version, const tagPRTSTRUCT3_12 *ps)
{
    // The null test guards the dereference, since the dump function takes a reference. The text is
    // built in full before the log object is called. The other Log functions that test for null
    // work the same way.
    if (ps != nullptr) log.Text("ZEPHAPI2::PRTSTRUCT3", DumpPRTSTRUCT3(input_version, *ps));
}

void LogTOLVIOPT(CISVLog &log, const tagOPTION *opt)
{
    if (opt != nullptr) log.Text("ZEPHAPI2::TOLVIOPT", DumpTOLVIOPT(*opt));
}

void LogCUTCMD(CISVLog &log, const tagCUTCMD *cut)
{
    if (cut != nullptr) log.Text("ZEPHAPI2::CUTCMD", DumpCUTCMD(*cut));
}

void LogMEDIAOPT(CISVLog &log, int32_t input_version, const tagMEDIAOPT_8 *media)
{
    if (media != nullptr) log.Text("ZEPHAPI2::MEDIAOPT", DumpMEDIAOPT(input_version, *media));
}

void LogJOBDATA(CISVLog &log, int32_t input_version, const tagJOBDATA_6 *job)
{
    if (job != nullptr) log.Text("ZEPHAPI2::JOBDATA", DumpJOBDATA(input_version, *job));
}

void LogTRIMINFO(CISVLog &log, const tagTRIMINFO *trim)
{
    if (trim != nullptr) log.Text("ZEPHAPI2::TRIMINFO", DumpTRIMINFO(*trim));
}

void LogBRSDATA(CISVLog &log, const tagBRSDATA *brs)
{
    // The record must carry its correct version, because DumpBRSDATA decides from it whether the
    // last two fields may be read.
    if (brs != nullptr) log.Text("ZEPHAPI2::BRSDATA", DumpBRSDATA(*brs));
}

void LogHTSTRUCT3(CISVLog &log, int32_t input_version, const tagHTSTRUCT3_5 *hs)
{
    if (hs != nullptr) log.Text("ZEPHAPI2::HTSTRUCT3", DumpHTSTRUCT3(input_version, *hs));
}

void LogMPHX_PARAMS(CISVLog &log, const MPHX_PARAMS *mphx)
{
    if (mphx != nullptr) log.Text("ZEPHAPI2::MPHX_PARAMS", DumpMPHX_PARAMS(*mphx));
}

void LogBandOut(CISVLog &log, const tagRECT *clip, const tagBANDBMP *in_bmp, const tagBANDBMP *at_bmp,
                const tagRECT *band, const tagOSDEP3 *osdep)
{
    // There is no null test because DumpBandOut accepts null for each of its pointers, so every
    // call hands a message to the log.
    log.Text("ZEPHAPI2::BandOut()", DumpBandOut(clip, in_bmp, at_bmp, band, osdep));
}

void LogTPINFO(CISVLog &log, const tagTPINFOSTRUCT *tp)
{
    // The title names the call TerminatePageEx() and not the record, as the one for BandOut()
    // does.
    if (tp != nullptr) log.Text("ZEPHAPI2::TerminatePageEx()", DumpTPINFO(*tp));
}

} // namespace qr
