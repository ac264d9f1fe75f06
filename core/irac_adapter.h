// The raster pass engine's driver on the job side: builds the engine's records from the job's
// set-up record, starts and ends its job and pages, forwards rasters, queries and sets values,
// maps its status codes and decompresses its resources.
#ifndef QRELL_CORE_IRAC_ADAPTER_H
#define QRELL_CORE_IRAC_ADAPTER_H

#include <cstddef>
#include <cstdint>

#include "irac.h"

class CIRACDLL;
class CMWCmd;
class CRscDLL;
class CTolviBuffer;
class CTolviSpooler;

// The raster engine's set-up record (21 words), built by the raster back end's job set-up.
struct tagIRACINITSTRUCT {
    int32_t width;            // print width in source pixels
    int32_t page_length;      // in source lines
    CTolviSpooler *spooler;   // the data sink's context
    QRF_SendDataFn send_data; // TVSpoolerSendDataIRAC
    CIRACDLL *irac_dll;
    CRscDLL *resource_reader; // context of the engine's resource fetch
    CTolviBuffer *buffer;     // the job's resolution buffer
    int8_t head_byte;         // head-column correction
    const char *pixel_shift;  // pixel-shift text, or null
    int32_t trim_x;
    int32_t trim_y;
    int32_t t4; // ex_option bit 16
    int32_t br; // ex_option bit 0
    int32_t tray_279;
    int32_t banner;
    int32_t bs;          // ex_option bit 9
    uint32_t engine_key; // packed print-mode key
    CMWCmd *command_generator;
    void *lpInkInfo_Tbl;
    int32_t bits_per_pixel;
    int32_t top_margin_enable;
};

#if defined(__i386__)
static_assert(sizeof(tagIRACINITSTRUCT) == 84, "tagIRACINITSTRUCT is 21 words");
#endif

// The raster engine's resource services. The context is the job's resource reader: a fetch returns
// a private copy of engine resource id (entry 16384 for id 0) of type 4000, decompressed through
// the adapter; null for a null reader or a missing or undecodable entry.
void *IRAC_QRF_GetResource(void *reader, int32_t id);
// Releases a copy made by IRAC_QRF_GetResource; 0 for a null reader.
int32_t IRAC_QRF_FreeResource(void *reader, void *resource);

// What a page start needs of the band driver: the page's 32 halftone-colour bytes.
class CHalftoneColorSource {
public:
    virtual ~CHalftoneColorSource() = default;
    // 0, or a code that the page start returns unchanged.
    virtual int GetHalftoneColor(int8_t *colours) = 0;
};

class CIRAC {
public:
    static constexpr uint32_t kEndlessPageLength = IRAC_PAGE_LENGTH_ENDLESS;
    static constexpr uint32_t kOptionFlags = 0x10;
    static constexpr uint32_t kOptionBS = 0x1;

    // Throws "Illegal Parameter Exception" without a set-up record, binding or resolution buffer.
    explicit CIRAC(const tagIRACINITSTRUCT *init);
    virtual ~CIRAC();
    CIRAC(const CIRAC &) = delete;
    CIRAC &operator=(const CIRAC &) = delete;

    int StartJob();
    int StartPage(CHalftoneColorSource *band_driver);
    int RasterOut(unsigned count, unsigned first_raster, unsigned char **lines, unsigned stride);
    int EndPage(int abort);
    int EndJob();

    // A page cut at its format's bottom: `rasters` (negative: no cut) count from the format's top;
    // a top skip that is not fed (the top-skip mode) moves the page up by the rasters it passes
    // over, so that they no longer count. Given before the engine's job starts.
    void SetFormatCut(int32_t rasters, bool skip_moves_page);
    int32_t FormatRasters() const { return format_rasters_; }
    // The first raster past the format's bottom, counted from the end of a top skip of `skip`
    // (INT64_MAX without a cut).
    int64_t FormatEnd(int skip) const;
    // The page's rasters, where its engine page may start shorter (at the cut).
    int32_t WholePageLength() const { return page_length_; }
    int SetSkipLength(int skip);
    int GetMinimumLength(int *out);
    int GetSwitchingPosition(int *out);
    int GetUseHead(IRACS_USE_HEAD **out);

    int GetPageLength(int lines) const;
    int GetLeftOffset(unsigned margin, unsigned trim_x) const;
    int GetPaperSource() const { return identifier_.paper_source; }
    static void SetPixelShift(int8_t *shifts, const char *text);
    static int ConvertIRACError(int code) { return code > 0 ? -(2000 + code) : code; }

    // A new block owned by the caller (free it with FreeIracResource), or null.
    void *GetIracResource(const void *data, unsigned len, unsigned *out_len, int decompress);
    int FreeIracResource(void *block);
    // The same for a resource reader that no adapter has registered with: decoded with the
    // engine's decoder and the memory services alone.
    static void *DecodeWithoutAdapter(const void *data, unsigned len, unsigned *out_len, int decompress);
    // False for a stored entry the engine would misread: the model resource (id 256 of type 4000)
    // sizes itself by its container header alone, so a plain container must hold what it states.
    static bool StoredResourceUsable(int32_t id, int32_t type, const void *data, uint32_t size);

    // Read by the job object and by tests.
    const IRACS_IDENTIFIER &Identifier() const { return identifier_; }
    const IRACS_PRINTDATA_INFO &PrintDataInfo() const { return print_data_; }
    const IRACS_OPTION &Option() const { return option_; }
    const IRACS_VALUE &Value() const { return value_; }
    const QRF_COMMON &Services() const { return services_; }
    const int8_t *PixelShifts() const { return pixel_shift_; }
    const int8_t *HalftoneColours() const { return halftone_colours_; }
    IRACS_USE_HEAD *UseHead() const { return use_head_; }
    IRAC_INSTANCE_DEF *Handle() const { return handle_; }
    int32_t LeftOffset() const { return left_offset_; }
    unsigned FirstRaster() const { return first_raster_; }
    unsigned LastRasterEnd() const { return last_end_; }
    int SkipLength() const { return skip_length_; }
    int Banner() const { return banner_; }
    int BR() const { return br_; }
    int T4() const { return t4_; }
    int Tray279() const { return tray_279_; }
    int TopMarginEnable() const { return top_margin_enable_; }
    int TrimX() const { return trim_x_; }
    int TrimY() const { return trim_y_; }

private:
    CIRACDLL *dll_;
    CTolviBuffer *buffer_;
    IRAC_INSTANCE_DEF *handle_ = nullptr;
    int32_t left_offset_ = 0;
    unsigned first_raster_ = ~0u;
    unsigned last_end_ = 0;
    int skip_length_ = 0;
    int32_t page_length_ = 0; // rasters
    int32_t format_rasters_ = -1;
    bool skip_moves_page_ = false;
    int trim_x_;
    int trim_y_;
    int br_;
    int t4_;
    int tray_279_;
    int banner_;
    int top_margin_enable_;
    IRACS_IDENTIFIER identifier_{};
    IRACS_PRINTDATA_INFO print_data_{};
    IRACS_OPTION option_{};
    IRACS_VALUE value_{};
    IRACS_RASTERDATA raster_{};
    QRF_COMMON services_{};
    int8_t pixel_shift_[32] = {};
    IRACS_USE_HEAD *use_head_ = nullptr;
    void *ink_info_;
    int bits_per_pixel_;
    int8_t halftone_colours_[32] = {};
    CMWCmd *command_generator_ = nullptr;
    CRscDLL *reader_ = nullptr;
};

#endif
