/*
 * Obtains calibration blocks from the generator and keeps private copies of them. Each request
 * checks the mode, fills its parameter record from the current print mode and goes through
 * Generate to GenerateCalibData, which creates the instance if there is none, generates, fetches,
 * copies and releases. SetPrintModeInfo therefore has to come before the requests. The instance is
 * kept between requests, and the destructor deletes it along with the caches.
 */
#include "core/cdg_adapter.h"

#include <cstring>

#include "core/cdg_dll.h"
#include "core/engine_errors.h"
#include "core/engine_services.h"
#include "core/zrk_callbacks.h"

CCDG::CCDG(CCDGDLL *binding, void *context) : dll_(binding)
{
    if (binding == nullptr) throw ENGINE_ILLEGAL_PARAMETER;
    services_ = {ZrkFn_calloc,      ZrkFn_free,   ZrkFn_memcpy,       ZrkFn_memset, ZrkFn_memcmp,
                 ZrkFn_strcpy,      ZrkFn_strcmp, ZrkFn_strncmp,      ZrkFn_strlen, ZrkFn_atoi,
                 ZrkFn_GetResource, nullptr,      ZrkFn_FreeResource, context};
}

CCDG::~CCDG()
{
    if (instance_ != nullptr) DeleteInstance();
    DeleteRasterCalib();
    DeleteRasterCalibSlut();
    DeleteIMSCalib();
    DeleteIMSCalibSlut();
}

void CCDG::SetPrintModeInfo(int32_t mode, const _CDG_PRINT_MODE_INFO *info)
{
    mode_ = mode;
    if (info != nullptr) print_mode_ = *info;
}

void CCDG::SetHalftoneInfo(int32_t halftone_type, int32_t color_correction)
{
    // Unchanged values keep the caches; after a change they must be emptied, because
    // GenerateCalibData would otherwise go on returning the old result.
    if (halftone_type == print_mode_.halftone_type && color_correction == print_mode_.color_correction) return;
    print_mode_.halftone_type = halftone_type;
    print_mode_.color_correction = color_correction;
    DeleteRasterCalib();
    DeleteIMSCalib();
}

int CCDG::GenerateRasterCalib(void *data, int32_t size)
{
    if (mode_ != CDG_MODE_RASTER) return kKindNotAllowed;
    // The record is a member because parameters_ keeps its address after this call. Half the
    // vertical resolution goes in: a v_res of 600 gives 300.
    raster_param_ = {print_mode_, 1, print_mode_.v_res / 2, data, size};
    return Generate(CDG_DATA_RASTER_CALIB, &raster_param_, raster_calib_);
}

int CCDG::GenerateRasterCalibSlut()
{
    if (mode_ != CDG_MODE_PRCL) return kKindNotAllowed;
    raster_slut_param_ = {print_mode_};
    return Generate(CDG_DATA_RASTER_CALIB_SLUT, &raster_slut_param_, raster_calib_slut_);
}

int CCDG::GenerateIMSCalib(void *data, int32_t size, int32_t head_count, uint8_t *head_used)
{
    if (mode_ != CDG_MODE_RASTER) return kKindNotAllowed;
    ims_param_ = {print_mode_, head_count, head_used, data, size};
    return Generate(CDG_DATA_IMS_CALIB, &ims_param_, ims_calib_);
}

int CCDG::GenerateIMSCalibSlut()
{
    if (mode_ != CDG_MODE_PRCL) return kKindNotAllowed;
    ims_slut_param_ = {print_mode_};
    return Generate(CDG_DATA_IMS_CALIB_SLUT, &ims_slut_param_, ims_calib_slut_);
}

int CCDG::Generate(int32_t kind, void *parameters, Cache &cache)
{
    kind_ = kind;
    parameters_ = parameters;
    return GenerateCalibData(&cache.data, &cache.size);
}

int CCDG::GenerateCalibData(void **cache, int32_t *size)
{
    // A filled cache ends the request with success before the generator is called, so new input
    // data has no effect until the cache is deleted.
    if (*cache != nullptr) return 0;
    int result = instance_ == nullptr ? CreateInstance() : 0;
    void *data = nullptr;
    int32_t length = 0;
    if (result == 0) result = GenerateData();
    if (result == 0) result = GetData(&data, &length);
    // The cache is still null here, so the next request tries again.
    if (result != 0) {
        *size = 0;
        return result;
    }
    // A generator that has nothing for this print mode leaves the cache empty.
    if (data != nullptr && length > 0) {
        *cache = Mem_Alloc(length);
        if (*cache == nullptr)
            result = kNoMemory;
        else
            std::memcpy(*cache, data, static_cast<size_t>(length));
    }
    *size = *cache != nullptr ? length : 0;
    // The fetched block is the generator's, so it is released only after the copy. This point is
    // also reached when the copy found no memory or there was nothing to copy.
    ReleaseData();
    return result;
}

int CCDG::CreateInstance()
{
    // Positive generator codes move to a range of their own: 7 returns as -10007, while zero and
    // negative codes pass unchanged.
    return ConvertCDGError(dll_->CDG_CreateInstance(&instance_, &services_));
}

int CCDG::GenerateData()
{
    return ConvertCDGError(dll_->CDG_GenerateData(instance_, mode_, kind_, parameters_));
}

int CCDG::GetData(void **data, int32_t *size)
{
    return ConvertCDGError(dll_->CDG_GetData(instance_, data, size));
}

void CCDG::ReleaseData()
{
    dll_->CDG_ReleaseData(instance_);
}

int CCDG::Option()
{
    return ConvertCDGError(dll_->CDG_Option(instance_, 0, 1, nullptr, nullptr));
}

void CCDG::DeleteInstance()
{
    dll_->CDG_DeleteInstance(instance_);
    // A null instance makes the next GenerateCalibData create a new one.
    instance_ = nullptr;
}

void CCDG::Delete(Cache &cache)
{
    Mem_Free(cache.data);
    // Null marks the cache as empty, which lets the next request fill it and keeps the destructor
    // from freeing the block twice.
    cache.data = nullptr;
    cache.size = 0;
}
