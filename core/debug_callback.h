// Debug callback: a caller-supplied function that receives numbered internal records of the engine
// (code, size in bytes, pointer). Each job has its own, from the print parameters it was opened
// with; senders ignore its result.
#ifndef QRELL_CORE_DEBUG_CALLBACK_H
#define QRELL_CORE_DEBUG_CALLBACK_H

#include <stdint.h>

#include "qrell_records.h"

// The print parameters carry the function (lpCheckFunc); it is the same type.
using DEBUG_FUNCTION = QrCheckFunc;

// Record codes and the sizes of their records on the target platform.
enum DebugRecordCode : int32_t {
    DEBUG_RESET_REFUSED = 1001,            // no record
    DEBUG_RESET_REUSED = 1002,             // no record
    DEBUG_RESET_REBUILT_CONTINUING = 1003, // no record
    DEBUG_RESET_REBUILT = 1004,            // no record
    DEBUG_PRINT_MODE = 2001,               // the resolved print mode
    DEBUG_PAGE_RESET = 2103,               // no record
    DEBUG_IRAC_IDENTIFIER = 2201,          // the raster engine's identifier record
    DEBUG_IRAC_PRINT_DATA = 2202,          // the raster engine's print-data record
    DEBUG_IRAC_OPTION = 2203,              // the raster engine's option record
    DEBUG_BRS_CORRECTION_KIND = 2300,      // BRSCORES_CORRECTION_KIND_INFO_tag
    DEBUG_BRS_INIT = 2301,                 // BRSCORES_INIT_INFO_tag
};

constexpr int32_t DEBUG_PRINT_MODE_SIZE = 1340;
constexpr int32_t DEBUG_IRAC_IDENTIFIER_SIZE = 16;
constexpr int32_t DEBUG_IRAC_PRINT_DATA_SIZE = 12;
constexpr int32_t DEBUG_IRAC_OPTION_SIZE = 12;
constexpr int32_t DEBUG_BRS_CORRECTION_KIND_SIZE = 20;
constexpr int32_t DEBUG_BRS_INIT_SIZE = 4;

// Stores the function used outside every job's step (null clears it) and returns it.
DEBUG_FUNCTION _DEBUG_SET_FUNCTION(DEBUG_FUNCTION function);
// Calls the function of the job whose step runs on this thread (see DebugJobScope), or outside
// every step the stored one; 0 when there is none.
int32_t _DEBUG_EXPORT(int32_t code, int32_t size, void *data);

// Whose records a thread sends: a job's step in progress on it, with that job's function.
struct DebugJobContext {
    bool inside_job;
    DEBUG_FUNCTION function; // null: the job's records go nowhere
};

// Held around every step of a job on the thread running it. Two jobs may be open at once: the
// records of each go to the function of its own print parameters, whichever was opened last.
class DebugJobScope {
public:
    explicit DebugJobScope(DEBUG_FUNCTION function);
    ~DebugJobScope();
    DebugJobScope(const DebugJobScope &) = delete;
    DebugJobScope &operator=(const DebugJobScope &) = delete;

private:
    DebugJobContext previous_;
};

// A worker thread a job's step starts takes over the context of the thread that started it, so
// that what it sends goes to the same job's function.
DebugJobContext DebugCurrentContext();
void DebugAdoptContext(const DebugJobContext &context);

// Sends a record with the size of its type: on the target platform every record type has exactly
// the size listed above (each owner checks it), elsewhere the natural size of the same fields.
template <typename Record>
int32_t DebugExportRecord(int32_t code, Record *record)
{
    return _DEBUG_EXPORT(code, static_cast<int32_t>(sizeof(Record)), record);
}

#endif
