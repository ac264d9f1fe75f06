// The per-ink parallel path of the band driver, for hybrid error diffusion and ordered dither.
// Conversion threads (one on the main instance, more with instances made like it where there are
// the cores) convert colour into a ring of 8-bit ink lines, each a different step, and the workers
// take the lines once every step before them is converted; workers halftone each ink with
// its own library instance into a ring of dot lines (one ink per worker for error diffusion; for
// ordered dither, whose inks cost less each, as many inks per worker as spread them over the
// cores), and the calling thread reads the bands and forwards finished lines to the output (the
// pass engine and its coding): three stages on their own threads, band n + 1 converted while band
// n is halftoned and band n - 1 coded. A ring line is reused only after every worker has finished
// it and it has been forwarded; everybody waits on a condition, nobody spins, and wake-ups come
// in batches of lines.
//
// The workers and the rings are made at the first band of the path and kept for the driver's life
// (its job), the workers parked between bands: with the two-line bands hosts send, starting and
// joining a thread per ink and band cost more than the halftoning. Lines stay in the ring across
// band calls; whatever else writes to the output (blank gaps, the page end, the dot counts) first
// hands on every line still in the ring, so the output sees the lines in the order, and with the
// contents, of the one-instance path.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "core/intent_x.h"
#include "core/tolvi_buffer.h"
#include "core/zrk_dll.h"

namespace {

constexpr int kNoMemory = -4;
constexpr int kStopped = -3004;
constexpr int kRing = CIntentX::kRingLines;

std::atomic<int> g_per_ink_policy{-1};
std::atomic<int> g_inks_per_worker{0};
std::atomic<int> g_converters{0};
std::atomic<int> g_usable_cores{0};

bool DirectInk(int format)
{
    return format >= 101 && format <= 112;
}

} // namespace

struct CIntentX::Worker {
    CIntentX *self;
    int ink;       // the first of its inks; -1: a conversion thread
    int inks;      // inks it halftones, each with the instance of its own
    int converter; // a conversion thread's number: 0 converts with the main instance
    uint32_t seed;
};

int CIntentX::SetPerInkPolicyForTests(int policy)
{
    return g_per_ink_policy.exchange(policy);
}

int CIntentX::SetUsableCoresForTests(int cores)
{
    return g_usable_cores.exchange(cores);
}

int CIntentX::UsableCores()
{
    if (const int forced = g_usable_cores; forced > 0) return forced;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int CIntentX::SetInksPerWorkerForTests(int inks)
{
    return g_inks_per_worker.exchange(inks);
}

int CIntentX::SetConvertersForTests(int converters)
{
    return g_converters.exchange(converters);
}

int CIntentX::ConvertersWanted()
{
    const int forced = g_converters;
    if (forced > 0) return std::min(forced, kMaxConverters);
    // A second conversion thread from four cores on; not more: each holds an instance with tables
    // of its own, and further threads only compete with the workers for the cores. On three cores
    // the second one measured no faster, only busier.
    return UsableCores() >= 4 ? 2 : 1;
}

int CIntentX::InksPerWorker() const
{
    if (GetZRKHtType() != 3) return 1;
    const int forced = g_inks_per_worker;
    if (forced > 0) return forced;
    // Dithering an ink costs less than converting the line, so a worker takes several inks when
    // there are fewer cores than inks: every worker thread beyond the cores (one is the conversion
    // thread's, the calling thread shares the rest) costs hand-overs and gains nothing.
    const int cores = std::max(1, UsableCores() - 1);
    return (inks_ + cores - 1) / cores;
}

bool CIntentX::PerInkWorthwhile()
{
    const int policy = g_per_ink_policy;
    if (policy >= 0) return policy != 0;
    return UsableCores() >= kPerInkMinCores;
}

int32_t CIntentX::WorkerEntry(void *worker)
{
    auto *w = static_cast<Worker *>(worker);
    return w->ink < 0 ? w->self->ThreadFuncConvertColor(w) : w->self->ThreadFuncDoZRKHTbyEachColorChannel(w);
}

void CIntentX::AdvanceConverted()
{
    while (converted_ < claimed_) {
        const RingStep &step = steps_[converted_ % kRing];
        if (step.ready == 0) {
            ++converted_;
            continue;
        }
        if (step.convert != 0 && step.converted == 0) return;
        converted_ += step.lines;
    }
}

int CIntentX::ThreadFuncConvertColor(Worker *w)
{
    const int n = inks_;
    ZRKInstance *const instance = w->converter == 0 ? slots_[0] : converter_slots_[w->converter];
    std::minstd_rand random(w->seed);
    uint8_t *rows[kMaxStepLines];
    uint8_t *attrs[kMaxStepLines];
    uint8_t *ink_lines[kMaxStepLines * kMaxInks];
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        ++converters_waiting_;
        convert_cv_.wait(lock, [&] { return quit_ || (stop_ == 0 && claimed_ < produced_); });
        --converters_waiting_;
        if (quit_) return 0;
        // Blank lines and steps the calling thread converted itself pass on as they are.
        while (claimed_ < produced_ && (steps_[claimed_ % kRing].ready == 0 || steps_[claimed_ % kRing].convert == 0))
            claimed_ += steps_[claimed_ % kRing].ready == 0 ? 1 : steps_[claimed_ % kRing].lines;
        if (claimed_ >= produced_) {
            AdvanceConverted();
            AnnounceConverted(false);
            continue;
        }
        const int line = claimed_;
        const RingStep step = steps_[line % kRing];
        const int k = step.lines;
        claimed_ = line + k;
        // Steps enough for another thread: it takes the next while this one converts.
        if (converters_waiting_ > 0 && produced_ - claimed_ >= 2 * k) convert_cv_.notify_one();
        int source[kMaxStepLines];
        for (int l = 0; l < k; ++l) source[l] = l > 0 && steps_[(line + l) % kRing].repeat != 0 ? source[l - 1] : l;
        ++converters_busy_;
        lock.unlock();
        if (worker_delay_us_ != 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % worker_delay_us_));
        for (int l = 0; l < k; ++l) {
            const size_t at = static_cast<size_t>((line + source[l]) % kRing);
            rows[l] = src_ring_ + at * row_bytes_;
            attrs[l] = step.attributes != 0 ? attr_ring_ + at * attr_bytes_ : nullptr;
            for (int c = 0; c < n; ++c) ink_lines[l * n + c] = ink_ring_ + (at * n + c) * ink_line_bytes_;
        }
        // A step of one row printed twice gives the library that row twice, as the one-instance
        // path does, and the library converts it once; both lines' inks land in the first line's
        // slot, which the workers read for the second line too.
        const int result = CallZRKConvertColor(instance, k, rows, step.attributes != 0 ? attrs : nullptr, step.pixels,
                                               ink_lines, step.y, step.skip, step.first, step.end);
        lock.lock();
        --converters_busy_;
        if (result != 0) {
            if (converter_result_ == 0) converter_result_ = result;
            stop_ = 1;
            main_cv_.notify_all();
            worker_cv_.notify_all();
            continue;
        }
        steps_[line % kRing].converted = 1;
        AdvanceConverted();
        AnnounceConverted(false);
        if (main_waiting_ && stop_ != 0) main_cv_.notify_one();
    }
}

void CIntentX::AnnounceConverted(bool all)
{
    // The workers are woken for a batch of lines, or for what there is when the conversion thread
    // runs out of work or the calling thread is about to wait: a wake-up per two-line step would
    // cost more than the halftoning of the step.
    if (converted_ == announced_) return;
    if (all || converted_ >= produced_ || converted_ - announced_ >= kWakeLines) {
        announced_ = converted_;
        worker_cv_.notify_all();
    }
}

void CIntentX::KickBeforeWaiting()
{
    if (converters_waiting_ > 0 && claimed_ < produced_) convert_cv_.notify_one();
    AnnounceConverted(true);
}

bool CIntentX::MainWants(int progress) const
{
    return main_waiting_ && (stop_ != 0 || progress >= main_target_);
}

int CIntentX::ThreadFuncDoZRKHTbyEachColorChannel(Worker *w)
{
    const int n = inks_;
    const int c = w->ink;
    const int last = c + w->inks;
    const size_t v = ink_line_bytes_;
    const size_t b = static_cast<size_t>(bytes_per_plane_line_);
    const bool direct = DirectInk(init_.input_format);
    std::minstd_rand random(w->seed);
    // Each instance is given every ink but the output line of its own ink only: it copies in and
    // halftones that ink alone.
    uint8_t *in[kMaxStepLines * kMaxInks] = {};
    uint8_t *out[kMaxStepLines * kMaxInks] = {};
    // The worker's inks move on together; the first one's entries stand for the worker.
    auto reach = [&](int line) { std::fill(progress_ + c, progress_ + last, line); };
    // The steps a worker takes at once: one lock round for all of them.
    constexpr int kBatch = kWakeLines;
    struct Job {
        int line;
        RingStep step;
        int source[kMaxStepLines];
    };
    Job jobs[kBatch];
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        worker_cv_.wait(lock, [&] { return quit_ || (stop_ == 0 && progress_[c] < converted_); });
        if (quit_) return 0;
        int line = progress_[c];
        int count = 0;
        // Blank lines need nothing from the workers.
        while (line < converted_ && count < kBatch) {
            const RingStep &step = steps_[line % kRing];
            if (step.ready == 0) {
                ++line;
                continue;
            }
            Job &job = jobs[count++];
            job.line = line;
            job.step = step;
            for (int l = 0; l < step.lines; ++l)
                job.source[l] = l > 0 && steps_[(line + l) % kRing].repeat != 0 ? job.source[l - 1] : l;
            line += step.lines;
        }
        if (count == 0) {
            reach(line);
            if (MainWants(line)) main_cv_.notify_one();
            continue;
        }
        reach(jobs[0].line);
        busy_[c] = true;
        lock.unlock();
        if (worker_delay_us_ != 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % worker_delay_us_));
        int result = 0;
        for (int j = 0; j < count && result == 0; ++j) {
            const Job &job = jobs[j];
            const int k = job.step.lines;
            for (int l = 0; l < k; ++l) {
                uint8_t *ink_line = ink_ring_ + static_cast<size_t>((job.line + job.source[l]) % kRing) * n * v;
                for (int i = 0; i < n; ++i)
                    in[l * n + i] = direct ? ink_line + i : ink_line + static_cast<size_t>(i) * v;
            }
            for (int ink = c; ink < last && result == 0; ++ink) {
                for (int l = 0; l < k; ++l) {
                    uint8_t *dots = dot_ring_ + (static_cast<size_t>((job.line + l) % kRing) * n + ink) * b;
                    std::memset(dots, 0, b);
                    out[l * n + ink] = dots;
                }
                result = CallZRKHalftoneHT(slots_[ink + 1], k, in, out, job.step.y, job.step.skip, job.step.first,
                                           job.step.end);
                for (int l = 0; l < k; ++l) out[l * n + ink] = nullptr;
                // The step's dots, taken from the instance: they count once the step is handed on.
                uint64_t *counts =
                    step_dots_ + (static_cast<size_t>(job.line % kRing) * n + ink) * ZRK_DOT_COUNT_ENTRIES;
                if (result == 0 && zrk_->ZRK_GetDotCount64(slots_[ink + 1], counts) != 0)
                    std::fill(counts, counts + ZRK_DOT_COUNT_ENTRIES, 0);
            }
        }
        lock.lock();
        busy_[c] = false;
        if (result != 0) {
            if (worker_result_[c] == 0) worker_result_[c] = result;
            stop_ = 1;
            main_cv_.notify_all();
            worker_cv_.notify_all();
            continue;
        }
        reach(line);
        if (MainWants(line)) main_cv_.notify_one();
    }
}

int CIntentX::EnsureWorkers()
{
    const int n = inks_;
    const bool direct = DirectInk(init_.input_format);
    const int scale = direct ? 1 : WholeScale();
    // One ring line holds the widest line of the page, whatever each band's work area.
    const size_t width = static_cast<size_t>(std::max({line_width_, init_.page_width, 0})) + 1;
    size_t v = width * static_cast<size_t>(std::max(1, scale));
    if (direct) v = std::max(v, static_cast<size_t>(bpp_) * width / n + 1);
    const size_t b = std::max<size_t>(static_cast<size_t>(bytes_per_plane_line_), 1);
    if (ink_ring_ == nullptr || v > ink_line_bytes_ || ring_inks_ != static_cast<size_t>(n)) {
        // Only between pages or after a failure: no worker holds a ring line now.
        StopWorkers();
        std::free(ink_ring_);
        std::free(dot_ring_);
        std::free(src_ring_);
        std::free(attr_ring_);
        std::free(step_dots_);
        // Every ring line is written before it is read: no clearing is needed, calloc only keeps
        // the bytes defined for the memory checkers.
        ink_ring_ = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(kRing) * n, v));
        dot_ring_ = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(kRing) * n, b));
        attr_bytes_ = width + 8;
        src_ring_ = direct ? nullptr : static_cast<uint8_t *>(std::calloc(kRing, row_bytes_));
        attr_ring_ = direct ? nullptr : static_cast<uint8_t *>(std::calloc(kRing, attr_bytes_));
        step_dots_ = static_cast<uint64_t *>(
            std::calloc(static_cast<size_t>(kRing) * n * ZRK_DOT_COUNT_ENTRIES, sizeof(uint64_t)));
        ink_line_bytes_ = v;
        ring_inks_ = static_cast<size_t>(n);
        if (ink_ring_ == nullptr || dot_ring_ == nullptr || step_dots_ == nullptr ||
            (!direct && (src_ring_ == nullptr || attr_ring_ == nullptr))) {
            std::free(ink_ring_);
            std::free(dot_ring_);
            std::free(src_ring_);
            std::free(attr_ring_);
            std::free(step_dots_);
            ink_ring_ = dot_ring_ = src_ring_ = attr_ring_ = nullptr;
            step_dots_ = nullptr;
            return kNoMemory;
        }
    }
    for (int c = 0; c < n; ++c)
        if (slots_[c + 1] == nullptr) return kStopped;
    // Chosen once, with the workers.
    if (worker_inks_ == 0) worker_inks_ = std::clamp(InksPerWorker(), 1, n);
    const int group = worker_inks_;
    const int halftoning = (n + group - 1) / group;
    // Direct inks need no conversion: no conversion thread. The conversion threads beside the one
    // on the main instance get instances of their own, chosen once; as many as can be made.
    if (!direct && converters_ == 0) {
        converters_ = 1;
        for (const int wanted = ConvertersWanted(); converters_ < wanted; ++converters_)
            if (MakeConversionInstance(&converter_slots_[converters_]) != 0) break;
    }
    const int threads = halftoning + (direct ? 0 : converters_);
    if (started_ == threads) return 0;
    if (workers_ == nullptr) {
        workers_ = static_cast<Worker *>(std::calloc(kMaxInks + kMaxConverters, sizeof(Worker)));
        if (workers_ == nullptr) return kNoMemory;
    }
    ResetRing();
    for (int c = 0; c < threads; ++c) {
        // The last threads convert colour, the first of them with the main instance.
        const bool converter = c >= halftoning;
        const int first = c * group;
        workers_[c] = {this, converter ? -1 : first, converter ? 0 : std::min(group, n - first),
                       converter ? c - halftoning : 0, static_cast<uint32_t>(c * 7919 + 1)};
        threads_[c] = {};
        threads_[c].func = &CIntentX::WorkerEntry;
        threads_[c].arg = &workers_[c];
        if (ht_begin_thread(&threads_[c]) != 0) {
            StopWorkers();
            return HT_THREAD_ERROR;
        }
        ++started_;
    }
    return 0;
}

void CIntentX::StopWorkers()
{
    if (started_ == 0) return;
    {
        std::lock_guard<std::mutex> lock(mu_);
        quit_ = true;
        worker_cv_.notify_all();
        convert_cv_.notify_all();
    }
    ht_wait_multi_thread(threads_, started_);
    ht_close_handle(threads_, started_);
    started_ = 0;
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = false;
    std::fill(busy_, busy_ + kMaxInks, false);
    converters_busy_ = 0;
}

void CIntentX::ResetRing()
{
    std::unique_lock<std::mutex> lock(mu_);
    stop_ = 1;
    main_waiting_ = true;
    main_target_ = 0;
    main_cv_.wait(
        lock, [&] { return converters_busy_ == 0 && std::none_of(busy_, busy_ + kMaxInks, [](bool b) { return b; }); });
    main_waiting_ = false;
    produced_ = claimed_ = converted_ = announced_ = forwarded_ = skipped_ = 0;
    std::fill(progress_, progress_ + kMaxInks, 0);
    std::fill(worker_result_, worker_result_ + kMaxInks, 0);
    converter_result_ = 0;
    stop_ = 0;
}

int CIntentX::FailRing(int result)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A thread's own failure is the answer, not the stop it caused.
        if (converter_result_ != 0 && (result == 0 || result == kStopped)) result = converter_result_;
        for (int c = 0; c < inks_ && c < kMaxInks; ++c)
            if (worker_result_[c] != 0 && (result == 0 || result == kStopped)) {
                result = worker_result_[c];
                break;
            }
    }
    ResetRing();
    return result != 0 ? result : kStopped;
}

int CIntentX::OutputToIRAC(int limit)
{
    const int n = inks_;
    const size_t b = static_cast<size_t>(bytes_per_plane_line_);
    int finished;
    {
        std::lock_guard<std::mutex> lock(mu_);
        finished = *std::min_element(progress_, progress_ + n);
    }
    finished = std::min(finished, limit);
    int position = forwarded_;
    if (position >= finished) return 0;
    uint8_t *planes[kMaxRasterLines * kMaxInks];
    while (position < finished) {
        const uint8_t ready = steps_[position % kRing].ready;
        // A step goes on whole, as the one-thread path hands it on, so a line the output refuses
        // stops both paths after the same step; the workers finish whole steps.
        const int k = ready != 0 ? steps_[position % kRing].lines
                                 : (position + 1 < finished && steps_[(position + 1) % kRing].ready == 0 ? 2 : 1);
        if (position + k > finished) break;
        int result;
        if (ready != 0) {
            for (int l = 0; l < k; ++l)
                for (int c = 0; c < n; ++c)
                    planes[l * n + c] = dot_ring_ + (static_cast<size_t>((position + l) % kRing) * n + c) * b;
            SetBufferForRasterOut(planes, k, n, b);
            // The one-thread path has halftoned, and counted, the step before the output takes it.
            const uint64_t *counts = step_dots_ + static_cast<size_t>(position % kRing) * n * ZRK_DOT_COUNT_ENTRIES;
            for (int c = 0; c < n; ++c)
                for (int i = 0; i < ZRK_DOT_COUNT_ENTRIES; ++i)
                    handed_dots_[i] += counts[static_cast<size_t>(c) * ZRK_DOT_COUNT_ENTRIES + static_cast<size_t>(i)];
            result = HandOnStep(k);
        } else {
            result = SendBlank(k);
        }
        if (result != 0) return result;
        position += k;
    }
    std::lock_guard<std::mutex> lock(mu_);
    forwarded_ = position;
    return 0;
}

int CIntentX::DrainRing()
{
    if (started_ == 0 || forwarded_ >= produced_) return 0;
    for (;;) {
        const int r = OutputToIRAC(produced_);
        if (r != 0) return FailRing(r);
        std::unique_lock<std::mutex> lock(mu_);
        if (forwarded_ >= produced_) return 0;
        if (stop_ != 0) {
            lock.unlock();
            return FailRing(kStopped);
        }
        if (*std::min_element(progress_, progress_ + inks_) > forwarded_) continue;
        KickBeforeWaiting();
        main_waiting_ = true;
        main_target_ = produced_;
        main_cv_.wait(lock);
        main_waiting_ = false;
    }
}

int CIntentX::ExecBandOutHybridParallel()
{
    SetHTPosition(wa_first_dot_, wa_end_dot_);
    int result = EnsureWorkers();
    if (result != 0) return result;
    const int n = inks_;
    const int s = std::max(1, init_.sub_step);
    const int f = vmul_;
    const int sampled = (height_ + s - 1) / s;
    const bool flip = init_.flip_v != 0;
    const bool direct = DirectInk(init_.input_format);

    // An empty ring: the line numbers and the top skip start from what has been handed on.
    if (forwarded_ >= produced_) {
        next_y_ = raster_counter_;
        will_print_ = printed_ != 0;
    }
    // The top skip has ended (ExecBandOut runs the bands before its end on the main instance): the
    // lines skipped stay fixed while the band's lines are in the ring.
    const int skip0 = upper_skip_counter_;
    const int first = first_dot_, end = end_dot_;

    // Forwards what the workers have finished and waits until k more ring lines are free.
    auto make_room = [&](int k) -> int {
        for (;;) {
            const int r = OutputToIRAC(produced_);
            if (r != 0) return r;
            std::unique_lock<std::mutex> lock(mu_);
            if (stop_ != 0) return kStopped;
            const int m = *std::min_element(progress_, progress_ + n);
            if (produced_ + k <= std::min(m, forwarded_) + kRing) return 0;
            if (m > forwarded_) continue;
            KickBeforeWaiting();
            main_waiting_ = true;
            main_target_ = std::min(produced_, forwarded_ + kWakeLines);
            main_cv_.wait(lock);
            main_waiting_ = false;
        }
    };
    uint8_t *rows[kMaxStepLines];
    uint8_t *attrs[kMaxStepLines];
    int held = 0;
    int slot = 0;
    // Whether step line l repeats the line before it: the same row and attribute row.
    auto repeats = [&](int l) { return l > 0 && rows[l] == rows[l - 1] && attrs[l] == attrs[l - 1]; };
    auto publish = [&](int lines, bool ready, int y, bool convert, bool attributes) {
        std::lock_guard<std::mutex> lock(mu_);
        for (int l = 0; l < lines; ++l) {
            RingStep &step = steps_[(produced_ + l) % kRing];
            step = {y + l,
                    skip0,
                    first,
                    end,
                    wa_end_dot_,
                    static_cast<uint8_t>(ready ? 1 : 0),
                    static_cast<uint8_t>(ready ? lines - l : 1),
                    static_cast<uint8_t>(convert ? 1 : 0),
                    static_cast<uint8_t>(attributes ? 1 : 0),
                    static_cast<uint8_t>(ready && repeats(l) ? 1 : 0),
                    0};
        }
        produced_ += lines;
        // Without a conversion thread the lines are ready for the workers as they are entered.
        if (direct) {
            converted_ = produced_;
            if (converted_ - announced_ >= kWakeLines) AnnounceConverted(true);
        } else if (converters_waiting_ > 0 && produced_ - claimed_ >= kWakeLines) {
            convert_cv_.notify_one();
        }
    };
    auto enter_step = [&]() -> int {
        if (held == 0) return 0;
        int r = make_room(held);
        if (r != 0) return r;
        const int at = produced_;
        const int y = next_y_;
        bool attributes = false;
        if (direct) {
            for (int l = 0; l < held; ++l)
                if (!repeats(l))
                    std::memcpy(ink_ring_ + static_cast<size_t>((at + l) % kRing) * n * ink_line_bytes_, rows[l],
                                static_cast<size_t>(wa_end_dot_) * bpp_);
        } else {
            // The conversion thread reads private copies: the rows and the caller's attribute rows
            // are reused before it gets to them.
            attributes = attrs[0] != nullptr;
            for (int l = 0; l < held; ++l) {
                if (repeats(l)) continue;
                const size_t line = static_cast<size_t>((at + l) % kRing);
                std::memcpy(src_ring_ + line * row_bytes_, rows[l], row_bytes_);
                if (attributes && attrs[l] != nullptr)
                    std::memcpy(attr_ring_ + line * attr_bytes_, attrs[l], static_cast<size_t>(wa_end_dot_));
            }
        }
        // Handed on past the skip, the step prints (HandOn): to an output module only. A page without
        // one (the page printer's) never has printed, and with the top skip mode each of its blank
        // lines is dropped, as on one thread.
        if (out_ != nullptr && upper_skip_done_ != 0 && y + held > upper_skip_counter_) will_print_ = true;
        publish(held, true, y, !direct, attributes);
        next_y_ += held;
        held = 0;
        return 0;
    };

    auto row_of = [&](int i) { return flip ? height_ - 1 - i * s : i * s; };
    // At one printer line per row the rows go in the one-thread path's fixed steps from the band's
    // top: a step with a row inside the clip is converted whole, so both paths halftone the same lines.
    auto content = [&](int i) {
        if (f >= 2) return IsContent(row_of(i));
        const int g = i - i % lines_per_call_;
        for (int j = g; j < std::min(sampled, g + lines_per_call_); ++j)
            if (IsContent(row_of(j))) return true;
        return false;
    };
    for (int i = 0; result == 0 && i < sampled; ++i) {
        const int r = row_of(i);
        if (content(i)) {
            uint8_t *row = ConvertedRow(r, slot++, held);
            for (int copy = 0; result == 0 && copy < f; ++copy) {
                rows[held] = row;
                attrs[held] = AttributeRow(r);
                if (++held == lines_per_call_) result = enter_step();
            }
            continue;
        }
        result = enter_step();
        if (result != 0) break;
        if (init_.top_skip_mode != 0 && !will_print_) {
            skipped_ += f;
            continue;
        }
        for (int copy = 0; result == 0 && copy < f; ++copy) {
            result = make_room(1);
            if (result != 0) break;
            publish(1, false, next_y_, false, false);
            ++next_y_;
        }
    }
    if (result == 0) result = enter_step();
    // Hands on what is done without waiting for the rest: two-line bands cost no round trip.
    if (result == 0) result = OutputToIRAC(produced_);
    if (result == 0) {
        std::lock_guard<std::mutex> lock(mu_);
        if (stop_ == 0) return 0;
        result = kStopped;
    }
    return FailRing(result);
}
