// Thread layer: the few POSIX thread, mutex, event and sleep wrappers the engine uses (the log's
// lock and the per-ink halftoning workers). Every function tolerates null arguments.
#ifndef QRELL_CORE_HT_THREAD_H
#define QRELL_CORE_HT_THREAD_H

#include <pthread.h>
#include <stdint.h>

#include "core/debug_callback.h"

// The layer's own error code.
constexpr int32_t HT_THREAD_ERROR = -10;
// Most threads one wait or close call handles.
constexpr int32_t HT_MAX_WAIT_THREADS = 16;

using ht_thread_func = int32_t (*)(void *arg);

// A one-shot signal: flag 1 = set.
struct CEVENT {
    int32_t flag;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

struct CTHREAD_STRUCT_tag {
    pthread_t thread;
    ht_thread_func func;
    void *arg;
    CEVENT event;
    // 0 after a successful start; HT_THREAD_ERROR after a failed one (such a record is not joined).
    int32_t status;
    // Set by ht_begin_thread: the thread sends its debug records to the starting job's function.
    DebugJobContext debug;
};

int32_t ht_begin_thread(CTHREAD_STRUCT_tag *record);
int32_t ht_wait_multi_thread(CTHREAD_STRUCT_tag *records, int32_t count);
int32_t ht_close_handle(CTHREAD_STRUCT_tag *records, int32_t count);

int32_t ht_cs_init(pthread_mutex_t *mutex);
int32_t ht_cs_delete(pthread_mutex_t *mutex);
int32_t ht_cs_enter(pthread_mutex_t *mutex);
int32_t ht_cs_leave(pthread_mutex_t *mutex);

int32_t ht_init_event(CEVENT *event);
int32_t ht_set_event(CEVENT *event);
int32_t ht_reset_event(CEVENT *event);
void ht_wait_single_thread(CEVENT *event);

void ht_sleep(int32_t ms);

#endif
