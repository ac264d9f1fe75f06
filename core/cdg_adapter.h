// CCDG: asks the calibration-data generator for the job's calibration data and tone-table blocks,
// and keeps each result for the job until the print mode's halftone changes.
#ifndef QRELL_CORE_CDG_ADAPTER_H
#define QRELL_CORE_CDG_ADAPTER_H

#include <cstdint>

#include "cdg.h"

class CCDGDLL;

class CCDG {
public:
    static constexpr int kKindNotAllowed = -600;
    static constexpr int kNoMemory = -4;

    // One generated result, owned by the adapter.
    struct Cache {
        void *data = nullptr;
        int32_t size = 0;
    };

    // Throws "Illegal Parameter Exception" without a binding.
    CCDG(CCDGDLL *binding, void *context);
    virtual ~CCDG();
    CCDG(const CCDG &) = delete;
    CCDG &operator=(const CCDG &) = delete;

    void SetPrintModeInfo(int32_t mode, const _CDG_PRINT_MODE_INFO *info);
    // A new halftone type or colour-correction code drops the cached calibrations (not their
    // tone-table blocks).
    void SetHalftoneInfo(int32_t halftone_type, int32_t color_correction);

    // Each fills its cache once (mode 1 for the calibrations, mode 2 for their tone-table
    // blocks, else -600); 0 or the generator's code.
    int GenerateRasterCalib(void *data, int32_t size);
    int GenerateRasterCalibSlut();
    int GenerateIMSCalib(void *data, int32_t size, int32_t head_count, uint8_t *head_used);
    int GenerateIMSCalibSlut();

    int GenerateCalibData(void **cache, int32_t *size);
    int CreateInstance();
    int GenerateData();
    int GetData(void **data, int32_t *size);
    void ReleaseData();
    int Option();
    void DeleteInstance();

    void DeleteRasterCalib() { Delete(raster_calib_); }
    void DeleteRasterCalibSlut() { Delete(raster_calib_slut_); }
    void DeleteIMSCalib() { Delete(ims_calib_); }
    void DeleteIMSCalibSlut() { Delete(ims_calib_slut_); }

    static int ConvertCDGError(int code) { return code > 0 ? -(10000 + code) : code; }

    const Cache &RasterCalib() const { return raster_calib_; }
    const Cache &RasterCalibSlut() const { return raster_calib_slut_; }
    const Cache &IMSCalib() const { return ims_calib_; }
    const Cache &IMSCalibSlut() const { return ims_calib_slut_; }
    const _CDG_CALLBACK_FUNC &Services() const { return services_; }
    const _CDG_PRINT_MODE_INFO &PrintModeInfo() const { return print_mode_; }
    int32_t Mode() const { return mode_; }
    void *Instance() const { return instance_; }

private:
    int Generate(int32_t kind, void *parameters, Cache &cache);
    static void Delete(Cache &cache);

    CCDGDLL *dll_;
    void *instance_ = nullptr;
    _CDG_CALLBACK_FUNC services_{};
    int32_t mode_ = 0;
    int32_t kind_ = 0;
    void *parameters_ = nullptr;
    _CDG_PRINT_MODE_INFO print_mode_{};
    _CDG_RASTER_CALIB_PARAM raster_param_{};
    _CDG_SLUT_PARAM raster_slut_param_{};
    _CDG_IMS_CALIB_PARAM ims_param_{};
    _CDG_SLUT_PARAM ims_slut_param_{};
    Cache raster_calib_;
    Cache raster_calib_slut_;
    Cache ims_calib_;
    Cache ims_calib_slut_;
};

#endif
