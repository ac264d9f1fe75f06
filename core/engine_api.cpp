// Engine API entry points: argument checks, record conversion, the job's log, band-rectangle
// clamping and the calibration request. The job itself is CTolvi; its results pass through.
#include "core/engine_api.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "core/calib_request.h"
#include "core/debug_callback.h"
#include "core/engine_callback.h"
#include "core/engine_records.h"
#include "core/isv_log.h"
#include "core/isv_tool.h"
#include "core/record_dump.h"
#include "core/tolvi.h"
#include "qre_resource.h"
#include "qrell.h"

namespace {

constexpr int kBadVersion = -1;
constexpr int kOutOfOrder = -2;
constexpr int kNoMemory = -4;
constexpr int kBadHandle = -5;
constexpr int kException = -10;

#define ENGINE_TITLE(name) "ZEPHAPI2::" name "()"

CTolvi *ToJob(HTOLVI3 handle)
{
    return static_cast<CTolvi *>(handle);
}

// Steps 1 to 3 of every handle-taking entry point: the job's log, or null after a stand-alone
// message when the handle cannot be used.
CISVLog *EnterJob(const char *title, CTolvi *job)
{
    if (job == nullptr) {
        CISVLog::_STATIC_MESSAGE_X(title, "Illegal HTOLVI3 handle   ErrorCode=%d\n\n", kBadHandle);
        return nullptr;
    }
    // A job made by the process this one was forked from: its worker threads are not here, and
    // its log and stream belong to that process. Nothing of it is touched.
    if (job->OwnerProcess() != getpid()) return nullptr;
    CISVLog *log = job->GetCISVLog();
    if (log == nullptr) {
        CISVLog::_STATIC_MESSAGE_X(title, "Illegal Tolvi3 handle (CISVLog)   ErrorCode=%d\n\n", kBadHandle);
        return nullptr;
    }
    log->Text(title, "");
    return log;
}

void LeaveJob(CISVLog &log, const char *title, const char *failure, int result)
{
    if (result != 0)
        log._MESSAGE_X(title, failure, result);
    else
        log._MESSAGE_X(title, "End   ErrorCode=%d\n\n", result);
}

// Plain new, so that a replaced global allocator sees every block; null when it fails.
template <typename T, typename... Args>
T *Create(Args... args)
{
    try {
        return new T(args...);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Runs `work` inside the common frame; `failure` is the job method's failure message.
template <typename Work>
int32_t JobCall(const char *title, HTOLVI3 handle, const char *failure, Work work)
{
    // Refused before anything is read or logged: the job's log may be the very thing mid-write.
    if (qr::InsideEngineCallback()) return kOutOfOrder;
    try {
        CTolvi *job = ToJob(handle);
        CISVLog *log = EnterJob(title, job);
        if (log == nullptr) return kBadHandle;
        const DebugJobScope debug(job->DebugFunction());
        const int result = work(*job, *log);
        LeaveJob(*log, title, failure, result);
        return result;
    } catch (...) {
        return kException;
    }
}

// The converted print parameters of a call with their own media and job records, which the
// converted record points at.
struct ConvertedJob {
    tagPRTSTRUCT3_12 ps{};
    tagMEDIAOPT_8 media{};
    tagJOBDATA_6 job_data{};
};

// Steps 2 and 4 of InitJob: 0, or -1 after logging which record has no version.
// A record the print parameters point at: converted into `copy`, which the pointer then names,
// and logged; false after logging a record without version. A null pointer stays null.
template <typename Record>
bool ConvertRecord(CISVLog &log, const char *title, const char *name, Record *&pointer, Record &copy,
                   int (*convert)(const Record *, Record *), void (*dump)(CISVLog &, int32_t, const Record *))
{
    if (pointer == nullptr) return true;
    const int32_t version = qr::record_version(pointer);
    if (convert(pointer, &copy) == 0) {
        log._MESSAGE_X(title, "illegal structure version (%s)   ErrorCode=%d\n\n", name, kBadVersion);
        return false;
    }
    pointer = &copy;
    dump(log, version, &copy);
    return true;
}

// ResetJob reports a record without version as its end.
enum class Caller { init_job, reset_job };
int ConvertJob(CISVLog &log, const char *title, tagPRTSTRUCT3_12 *ps, tagOPTION *opt, ConvertedJob &out, Caller caller)
{
    if (GetPRTSTRUCT3(ps, &out.ps) == 0) {
        log._MESSAGE_X(title,
                       caller == Caller::reset_job ? "End   ErrorCode=%d\n\n"
                                                   : "illegal structure version (PRTSTRUCT3)   ErrorCode=%d\n\n",
                       kBadVersion);
        return kBadVersion;
    }
    qr::LogPRTSTRUCT3(log, qr::record_version(ps), &out.ps);
    qr::LogTOLVIOPT(log, opt);
    if (out.ps.lpCutCmdData != nullptr) qr::LogCUTCMD(log, out.ps.lpCutCmdData);
    if (!ConvertRecord(log, title, "MEDIAOPT", out.ps.lpMediaOpt, out.media, GetMEDIAOPT, qr::LogMEDIAOPT) ||
        !ConvertRecord(log, title, "JOBDATA", out.ps.lpJobData, out.job_data, GetJOBDATA, qr::LogJOBDATA))
        return kBadVersion;
    if (out.ps.lpTrimInfo != nullptr) qr::LogTRIMINFO(log, out.ps.lpTrimInfo);
    if (out.ps.lpBRSData != nullptr) qr::LogBRSDATA(log, out.ps.lpBRSData);
    return 0;
}

bool Is16BitFormat(int32_t src_format)
{
    return src_format == 132 || src_format == 135 || src_format == 138;
}

} // namespace

int OptimizeParamsBandOut(tagRECT *clip, const tagRECT *band)
{
    const int64_t band_width = int64_t{band->right} - band->left;
    const int64_t band_height = int64_t{band->bottom} - band->top;
    int changed = 0;
    if (band_width < clip->right) {
        clip->right = static_cast<int32_t>(band_width);
        changed = 1;
    }
    if (band_height < clip->bottom) {
        clip->bottom = static_cast<int32_t>(band_height);
        changed = 1;
    }
    if (clip->left < 0 || clip->top < 0) {
        if (clip->left < 0) clip->left = 0;
        if (clip->top < 0) clip->top = 0;
        changed = 1;
    }
    return changed;
}

extern "C" int32_t InitJob(HTOLVI3 *handle, tagPRTSTRUCT3_12 *print, tagOPTION *options)
{
    static const char *const title = ENGINE_TITLE("InitJob");
    CISVLog *log = nullptr;
    CTolvi *job = nullptr;
    if (qr::InsideEngineCallback()) {
        if (handle != nullptr) *handle = nullptr;
        return kOutOfOrder;
    }
    try {
        if (handle != nullptr) *handle = nullptr;
        log = Create<CISVLog>();
        if (log == nullptr) {
            CISVLog::_STATIC_MESSAGE_X(title, "failed to allocate memory (CISVLog)   ErrorCode=%d\n\n", kNoMemory);
            return kNoMemory;
        }
        log->Text(title, "");
        // A null out-pointer or job options cannot carry a job: refused like a record without version.
        if (handle == nullptr || options == nullptr) {
            log->_MESSAGE_X(title, "illegal structure version (PRTSTRUCT3)   ErrorCode=%d\n\n", kBadVersion);
            delete log;
            return kBadVersion;
        }
        ConvertedJob converted;
        const int conversion = ConvertJob(*log, title, print, options, converted, Caller::init_job);
        if (conversion != 0) {
            delete log;
            return conversion;
        }

        const char *resource =
            options->lppszRsc_File != nullptr && options->NumRsc > 0 ? options->lppszRsc_File[0] : nullptr;
        if (resource != nullptr) qre_resLoadFile(resource);

        job = Create<CTolvi>(Is16BitFormat(print->src_format) ? 1 : 0);
        if (job == nullptr) {
            log->_MESSAGE_X(title, "failed to allocate memory   ErrorCode=%d\n\n", kNoMemory);
            delete log;
            return kNoMemory;
        }
        job->SetCISVLog(log);
        // The job's records go to its own callback, also while another job is open.
        job->SetDebugFunction(converted.ps.lpCheckFunc);
        const DebugJobScope debug(job->DebugFunction());
        const int result = job->InitJob(&converted.ps, options);
        if (result != 0) {
            log->_MESSAGE_X(title, "failed to CTolvi::InitJob()   ErrorCode=%d\n\n", result);
            delete log;
            job->SetCISVLog(nullptr);
            delete job;
            return result;
        }
        *handle = job;
        log->_MESSAGE_X(title, "End   ErrorCode=%d\n\n", 0);
        return 0;
    } catch (...) {
        if (job != nullptr) {
            job->SetCISVLog(nullptr);
            try {
                delete job;
            } catch (...) {
            }
        }
        delete log;
        if (handle != nullptr) *handle = nullptr;
        return kException;
    }
}

extern "C" int32_t ResetJob(HTOLVI3 *handle, tagPRTSTRUCT3_12 *print, tagOPTION *options)
{
    return JobCall(ENGINE_TITLE("ResetJob"), handle != nullptr ? *handle : nullptr,
                   "failed to CTolvi::ResetJob()   ErrorCode=%d\n\n", [&](CTolvi &job, CISVLog &log) {
                       ConvertedJob converted;
                       const int conversion =
                           ConvertJob(log, ENGINE_TITLE("ResetJob"), print, options, converted, Caller::reset_job);
                       if (conversion != 0) return conversion;
                       return job.ResetJob(&converted.ps, options);
                   });
}

extern "C" int32_t InitPage(HTOLVI3 handle, tagHTSTRUCT3_5 *page)
{
    static const char *const title = ENGINE_TITLE("InitPage");
    return JobCall(title, handle, "failed to CTolvi::InitPage()   ErrorCode=%d\n\n", [&](CTolvi &job, CISVLog &log) {
        tagHTSTRUCT3_5 converted{};
        if (GetHTSTRUCT3(page, &converted) == 0) {
            log._MESSAGE_X(title, "illegal structure version (HTSTRUCT3)   ErrorCode=%d\n\n", kBadVersion);
            return kBadVersion;
        }
        qr::LogHTSTRUCT3(log, qr::record_version(page), &converted);
        if (converted.lpMPHX_params != nullptr) qr::LogMPHX_PARAMS(log, converted.lpMPHX_params);
        return job.InitPage(&converted);
    });
}

extern "C" int32_t BandOut(HTOLVI3 handle, tagRECT *clip, tagBANDBMP *input, tagBANDBMP *attribute, tagRECT *band,
                           tagOSDEP3 *extras)
{
    static const char *const title = ENGINE_TITLE("BandOut");
    return JobCall(title, handle, "failed to CTolvi::BandOut()   ErrorCode=%d\n\n", [&](CTolvi &job, CISVLog &log) {
        // The rectangles and the input bitmap are required; without them there is no band.
        if (clip == nullptr || band == nullptr || input == nullptr) return kBadVersion;
        qr::LogBandOut(log, clip, input, attribute, band, extras);
        tagRECT clip_copy = *clip;
        const tagRECT band_copy = *band;
        if (OptimizeParamsBandOut(&clip_copy, &band_copy) == 1) log.Text(title, "Warning: Optimized Parameters\n");
        return job.BandOut(&clip_copy, input, attribute, &band_copy, extras);
    });
}

extern "C" int32_t TerminatePage(HTOLVI3 handle)
{
    return JobCall(ENGINE_TITLE("TerminatePage"), handle, "failed to CTolvi::TerminatePage()   ErrorCode=%d\n\n",
                   [](CTolvi &job, CISVLog &) { return job.TerminatePage(); });
}

extern "C" int32_t TerminatePageEx(HTOLVI3 handle, tagTPINFOSTRUCT *info)
{
    static const char *const title = ENGINE_TITLE("TerminatePageEx");
    return JobCall(title, handle, "failed to CTolvi::TerminatePageEx()   ErrorCode=%d\n\n",
                   [&](CTolvi &job, CISVLog &log) {
                       if (info == nullptr) return kBadVersion;
                       log._MESSAGE_X(title, "[TPINFOSTRUCT]\nversion(structure version) = %d\nbAbort = %d\n",
                                      static_cast<int>(info->version), static_cast<int>(info->bAbort));
                       return job.TerminatePageEx(info);
                   });
}

extern "C" int32_t GetInkAmount(HTOLVI3 handle, uint32_t *amounts)
{
    return JobCall(ENGINE_TITLE("GetInkAmount"), handle, "failed to CTolvi::GetInkAmount()   ErrorCode=%d\n\n",
                   [&](CTolvi &job, CISVLog &) {
                       if (amounts == nullptr) return kBadVersion;
                       static_assert(sizeof(unsigned) == sizeof(uint32_t));
                       return job.GetInkAmount(reinterpret_cast<unsigned *>(amounts));
                   });
}

extern "C" int32_t DestroyJob(HTOLVI3 handle)
{
    static const char *const title = ENGINE_TITLE("DestroyJob");
    // The handle stays: the job belongs to the call the callback runs in.
    if (qr::InsideEngineCallback()) return kOutOfOrder;
    CTolvi *job = ToJob(handle);
    CISVLog *log = nullptr;
    int result = kException;
    try {
        log = EnterJob(title, job);
        if (log == nullptr) return kBadHandle;
        const DebugJobScope debug(job->DebugFunction());
        result = job->DestroyJob();
        if (result != 0) log->_MESSAGE_X(title, "failed to CTolvi::DestroyJob()   ErrorCode=%d\n\n", result);
        log->_MESSAGE_X(title, "End   ErrorCode=%d\n\n", result);
    } catch (...) {
        result = kException;
    }
    // The handle is gone whatever happened above.
    job->SetCISVLog(nullptr);
    delete log;
    try {
        delete job;
    } catch (...) {
        result = kException;
    }
    return result;
}

// ---- calibration request --------------------------------------------------------------------

namespace qr {

bool HasDotDotStep(const char *text)
{
    for (const char *p = text; *p != '\0';) {
        const char *end = std::strchr(p, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        if (length == 2 && p[0] == '.' && p[1] == '.') return true;
        if (end == nullptr) break;
        p = end + 1;
    }
    return false;
}

int RunCalibTool(const char *tool, const char *printer, const char *directory, int *status)
{
    char *const argv[] = {const_cast<char *>(tool), const_cast<char *>(printer), const_cast<char *>(directory),
                          const_cast<char *>("-c"), nullptr};
    const long open_max = sysconf(_SC_OPEN_MAX);
    const int last_fd = open_max > 0 && open_max < INT_MAX ? static_cast<int>(open_max) : 1024;
    const pid_t pid = fork();
    if (pid < 0) return kToolNotStarted;
    if (pid == 0) {
        // Only the three standard descriptors reach the tool.
        for (int fd = 3; fd < last_fd; ++fd) close(fd);
        execv(tool, argv);
        _exit(127);
    }
    int wait_status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &wait_status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) return kToolNotStarted;
    if (!WIFEXITED(wait_status)) return kToolSignalled;
    *status = WEXITSTATUS(wait_status);
    return 0;
}

} // namespace qr

extern "C" int32_t GetCalibData(tag_CalibDataReq_1 *request)
{
    static const char *const title = ENGINE_TITLE("GetCalibData");
    // It would change the names a job reads and start a process from inside a job's step.
    if (qr::InsideEngineCallback()) return kOutOfOrder;
    CISVLog *log = nullptr;
    try {
        log = Create<CISVLog>();
        if (log == nullptr) {
            CISVLog::_STATIC_MESSAGE_X(title, "failed to allocate memory (CISVLog)   Error_Flag=%d\n\n", -10004);
            return -10004;
        }
        if (request == nullptr) {
            delete log;
            return -10000;
        }
        log->Text(title, "");

        const bool network = request->nConnection == 1;
        const char *directory = request->lpszToolDirectory;
        int result = 0;
        int status = 0;
        // The names a later job would refuse never reach the tool either.
        if (directory == nullptr || directory[0] != '/' || qr::HasDotDotStep(directory) ||
            !CISVTool::NamesAllowed(request->lpszPrinterName, request->lpszCalibDirectory)) {
            log->_MESSAGE_X(title, "refused tool request   Error_Flag=%d\n\n", qr::kToolNotStarted);
            delete log;
            return qr::kToolNotStarted;
        }
        // Later jobs read the names: only a request that passed the checks may leave them, and the
        // library keeps its own copies, so that the caller may free its texts.
        if (!qr::KeepCalibNames(request->lpszPrinterName, request->lpszCalibDirectory)) {
            log->_MESSAGE_X(title, "failed to allocate memory   Error_Flag=%d\n\n", -10004);
            delete log;
            return -10004;
        }
        const std::string tool = std::string(directory) + "/" + (network ? "isvtool_lan" : "isvtool_usb");
        const int run = qr::RunCalibTool(tool.c_str(), request->lpszPrinterName, request->lpszCalibDirectory, &status);
        if (run != 0) {
            result = run;
        } else if (status == 1) {
            if (network)
                log->_MESSAGE_X(title, "Error1 CID   ErrorCode=%d\n\n", 1);
            else
                log->_MESSAGE_X(title, "Error4 CID  ErrorCode=%d\n\n", 1);
            delete log;
            return -10001;
        } else {
            result = status == 0 ? 0 : ConvertISVTool_Error(status);
        }
        log->_MESSAGE_X(title, "End   Error_Flag=%d", result);
        delete log;
        return result;
    } catch (...) {
        delete log;
        return -10000;
    }
}
