// The worker pool. Each worker waits for its own start signal, so a task on
// a smaller team wakes only the workers it uses. A task is handed out in
// parts through one claim word; whoever finishes the last part raises the
// done signal. A task of parts is claimed by whoever is free, the caller
// first, so a worker that wakes late finds no part left and is not waited
// for; a task of fixed parts (one per worker, for barriers) waits for each.
// A waiter spins a few microseconds, since a frame's steps follow one
// another that closely, then sleeps in the OS (pool_sleep): between frames
// and on a busy machine no worker holds a core it has nothing to do on.
#include <emmintrin.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pool/pool.h"
#include "pool/pool_sleep.h"

enum {
    SPIN_CHECK = 16,          // pauses between looks at the clock
    TURN_SPINS = 1000,        // pauses before a count's waiter yields: some tens of microseconds
    TURN_YIELDS = 50,         // yields before it naps: the core may be another thread's
    SETTING_LIMIT = 1000000,  // larger settings are capped by pool_start anyway
};
static const int64_t SIGNAL_SPIN_NS = 20000;  // a signal's waiter spins this long, then sleeps

// The claim word: the task's number, whether its parts are fixed, how many
// parts it has and the next part to claim.
static const uint64_t CLAIM_FIXED = 1ull << 31;
static inline uint32_t claim_task(uint64_t w) {
    return (uint32_t)(w >> 32);
}
static inline int claim_parts(uint64_t w) {
    return (int)(w >> 16 & 0x7FFF);
}
static inline int claim_next(uint64_t w) {
    return (int)(w & 0xFFFF);
}

// A word that one side changes and the other waits on, and how many sleep on it.
struct alignas(64) PoolSignal {
    std::atomic<uint32_t> generation;
    std::atomic<uint32_t> sleepers;
};
static_assert(sizeof(std::atomic<uint32_t>) == 4, "the OS sleeps on a plain 32-bit word");

struct PoolState {
    int workers = 1;                        // the team, caller included
    pthread_t threads[POOL_MAX_WORKERS];    // [1, workers): the started threads
    PoolSignal start[POOL_MAX_WORKERS];     // by worker: the number of the last task it was asked to
    uint32_t start_seen[POOL_MAX_WORKERS];  // start[w] when worker w was started
    PoolSignal done;                        // bumped when the task's last part is done
    PoolSignal barrier;                     // bumped when the last worker arrives
    alignas(64) std::atomic<uint64_t> claim{0};
    alignas(64) std::atomic<int> parts_done{0};
    alignas(64) std::atomic<int> barrier_arrived{0};
    uint32_t task_number = 0;  // the caller's count of tasks handed out
    PoolTask* task = nullptr;  // written before the claim word
    void* job = nullptr;
    std::atomic<int> stopping{0};
    alignas(64) std::atomic<int> held{0};  // pool_hold's depth: waiters spin on
    int sized = 1;                         // teams sized by the work
    int limit = 0;                         // pool_limit_teams's bound, 0 for none
};

static PoolState pool;

// The team of the task this thread runs: 0 outside any task, 1 in a task
// that runs alone or in parts. A pool_run inside a task (a step that calls
// another step) runs that task on its own thread, as one worker, since the
// team is busy with the outer task; a barrier waits only for the team of a
// task of fixed parts, so a task function called directly, or nested, never
// waits.
static thread_local int task_team;

static void run_in_team(PoolTask* task, void* job, int worker, int workers, int team) {
    int outer = task_team;
    task_team = team;
    task(job, worker, workers);
    task_team = outer;
}

static int64_t now_ns(void) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Spins up to limit_ns while *value holds seen; returns whether it changed.
static int spin_for_change(const std::atomic<uint32_t>* value, uint32_t seen, int64_t limit_ns) {
    int64_t until = 0;
    for (;;) {
        for (int i = 0; i < SPIN_CHECK; i++) {
            if (value->load(std::memory_order_acquire) != seen)
                return 1;
            _mm_pause();
        }
        int64_t now = now_ns();
        if (until == 0)
            until = now + limit_ns;
        else if (now >= until)
            return 0;
    }
}

// Returns once the signal's generation differs from seen. The sleeper is
// counted before its last look, and the raiser looks at the count after its
// change (both in one total order), so either the sleeper sees the change or
// the raiser sees the sleeper and wakes it.
static void signal_wait(PoolSignal* signal, uint32_t seen) {
    if (spin_for_change(&signal->generation, seen, SIGNAL_SPIN_NS))
        return;
    // Held, the next hand-over comes within microseconds: the core is given
    // away between spins, not the wake-up.
    while (pool.held.load(std::memory_order_acquire) > 0) {
        sched_yield();
        if (spin_for_change(&signal->generation, seen, SIGNAL_SPIN_NS))
            return;
    }
    signal->sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (signal->generation.load(std::memory_order_seq_cst) == seen)
        pool_sleep(&signal->generation, seen);
    signal->sleepers.fetch_sub(1, std::memory_order_relaxed);
}

static void signal_wake(PoolSignal* signal) {
    if (signal->sleepers.load(std::memory_order_seq_cst) > 0)
        pool_wake(&signal->generation);
}

// Publishes what the raising thread wrote before it.
static void signal_raise(PoolSignal* signal) {
    signal->generation.fetch_add(1, std::memory_order_seq_cst);
    signal_wake(signal);
}

static void signal_set(PoolSignal* signal, uint32_t value) {
    signal->generation.store(value, std::memory_order_seq_cst);
    signal_wake(signal);
}

static void part_done(int parts) {
    if (pool.parts_done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts)
        signal_raise(&pool.done);
}

// The parts of task number that are still free, until none is. A claim made
// proves the task is still under way: it cannot end before the part is done.
static void claim_parts_of(uint32_t number) {
    uint64_t word = pool.claim.load(std::memory_order_acquire);
    while (claim_task(word) == number && claim_next(word) < claim_parts(word)) {
        if (!pool.claim.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel))
            continue;
        int parts = claim_parts(word);
        run_in_team(pool.task, pool.job, claim_next(word), parts, 1);
        part_done(parts);
        word = pool.claim.load(std::memory_order_acquire);
    }
}

// Only the latest task a worker was asked to counts: one it missed had its
// parts claimed by others, since a task of fixed parts waits for each of its
// workers before the next is handed out.
static void* worker_main(void* arg) {
    int worker = (int)(intptr_t)arg;
    PoolSignal* start = &pool.start[worker];
    uint32_t seen = pool.start_seen[worker];
    for (;;) {
        signal_wait(start, seen);
        seen = start->generation.load(std::memory_order_acquire);
        if (pool.stopping.load(std::memory_order_acquire))
            return nullptr;
        uint64_t word = pool.claim.load(std::memory_order_acquire);
        if (claim_task(word) != seen)
            continue;  // over before this worker woke
        if (word & CLAIM_FIXED) {
            int parts = claim_parts(word);
            run_in_team(pool.task, pool.job, worker, parts, parts);
            part_done(parts);
        } else {
            claim_parts_of(seen);
        }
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
    pool.stopping.store(0, std::memory_order_relaxed);
    int started = 1;
    for (; started < threads; started++) {
        pool.start_seen[started] = pool.start[started].generation.load(std::memory_order_relaxed);
        if (pthread_create(&pool.threads[started], nullptr, worker_main, (void*)(intptr_t)started) != 0)
            break;
    }
    pool.workers = started;  // a partial team works as well as a full one
    return started;
}

void pool_stop(void) {
    if (pool.workers > 1) {
        pool.stopping.store(1, std::memory_order_release);
        uint32_t number = ++pool.task_number;  // a number no later task reuses for these words
        for (int w = 1; w < pool.workers; w++)
            signal_set(&pool.start[w], number);
        for (int w = 1; w < pool.workers; w++)
            pthread_join(pool.threads[w], nullptr);
    }
    pool.workers = 1;
}

int pool_workers(void) {
    return task_team > 0 ? 1 : pool.workers;
}

void pool_hold(int on) {
    pool.held.fetch_add(on ? 1 : -1, std::memory_order_acq_rel);
}

int pool_team_for(int64_t work, int64_t work_per_worker) {
    int workers = pool_workers();
    if (pool.limit > 0 && pool.limit < workers)
        workers = pool.limit;
    if (!pool.sized)
        return workers;
    if (pool.limit <= 0 && work_per_worker > POOL_FASTEST_WORK)
        work_per_worker = POOL_FASTEST_WORK;
    if (work_per_worker < 1)
        work_per_worker = 1;
    int64_t wanted = work > 0 ? (work + work_per_worker - 1) / work_per_worker : 1;
    return wanted < workers ? (int)wanted : workers;
}

void pool_size_teams(int on) {
    pool.sized = on;
}

void pool_limit_teams(int limit) {
    pool.limit = limit;
}

// Hands the task out in parts to the caller and the first workers - 1
// workers, and returns when every part is done.
static void hand_out(PoolTask* task, void* job, int parts, int workers, int fixed) {
    uint32_t number = ++pool.task_number;
    pool.task = task;
    pool.job = job;
    pool.parts_done.store(0, std::memory_order_relaxed);
    uint64_t word = (uint64_t)number << 32 | (fixed ? CLAIM_FIXED : 0) | (uint64_t)parts << 16 | (fixed ? 1 : 0);
    pool.claim.store(word, std::memory_order_release);
    for (int w = 1; w < workers; w++)
        signal_set(&pool.start[w], number);
    if (fixed) {
        run_in_team(task, job, 0, parts, parts);
        part_done(parts);
    } else {
        claim_parts_of(number);
    }
    for (;;) {
        uint32_t seen = pool.done.generation.load(std::memory_order_acquire);
        if (pool.parts_done.load(std::memory_order_acquire) == parts)
            return;
        signal_wait(&pool.done, seen);
    }
}

void pool_run_team(PoolTask* task, void* job, int team) {
    if (team > pool.workers)
        team = pool.workers;
    if (team <= 1 || task_team > 0) {
        run_in_team(task, job, 0, 1, 1);
        return;
    }
    hand_out(task, job, team, team, 1);
}

void pool_run(PoolTask* task, void* job) {
    pool_run_team(task, job, pool.workers);
}

void pool_run_parts(PoolTask* task, void* job, int parts) {
    pool_run_parts_on(task, job, parts, parts);
}

void pool_run_parts_on(PoolTask* task, void* job, int parts, int team) {
    if (parts > POOL_MAX_PARTS)
        parts = POOL_MAX_PARTS;
    team = team < parts ? team : parts;
    team = team < pool.workers ? team : pool.workers;
    if (parts <= 1 || team <= 1 || task_team > 0) {
        for (int part = 0; part < (parts > 1 ? parts : 1); part++)
            run_in_team(task, job, part, parts > 1 ? parts : 1, 1);
        return;
    }
    hand_out(task, job, parts, team, 0);
}

void pool_barrier(void) {
    int team = task_team;
    if (team <= 1)
        return;
    // Read before arriving: the generation cannot move until this worker has.
    uint32_t seen = pool.barrier.generation.load(std::memory_order_acquire);
    if (pool.barrier_arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == team) {
        pool.barrier_arrived.store(0, std::memory_order_relaxed);
        signal_raise(&pool.barrier);
    } else {
        signal_wait(&pool.barrier, seen);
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
    int turn = (*turns)++;
    if (turn < TURN_SPINS)
        _mm_pause();
    else if (turn < TURN_SPINS + TURN_YIELDS)
        sched_yield();
    else
        pool_nap();
    if (*turns < 0)
        *turns = TURN_SPINS + TURN_YIELDS;  // a wait of two billion turns sleeps on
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
