/*
 * Drives the halftone library for a job's pages. The constructor turns the init and page records
 * into the library's image, halftone and option records, and GetZRKHandle creates instances from
 * them. A page then runs from StartPage through steps that halftone rows into the raster memory
 * and hand the lines to the output, up to EndPage. raster_counter_ and upper_skip_counter_ tie
 * these steps together: their difference is the line number that the library and the output see
 * once the blank top of the page has been skipped.
 */
#include "core/halftone_front.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bmp_format.h"
#include "core/brs_adapter.h"
#include "core/brs_dll.h"
#include "core/byte_order.h"
#include "core/debug_callback.h"
#include "core/irac_adapter.h"
#include "core/mw_cmd_link.h"
#include "core/mw_output.h"
#include "core/prcl3v1_link.h"
#include "core/tolvi_buffer.h"
#include "core/tolvi_spooler.h"
#include "core/zrk_dll.h"

namespace {

// Negative codes of this class's own. The constructor throws kUnsupported or kNoMemory as an int;
// the methods return theirs.
constexpr int kUnsupported = -204;
constexpr int kNoMemory = -205;
constexpr int kGreyLayout = -202;
constexpr int kNullSlots = -201;
constexpr int kNullHandle = -200;
constexpr int kSecondDocTypeRefused = -207;
constexpr int kColourOrderRefused = -3005;
constexpr int kDotCountNone = -30;
constexpr int kNoToneTable = -3004;

// The number minus 100 is the count of samples a pixel, so 106 has six. 102, 103 and 111 are not
// accepted.
bool DirectInkFormat(int format)
{
    return format == 101 || (format >= 104 && format <= 110) || format == 112;
}

// The calibration table a host names is outside input: the library sizes the table by the size
// word at its start, so a file that states more bytes than it holds (or fewer than its header) is
// not handed on.
bool CalibrationFileUsable(const CFILECTRL &file)
{
    constexpr uint32_t kHeaderBytes = 32;
    if (!file.IsLoaded() || file.GetSize() < static_cast<int32_t>(kHeaderBytes)) return false;
    // The length test above guarantees the four bytes read here. For a 1000-byte file, a stated
    // size from 32 to 1000 is accepted.
    const uint32_t stated = qr::LoadLE32(static_cast<const uint8_t *>(file.GetData()));
    return stated >= kHeaderBytes && stated <= static_cast<uint32_t>(file.GetSize());
}

} // namespace

// Throws an int code when the job cannot be done. The destructor does not run for a constructor
// that throws, so from the creation of converter_ on, each throw must first release what was
// allocated by hand; member objects such as calibration_file_ clean up on their own.
CHalftone::CHalftone(const tagHTINITSTRUCT *init)
    : init_(*init),
      buffer_(init->buffer),
      zrk_(init->zrk_dll),
      out_(init->output),
      cmd_(init->command_generator),
      brs_(init->correction)
{
    if (init->page != nullptr) page_ = *init->page;
    if (page_.lpMPHX_params != nullptr) mphx_ = *page_.lpMPHX_params;
    // buffer_ and zrk_ are used without a null check in most of the methods below, so their
    // absence has to end here.
    if (page_.OsCMM != 0 || buffer_ == nullptr || zrk_ == nullptr) throw kUnsupported;
    // irac_ is taken from a CMWOutput alone. With another kind of output, or none, the cast gives
    // null and the code that uses irac_ steps around it.
    if (auto *mw = dynamic_cast<CMWOutput *>(out_)) irac_ = mw->GetIRAC();

    // Format 10 and the direct ink formats fix the layout themselves. For the others colour type 0
    // means one grey sample a pixel, and otherwise the host's pixel_layout decides.
    const int format = init_.input_format;
    if (format == 10 || DirectInkFormat(format))
        layout_ = format;
    else if (init_.colour_type == 0)
        layout_ = 0;
    else
        layout_ = init_.pixel_layout;
    const int step = std::max(1, init_.sub_step);
    // The third value is the distance between the pixels the library reads, so a sub-step widens
    // it: layout 1 with step 2 gives 6 bytes. Layout 10 and the ink layouts ignore the step, which
    // LibraryColumns detects by comparing pixel_step with samples_ * s.
    switch (layout_) {
    case 0: image_ = {3, 1, step, 0, 0}, samples_ = 1; break;
    case 1:
    case 2: image_ = {3, 1, 3 * step, 0, 0}, samples_ = 3; break;
    case 3:
    case 7: image_ = {3, 1, 4 * step, 0, 0}, samples_ = 4; break;
    case 4: image_ = {4, 1, 4 * step, 0, 0}, samples_ = 4; break;
    case 10: image_ = {110, 1, 10, 0, 0}, samples_ = 10; break;
    default:
        if (!DirectInkFormat(layout_)) throw kUnsupported;
        image_ = {layout_, 1, layout_ - 100, 0, 0};
        samples_ = layout_ - 100;
        break;
    }
    image_.max_width = init_.page_width;
    // Input kind 3 takes three plane pointers a line whatever the pixel size, even for one grey
    // byte or four-byte pixels; other kinds take one a sample. PrepareStep indexes its arrays with
    // this number.
    entries_per_line_ = image_.input_kind == 3 ? 3 : samples_;

    // In this block a host value of -1 means not given: it becomes 0, or the raster buffer's own
    // depth for the output bits.
    halftone_.color_set_id = init_.colour_type;
    halftone_.media = init_.media_index;
    halftone_.sub_type = init_.halftone_subtype == -1 ? 0 : init_.halftone_subtype;
    halftone_.halftone_type = page_.halftone_type;
    halftone_.h_res = init_.prt_resolution.x;
    halftone_.v_res = init_.prt_resolution.y;
    halftone_.out_bit = init_.output_bits == -1 ? buffer_->BitsPerPixel() : init_.output_bits;
    halftone_.print_mode = init_.rsc_11030 == -1 ? 0 : init_.rsc_11030;
    halftone_.scale_code = static_cast<int32_t>(buffer_->HExpansion());
    halftone_.extra = 1;

    // The library's defaults come first, because what follows overwrites just the fields the host
    // supplies.
    zrk_->ZRK_GetDefaultValue(&option_);
    option_.gamma = page_.gamma;
    option_.brightness = page_.brightness;
    option_.contrast = page_.contrast;
    option_.saturation = page_.saturation;
    option_.red = page_.r_strength;
    option_.green = page_.g_strength;
    option_.blue = page_.b_strength;
    // Version 0 means no extended parameters were given, and the library's defaults stay in these
    // fields.
    if (mphx_.version > 0) {
        option_.circle_x = mphx_.circle_x;
        option_.circle_y = mphx_.circle_y;
        option_.mono_gamma = mphx_.mono_gamma;
        option_.mono_brightness = mphx_.mono_brightness;
        option_.mono_contrast = mphx_.mono_contrast;
        option_.shadow_tonality = mphx_.shadow_tonality;
        option_.highlight_tonality = mphx_.highlight_tonality;
        option_.max_od = mphx_.max_od;
        option_.highlight_point = mphx_.highlight_point;
    }
    // The page's own table goes before the one in the init record.
    option_.correction_ids =
        page_.lpSMBidx_Tbl != nullptr ? page_.lpSMBidx_Tbl : const_cast<void *>(init_.cid_calibration);
    // A table already in memory wins, and the page's file is then not opened at all. A loaded file
    // stays in calibration_file_ because option_ points into its bytes.
    if (init_.ims_calibration != nullptr) {
        option_.calibration_table = init_.ims_calibration;
    } else if (page_.lpSMBCalibrate_Tbl != nullptr && calibration_file_.Open(page_.lpSMBCalibrate_Tbl) == 1) {
        // An unusable file does not fail the job; it is released and the default calibration
        // setting stays.
        if (CalibrationFileUsable(calibration_file_))
            option_.calibration_table = calibration_file_.GetData();
        else
            calibration_file_.Close();
    }
    if (init_.duty_present != 0)
        for (int i = 0; i < kMaxInks; ++i) option_.duty_factor[i] = init_.duty[i];

    // Kept at 1 or more because SetHTPosition divides by it.
    bits_per_dot_ = std::max(1, buffer_->BitsPerPixel());
    bit_offset_ = static_cast<int>(buffer_->BitOffset());
    const size_t line_bytes = buffer_->BytesPerPlaneLine();
    plane_stride_ = static_cast<size_t>(buffer_->Lines()) * line_bytes;
    if (buffer_->Buffer() != nullptr)
        for (unsigned i = 0; i < std::min<unsigned>(buffer_->Lines(), kMaxRasterLines); ++i)
            raster_line_[i] = buffer_->Buffer() + i * line_bytes;

    page_length_ = init_.page_length;
    // Equal to the full page length at first, which leaves no room for an upper skip; StartPage
    // lowers it when irac_ reports a minimum.
    min_page_length_ = static_cast<int>(buffer_->GetVRatioValue(static_cast<unsigned>(page_length_)));
    line_width_ = static_cast<int>(buffer_->Width());
    // 4 marks a source with two lines for each printer line, and later code tests for exactly 4;
    // any other value counts as 2.
    lines_per_call_ = init_.lines_per_call == 4 ? 4 : 2;
    raster_lines_ = kMaxRasterLines;
    sixteen_bit_ = init_.sixteen_bit;
    grey_binarise_ = init_.grey_binarise;

    converter_ = CreateCBMPFormat(format, layout_, init_.grey_plane_mode, sixteen_bit_);
    if (converter_ == nullptr) throw kUnsupported;
    // The library walks pixels of the layout's samples (the grey-plane buffers are filled from one
    // grey byte a pixel): a band whose converted pixels are smaller would be read past every row's
    // end. Such a job is refused before any band is read.
    // Pixels without a conversion to the layout (XRGB or CMYK read as another layout's samples)
    // would print another page: refused the same way.
    if (ConvertedSamples(*converter_, format) < (init_.grey_plane_mode == 1 ? 1 : samples_) ||
        !ConvertsToLayout(format, layout_, init_.grey_plane_mode)) {
        delete converter_;
        converter_ = nullptr;
        throw kUnsupported;
    }

    // One grey byte a pixel is widened here to the layout's three or four bytes, so each line of a
    // step needs a buffer of its own.
    if (init_.grey_plane_mode == 1) {
        size_t pixel_bytes = 0;
        if (layout_ == 1 || layout_ == 2) pixel_bytes = 3;
        if (layout_ == 3 || layout_ == 4 || layout_ == 7) pixel_bytes = 4;
        if (pixel_bytes == 0) {
            delete converter_;
            throw kUnsupported;
        }
        const bool attribute = init_.attribute_mode == 2 && (init_.attribute_flags & 2) != 0 &&
                               init_.attribute_select_b == 1 && (layout_ == 3 || layout_ == 7);
        // The one extra pixel holds the padding PrepareStep writes after the row.
        const size_t pixels = static_cast<size_t>(std::max(0, line_width_)) + 1;
        for (int j = 0; j < lines_per_call_; ++j) {
            grey_buf_[j] = static_cast<uint8_t *>(std::calloc(pixels, pixel_bytes));
            if (attribute) grey_attr_[j] = static_cast<uint8_t *>(std::calloc(pixels, 1));
            if (grey_buf_[j] == nullptr || (attribute && grey_attr_[j] == nullptr)) {
                for (int k = 0; k <= j; ++k) {
                    std::free(grey_buf_[k]);
                    std::free(grey_attr_[k]);
                }
                delete converter_;
                throw kNoMemory;
            }
        }
    }
}

CHalftone::~CHalftone()
{
    // Releases what the constructor allocated. Lines that never got a grey buffer hold null, which
    // free ignores.
    delete converter_;
    for (int j = 0; j < kMaxStepLines; ++j) {
        std::free(grey_buf_[j]);
        std::free(grey_attr_[j]);
    }
}

// Forgets that dots were printed and reports the event. The argument is not read, and the line
// counters are left for StartPage to reset.
int CHalftone::ResetPage(tagHTINITSTRUCT *)
{
    printed_ = 0;
    _DEBUG_EXPORT(DEBUG_PAGE_RESET, 0, nullptr);
    return 1;
}

// Both lengths change together, as the difference between them bounds the upper skip. A minimum
// taken from irac_ is replaced too, until the next StartPage.
void CHalftone::ResetPageLength(int lines)
{
    page_length_ = lines;
    min_page_length_ = static_cast<int>(buffer_->GetVRatioValue(static_cast<unsigned>(lines)));
}

// Sorts the library's positive codes into bands: 1204 becomes -3001, 5000 becomes -3002, 6000 to
// 7999 become -3003 and the rest -3004. Zero and negative codes pass unchanged, so converting a
// code twice does no harm.
int CHalftone::ConvertZRKError(int code)
{
    if (code <= 0) return code;
    if (code < 5000) return -3001;
    if (code < 6000) return -3002;
    if (code < 8000) return -3003;
    return -3004;
}

// The listed types go through as they are, 90 becomes 11, and an unlisted one such as 3 falls back
// to 0.
int CHalftone::GetDocType(int cc)
{
    switch (cc) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 12:
    case 13:
    case 14:
    case 18: return cc;
    case 90: return 11;
    default: return 0;
    }
}

// The page's types 1 and 2 become 1 and 0, and 3 to 6 keep their number. GetZRKHandle relies on 6,
// which calls for an instance for each ink.
int CHalftone::GetZRKHtType() const
{
    switch (page_.halftone_type) {
    case 1: return 1;
    case 2: return 0;
    case 3:
    case 4:
    case 5:
    case 6: return page_.halftone_type;
    default: return 0;
    }
}

// Reads a whole-number factor out of the scale code: 3 gives 3, 0x10002 gives 2 because its upper
// half is 1, and 0 counts as 1. A code with another upper half, such as 0x20001, gives 0, which
// callers raise to 1.
int CHalftone::WholeScale() const
{
    const uint32_t code = static_cast<uint32_t>(halftone_.scale_code);
    if (code == 0) return 1;
    if (code < 0x10000) return static_cast<int>(code);
    return (code >> 16) == 1 ? static_cast<int>(code & 0xFFFF) : 0;
}

// Fills slots[0] with the main instance and, for halftone type 6, the following slots with one
// instance a channel, so the array needs channels + 1 places. A document type of -1 keeps the
// current one. When a later step fails, the instances already made stay in their slots and still
// have to be deleted.
int CHalftone::GetZRKHandle(ZRKInstance **slots, int channels, int doc_type, int second_doc_type)
{
    if (doc_type != -1) halftone_.doc_type = GetDocType(doc_type);
    if (second_doc_type != -1) {
        option_.second_doc_type = GetDocType(second_doc_type);
        if (init_.builder != nullptr) return kSecondDocTypeRefused;
    }
    int result = HalftoneInit(&slots[0]);
    if (result != 0) return result;
    // Must follow HalftoneInit: the channel instances copy halftone_ and option_, including the
    // document type that HalftoneInit may have settled on after a refusal.
    if (GetZRKHtType() == 6 && channels > 0) {
        for (int c = 0; c < channels && c < kMaxInks; ++c) {
            result = HalftoneInitInputInkEachChannel(&slots[c + 1], channels, c);
            if (result != 0) return result;
        }
    }
    // With a builder, the tone table is sent as part of creating the handles, hence before any
    // raster line. It comes from slots[0], which HalftoneInit created with the table output
    // switched on.
    if (init_.builder != nullptr) {
        result = OutputPRCL3SLUT(slots);
        if (result != 0) return result;
    }
    if (brs_ != nullptr) {
        // The engine's entry as its binding stores it: the engine the correction was started on.
        ZRK_BRS_FUNC brs{brs_->Binding()->Entries().GetCorrection, brs_->Instance()};
        zrk_->ZRK_SetBRSFunc(slots[0], &brs);
    }
    return 0;
}

// Fetches the main instance's tone table and passes it on for upload; a library failure ends it
// with nothing sent.
int CHalftone::OutputPRCL3SLUT(ZRKInstance **slots)
{
    if (slots == nullptr || slots[0] == nullptr) return kNullSlots;
    uint8_t *stream = nullptr;
    int32_t size = 0;
    const int code = zrk_->ZRK_GetSlut(slots[0], &stream, &size);
    if (code != 0) return ConvertZRKError(code);
    return SendHZRKLUTData(stream, size);
}

// Sends one upload made of a header, the raster table, the IMS table and the library's stream, in
// this order. The header states the sum of the three, so a part that is counted must also be sent:
// 200, 300 and 1000 bytes are announced as 1500.
int CHalftone::SendHZRKLUTData(const uint8_t *stream, int32_t length)
{
    if (stream == nullptr || length <= 0 || init_.spooler == nullptr) return kNoToneTable;
    const bool raster = init_.raster_slut != nullptr && init_.raster_slut_size > 0;
    const bool ims = init_.ims_slut != nullptr && init_.ims_slut_size > 0;
    // Added in 64 bits, so that the sum cannot wrap before it is compared with the limit.
    const uint64_t total = static_cast<uint64_t>(length) +
                           (raster ? static_cast<uint64_t>(init_.raster_slut_size) : 0) +
                           (ims ? static_cast<uint64_t>(init_.ims_slut_size) : 0);
    // The header's length field has 32 bits: a larger upload cannot be described.
    if (total > UINT32_MAX) return kNoToneTable;
    const PRCL3V1Command header = PRCL3V1_SlutHeader(init_.builder, 0, static_cast<uint32_t>(total));
    // An empty header sends none of the parts, since data without its header would not be
    // described; the flush still happens and the result is 0.
    if (header.length != 0 && header.data != nullptr) {
        init_.spooler->SendData(header.data, header.length);
        if (raster)
            init_.spooler->SendData(static_cast<const char *>(init_.raster_slut),
                                    static_cast<unsigned>(init_.raster_slut_size));
        if (ims)
            init_.spooler->SendData(static_cast<const char *>(init_.ims_slut),
                                    static_cast<unsigned>(init_.ims_slut_size));
        init_.spooler->SendData(reinterpret_cast<const char *>(stream), static_cast<unsigned>(length));
    }
    init_.spooler->Flush();
    return 0;
}

// The instances of this class are all created here, which gives callers one rule: after a failure
// the slot is null. The library's raw code is returned, and the callers convert it.
int CHalftone::CreateInstance(ZRKInstance **slot, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                              const ZRK_OPTION_INFO *option, int32_t kinds)
{
    *slot = nullptr;
    const int code = zrk_->ZRK_CreateInstance(slot, image, halftone, option, init_.library_context, kinds);
    // A job start that fails leaves the instance in the slot; a retry would lose it.
    if (code != 0 && *slot != nullptr) {
        zrk_->ZRK_DeleteInstance(*slot);
        *slot = nullptr;
    }
    return code;
}

// Tries the requested document types first, then a fixed list of substitutes, and keeps the first
// one the library accepts in halftone_, where later instances pick it up. When none works, the
// code of the last attempt is returned.
int CHalftone::HalftoneInit(ZRKInstance **slot)
{
    const int32_t kinds =
        init_.builder != nullptr ? (ZRK_OUTPUT_HALFTONE_DATA | ZRK_OUTPUT_SLUT) : ZRK_OUTPUT_HALFTONE_DATA;
    int code = CreateInstance(slot, &image_, &halftone_, &option_, kinds);
    if (code == 0) return 0;
    // Saved before the loop, which overwrites both fields.
    const int first = halftone_.doc_type;
    const int second = option_.second_doc_type;
    for (int candidate : {5, 0, 6, 2, 12, 13, 14, 4}) {
        // A candidate equal to both original types has just been refused and is not tried again.
        if (candidate == first && candidate == second) continue;
        halftone_.doc_type = candidate;
        // The second type follows the candidate only while one is in use; 0 stays 0.
        if (option_.second_doc_type != 0) option_.second_doc_type = candidate;
        code = CreateInstance(slot, &image_, &halftone_, &option_, kinds);
        if (code == 0) return 0;
    }
    return ConvertZRKError(code);
}

// Creates a further instance with the settings the main one ended up with. It has no list of
// substitutes, so it belongs after HalftoneInit, when the document type is settled.
int CHalftone::MakeConversionInstance(ZRKInstance **slot)
{
    const int32_t kinds =
        init_.builder != nullptr ? (ZRK_OUTPUT_HALFTONE_DATA | ZRK_OUTPUT_SLUT) : ZRK_OUTPUT_HALFTONE_DATA;
    return ConvertZRKError(CreateInstance(slot, &image_, &halftone_, &option_, kinds));
}

int CHalftone::HalftoneInitInputInkEachChannel(ZRKInstance **slot, int channels, int c)
{
    // Each channel works on its own copies of the three records, so its changes leave the main
    // instance's settings alone. The caller keeps c below kMaxInks.
    ZRK_IMAGE_INFO &image = ch_image_[c];
    image = {100 + channels, image_.bytes_per_value, image_.pixel_step, image_.attribute_step, image_.max_width};
    ch_halftone_[c] = halftone_;
    ch_option_[c] = option_;
    if (!(init_.input_format >= 101 && init_.input_format <= 112)) {
        // Channel instances receive lines the main instance has already converted and scaled.
        image.pixel_step = 1;
        // With a main width of 1000 and scale 2 the channel lines are 2000 wide; the scale code is
        // set to 1 so that they are not widened again.
        image.max_width = image_.max_width * std::max(1, WholeScale());
        ch_halftone_[c].scale_code = 1;
    }
    return ConvertZRKError(CreateInstance(slot, &image, &ch_halftone_[c], &ch_option_[c], ZRK_OUTPUT_HALFTONE_DATA));
}

// Resets the page's counters, starts the main instance and then the channel instances, and finally
// hands on the top trim as blank lines. The counters have to be reset before that, because the
// trim lines already advance them.
int CHalftone::StartPage(ZRKInstance **slots, int channels)
{
    if (slots == nullptr) return kNullSlots;
    // With no skip requested, the skip counts as finished from the start, and lines go straight to
    // the output.
    upper_skip_done_ = init_.upper_skip == 0 ? 1 : 0;
    skip_error_ = 0;
    raster_counter_ = 0;
    upper_skip_counter_ = 0;
    // -1 means no line yet; HandOn replaces it with the first one.
    lowest_ = -1;
    highest_ = 0;
    printed_ = 0;
    if (irac_ != nullptr) {
        int minimum = 0;
        if (irac_->GetMinimumLength(&minimum) == 0) min_page_length_ = minimum;
    }
    // Element 0 holds the count and the positions follow, hence one place more than the maximum.
    int32_t positions[1 + kMaxSwitchingPositions] = {};
    SwitchingPositions(positions);
    int result = zrk_->ZRK_StartPage(slots[0], positions);
    for (int c = 1; result == 0 && c <= channels && c <= kMaxInks; ++c)
        if (slots[c] != nullptr) result = zrk_->ZRK_StartPage(slots[c], positions);
    if (result != 0) return ConvertZRKError(result);
    return EmptyRasterOut(slots[0], static_cast<int>(buffer_->GetVRatioValue(static_cast<unsigned>(init_.trim_y))));
}

// A failing instance does not stop the loop, so the others are ended as well; the codes are ORed,
// and zero means that all of them succeeded.
int CHalftone::EndPage(ZRKInstance **slots, int channels)
{
    if (slots == nullptr) return kNullSlots;
    int result = 0;
    for (int c = 0; c <= channels && c <= kMaxInks; ++c)
        if (slots[c] != nullptr) result |= zrk_->ZRK_EndPage(slots[c]);
    return ConvertZRKError(result);
}

// Sums the raw counts of the instances, adds them in thousands to the caller's totals and keeps
// the raw sums in last_dot_sums_. Counts passed in taken are included, but only when at least one
// instance delivered a count. A code of -30 is passed over without being a failure; of the real
// failures the first is returned, even if other instances were counted.
int CHalftone::GetDotCount(ZRKInstance *const *handles, int count, tagSMLDATA *totals, tagSMLDATA *second, int size,
                           int inks, const uint64_t *taken)
{
    int first_failure = 0;
    uint64_t sum[ZRK_DOT_COUNT_ENTRIES] = {};
    bool counted = false;
    if (taken != nullptr)
        for (int i = 0; i < ZRK_DOT_COUNT_ENTRIES; ++i) sum[i] = taken[i];
    for (int h = 0; h < count; ++h) {
        if (handles[h] == nullptr) continue;
        uint64_t raw[ZRK_DOT_COUNT_ENTRIES] = {};
        const int code = zrk_->ZRK_GetDotCount64(handles[h], raw);
        if (code == 0) {
            for (int i = 0; i < ZRK_DOT_COUNT_ENTRIES; ++i) sum[i] += raw[i];
            counted = true;
        } else if (code != kDotCountNone && first_failure == 0) {
            first_failure = ConvertZRKError(code);
        }
    }
    // Cleared ahead of the early returns, so a read that adds nothing does not leave an earlier
    // call's sums behind.
    std::fill(std::begin(last_dot_sums_), std::end(last_dot_sums_), 0);
    if (!counted) return first_failure;
    // Thousands to the nearest, halves upward, as the library's scaled read gives them; a total
    // past 32 bits is refused as the library refuses it (nothing added).
    constexpr int32_t kCountTooLarge = 1204;
    uint32_t scaled[ZRK_DOT_COUNT_ENTRIES];
    for (int i = 0; i < ZRK_DOT_COUNT_ENTRIES; ++i) {
        // 1499 gives 1 and 1500 gives 2. Rounding the sum and not each instance's count keeps
        // small remainders: two counts of 400 make 800, hence 1.
        const uint64_t q = sum[i] / 1000 + (sum[i] % 1000 >= 500 ? 1 : 0);
        // All entries are checked before the first is added, so a refusal leaves the totals as
        // they were.
        if (q > UINT32_MAX) return first_failure != 0 ? first_failure : ConvertZRKError(kCountTooLarge);
        scaled[i] = static_cast<uint32_t>(q);
    }
    std::copy(std::begin(sum), std::end(sum), std::begin(last_dot_sums_));
    // size is in bytes and limits how many ink records the caller's arrays can take.
    const int n = std::min({inks, kMaxInks, size / static_cast<int>(sizeof(tagSMLDATA))});
    for (int i = 0; i < n; ++i)
        for (tagSMLDATA *t : {totals, second}) {
            if (t == nullptr) continue;
            // Each ink has three consecutive entries, small, medium and large, so ink 2 uses
            // entries 6, 7 and 8.
            t[i].small += scaled[3 * i];
            t[i].medium += scaled[3 * i + 1];
            t[i].large += scaled[3 * i + 2];
        }
    return first_failure;
}

int CHalftone::GetHalftoneColor(ZRKInstance *handle, int8_t *order)
{
    if (handle == nullptr) return kNullSlots;
    // Unlike the other library calls here, this one reports failure with 0.
    return zrk_->ZRK_GetOutputColorOrder(handle, order) == 0 ? kColourOrderRefused : 0;
}

int CHalftone::DeleteZRKHandle(ZRKInstance *handle)
{
    if (handle == nullptr) return kNullHandle;
    zrk_->ZRK_DeleteInstance(handle);
    return 0;
}

// Sets the columns and output pointers that CallZRKHalftone works with, so it has to come before
// the first step.
void CHalftone::SetHTPosition(int first_dot, int end_dot)
{
    first_dot_ = first_dot;
    end_dot_ = end_dot;
    const unsigned dots = buffer_->GetHConversionValue(static_cast<unsigned>(std::max(0, first_dot)), 0);
    // Position of the first dot inside its byte: 5 dots of 2 bits with no offset end at bit 10,
    // which is bit 2 of the next byte, so the shift is 1 dot.
    first_dot_shift_ =
        static_cast<int>((dots * static_cast<unsigned>(bits_per_dot_) + bit_offset_) % 8) / bits_per_dot_;
    const int planes = std::min(buffer_->Planes(), kMaxInks);
    for (int i = 0; i < kMaxRasterLines; ++i)
        for (int j = 0; j < planes; ++j)
            out_planes_[i * planes + j] = raster_line_[i] != nullptr ? raster_line_[i] + j * plane_stride_ : nullptr;
}

void CHalftone::SetBufferForRasterOut(uint8_t *const *plane_lines, int lines, int planes, size_t bytes)
{
    // Source pointers are indexed with the caller's plane count, while the copy stops at the
    // buffer's own. A null source line leaves the old contents in place, and bytes must not exceed
    // a plane line.
    const int inks = std::min(buffer_->Planes(), kMaxInks);
    for (int i = 0; i < std::min(lines, kMaxRasterLines); ++i)
        for (int j = 0; j < std::min(planes, inks); ++j)
            if (raster_line_[i] != nullptr && plane_lines[i * planes + j] != nullptr)
                std::memcpy(raster_line_[i] + j * plane_stride_, plane_lines[i * planes + j], bytes);
}

void CHalftone::InitOutBuffer()
{
    buffer_->ClearBuffer();
}

// Fills a row with blank pixels: 255 in the samples and 0 in the fourth byte, which comes first in
// format 3 and last in 7 and 8. A null buffer counts as done; 0 is returned for a format it does
// not know.
int CHalftone::ClearRasterBuf(uint8_t *buffer, uint8_t *attribute_buffer, int pixels, int format)
{
    if (buffer == nullptr) return 1;
    const size_t n = static_cast<size_t>(std::max(0, pixels));
    switch (format) {
    case 0: std::memset(buffer, 255, n); return 1;
    case 1:
    case 2:
        std::memset(buffer, 255, 3 * n);
        if (attribute_buffer != nullptr) std::memset(attribute_buffer, 0, n);
        return 1;
    case 3:
        for (size_t i = 0; i < n; ++i) std::memcpy(buffer + 4 * i, "\x00\xff\xff\xff", 4);
        return 1;
    case 7:
    case 8:
        for (size_t i = 0; i < n; ++i) std::memcpy(buffer + 4 * i, "\xff\xff\xff\x00", 4);
        return 1;
    default: return 0;
    }
}

void CHalftone::Convert(uint8_t *row, int count, int line)
{
    // A line number outside the step gets no attribute row, which keeps the index within
    // grey_attr_.
    converter_->Convert(row, count, line >= 0 && line < kMaxStepLines ? grey_attr_[line] : nullptr);
}

int CHalftone::PrepareStep(int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels)
{
    // This form uses the object's own pointer arrays, so it suits the main path; callers that run
    // at the same time pass their own.
    return PrepareStep(lines, rows, attribute_rows, pixels, in_planes_, attr_lines_);
}

int CHalftone::PrepareStep(int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels, const void **in_planes,
                           const uint8_t **attr_lines)
{
    const int e = entries_per_line_;
    for (int j = 0; j < lines; ++j) {
        for (int k = 0; k < e; ++k)
            in_planes[j * e + k] = layout_ == 0 ? rows[j] : (rows[j] != nullptr ? rows[j] + k : nullptr);
        // Input format 8 has its first and third samples the other way round; swapping the
        // pointers spares moving the pixels.
        if (init_.input_format == 8 && init_.grey_plane_mode == 0 && e >= 3)
            std::swap(in_planes[j * e], in_planes[j * e + 2]);
        attr_lines[j] = attribute_rows != nullptr ? attribute_rows[j] : nullptr;
    }
    if (grey_buf_[0] != nullptr) {
        // The grey buffers hold line_width_ pixels and one more, so a wider row is cut here.
        const int n = std::min(line_width_, pixels);
        for (int j = 0; j < lines; ++j) {
            const auto *grey = static_cast<const uint8_t *>(in_planes[j * e]);
            if (grey == nullptr) continue;
            uint8_t *out = grey_buf_[j];
            const uint8_t *attr = grey_attr_[j];
            const bool binarise = layout_ == 7 && grey_binarise_ != 0;
            for (int x = 0; x < n; ++x) {
                // Binarising keeps 255 and turns anything lower, 254 included, into 0.
                const uint8_t g = binarise ? (grey[x] == 255 ? 255 : 0) : grey[x];
                const uint8_t a = attr != nullptr ? attr[x] : 0;
                switch (layout_) {
                case 1:
                case 2: out[0] = out[1] = out[2] = g, out += 3; break;
                case 3: out[0] = a, out[1] = out[2] = out[3] = g, out += 4; break;
                case 4: out[0] = out[1] = out[2] = g, out[3] = 0, out += 4; break;
                case 7: out[0] = out[1] = out[2] = g, out[3] = a, out += 4; break;
                default: return kGreyLayout;
                }
            }
            // One blank pixel closes the row, in the extra place the constructor allocated.
            switch (layout_) {
            case 1:
            case 2: std::memcpy(out, "\xff\xff\xff", 3); break;
            case 3: std::memcpy(out, "\x00\xff\xff\xff", 4); break;
            case 4: std::memset(out, 0, 4); break;
            case 7: std::memcpy(out, "\xff\xff\xff\x00", 4); break;
            default: return kGreyLayout;
            }
            // From here the line is read from the widened copy and no longer from the caller's
            // row.
            for (int k = 0; k < e; ++k) in_planes[j * e + k] = grey_buf_[j] + k;
        }
    } else if (layout_ == 0 && grey_binarise_ == 1) {
        // With layout 0 the pointers are the caller's rows, so this changes them in place.
        for (int j = 0; j < lines; ++j) {
            auto *grey = const_cast<uint8_t *>(static_cast<const uint8_t *>(in_planes[j * e]));
            if (grey == nullptr) continue;
            for (int x = 0; x < pixels; ++x) grey[x] = grey[x] == 255 ? 255 : 0;
        }
    }
    return 0;
}

int CHalftone::CallZRKHalftone(ZRKInstance *handle, int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels)
{
    // Lines inside a skip already set (the per-ink path's blank-row scan sets it ahead of the rows)
    // are dropped when handed on; the library would refuse their negative line number. A step of
    // four source lines may start inside the skip and end past it: its pairs below the skip print.
    const bool halved = lines_per_call_ == 4;
    if (raster_counter_ < upper_skip_counter_ && (!halved || raster_counter_ + lines <= upper_skip_counter_)) return 0;
    // A source with twice the printer's lines comes in steps of four (or, at a page or band end,
    // fewer) lines that make half as many printer lines; the library halftones one or two lines a
    // step, so it gets the first line of each pair, at its printer line.
    uint8_t *pair_rows[kMaxStepLines] = {};
    uint8_t *pair_attrs[kMaxStepLines] = {};
    uint8_t **out_planes = out_planes_;
    int library_lines = lines;
    int line = raster_counter_ - upper_skip_counter_;
    uint8_t *step_attrs[kMaxStepLines] = {};
    // The loop below moves entries of grey_attr_, which owns these buffers. The copy is put back
    // before the first return that follows; otherwise the destructor would free one buffer twice
    // and lose another.
    std::copy_n(grey_attr_, kMaxStepLines, step_attrs);
    if (halved) {
        // Pairs of the step above the page's first line (the skip ends on a pair's first line).
        const int passed = line < 0 ? (1 - line) / 2 : 0;
        library_lines = static_cast<int>(buffer_->GetVConversionValue(static_cast<unsigned>(lines))) - passed;
        line = static_cast<int>(buffer_->GetVConversionValue(static_cast<unsigned>(std::max(0, line))));
        for (int j = 0; j < library_lines; ++j) {
            pair_rows[j] = rows[2 * (j + passed)];
            pair_attrs[j] = attribute_rows != nullptr ? attribute_rows[2 * (j + passed)] : nullptr;
            // The grey-plane converter left each line's attributes at the line's place in the step.
            grey_attr_[j] = step_attrs[2 * (j + passed)];
        }
        rows = pair_rows;
        attribute_rows = attribute_rows != nullptr ? pair_attrs : nullptr;
        // The lines past the skip are the step's last raster lines, where the hand-over reads them.
        out_planes += passed * std::min(buffer_->Planes(), kMaxInks);
    }
    int result = PrepareStep(library_lines, rows, attribute_rows, pixels);
    std::copy_n(step_attrs, kMaxStepLines, grey_attr_);
    if (result != 0) return result;
    int32_t flag = 0;
    const Columns columns = LibraryColumns(first_dot_, end_dot_);
    result =
        zrk_->ZRK_Halftone(handle, out_planes, &flag, in_planes_, attr_lines_[0] != nullptr ? attr_lines_ : nullptr,
                           columns.count, columns.first, library_lines, line);
    if (result != 0) return ConvertZRKError(result);
    // A non-zero flag from the library ends the skip at this step, before RasterOut hands its
    // lines on.
    if (flag != 0 && upper_skip_done_ == 0) return SkipUpperProcess(handle);
    return 0;
}

int CHalftone::CallZRKConvertColor(ZRKInstance *handle, int lines, uint8_t **rows, uint8_t **attribute_rows, int pixels,
                                   uint8_t **ink_lines, int raster_line, int skipped, int first_dot, int end_dot)
{
    // Leaving here also keeps the line number given to the library, raster_line - skipped, from
    // going negative.
    if (raster_line < skipped) return 0;
    // Conversion threads of the per-ink path call this at once, each with its own instance: the
    // planes of the step are their own.
    const void *in_planes[kMaxStepLines * kMaxInks] = {};
    const uint8_t *attr_lines[kMaxStepLines] = {};
    int result = PrepareStep(lines, rows, attribute_rows, pixels, in_planes, attr_lines);
    if (result != 0) return result;
    int32_t start = 0, length = 0;
    const Columns columns = LibraryColumns(first_dot, end_dot);
    return ConvertZRKError(zrk_->ZRK_ConvertColor(handle, ink_lines, &start, &length, in_planes,
                                                  attr_lines[0] != nullptr ? attr_lines : nullptr, columns.count,
                                                  columns.first, lines, raster_line - skipped));
}

// Runs on the per-ink workers: it reads only what stays fixed for the page.
int CHalftone::CallZRKHalftoneHT(ZRKInstance *handle, int lines, uint8_t **ink_lines, uint8_t **out_planes,
                                 int raster_line, int skipped, int first_dot, int end_dot) const
{
    if (raster_line < skipped) return 0;
    // The ink lines hold the columns the main instance converted, each widened to the scale's dots.
    Columns columns = LibraryColumns(first_dot, end_dot);
    // At scale 2, first column 10 and count 100 become 20 and 200. The direct formats are not
    // widened, matching the instances made in HalftoneInitInputInkEachChannel.
    if (!(init_.input_format >= 101 && init_.input_format <= 112)) {
        const int scale = std::max(1, WholeScale());
        columns.first *= scale;
        columns.count *= scale;
    }
    int32_t flag = 0;
    return ConvertZRKError(zrk_->ZRK_Halftone(handle, out_planes, &flag,
                                              const_cast<const void **>(reinterpret_cast<void **>(ink_lines)), nullptr,
                                              columns.count, columns.first, lines, raster_line - skipped));
}

// Turns a range of source pixels into the first column and column count the library is called
// with. The convert and halftone calls both go through here, so they agree on the columns.
CHalftone::Columns CHalftone::LibraryColumns(int first, int end) const
{
    const int s = std::max(1, init_.sub_step);
    // A negative start moves to 0 and an end before the start gives an empty range, so the count
    // cannot be negative.
    first = std::max(0, first);
    end = std::max(first, end);
    Columns columns{first, (end - first) / s};
    if (s != 1 && image_.pixel_step == samples_ * s) {
        // Column x stands for source pixels [x * s, x * s + s): a row prints the columns whose pixels
        // lie inside the work area, counted from the page's first pixel as the rows are from the band's
        // first row (the width is the work area's width / s, as for a work area from pixel 0).
        const int32_t start = (first + s - 1) / s;
        // With s = 4 and pixels 10 to 30, start is 3 and end / s is 7: columns 3 to 6, which cover
        // pixels 12 to 27.
        columns = {start, std::max(0, end / s - start)};
    }
    // Halving makes one dot of columns 2i and 2i + 1, and the library takes whole pairs only: an odd
    // first column takes its pair's partner in, an odd last column (half a dot, past the page's last
    // whole dot at the right edge) is left out.
    if (buffer_ != nullptr && buffer_->HConversionCode() == -1) {
        // Continuing with columns 3 to 6: last is 7, first becomes 2 and the count 5 is cut to 4,
        // leaving columns 2 to 5.
        const int32_t last = columns.first + columns.count;
        columns.first &= ~1;
        columns.count = std::max(0, last - columns.first) & ~1;
    }
    return columns;
}

// Goes back from the library's columns to the source pixels they stand for: columns 3 to 6 at s =
// 4 give the range 12 to 28, its end exclusive. No columns give an empty range at 0.
CHalftone::Pixels CHalftone::ColumnPixels(int first, int end) const
{
    const Columns columns = LibraryColumns(first, end);
    if (columns.count <= 0) return {0, 0};
    const int s = std::max(1, init_.sub_step);
    const int pixels = s != 1 && image_.pixel_step == samples_ * s ? s : 1;
    return {columns.first * pixels, (columns.first + columns.count) * pixels};
}

// Decides whether a step may still belong to the upper skip, and returns how many lines remain to
// be counted or handed on. The skip must leave min_page_length_ lines of the page.
int CHalftone::CalcSkipVPos(ZRKInstance *handle, int lines)
{
    if (upper_skip_done_ != 0) return lines;
    const int length = static_cast<int>(buffer_->GetVRatioValue(static_cast<unsigned>(page_length_)));
    if (static_cast<int64_t>(length) >= int64_t{min_page_length_} + upper_skip_counter_ + lines) return lines;
    const int old = upper_skip_counter_;
    // With length 1000, minimum 900, 98 lines skipped and 4 coming, the skip is capped at 100 and
    // 4 + 98 - 100 = 2 lines are returned. If the skip had already passed the cap, the result is
    // larger than lines.
    upper_skip_counter_ = std::max(0, length - min_page_length_);
    raster_counter_ = upper_skip_counter_;
    // The result may be dropped here because a failure is also kept in skip_error_, which
    // PassUpperSkip collects.
    SkipUpperProcess(handle);
    return lines + old - upper_skip_counter_;
}

int CHalftone::CalcSkipVPosMT(ZRKInstance *handle)
{
    const int length = static_cast<int>(buffer_->GetVRatioValue(static_cast<unsigned>(page_length_)));
    if (upper_skip_done_ != 0) return length;
    // Here the skip has been counted ahead of the rows, so it is capped in one go: 150 lines with
    // length 1000 and minimum 900 become 100. raster_counter_ stays, and HandOn later drops the
    // lines above the skip.
    if (static_cast<int64_t>(length) < int64_t{min_page_length_} + upper_skip_counter_)
        upper_skip_counter_ = std::max(0, length - min_page_length_);
    return SkipUpperProcess(handle);
}

void CHalftone::SwitchingPositions(int32_t *positions) const
{
    positions[0] = 0;
    if (irac_ == nullptr) return;
    if (irac_->GetSwitchingPosition(positions) != 0) positions[0] = 0;
    // The count is limited to what the callers' arrays of 1 + kMaxSwitchingPositions can hold.
    positions[0] = std::clamp(positions[0], 0, kMaxSwitchingPositions);
}

int CHalftone::ResetSwitchingPositions(ZRKInstance *const *handles, int count)
{
    int32_t positions[1 + kMaxSwitchingPositions] = {};
    SwitchingPositions(positions);
    for (int i = 0; i < count; ++i) {
        if (handles[i] == nullptr) continue;
        // Stops at the first refusal, so the instances after it keep their old positions.
        const int r = ConvertZRKError(zrk_->ZRK_ResetSwitchingPos(handles[i], positions));
        if (r != 0) return r;
    }
    return 0;
}

// Ends the upper skip and tells the parties concerned how many printer lines were left out: the
// command stream, irac_, the correction and the library instance. The later steps run even when
// one fails, and the first failure is returned.
int CHalftone::SkipUpperProcess(ZRKInstance *handle)
{
    if (upper_skip_done_ != 0) return 0;
    // Set before the calls, so the skip is announced once a page even if one of them fails.
    upper_skip_done_ = 1;
    if (out_ == nullptr) return 0;
    // The skip counts the lines handed on, which are source lines where two make a printer line.
    const int skipped = lines_per_call_ == 4
                            ? static_cast<int>(buffer_->GetVConversionValue(static_cast<unsigned>(upper_skip_counter_)))
                            : upper_skip_counter_;
    if (skipped != 0 && cmd_ != nullptr) MWCmd_UpperSkip(cmd_, skipped, init_.top_skip_mode != 0 ? 1 : 0);
    int result = 0;
    // Comes before SwitchingPositions below, so that irac_ already knows the skip when it is asked
    // for its positions.
    if (irac_ != nullptr) result = irac_->SetSkipLength(skipped);
    if (brs_ != nullptr) {
        const int r = brs_->ResetPageBRS(skipped);
        if (result == 0) result = r;
    }
    int32_t positions[1 + kMaxSwitchingPositions] = {};
    SwitchingPositions(positions);
    const int r = ConvertZRKError(zrk_->ZRK_ResetSwitchingPos(handle, positions));
    if (result == 0) result = r;
    // Keeps the first failure for TakeSkipError, since not all callers look at the return value.
    if (result != 0 && skip_error_ == 0) skip_error_ = result;
    return result;
}

// Gives a step's lines to the output, as dots from the raster memory or as blank lines, and then
// moves the page counters. Lines above the end of the skip are counted but not sent.
int CHalftone::HandOn(int lines, bool dots)
{
    int result = 0;
    const int first = raster_counter_;
    const int drop = std::clamp(upper_skip_counter_ - first, 0, lines);
    const int send = lines - drop;
    if (out_ != nullptr && send > 0) {
        const unsigned position = static_cast<unsigned>(first + drop - upper_skip_counter_);
        if (dots) {
            // The dropped lines are converted to printer lines to find the first raster line to
            // send; the cap keeps the pointer inside raster_line_.
            const unsigned skip_lines = std::min<unsigned>(buffer_->GetVConversionValue(drop), kMaxRasterLines - 1);
            result = out_->RasterOut(buffer_->GetVConversionValue(send), buffer_->GetVConversionValue(position),
                                     raster_line_ + (drop > 0 ? skip_lines : 0), static_cast<unsigned>(plane_stride_));
            printed_ = 1;
        } else {
            result = out_->EmptyRasterOut(static_cast<unsigned>(send), position);
        }
    }
    // The counters move on even when the output fails, and they include dropped lines, so lowest_
    // and highest_ span all lines that passed through.
    raster_counter_ += lines;
    if (lowest_ < 0 || first < lowest_) lowest_ = first;
    highest_ = std::max(highest_, raster_counter_ - 1);
    return result;
}

// Reading clears the error, so one failed skip is reported once and does not fail later steps.
int CHalftone::TakeSkipError()
{
    const int e = skip_error_;
    skip_error_ = 0;
    return e;
}

// Returns the number of lines to hand on, or -1 when there are none: either *result holds an
// error, or it is 0 and the skip has absorbed the lines.
int CHalftone::PassUpperSkip(ZRKInstance *handle, int lines, int *result)
{
    const int n = CalcSkipVPos(handle, lines);
    *result = TakeSkipError();
    if (*result != 0) return -1;
    if (upper_skip_done_ == 0) {
        // Both counters advance by the same amount, so the line number, which is their difference,
        // stays 0 while the skip lasts.
        upper_skip_counter_ += n;
        raster_counter_ += n;
        return -1;
    }
    return n;
}

int CHalftone::RasterOut(ZRKInstance *handle, int lines)
{
    int result = 0;
    const int n = PassUpperSkip(handle, lines, &result);
    if (n < 0) return result;
    // A capped skip hands back lines it had already passed over; they were blank, and the raster
    // memory holds only this step's lines.
    if (n > lines) {
        // With a step of 4 lines and n = 24, the first 20 go out blank and the last 4 carry the
        // dots.
        result = HandOn(n - lines, false);
        if (result != 0) return result;
    }
    return HandOn(std::min(n, lines), true);
}

int CHalftone::EmptyRasterOut(ZRKInstance *handle, int lines)
{
    if (lines <= 0) return 0;
    int result = 0;
    // Read before PassUpperSkip, which may end the skip; comparing the two states is how the case
    // below is recognised.
    const bool skipping = upper_skip_done_ == 0;
    const int n = PassUpperSkip(handle, lines, &result);
    if (n < 0) return result;
    if (!skipping || upper_skip_done_ == 0 || out_ == nullptr) return HandOn(n, false);
    // The page's shortest length ended the skip inside these blank lines. Had they been halftoned
    // white, the lines after the skip would reach the output as raster lines without dots (the
    // page's last raster counts them, and a page without one ends otherwise): they go so here too,
    // a step's lines at a time through the cleared raster memory.
    InitOutBuffer();
    // For n = 5 and two lines a call, the steps are 2, 2 and 1; a failing step ends the loop.
    for (int at = 0; at < n && result == 0; at += lines_per_call_)
        result = HandOn(std::min(lines_per_call_, n - at), true);
    return result;
}
