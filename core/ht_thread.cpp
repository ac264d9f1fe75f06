// Thread layer on POSIX threads.
#include "core/ht_thread.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// Runs on the new thread and reads the record there, possibly after ht_begin_thread has returned,
// so the record must stay alive and in place until the thread is joined.
void *thread_entry_point(void *param)
{
    auto *record = static_cast<CTHREAD_STRUCT_tag *>(param);
    if (record == nullptr || record->func == nullptr) return nullptr;
    DebugAdoptContext(record->debug);
    record->func(record->arg);
    return nullptr;
}

bool valid_thread_list(const CTHREAD_STRUCT_tag *records, int32_t count)
{
    return records != nullptr && count >= 1 && count <= HT_MAX_WAIT_THREADS;
}

} // namespace

int32_t ht_begin_thread(CTHREAD_STRUCT_tag *record)
{
    if (record == nullptr || record->func == nullptr) return HT_THREAD_ERROR;
    // Stored before the thread is created, because thread_entry_point may read it at once.
    record->debug = DebugCurrentContext();
    if (pthread_create(&record->thread, nullptr, thread_entry_point, record) != 0) {
        record->status = HT_THREAD_ERROR;
        return HT_THREAD_ERROR;
    }
    // Zero marks a thread to join. It stays zero after the join, so a started record may be waited
    // for only once.
    record->status = 0;
    return 0;
}

int32_t ht_wait_multi_thread(CTHREAD_STRUCT_tag *records, int32_t count)
{
    if (!valid_thread_list(records, count)) return HT_THREAD_ERROR;
    // A failed join is remembered but does not end the loop, so the remaining threads are still
    // joined.
    int32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A record whose start failed holds no thread; joining its handle would be undefined.
        if (records[i].status != 0) continue;
        if (pthread_join(records[i].thread, nullptr) != 0) result = HT_THREAD_ERROR;
    }
    return result;
}

// Releases nothing: it only checks the list, as the join has already given up the thread's
// resources.
int32_t ht_close_handle(CTHREAD_STRUCT_tag *records, int32_t count)
{
    return valid_thread_list(records, count) ? 0 : HT_THREAD_ERROR;
}

// Returns 1 on success and 0 on failure, unlike ht_cs_delete and ht_cs_leave, which pass on the
// pthread result, where 0 is success.
int32_t ht_cs_init(pthread_mutex_t *mutex)
{
    if (mutex == nullptr) return 0;
    std::memset(static_cast<void *>(mutex), 0, sizeof *mutex);
    // A mutex that cannot be made is reported like a null one, so callers can fail cleanly.
    return pthread_mutex_init(mutex, nullptr) == 0 ? 1 : 0;
}

int32_t ht_cs_delete(pthread_mutex_t *mutex)
{
    if (mutex == nullptr) return 0;
    return pthread_mutex_destroy(mutex);
}

int32_t ht_cs_enter(pthread_mutex_t *mutex)
{
    if (mutex != nullptr) pthread_mutex_lock(mutex);
    return 1;
}

int32_t ht_cs_leave(pthread_mutex_t *mutex)
{
    if (mutex == nullptr) return 0;
    return pthread_mutex_unlock(mutex);
}

int32_t ht_init_event(CEVENT *event)
{
    if (event == nullptr) return HT_THREAD_ERROR;
    event->flag = 0;
    std::memset(static_cast<void *>(&event->mutex), 0, sizeof event->mutex);
    std::memset(static_cast<void *>(&event->cond), 0, sizeof event->cond);
    if (pthread_mutex_init(&event->mutex, nullptr) != 0) return HT_THREAD_ERROR;
    if (pthread_cond_init(&event->cond, nullptr) != 0) {
        // Undoes the first half, so a failed call leaves nothing to destroy.
        pthread_mutex_destroy(&event->mutex);
        return HT_THREAD_ERROR;
    }
    return 0;
}

int32_t ht_set_event(CEVENT *event)
{
    if (event == nullptr) return HT_THREAD_ERROR;
    pthread_mutex_lock(&event->mutex);
    // Set under the mutex, so a waiter cannot miss the signal between testing the flag and going
    // to sleep.
    event->flag = 1;
    pthread_cond_signal(&event->cond);
    pthread_mutex_unlock(&event->mutex);
    return 0;
}

int32_t ht_reset_event(CEVENT *event)
{
    if (event == nullptr) return HT_THREAD_ERROR;
    // Under the event's mutex, so a reset never races with a waiter reading the flag.
    pthread_mutex_lock(&event->mutex);
    event->flag = 0;
    pthread_mutex_unlock(&event->mutex);
    return 0;
}

// Returns at once if the flag is already set, and leaves it set: later waits pass too until
// ht_reset_event clears it. The loop tests again after spurious wakeups.
void ht_wait_single_thread(CEVENT *event)
{
    if (event == nullptr) return;
    pthread_mutex_lock(&event->mutex);
    while (event->flag != 1) pthread_cond_wait(&event->cond, &event->mutex);
    pthread_mutex_unlock(&event->mutex);
}

void ht_sleep(int32_t ms)
{
    if (ms <= 0) return;
    // For example, 1500 ms becomes 1 s and 500000000 ns, keeping the nanoseconds below one second
    // as nanosleep requires.
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the unslept time in left, so the retry
    // waits only for the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
