#include "core/irac_adapter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/debug_callback.h"
#include "core/engine_errors.h"
#include "core/engine_services.h"
#include "core/irac_dll.h"
#include "core/rsc_dll.h"
#include "core/tolvi_buffer.h"

namespace {

constexpr int32_t kEngineResourceType = 4000;
constexpr int32_t kDefaultEngineResourceId = 16384;
constexpr int32_t kModelResourceId = 256;
constexpr unsigned kContainerHeaderBytes = 9;

// The engine learns the model resource's size only from its container header, so a stored entry
// that is shorter than its header says must not reach it.
bool HoldsWholeContainer(const uint8_t *block, unsigned len)
{
    if (len < kContainerHeaderBytes) return false;
    const uint64_t payload = static_cast<uint64_t>(block[6]) | static_cast<uint64_t>(block[8]) << 8 |
                             static_cast<uint64_t>(block[5]) << 16 | static_cast<uint64_t>(block[7]) << 24;
    return kContainerHeaderBytes + payload <= len;
}

// The engine's decoder needs only the memory services.
const QRF_COMMON kDecodeServices = QRF_MemoryServices();

// A new block with the engine resource in data: decoded when asked and the engine recognises a
// packed container, else a copy of the stored bytes.
void *DecodeEngineResource(CIRACDLL &dll, const QRF_COMMON *services, const void *data, unsigned len, unsigned *out_len,
                           int decompress)
{
    if (out_len != nullptr) *out_len = 0;
    if (data == nullptr) return nullptr;
    const auto *bytes = static_cast<const uint8_t *>(data);
    uint32_t size = 0;
    if (decompress && dll.IRAC_GetResourceDataSize(bytes, len, &size) == 0) {
        // The engine accepts the container: anything but its decoded form would be misread, so a
        // failure to make it is a failure of the fetch.
        if (size == 0 || size > INT32_MAX) return nullptr;
        auto *block = static_cast<uint8_t *>(Mem_Alloc(static_cast<int32_t>(size)));
        if (block == nullptr) return nullptr;
        if (dll.IRAC_DecompressResource(bytes, len, block, size, nullptr, services) != 0) {
            Mem_Free(block);
            return nullptr;
        }
        if (out_len != nullptr) *out_len = size;
        return block;
    }
    if (len == 0 || len > INT32_MAX) return nullptr;
    void *copy = Mem_Alloc(static_cast<int32_t>(len));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, data, len);
    if (out_len != nullptr) *out_len = len;
    return copy;
}

} // namespace

CIRAC::CIRAC(const tagIRACINITSTRUCT *init)
    : dll_(init != nullptr ? init->irac_dll : nullptr),
      buffer_(init != nullptr ? init->buffer : nullptr),
      trim_x_(init != nullptr ? init->trim_x : 0),
      trim_y_(init != nullptr ? init->trim_y : 0),
      br_(init != nullptr ? init->br : 0),
      t4_(init != nullptr ? init->t4 : 0),
      tray_279_(init != nullptr ? init->tray_279 : 0),
      banner_(init != nullptr ? init->banner : 0),
      top_margin_enable_(init != nullptr ? init->top_margin_enable : 0),
      ink_info_(init != nullptr ? init->lpInkInfo_Tbl : nullptr),
      bits_per_pixel_(init != nullptr ? init->bits_per_pixel : 0)
{
    if (init == nullptr || dll_ == nullptr || buffer_ == nullptr) throw ENGINE_ILLEGAL_PARAMETER;

    option_.flags = kOptionFlags | (init->bs ? kOptionBS : 0);

    identifier_.mode_key_byte = static_cast<uint8_t>(init->engine_key & 0xFF);
    identifier_.paper_source = top_margin_enable_ == 1 ? 3 : 1;
    identifier_.version = 1;
    identifier_.sub_version = 4;
    identifier_.mode_key = init->engine_key;

    print_data_.line_bytes = static_cast<int32_t>(buffer_->BytesPerPlaneLine());
    print_data_.page_length = t4_ ? static_cast<int32_t>(kEndlessPageLength) : GetPageLength(init->page_length);
    page_length_ = print_data_.page_length;
    print_data_.plane_count = static_cast<int16_t>(buffer_->Planes());

    option_.head_correction = init->head_byte;
    SetPixelShift(pixel_shift_, init->pixel_shift);
    option_.pixel_shift = pixel_shift_;

    services_ = QRF_MemoryServices();
    services_.send_data = init->send_data;
    services_.send_context = init->spooler;
    services_.get_resource = IRAC_QRF_GetResource;
    services_.model_resource_context = init->resource_reader;
    services_.free_resource = IRAC_QRF_FreeResource;
    services_.stream_resource_context = init->resource_reader;

    left_offset_ = GetLeftOffset(buffer_->Margin(), static_cast<unsigned>(trim_x_));
    reader_ = init->resource_reader;
    if (reader_ != nullptr) reader_->SetIRAC(this);
}

CIRAC::~CIRAC()
{
    EndJob();
    // The reader outlives the adapter; it must not decode through a deleted one.
    if (reader_ != nullptr && reader_->GetIRAC() == this) reader_->SetIRAC(nullptr);
}

int CIRAC::StartJob()
{
    DebugExportRecord(DEBUG_IRAC_IDENTIFIER, &identifier_);
    DebugExportRecord(DEBUG_IRAC_PRINT_DATA, &print_data_);
    DebugExportRecord(DEBUG_IRAC_OPTION, &option_);
    int32_t result = dll_->IRAC_StartJob(&handle_, &identifier_, &print_data_, &option_, &value_, &services_);
    if (result == 0) dll_->IRAC_GetValue(handle_, IRAC_VALUE_USE_HEAD, &use_head_);
    return ConvertIRACError(result);
}

int CIRAC::StartPage(CHalftoneColorSource *band_driver)
{
    first_raster_ = ~0u;
    last_end_ = 0;
    if (band_driver != nullptr) {
        int result = band_driver->GetHalftoneColor(halftone_colours_);
        if (result != 0) return result;
    }
    return ConvertIRACError(dll_->IRAC_StartPage(handle_, left_offset_, halftone_colours_));
}

int CIRAC::RasterOut(unsigned count, unsigned first_raster, unsigned char **lines, unsigned stride)
{
    raster_.lines = lines;
    raster_.stride = stride;
    raster_.count = static_cast<int16_t>(count);
    raster_.first_raster = static_cast<int32_t>(first_raster);
    int32_t result = dll_->IRAC_DrawData(handle_, &raster_);
    if (result == 0) {
        last_end_ = first_raster + count;
        if (first_raster < first_raster_) first_raster_ = first_raster;
    }
    return ConvertIRACError(result);
}

int CIRAC::EndPage(int abort)
{
    if (abort) {
        dll_->IRAC_AbortJob(handle_);
        handle_ = nullptr;
        use_head_ = nullptr;
        return 0;
    }
    return ConvertIRACError(dll_->IRAC_EndPage(handle_));
}

int CIRAC::EndJob()
{
    if (handle_ != nullptr) {
        dll_->IRAC_EndJob(handle_);
        handle_ = nullptr;
        use_head_ = nullptr;
    }
    return 0;
}

void CIRAC::SetFormatCut(int32_t rasters, bool skip_moves_page)
{
    format_rasters_ = rasters;
    skip_moves_page_ = skip_moves_page;
    // The engine judges every page at the length it starts with, before the job can set another:
    // a cut page starts at the cut, which is the most it prints, and not at the whole page, which
    // it never prints (and which a model may be unable to print).
    if (rasters >= 0 && rasters < page_length_) print_data_.page_length = rasters;
}

int64_t CIRAC::FormatEnd(int skip) const
{
    if (format_rasters_ < 0) return INT64_MAX;
    return int64_t{format_rasters_} - (skip_moves_page_ ? 0 : std::max(0, skip));
}

int CIRAC::SetSkipLength(int skip)
{
    const int32_t whole = static_cast<int32_t>(static_cast<uint32_t>(page_length_) - static_cast<uint32_t>(skip));
    // A cut page prints no further than its cut: its length after the skip is judged there. An
    // engine page is never shorter than the engine's shortest: below it the page keeps the whole
    // length after the skip, and the output drops what lies past the cut.
    const int64_t end = FormatEnd(skip);
    const int32_t length = end < whole ? static_cast<int32_t>(std::max<int64_t>(0, end)) : whole;
    constexpr int32_t kBelowMinimumLength = 82;
    int32_t result = dll_->IRAC_SetValue(handle_, IRAC_SET_LENGTH, &length);
    if (result == kBelowMinimumLength && length != whole)
        result = dll_->IRAC_SetValue(handle_, IRAC_SET_LENGTH, &whole);
    if (result == 0) skip_length_ = skip;
    return ConvertIRACError(result);
}

int CIRAC::GetMinimumLength(int *out)
{
    // An engine that does not report a length leaves "no minimum".
    if (out != nullptr) *out = INT_MAX;
    return ConvertIRACError(dll_->IRAC_GetValue(handle_, IRAC_VALUE_MINIMUM_LENGTH, out));
}

int CIRAC::GetSwitchingPosition(int *out)
{
    IRACS_SWITCHING_POSITION record{};
    int32_t result = dll_->IRAC_GetValue(handle_, IRAC_VALUE_SWITCHING_POSITION, &record);
    if (record.positions != nullptr && out != nullptr) {
        const int32_t count = record.count > 0 ? record.count : 0;
        out[0] = count;
        for (int32_t i = 0; i < count; ++i) out[1 + i] = record.positions[i];
    }
    return ConvertIRACError(result);
}

int CIRAC::GetUseHead(IRACS_USE_HEAD **out)
{
    return ConvertIRACError(dll_->IRAC_GetValue(handle_, IRAC_VALUE_USE_HEAD, out));
}

int CIRAC::GetPageLength(int lines) const
{
    return static_cast<int>(buffer_->GetVRatioValue(static_cast<unsigned>(lines)));
}

int CIRAC::GetLeftOffset(unsigned margin, unsigned trim_x) const
{
    return static_cast<int>(buffer_->GetHConversionValue(margin + trim_x, 0));
}

void CIRAC::SetPixelShift(int8_t *shifts, const char *text)
{
    std::memset(shifts, 0, 32);
    if (text == nullptr) return;
    const size_t length = std::strlen(text);
    if (length < 4) return;
    size_t count = (length - 3) / 2;
    if (count > 32) count = 32;
    for (size_t j = 0; j < count; ++j) {
        const char pair[3] = {text[3 + 2 * j], text[4 + 2 * j], '\0'};
        shifts[j] = static_cast<int8_t>(std::atoi(pair));
    }
}

void *CIRAC::GetIracResource(const void *data, unsigned len, unsigned *out_len, int decompress)
{
    return DecodeEngineResource(*dll_, &services_, data, len, out_len, decompress);
}

int CIRAC::FreeIracResource(void *block)
{
    return Mem_Free(block);
}

bool CIRAC::StoredResourceUsable(int32_t id, int32_t type, const void *data, uint32_t size)
{
    if (static_cast<uint16_t>(type) != kEngineResourceType || static_cast<uint16_t>(id) != kModelResourceId) {
        return true;
    }
    // A coded container decodes to exactly its stated length; a stored plain one must hold it.
    const auto *stored = static_cast<const uint8_t *>(data);
    return size >= kContainerHeaderBytes && (stored[4] == 1 || HoldsWholeContainer(stored, size));
}

void *CIRAC::DecodeWithoutAdapter(const void *data, unsigned len, unsigned *out_len, int decompress)
{
    try {
        CIRACDLL dll("");
        return DecodeEngineResource(dll, &kDecodeServices, data, len, out_len, decompress);
    } catch (int) {
        if (out_len != nullptr) *out_len = 0;
        return nullptr;
    }
}

void *IRAC_QRF_GetResource(void *reader, int32_t id)
{
    if (reader == nullptr) return nullptr;
    unsigned size = 0;
    return static_cast<CRscDLL *>(reader)->GetIracResource(id == 0 ? kDefaultEngineResourceId : id, kEngineResourceType,
                                                           &size, 1);
}

int32_t IRAC_QRF_FreeResource(void *reader, void *resource)
{
    if (reader == nullptr) return 0;
    return static_cast<CRscDLL *>(reader)->FreeIracResource(resource);
}

// The exported name belongs to the default services, whose resource fetch hands back its context:
// there is nothing to release, and the context is the host's own, never a reader of this library.
extern "C" int32_t QRF_FreeResource(void *, void *)
{
    return 0;
}
