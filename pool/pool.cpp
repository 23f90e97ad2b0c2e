// The worker pool. Each hand-over (a new task, the last worker done, a
// barrier passed) bumps a generation counter; waiters spin on it briefly,
// since a frame's steps follow one another within microseconds, then yield
// the core for about a millisecond (a barrier's wait in a draw is often
// longer than the spin, and waking a sleeper costs hundreds of microseconds
// on a virtual machine), and then sleep on a condition variable, so a team
// larger than the machine's cores is slow but never stuck.
#include <emmintrin.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "pool/pool.h"

enum {
    SPIN_LIMIT = 4000,        // pauses before a waiter yields: some tens of microseconds
    YIELD_LIMIT = 1000,       // yields before it sleeps: about a millisecond on an idle core
    SETTING_LIMIT = 1000000,  // larger settings are capped by pool_start anyway
};

struct PoolState {
    int workers = 1;                                   // the team, caller included
    pthread_t threads[POOL_MAX_WORKERS];               // [1, workers): the started threads
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // guards the sleeps, not the work
    pthread_cond_t task_wake = PTHREAD_COND_INITIALIZER;
    pthread_cond_t done_wake = PTHREAD_COND_INITIALIZER;
    pthread_cond_t barrier_wake = PTHREAD_COND_INITIALIZER;
    std::atomic<uint32_t> task_generation{0};     // bumped for each task and for the stop
    std::atomic<uint32_t> done_generation{0};     // bumped when the last worker finishes
    std::atomic<uint32_t> barrier_generation{0};  // bumped when the last worker arrives
    std::atomic<int> unfinished{0};               // started threads still in the task
    std::atomic<int> barrier_arrived{0};
    uint32_t start_generation = 0;  // task_generation when the team was started
    PoolTask* task = nullptr;       // written before each bump of task_generation
    void* job = nullptr;
    int stopping = 0;
};

static PoolState pool;

// The team of the task this thread runs: 0 outside any task, 1 in a task
// that runs alone. A pool_run inside a task (a step that calls another step)
// runs that task on its own thread, as one worker, since the team is busy
// with the outer task; a barrier waits only in a task of the whole team, so
// a task function called directly, or nested, never waits for the team.
static thread_local int task_team;

static void run_in_team(PoolTask* task, void* job, int worker, int workers) {
    int outer = task_team;
    task_team = workers;
    task(job, worker, workers);
    task_team = outer;
}

// Returns once *value differs from seen.
static void wait_for_change(const std::atomic<uint32_t>* value, uint32_t seen, pthread_cond_t* wake) {
    int turns = 0;
    for (int i = 0; i < SPIN_LIMIT + YIELD_LIMIT; i++) {
        if (value->load(std::memory_order_acquire) != seen)
            return;
        pool_wait_turn(&turns);
    }
    pthread_mutex_lock(&pool.lock);
    while (value->load(std::memory_order_acquire) == seen)
        pthread_cond_wait(wake, &pool.lock);
    pthread_mutex_unlock(&pool.lock);
}

// Bumps *value under the lock, so that no waiter between its check and its
// sleep misses the wake-up.
static void publish(std::atomic<uint32_t>* value, pthread_cond_t* wake) {
    pthread_mutex_lock(&pool.lock);
    value->fetch_add(1, std::memory_order_release);
    pthread_cond_broadcast(wake);
    pthread_mutex_unlock(&pool.lock);
}

static void* worker_main(void* arg) {
    int worker = (int)(intptr_t)arg;
    uint32_t seen = pool.start_generation;
    for (;;) {
        wait_for_change(&pool.task_generation, seen, &pool.task_wake);
        seen = pool.task_generation.load(std::memory_order_acquire);
        if (pool.stopping)
            return nullptr;
        run_in_team(pool.task, pool.job, worker, pool.workers);
        if (pool.unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1)
            publish(&pool.done_generation, &pool.done_wake);
    }
}

int pool_start(int threads) {
    if (threads <= 0)
        threads = (int)std::thread::hardware_concurrency();
    if (threads > POOL_MAX_WORKERS)
        threads = POOL_MAX_WORKERS;
    if (threads == pool.workers)
        return pool.workers;  // the team asked for is up: the loader's is the frame's
    pool_stop();
    pool.stopping = 0;
    pool.start_generation = pool.task_generation.load(std::memory_order_relaxed);
    int started = 1;
    while (started < threads &&
           pthread_create(&pool.threads[started], nullptr, worker_main, (void*)(intptr_t)started) == 0)
        started++;
    pool.workers = started;  // a partial team works as well as a full one
    return started;
}

void pool_stop(void) {
    if (pool.workers > 1) {
        pool.stopping = 1;
        publish(&pool.task_generation, &pool.task_wake);
        for (int w = 1; w < pool.workers; w++)
            pthread_join(pool.threads[w], nullptr);
    }
    pool.workers = 1;
}

int pool_workers(void) {
    return task_team > 0 ? 1 : pool.workers;
}

void pool_run(PoolTask* task, void* job) {
    int workers = pool.workers;
    if (workers == 1 || task_team > 0) {
        run_in_team(task, job, 0, 1);
        return;
    }
    pool.task = task;
    pool.job = job;
    pool.unfinished.store(workers - 1, std::memory_order_relaxed);
    uint32_t done_seen = pool.done_generation.load(std::memory_order_relaxed);
    publish(&pool.task_generation, &pool.task_wake);
    run_in_team(task, job, 0, workers);
    wait_for_change(&pool.done_generation, done_seen, &pool.done_wake);
}

void pool_barrier(void) {
    int workers = pool.workers;
    if (task_team <= 1)
        return;
    // Read before arriving: the generation cannot move until this worker has.
    uint32_t seen = pool.barrier_generation.load(std::memory_order_acquire);
    if (pool.barrier_arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == workers) {
        pool.barrier_arrived.store(0, std::memory_order_relaxed);
        publish(&pool.barrier_generation, &pool.barrier_wake);
    } else {
        wait_for_change(&pool.barrier_generation, seen, &pool.barrier_wake);
    }
}

void pool_count_add(PoolCount* count, int32_t amount) {
    count->value.fetch_add(amount, std::memory_order_acq_rel);
}

int32_t pool_count_read(const PoolCount* count) {
    return count->value.load(std::memory_order_acquire);
}

int pool_count_take(PoolCount* count, int32_t seen) {
    return count->value.compare_exchange_strong(seen, seen + 1, std::memory_order_acq_rel);
}

void pool_wait_turn(int* turns) {
    if (*turns < SPIN_LIMIT) {
        ++*turns;
        _mm_pause();
    } else {
        sched_yield();
    }
}

PoolRange pool_split(int32_t count, int worker, int workers) {
    int64_t n = count > 0 ? count : 0;
    return PoolRange{(int32_t)(n * worker / workers), (int32_t)(n * (worker + 1) / workers)};
}

int pool_threads_setting(void) {
    const char* text = getenv("STLVIEW_THREADS");
    if (!text || !*text)
        return 0;
    int value = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return 0;
        value = value * 10 + (*c - '0');
        if (value > SETTING_LIMIT)
            value = SETTING_LIMIT;
    }
    return value;
}
