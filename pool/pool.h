// The frame's worker threads: a fixed team that runs one task at a time on
// its first workers, the caller included, and returns when all are done.
// One worker is the plain one-thread path: the task is simply called.
// Workers without a task sleep in the OS.
//
// A task runs either in fixed parts, one on each worker of its team, which
// may meet at barriers, or in parts that whoever is free claims, the caller
// first: then no part waits for a worker the OS has not yet put on a core.
#pragma once
#include <stdint.h>

#include <atomic>

enum {
    POOL_MAX_WORKERS = 64,
    POOL_MAX_PARTS = 32767,  // parts of one task
};

// A contiguous part of [0, count).
struct PoolRange {
    int32_t begin;
    int32_t end;
};

// Runs on each worker: worker is 0 .. workers - 1, the caller being worker 0;
// or on each part, worker being the part and workers the parts.
typedef void PoolTask(void* job, int worker, int workers);

// Starts threads - 1 workers beside the caller (all hardware threads when
// threads <= 0, at most POOL_MAX_WORKERS). A team of that size already
// running is kept; any other is stopped first.
// Returns how many workers run; 1 when no thread could be started.
int pool_start(int threads);

// Joins the workers; afterwards one worker, the caller, remains.
void pool_stop(void);

// Workers running, the caller included; 1 inside a task, where a pool_run
// runs on the calling thread alone.
int pool_workers(void);

// Every worker runs task(job, w, n) once; returns when all have returned.
// Called inside a task, runs task(job, 0, 1) on the calling thread.
void pool_run(PoolTask* task, void* job);
// The same on the first team workers only (at least one, at most the team
// running): a step with less work wakes fewer.
void pool_run_team(PoolTask* task, void* job, int team);
// task(job, p, parts) once for each part p, on whichever of the caller and
// the first parts - 1 workers is free, one part at a time on each; returns
// when all parts are done, not waiting for a worker that found none left.
// At most POOL_MAX_PARTS parts.
// No barrier may be met inside. Called inside a task, runs every part on
// the calling thread in order.
void pool_run_parts(PoolTask* task, void* job, int parts);
// The same on the caller and at most team - 1 workers: a few parts a worker,
// so that the others take over from one that another program slows.
void pool_run_parts_on(PoolTask* task, void* job, int parts, int team);
// The workers that work can use at work_per_worker each: at least one, at
// most pool_workers() and the limit set. Without a limit, a step's team is
// the one that ends it soonest: at most POOL_FASTEST_WORK items a worker.
int pool_team_for(int64_t work, int64_t work_per_worker);
enum { POOL_FASTEST_WORK = 8192 };  // items below which one more worker's hand-over costs more than it saves
// Bounds pool_team_for from now on (limit <= 0: no bound): a paced frame
// that keeps up with fewer workers wakes no more, and each of its steps
// wakes only the workers its work keeps busy. Called outside any task.
void pool_limit_teams(int limit);
// With sizing off, pool_team_for gives every worker whatever the work: the
// tests that compare teams on small arrays. On at start.
void pool_size_teams(int on);

// Holds the woken workers awake (on) until released (off), holds nesting:
// a step of many short tasks, whose hand-overs follow within microseconds,
// spares the wake-up of each. Workers asleep stay asleep; released, the
// waiting ones sleep after their usual spin. Called outside any task.
void pool_hold(int on);

// In a task of a team: waits until every worker of its team has reached it.
// Anywhere else (a task run alone or nested, or a task function called
// directly) it returns at once, as there is nobody to wait for.
void pool_barrier(void);

// A count that workers raise and others watch, for hand-overs finer than a
// barrier (this part is ready, that one is free again); a cache line each,
// so that watching one does not slow the raising of another.
struct alignas(64) PoolCount {
    std::atomic<int32_t> value;
};

// Publishes what the raising worker wrote before it.
void pool_count_add(PoolCount* count, int32_t amount);
// Sees what the raising workers wrote before their additions.
int32_t pool_count_read(const PoolCount* count);
// Raises the count from seen by one when nobody raised it since: a claim of
// the item numbered seen. Returns 1 when the claim is this caller's.
int pool_count_take(PoolCount* count, int32_t seen);
// One turn of a wait for a count: spins at first, then yields the core, then
// sleeps a little each turn, so a team larger than the machine's free cores
// is slow but never stuck. *turns counts the wait's turns: 0 at its start.
void pool_wait_turn(int* turns);

// The worker's part of [0, count): parts in worker order, sizes differing by
// at most one, so the split decides nothing but who does the work.
PoolRange pool_split(int32_t count, int worker, int workers);

// STLVIEW_THREADS from the environment when it is a positive integer, else
// 0, which asks for all hardware threads.
int pool_threads_setting(void);
