/*
 * Exercises the threading layer: the codes for refused arguments, critical sections, starting and
 * joining workers, events, and where a worker's debug records go. To run a worker, a test zeroes a
 * record, fills in its function and argument, starts it with ht_begin_thread and joins it with
 * ht_wait_multi_thread. Records, arguments and mutexes live on the test's stack, so the join has
 * to come before they go out of scope. The join also makes a worker's plain, non-atomic results
 * readable; values read while a worker may still run are atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "core/ht_thread.h"

namespace {

struct Shared {
    pthread_mutex_t mutex;
    // Not atomic on purpose: only the mutex keeps concurrent additions from being lost, which is
    // what the final sum checks.
    int64_t total = 0;
};

struct Worker {
    Shared *shared;
    int32_t id;
    int32_t done;
};

int32_t add_many(void *arg)
{
    auto *w = static_cast<Worker *>(arg);
    for (int i = 0; i < 10000; ++i) {
        // Taken and left once per addition rather than around the loop, so that workers running
        // together contend for it.
        ht_cs_enter(&w->shared->mutex);
        w->shared->total += w->id;
        ht_cs_leave(&w->shared->mutex);
    }
    w->done = 1;
    return 0;
}

} // namespace

TEST(HtThread, RefusesBadArgumentsWithTheLayerCode)
{
    // One record more than the limit, so the count of 17 below still lies within the array and is
    // refused for its value alone.
    CTHREAD_STRUCT_tag records[HT_MAX_WAIT_THREADS + 1];
    std::memset(static_cast<void *>(records), 0, sizeof records);

    EXPECT_EQ(ht_begin_thread(nullptr), HT_THREAD_ERROR);
    EXPECT_EQ(ht_begin_thread(&records[0]), HT_THREAD_ERROR); // no start function

    struct Case {
        CTHREAD_STRUCT_tag *records;
        int32_t count;
        int32_t close_result;
    };
    const Case cases[] = {
        {nullptr, 1, HT_THREAD_ERROR},
        {records, 0, HT_THREAD_ERROR},
        {records, -1, HT_THREAD_ERROR},
        {records, 17, HT_THREAD_ERROR},
        {records, 1, 0},
        {records, 16, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ht_close_handle(c.records, c.count), c.close_result) << c.count;
        // Waiting is tried only with the refused arguments. The zeroed records have status 0, as
        // after a successful start, but no thread behind them to join.
        if (c.close_result != 0) {
            EXPECT_EQ(ht_wait_multi_thread(c.records, c.count), HT_THREAD_ERROR) << c.count;
        }
    }

    EXPECT_EQ(ht_init_event(nullptr), HT_THREAD_ERROR);
    EXPECT_EQ(ht_set_event(nullptr), HT_THREAD_ERROR);
    EXPECT_EQ(ht_reset_event(nullptr), HT_THREAD_ERROR);
    // There is no result to check: the test passes here by returning instead of blocking.
    ht_wait_single_thread(nullptr);
}

TEST(HtThread, CriticalSectionResultsAndNullMutex)
{
    EXPECT_EQ(ht_cs_init(nullptr), 0);
    // Entering a null mutex gives the same 1 as entering a real one, so only the result of
    // ht_cs_init tells the two apart.
    EXPECT_EQ(ht_cs_enter(nullptr), 1);
    EXPECT_EQ(ht_cs_leave(nullptr), 0);
    EXPECT_EQ(ht_cs_delete(nullptr), 0);

    pthread_mutex_t mutex;
    std::memset(static_cast<void *>(&mutex), 0xA5, sizeof mutex); // zero-filled before use
    EXPECT_EQ(ht_cs_init(&mutex), 1);
    EXPECT_EQ(ht_cs_enter(&mutex), 1);
    EXPECT_EQ(ht_cs_leave(&mutex), 0);
    EXPECT_EQ(ht_cs_delete(&mutex), 0);
}

TEST(HtThread, SixteenWorkersRunTheirFunctionAndAreAllJoined)
{
    Shared shared;
    ASSERT_EQ(ht_cs_init(&shared.mutex), 1);
    Worker workers[HT_MAX_WAIT_THREADS];
    CTHREAD_STRUCT_tag records[HT_MAX_WAIT_THREADS];
    std::memset(static_cast<void *>(records), 0, sizeof records);
    for (int32_t i = 0; i < HT_MAX_WAIT_THREADS; ++i) {
        workers[i] = {&shared, i + 1, 0};
        records[i].func = add_many;
        records[i].arg = &workers[i];
        // A marker that is neither 0 nor an expected result, so the check after the start proves
        // that ht_begin_thread itself wrote the status.
        records[i].status = 77;
        ASSERT_EQ(ht_begin_thread(&records[i]), 0);
        EXPECT_EQ(records[i].status, 0);
    }
    EXPECT_EQ(ht_wait_multi_thread(records, HT_MAX_WAIT_THREADS), 0);
    EXPECT_EQ(ht_close_handle(records, HT_MAX_WAIT_THREADS), 0);
    for (const Worker &w : workers) EXPECT_EQ(w.done, 1);
    // 10000 additions of 1..16 each, none lost under the critical section.
    EXPECT_EQ(shared.total, 10000 * (16 * 17 / 2));
    EXPECT_EQ(ht_cs_delete(&shared.mutex), 0);
}

TEST(HtThread, JoinSkipsARecordWhoseStartFailed)
{
    Shared shared;
    ASSERT_EQ(ht_cs_init(&shared.mutex), 1);
    Worker worker{&shared, 1, 0};
    CTHREAD_STRUCT_tag records[2];
    std::memset(static_cast<void *>(records), 0, sizeof records);
    records[0].func = add_many;
    records[0].arg = &worker;
    ASSERT_EQ(ht_begin_thread(&records[0]), 0);
    // The second record stands for a start that failed: its handle is garbage and must not be joined.
    std::memset(static_cast<void *>(&records[1].thread), 0xFF, sizeof records[1].thread);
    // The status, not the handle, is what tells the join to pass over this record; the wait still
    // returns 0 for the pair.
    records[1].status = HT_THREAD_ERROR;
    EXPECT_EQ(ht_wait_multi_thread(records, 2), 0);
    EXPECT_EQ(worker.done, 1);
    ht_cs_delete(&shared.mutex);
}

namespace {

struct EventUser {
    CEVENT *event;
    std::atomic<int> passed{0};
};

int32_t wait_for_event(void *arg)
{
    auto *u = static_cast<EventUser *>(arg);
    ht_wait_single_thread(u->event);
    u->passed = 1;
    return 0;
}

} // namespace

TEST(HtThread, EventReleasesAWaiterOnlyOnceSet)
{
    CEVENT event;
    ASSERT_EQ(ht_init_event(&event), 0);
    EXPECT_EQ(event.flag, 0);

    EventUser user{&event};
    CTHREAD_STRUCT_tag record;
    std::memset(static_cast<void *>(&record), 0, sizeof record);
    record.func = wait_for_event;
    record.arg = &user;
    ASSERT_EQ(ht_begin_thread(&record), 0);
    // Gives the worker time to reach the wait. One that is slow to start also leaves passed at 0,
    // so timing cannot make the next check fail.
    ht_sleep(20);
    EXPECT_EQ(user.passed.load(), 0); // still waiting: the flag is clear
    EXPECT_EQ(ht_set_event(&event), 0);
    EXPECT_EQ(ht_wait_multi_thread(&record, 1), 0);
    EXPECT_EQ(user.passed.load(), 1);
    // Letting a waiter through does not clear the flag; it stays set until ht_reset_event.
    EXPECT_EQ(event.flag, 1);

    // A set event lets a waiter through at once; a reset clears it again.
    ht_wait_single_thread(&event);
    EXPECT_EQ(ht_reset_event(&event), 0);
    EXPECT_EQ(event.flag, 0);
    // The waiter has been joined by now, so nothing still uses the condition or the mutex when
    // they are destroyed.
    pthread_cond_destroy(&event.cond);
    pthread_mutex_destroy(&event.mutex);
}

namespace {

std::atomic<int> g_job_records{0};
std::atomic<int> g_stored_records{0};
int32_t count_job_record(int32_t, int32_t, void *)
{
    return ++g_job_records;
}
int32_t count_stored_record(int32_t, int32_t, void *)
{
    return ++g_stored_records;
}

int32_t send_a_record(void *)
{
    // Runs on the worker, which opens no job scope of its own, so the destination has to come from
    // the thread that started it.
    _DEBUG_EXPORT(DEBUG_PAGE_RESET, 0, nullptr);
    return 0;
}

// Sends one record from a worker started in the given job context (none: outside every job).
void send_from_a_worker(const QrCheckFunc *job_function)
{
    CTHREAD_STRUCT_tag record;
    std::memset(static_cast<void *>(&record), 0, sizeof record);
    record.func = send_a_record;
    if (job_function != nullptr) {
        // The scope closes before the join, so the record may be sent after it has ended; the
        // worker must have been given its job at the start.
        const DebugJobScope job(*job_function);
        ASSERT_EQ(ht_begin_thread(&record), 0);
    } else {
        ASSERT_EQ(ht_begin_thread(&record), 0);
    }
    ASSERT_EQ(ht_wait_multi_thread(&record, 1), 0);
}

} // namespace

// A worker a job's step starts sends its debug records to that job's callback (or, for a job
// without one, nowhere), not to the one stored for the process; outside every job it uses that one.
TEST(HtThread, AWorkerSendsItsDebugRecordsToTheJobThatStartedIt)
{
    _DEBUG_SET_FUNCTION(count_stored_record);
    struct Case {
        const char *what;
        bool in_job;
        QrCheckFunc function;
        int job_records, stored_records;
    };
    const Case cases[] = {
        {"a job with a callback", true, count_job_record, 1, 0},
        {"a job without one", true, nullptr, 0, 0},
        {"outside every job", false, nullptr, 0, 1},
    };
    for (const Case &c : cases) {
        g_job_records = 0;
        g_stored_records = 0;
        // The pointer says whether there is a job, the function it points to whether that job has
        // a callback. The second case passes a non-null pointer to a null function and expects 0
        // and 0; the third passes null and expects 0 and 1.
        send_from_a_worker(c.in_job ? &c.function : nullptr);
        EXPECT_EQ(g_job_records.load(), c.job_records) << c.what;
        EXPECT_EQ(g_stored_records.load(), c.stored_records) << c.what;
    }
    // The stored callback is process-wide, so it is cleared to keep it from counting records of
    // later tests.
    _DEBUG_SET_FUNCTION(nullptr);
}
