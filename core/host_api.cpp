// Host API: the qrcg* entry points a printing host calls. The front end keeps its state in one
// process-wide record, writes the job header and trailer itself and gathers the pipeline's lines
// into two-line bands for the engine API.
#include "core/host_api.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "core/line_pipeline.h"
#include "core/option_handler.h"
#include "qrcg.h"
#include "qrell.h"

namespace {

constexpr int32_t kOk = QRCG_OK;
constexpr int32_t kEngine = QRCG_ERR_ENGINE;
constexpr int32_t kMemory = QRCG_ERR_MEMORY;
constexpr int32_t kArgument = QRCG_ERR_ARGUMENT;
constexpr int32_t kCallback = QRCG_ERR_CALLBACK;

constexpr size_t kJobNameLimit = 96; // the name's end must be among its first 96 bytes
constexpr size_t kJobNameField = 64; // 63 significant characters and the end

struct FrontEnd {
    char *resource;
    char job_name[kJobNameField];
    HTOLVI3 handle;
    tagPRTSTRUCT3_12 print;
    tagHTSTRUCT3_5 page;
    qrcgPageRecord record;
    int32_t band_line_bytes;
    uint8_t *band_buffer;
    tagRECT clip;
    tagRECT band;
    int32_t page_length;
    qrcgPipeline *pipeline;
    qrcgLineFeeder *feeder;
    pid_t job_process; // the process that started the open job
    int32_t page_open; // the engine took the page start and has not seen its end
    // The last qrcgStartPage failed: its page has no pipeline, and every line of it until the page
    // or the job ends is refused, so a host learns at every line that nothing of the page prints.
    int32_t page_failed;
};

void *(*qreMemAlloc)(size_t) = nullptr;
void (*qreMemFree)(void *) = nullptr;
qrcgLocalTimeFn qreGetLocalTime = nullptr;
qrcgResOpenFn qreResOpen = nullptr;
qrcgResReadFn qreResRead = nullptr;
qrcgResSeekFn qreResSeek = nullptr;
qrcgResCloseFn qreResClose = nullptr;
qrcgStreamFn qrePrintStream = nullptr;
int streamError = 0;
OptionHandlerInterface optionHandlerInterface{};
FrontEnd *lp_info = nullptr;
// Held from the job start that wins it to the end of its job (or the failure of its start). Testing
// for an open job and claiming it is one step, so of two threads starting a job at once exactly one
// gets it and the other -1200. Nothing else of the front end is guarded: a host drives its job from
// one thread at a time.
std::atomic<bool> jobClaimed{false};
// Held for the whole of every call that reads or changes the front end. A host callback runs inside
// such a call, on a half-finished job: a call it makes (or one from another thread meanwhile) is
// refused rather than run on state the outer call is still using or is about to free.
std::atomic<bool> callRunning{false};

class CallGuard {
public:
    CallGuard() : held_(!callRunning.exchange(true, std::memory_order_acq_rel)) {}
    ~CallGuard()
    {
        if (held_) callRunning.store(false, std::memory_order_release);
    }
    CallGuard(const CallGuard &) = delete;
    CallGuard &operator=(const CallGuard &) = delete;
    bool refused() const { return !held_; }

private:
    bool held_;
};

// A job open in the process that forked this one: its worker threads stayed behind in the parent,
// so nothing of it may run here.
bool JobOfAnotherProcess()
{
    return lp_info != nullptr && lp_info->handle != nullptr && lp_info->job_process != getpid();
}

// One header or trailer command: every byte offered until taken; 0, or -1 once the stream failed.
int PrintStream(const uint8_t *data, size_t length)
{
    while (length > 0 && streamError == 0) {
        const int32_t offer = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
        const int32_t taken = qrePrintStream != nullptr ? qrePrintStream(data, offer) : -1;
        if (taken <= 0) {
            streamError = 1;
            break;
        }
        const size_t n = static_cast<size_t>(taken) > length ? length : static_cast<size_t>(taken);
        data += n;
        length -= n;
    }
    return streamError != 0 ? -1 : 0;
}

template <size_t N>
void PrintCommand(const uint8_t (&bytes)[N])
{
    PrintStream(bytes, N);
}

constexpr uint8_t kEnterRemote[] = {0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1'};
constexpr uint8_t kLeaveRemote[] = {0x1B, 0x00, 0x00, 0x00};
constexpr uint8_t kReset[] = {0x1B, 0x40};

int32_t WriteJobHeader(const char *job_name)
{
    static constexpr char kPacketExit[] = "\x00\x00\x00\x1B\x01@QJL 1284.4\n@QJL     \n";
    static_assert(sizeof(kPacketExit) - 1 == 27);
    PrintStream(reinterpret_cast<const uint8_t *>(kPacketExit), sizeof(kPacketExit) - 1);
    PrintCommand(kReset);
    PrintCommand(kReset);
    PrintCommand(kEnterRemote);

    qrcgLocalTime now{};
    qreGetLocalTime(&now);
    const uint8_t time_stamp[] = {'T',
                                  'I',
                                  0x08,
                                  0x00,
                                  0x00,
                                  static_cast<uint8_t>(now.year >> 8),
                                  static_cast<uint8_t>(now.year & 0xFF),
                                  now.month,
                                  now.day,
                                  now.hour,
                                  now.minute,
                                  now.second};
    PrintCommand(time_stamp);
    static constexpr uint8_t kJobStart[] = {'J', 'S', 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    PrintCommand(kJobStart);
    if (job_name != nullptr) {
        const size_t n = strnlen(job_name, kJobNameField - 1);
        uint8_t name_command[10 + kJobNameField] = {'J', 'H', static_cast<uint8_t>(n + 6), 0x00};
        std::memcpy(name_command + 10, job_name, n);
        PrintStream(name_command, 10 + n);
    }
    static constexpr uint8_t kHd[] = {'H', 'D', 0x03, 0x00, 0x00, 0x03, 0x04};
    PrintCommand(kHd);
    PrintCommand(kLeaveRemote);
    return streamError != 0 ? kEngine : kOk;
}

int32_t WriteJobTrailer()
{
    PrintCommand(kReset);
    PrintCommand(kEnterRemote);
    static constexpr uint8_t kLd[] = {'L', 'D', 0x00, 0x00};
    PrintCommand(kLd);
    static constexpr uint8_t kJobEnd[] = {'J', 'E', 0x01, 0x00, 0x00};
    PrintCommand(kJobEnd);
    PrintCommand(kLeaveRemote);
    return streamError != 0 ? kEngine : kOk;
}

// InitJob with the job options of the front end; stores the handle (null on failure).
int32_t OpenEngineJob(FrontEnd &fe)
{
    char *files[1] = {fe.resource};
    tagOPTION options{};
    options.lpszHT_File = nullptr;
    options.lpszMW_File = nullptr;
    options.lppszRsc_File = files;
    options.NumRsc = 1;
    options.lpfuncSpool = print_spool;
    options.hParam = nullptr;
    HTOLVI3 handle = nullptr;
    const int32_t result = InitJob(&handle, &fe.print, &options);
    fe.handle = result == 0 ? handle : nullptr;
    return result;
}

void FreePage(FrontEnd &fe)
{
    if (fe.feeder != nullptr) qrcg_raster_free(fe.feeder);
    fe.feeder = nullptr;
    if (fe.pipeline != nullptr) raster_helper_destroy_pipeline(fe.pipeline);
    fe.pipeline = nullptr;
}

void FreeBandBuffer(FrontEnd &fe)
{
    qrcg_free(fe.band_buffer);
    fe.band_buffer = nullptr;
    fe.band_line_bytes = 0;
}

int32_t SendBand(FrontEnd &fe, int32_t width, int32_t top, int32_t bottom)
{
    fe.clip = {0, 0, width, 2};
    fe.band = {0, top, width, bottom};
    tagBANDBMP bitmap{fe.band_line_bytes, fe.band_buffer};
    return BandOut(fe.handle, &fe.clip, &bitmap, nullptr, &fe.band, nullptr);
}

// The sink of the page's pipeline: two lines make a band; a band goes out when the line after it
// arrives, so the page end can send the last one or two lines.
int32_t pipeRasterOut(void *user, const uint8_t *line, int32_t length, int32_t width)
{
    FrontEnd &fe = *static_cast<FrontEnd *>(user);
    if (line == nullptr || length < 0) return kOk;
    const int64_t stride = (int64_t{length} + 3) / 4 * 4;
    if (stride > INT32_MAX / 2) return kMemory;
    if (stride > fe.band_line_bytes) {
        auto *buffer = static_cast<uint8_t *>(qrcg_malloc(static_cast<size_t>(stride) * 2));
        if (buffer == nullptr) return kMemory;
        FreeBandBuffer(fe);
        std::memset(buffer, 0xFF, static_cast<size_t>(stride) * 2);
        fe.band_buffer = buffer;
        fe.band_line_bytes = static_cast<int32_t>(stride);
    }
    const int32_t counter = fe.band.bottom;
    if (counter >= fe.page_length) return kOk;
    if (counter % 2 == 0 && counter >= 2) {
        const int32_t result = SendBand(fe, width, counter - 2, counter);
        fe.band.top = counter;
        if (result != 0) return kEngine;
    }
    // The line fills the row; only the bytes that round it up to four are whitened.
    uint8_t *row = fe.band_buffer + static_cast<size_t>(counter % 2) * static_cast<size_t>(fe.band_line_bytes);
    std::memcpy(row, line, static_cast<size_t>(length));
    std::memset(row + length, 0xFF, static_cast<size_t>(fe.band_line_bytes - length));
    fe.band.bottom = counter + 1;
    return kOk;
}

int32_t EndJob(FrontEnd &fe);

// The empty job of the release: header, InitJob, DestroyJob and the trailer when it succeeded.
void RunReleaseJob(FrontEnd &fe)
{
    if (qrePrintStream == nullptr) return;
    fe.print.ex_option |= QR_EXO_BJ;
    if (WriteJobHeader(fe.job_name) != kOk) return;
    OpenEngineJob(fe);
    const int32_t destroyed = DestroyJob(fe.handle);
    fe.handle = nullptr;
    if (destroyed == 0) WriteJobTrailer();
}

} // namespace

int32_t print_spool(void *, const uint8_t *data, uint32_t length)
{
    // Nothing to write is no failure (0 would report one).
    if (length == 0) return 1;
    uint32_t left = length;
    while (left > 0) {
        const int32_t offer = left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
        const int32_t taken = qrePrintStream != nullptr ? qrePrintStream(data, offer) : -1;
        if (taken <= 0) return 0;
        const uint32_t n = static_cast<uint32_t>(taken) > left ? left : static_cast<uint32_t>(taken);
        data += n;
        left -= n;
    }
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

void qrcg_reset_stream_error_for_tests()
{
    streamError = 0;
}

void qrcg_request_release_job_for_tests()
{
    if (lp_info != nullptr) lp_info->record.release_job = 1;
}

extern "C" void qrcgGetVersion(int32_t *major, int32_t *minor)
{
    if (major != nullptr) *major = 1;
    if (minor != nullptr) *minor = 0;
}

extern "C" int32_t qrcgInitialize(const char *, const qrcgCallbacks *callbacks)
{
    const CallGuard guard;
    if (guard.refused()) return kArgument;
    if (callbacks == nullptr) return kCallback;
    if (callbacks->allocate != nullptr) qreMemAlloc = callbacks->allocate;
    if (callbacks->release != nullptr) qreMemFree = callbacks->release;
    if (callbacks->local_time != nullptr) qreGetLocalTime = callbacks->local_time;
    if (callbacks->res_open != nullptr) qreResOpen = callbacks->res_open;
    if (callbacks->res_read != nullptr) qreResRead = callbacks->res_read;
    if (callbacks->res_seek != nullptr) qreResSeek = callbacks->res_seek;
    if (callbacks->res_close != nullptr) qreResClose = callbacks->res_close;
    if (callbacks->allocate == nullptr || callbacks->release == nullptr || callbacks->local_time == nullptr ||
        callbacks->res_open == nullptr || callbacks->res_read == nullptr || callbacks->res_seek == nullptr ||
        callbacks->res_close == nullptr)
        return kCallback;
    // A second initialisation would orphan the first record.
    if (lp_info != nullptr) return kArgument;

    qrcg_heap_set_extern_functions(qreMemAlloc, qreMemFree);
    auto *fe = static_cast<FrontEnd *>(qrcg_malloc(sizeof(FrontEnd)));
    if (fe == nullptr) return kMemory;
    kqEnableOptionHander(&optionHandlerInterface);
    optionHandlerInterface.init();
    if (optionHandlerInterface.init_param(&fe->print, &fe->page, &fe->record) != 0) {
        optionHandlerInterface.free_param(&fe->print, &fe->page, &fe->record);
        qrcg_free(fe);
        return kMemory;
    }
    lp_info = fe;
    return kOk;
}

extern "C" int32_t qrcgRelease(void)
{
    const CallGuard guard;
    if (guard.refused() || JobOfAnotherProcess()) return kArgument;
    if (lp_info == nullptr) return kOk;
    FrontEnd &fe = *lp_info;
    // A job the host left open ends as its end call would end it, so that the stream still closes
    // with the job's trailer; a failure of that end is reported (the state is freed all the same),
    // since it is the host's only word that the stream it was given is not whole.
    int32_t result = kOk;
    if (fe.handle != nullptr) result = EndJob(fe);
    if (fe.record.release_job != 0) RunReleaseJob(fe);
    FreePage(fe);
    FreeBandBuffer(fe);
    qrcg_free(fe.resource);
    optionHandlerInterface.free_param(&fe.print, &fe.page, &fe.record);
    qrcg_free(lp_info);
    lp_info = nullptr;
    return result;
}

extern "C" int32_t qrcgSetResource(int32_t kind, const char *path)
{
    const CallGuard guard;
    if (guard.refused()) return kArgument;
    if (path == nullptr || kind != QRCG_RESOURCE_FILE || lp_info == nullptr) return kArgument;
    const size_t n = std::strlen(path);
    auto *copy = static_cast<char *>(qrcg_malloc(n + 1));
    if (copy == nullptr) return kMemory;
    std::memcpy(copy, path, n + 1);
    qrcg_free(lp_info->resource);
    lp_info->resource = copy;
    return kOk;
}

extern "C" int32_t qrcgGetOptionList(int32_t *count, const char **list)
{
    if (count == nullptr || optionHandlerInterface.get_option_list == nullptr) return kArgument;
    return optionHandlerInterface.get_option_list(count, list);
}

extern "C" int32_t qrcgGetChoiceList(const char *keyword, int32_t *count, const char **list)
{
    if (keyword == nullptr || count == nullptr || optionHandlerInterface.get_choice_list == nullptr) return kArgument;
    return optionHandlerInterface.get_choice_list(keyword, count, list);
}

extern "C" int32_t qrcgSetPrintOption(const char *keyword, const char *choice)
{
    const CallGuard guard;
    if (guard.refused()) return kArgument;
    if (keyword == nullptr || choice == nullptr || optionHandlerInterface.set_choice == nullptr) return kArgument;
    return optionHandlerInterface.set_choice(keyword, choice) != 0 ? kArgument : kOk;
}

extern "C" int32_t qrcgGetPageAttribute(int32_t attribute, int32_t *value)
{
    const CallGuard guard;
    if (guard.refused()) return kArgument;
    if (value == nullptr || lp_info == nullptr) return kArgument;
    return converter_get_page_attribute(attribute, value, &lp_info->record) != 0 ? kArgument : kOk;
}

extern "C" int32_t qrcgStartJob(qrcgStreamFn stream, const char *job_name)
{
    return qrcgStartJobExt(stream, job_name, nullptr);
}

namespace {

// The job start proper, once this call holds the job claim.
int32_t StartClaimedJob(FrontEnd &fe, qrcgStreamFn stream, const char *job_name)
{
    // Without a resource file there is no model; an open job would lose its handle.
    if (fe.resource == nullptr || fe.handle != nullptr) return kArgument;
    if (optionHandlerInterface.convert(&fe.print, &fe.page, &fe.record) != 0) return kArgument;

    qrePrintStream = stream;
    fe.print.ex_option |= QR_EXO_NJ;
    std::memset(fe.job_name, 0, sizeof(fe.job_name));
    std::memcpy(fe.job_name, job_name, strnlen(job_name, kJobNameField - 1));
    fe.record.page_counter = 1;
    fe.job_process = getpid();

    const int32_t header = WriteJobHeader(fe.job_name);
    if (header != kOk) return header;
    const int32_t opened = OpenEngineJob(fe);
    // The band buffer of an earlier job went with its end; lines of a page started between jobs
    // may have left one, which would otherwise be lost here.
    FreeBandBuffer(fe);
    return opened != 0 ? kEngine : kOk;
}

} // namespace

extern "C" int32_t qrcgStartJobExt(qrcgStreamFn stream, const char *job_name, const char *)
{
    const CallGuard guard;
    if (guard.refused()) return kArgument;
    if (stream == nullptr || job_name == nullptr || lp_info == nullptr) return kArgument;
    if (strnlen(job_name, kJobNameLimit) == kJobNameLimit) return kArgument;
    bool open = false;
    if (!jobClaimed.compare_exchange_strong(open, true, std::memory_order_acq_rel)) return kArgument;
    const int32_t result = StartClaimedJob(*lp_info, stream, job_name);
    // A start that failed leaves no job open.
    if (result != kOk) jobClaimed.store(false, std::memory_order_release);
    return result;
}

namespace {

// The page's pipeline and the engine's page start.
int32_t StartPage(FrontEnd &fe)
{
    qrcgRasterInfo info{};
    info.size = QRCG_RASTERINFO_SIZE;
    if (converter_set_rasterinfo_from_parameter_1(&info, &fe.print, &fe.page) != 0 ||
        converter_set_rasterinfo_from_parameter_2(&info, &fe.record) != 0)
        return kEngine;
    fe.pipeline = raster_helper_create_pipeline(&info);
    if (fe.pipeline == nullptr) return kEngine;
    const qrcgLineSink sink{&fe, pipeRasterOut};
    if (qrcg_raster_init(&fe.feeder, &sink, fe.pipeline) != 0) return kEngine;
    return InitPage(fe.handle, &fe.page) != 0 ? kEngine : kOk;
}

} // namespace

extern "C" int32_t qrcgStartPage(void)
{
    const CallGuard guard;
    if (guard.refused() || JobOfAnotherProcess()) return kArgument;
    if (lp_info == nullptr) return kArgument;
    FrontEnd &fe = *lp_info;
    FreePage(fe);
    fe.band = {0, 0, 0, 0};
    fe.page_length = fe.print.src_print_area_ex.y;
    fe.page_failed = 1;
    const int32_t result = StartPage(fe);
    if (result != kOk) {
        FreePage(fe);
        return result;
    }
    fe.page_failed = 0;
    fe.page_open = 1;
    return kOk;
}

extern "C" int32_t qrcgRasterOut(const uint8_t *line, int32_t length, int32_t)
{
    const CallGuard guard;
    if (guard.refused() || JobOfAnotherProcess()) return kArgument;
    // The pipeline reads a null line as the page's end: from the host it is no line at all.
    if (line == nullptr || length < 0) return kArgument;
    if (lp_info != nullptr && lp_info->page_failed != 0) return kEngine;
    if (lp_info == nullptr || lp_info->feeder == nullptr) return kOk;
    int32_t done = 0;
    return qrcg_raster_print(lp_info->feeder, line, length, 0, &done);
}

namespace {

int32_t EndPage(FrontEnd &fe, int32_t abort)
{
    ++fe.record.page_counter;
    if (fe.feeder != nullptr) {
        int32_t done = 0;
        qrcg_raster_print(fe.feeder, nullptr, 0, 0, &done);
    }
    int32_t band_result = 0;
    const int32_t counter = fe.band.bottom;
    if (abort == 0 && counter > fe.band.top && counter <= fe.page_length && fe.band_buffer != nullptr) {
        const int32_t width = fe.pipeline != nullptr ? fe.pipeline->info.line_width : 0;
        band_result = SendBand(fe, width, fe.band.top, counter);
        fe.band.top = counter;
    }
    tagTPINFOSTRUCT end{};
    end.version = 1;
    end.bAbort = abort;
    const int32_t ended = TerminatePageEx(fe.handle, &end);
    fe.page_open = 0;
    fe.page_failed = 0;
    FreePage(fe);
    return band_result != 0 || ended != 0 ? kEngine : kOk;
}

int32_t EndJob(FrontEnd &fe)
{
    // A page the host left open is abandoned as qrcgEndPage(1) abandons it: the engine sends its
    // page end, which the job's end would not, and the stream stays whole.
    const int32_t page_end = fe.page_open != 0 ? EndPage(fe, 1) : kOk;
    const int32_t destroyed = DestroyJob(fe.handle);
    fe.handle = nullptr;
    fe.page_open = 0;
    fe.page_failed = 0;
    FreePage(fe);
    FreeBandBuffer(fe);
    const int32_t result = destroyed != 0 ? kEngine : WriteJobTrailer();
    jobClaimed.store(false, std::memory_order_release);
    return page_end != kOk ? kEngine : result;
}

} // namespace

extern "C" int32_t qrcgEndPage(int32_t abort)
{
    const CallGuard guard;
    if (guard.refused() || JobOfAnotherProcess() || lp_info == nullptr) return kArgument;
    return EndPage(*lp_info, abort);
}

extern "C" int32_t qrcgEndJob(void)
{
    const CallGuard guard;
    if (guard.refused() || JobOfAnotherProcess() || lp_info == nullptr) return kArgument;
    return EndJob(*lp_info);
}
