// The per-ink parallel path of the band driver. The calling thread converts colour into a ring of
// 8-bit ink lines and forwards finished lines from a ring of dot lines; one worker per ink
// halftones its ink with its own library instance. A ring line is reused only after every worker
// has finished it and it has been forwarded; everybody waits on a condition, nobody spins.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "core/ht_thread.h"
#include "core/intent_x.h"
#include "core/tolvi_buffer.h"
#include "core/zrk_dll.h"

namespace {

constexpr int kNoMemory = -4;
constexpr int kRing = CIntentX::kRingLines;

bool DirectInk(int format)
{
    return format >= 101 && format <= 112;
}

} // namespace

struct CIntentX::Worker {
    CIntentX *self;
    int ink;
    ZRKInstance *instance;
    int y0;    // raster line of ring line 0
    int skip0; // lines skipped at the top of the page when the band started
    uint32_t seed;
};

int32_t CIntentX::WorkerEntry(void *worker)
{
    auto *w = static_cast<Worker *>(worker);
    return w->self->ThreadFuncDoZRKHTbyEachColorChannel(w);
}

int CIntentX::ThreadFuncDoZRKHTbyEachColorChannel(Worker *w)
{
    const int n = inks_;
    const size_t v = ink_line_bytes_;
    const size_t b = static_cast<size_t>(bytes_per_plane_line_);
    const bool direct = DirectInk(init_.input_format);
    std::minstd_rand random(w->seed);
    uint8_t *in[kMaxStepLines * kMaxInks];
    uint8_t *out[kMaxStepLines * kMaxInks];
    int line = 0;
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        progress_[w->ink] = line;
        main_cv_.notify_one();
        int k = 0;
        bool ready = false;
        worker_cv_.wait(lock, [&] {
            if (stop_ != 0 || (entered_all_ && line >= produced_)) return true;
            if (line >= produced_) return false;
            ready = ready_[line % kRing] != 0;
            k = ready ? step_len_[line % kRing] : 1;
            return line + k <= forwarded_ + kRing;
        });
        if (stop_ != 0 || (entered_all_ && line >= produced_)) return 0;
        if (!ready) {
            ++line;
            continue;
        }
        lock.unlock();
        if (worker_delay_us_ != 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % worker_delay_us_));
        const int y = w->y0 + line;
        for (int l = 0; l < k; ++l) {
            uint8_t *ink_line = ink_ring_ + static_cast<size_t>((line + l) % kRing) * n * v;
            for (int j = 0; j < n; ++j) {
                in[l * n + j] = direct ? ink_line + j : ink_line + static_cast<size_t>(j) * v;
                out[l * n + j] = nullptr;
            }
            uint8_t *dots = dot_ring_ + (static_cast<size_t>((line + l) % kRing) * n + w->ink) * b;
            std::memset(dots, 0, b);
            out[l * n + w->ink] = dots;
        }
        const int result = CallZRKHalftoneHT(w->instance, k, in, out, y, w->skip0);
        lock.lock();
        if (result != 0) {
            worker_result_[w->ink] = result;
            stop_ = 1;
            main_cv_.notify_all();
            worker_cv_.notify_all();
            return result;
        }
        line += k;
    }
}

int CIntentX::OutputToIRAC(int limit)
{
    const int n = inks_;
    const size_t b = static_cast<size_t>(bytes_per_plane_line_);
    int finished, position;
    uint8_t flags[kRing];
    {
        std::lock_guard<std::mutex> lock(mu_);
        finished = *std::min_element(progress_, progress_ + n);
        position = forwarded_;
        std::memcpy(flags, ready_, sizeof flags);
    }
    finished = std::min(finished, limit);
    uint8_t *planes[kMaxRasterLines * kMaxInks];
    while (position < finished) {
        const int k = position + 1 < finished && flags[position % kRing] == flags[(position + 1) % kRing] ? 2 : 1;
        int result;
        if (flags[position % kRing] != 0) {
            for (int l = 0; l < k; ++l)
                for (int c = 0; c < n; ++c)
                    planes[l * n + c] = dot_ring_ + (static_cast<size_t>((position + l) % kRing) * n + c) * b;
            SetBufferForRasterOut(planes, k, n, b);
            result = RasterOut(slots_[0], k);
        } else {
            result = SendBlank(k);
        }
        if (result != 0) return result;
        position += k;
        std::lock_guard<std::mutex> lock(mu_);
        forwarded_ = position;
        worker_cv_.notify_all();
    }
    return 0;
}

int CIntentX::ExecBandOutHybridParallel()
{
    SetHTPosition(wa_first_dot_, wa_end_dot_);
    const int n = inks_;
    const int s = std::max(1, init_.sub_step);
    const int f = vmul_;
    const int sampled = (height_ + s - 1) / s;
    const bool flip = init_.flip_v != 0;
    const bool direct = DirectInk(init_.input_format);
    const int scale = direct ? 1 : WholeScale();
    const size_t width = static_cast<size_t>(std::max({line_width_, init_.page_width, wa_end_dot_, 0})) + 1;
    ink_line_bytes_ = width * static_cast<size_t>(std::max(1, scale));
    if (direct) ink_line_bytes_ = std::max(ink_line_bytes_, static_cast<size_t>(bpp_) * width / n + 1);
    const size_t b = static_cast<size_t>(bytes_per_plane_line_);

    produced_ = forwarded_ = skipped_ = 0;
    entered_all_ = false;
    stop_ = 0;
    std::fill(progress_, progress_ + kMaxInks, 0);
    std::fill(worker_result_, worker_result_ + kMaxInks, 0);
    std::memset(ready_, 0, sizeof ready_);
    std::memset(step_len_, 0, sizeof step_len_);
    ink_ring_ = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(kRing) * n, ink_line_bytes_));
    dot_ring_ = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(kRing) * n, std::max<size_t>(b, 1)));
    auto free_rings = [&] {
        std::free(ink_ring_);
        std::free(dot_ring_);
        ink_ring_ = dot_ring_ = nullptr;
    };
    if (ink_ring_ == nullptr || dot_ring_ == nullptr) {
        free_rings();
        return kNoMemory;
    }

    const int y0 = raster_counter_;
    const int skip0 = upper_skip_counter_;
    Worker workers[kMaxInks];
    CTHREAD_STRUCT_tag threads[kMaxInks] = {};
    int started = 0;
    int result = 0;
    for (int c = 0; c < n; ++c) {
        workers[c] = {this, c, slots_[c + 1], y0, skip0, static_cast<uint32_t>(c * 7919 + y0 + 1)};
        threads[c].func = &CIntentX::WorkerEntry;
        threads[c].arg = &workers[c];
        if (workers[c].instance == nullptr || ht_begin_thread(&threads[c]) != 0) {
            result = workers[c].instance == nullptr ? -3004 : HT_THREAD_ERROR;
            break;
        }
        ++started;
    }

    // Forwards what the workers have finished and waits until k more ring lines are free.
    auto make_room = [&](int k) -> int {
        for (;;) {
            const int r = OutputToIRAC(produced_);
            std::unique_lock<std::mutex> lock(mu_);
            if (r != 0) return r;
            if (stop_ != 0) return -3004;
            const int m = *std::min_element(progress_, progress_ + n);
            if (produced_ + k <= std::min(m, forwarded_) + kRing) return 0;
            if (m > forwarded_) continue;
            main_cv_.wait(lock);
        }
    };
    uint8_t *rows[kMaxStepLines];
    uint8_t *attrs[kMaxStepLines];
    uint8_t *ink_lines[kMaxStepLines * kMaxInks];
    int held = 0;
    int slot = 0;
    bool will_print = printed_ != 0;
    auto enter_step = [&]() -> int {
        if (held == 0) return 0;
        int r = make_room(held);
        if (r != 0) return r;
        const int first = produced_;
        const int y = y0 + first;
        if (direct) {
            for (int l = 0; l < held; ++l)
                std::memcpy(ink_ring_ + static_cast<size_t>((first + l) % kRing) * n * ink_line_bytes_, rows[l],
                            static_cast<size_t>(wa_end_dot_) * bpp_);
        } else {
            for (int l = 0; l < held; ++l)
                for (int c = 0; c < n; ++c)
                    ink_lines[l * n + c] =
                        ink_ring_ + (static_cast<size_t>((first + l) % kRing) * n + c) * ink_line_bytes_;
            r = CallZRKConvertColor(slots_[0], held, rows, attrs, wa_end_dot_, ink_lines, y, skip0);
            if (r != 0) return r;
        }
        if (upper_skip_done_ != 0 && y + held > upper_skip_counter_) will_print = true;
        std::lock_guard<std::mutex> lock(mu_);
        for (int l = 0; l < held; ++l) ready_[(first + l) % kRing] = 1;
        step_len_[first % kRing] = static_cast<uint8_t>(held);
        produced_ += held;
        held = 0;
        worker_cv_.notify_all();
        return 0;
    };

    for (int i = 0; result == 0 && i < sampled; ++i) {
        const int r = flip ? height_ - 1 - i * s : i * s;
        if (IsContent(r)) {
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
        if (init_.top_skip_mode != 0 && !will_print) {
            std::lock_guard<std::mutex> lock(mu_);
            skipped_ += f;
            continue;
        }
        for (int copy = 0; result == 0 && copy < f; ++copy) {
            result = make_room(1);
            if (result != 0) break;
            std::lock_guard<std::mutex> lock(mu_);
            ready_[produced_ % kRing] = 0;
            step_len_[produced_ % kRing] = 1;
            ++produced_;
            worker_cv_.notify_all();
        }
    }
    if (result == 0) result = enter_step();
    {
        std::lock_guard<std::mutex> lock(mu_);
        entered_all_ = true;
        if (result != 0) stop_ = 1;
        worker_cv_.notify_all();
    }
    // The rest of the band: forward until every entered line has left.
    while (result == 0) {
        result = OutputToIRAC(produced_);
        std::unique_lock<std::mutex> lock(mu_);
        if (result != 0 || forwarded_ >= produced_) break;
        if (stop_ != 0) {
            result = -3004;
            break;
        }
        if (*std::min_element(progress_, progress_ + n) > forwarded_) continue;
        main_cv_.wait(lock);
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (result != 0) stop_ = 1;
        worker_cv_.notify_all();
    }
    if (started > 0) {
        ht_wait_multi_thread(threads, started);
        if (ht_close_handle(threads, started) != 0 && result == 0) result = HT_THREAD_ERROR;
    }
    // A worker's own failure is the band's answer, not the stop it caused.
    for (int c = 0; c < n; ++c)
        if (worker_result_[c] != 0 && (result == 0 || result == -3004)) {
            result = worker_result_[c];
            break;
        }
    free_rings();
    return result;
}
