// The worker pool: the split covers every index once and in order, every
// worker runs each task exactly once, the barrier orders the phases, counts
// hand items out once each and publish what came before them, and a team
// survives many short tasks and restarts at odd sizes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "pool/pool.h"

TEST(PoolSplit, PartsAreContiguousInOrderAndEven) {
    const int32_t counts[] = {0, 1, 2, 7, 64, 1000003, 2147483647};
    const int teams[] = {1, 2, 3, 5, 8, 16, 64};
    for (int32_t count : counts) {
        for (int workers : teams) {
            int32_t next = 0, smallest = count, largest = 0;
            for (int w = 0; w < workers; w++) {
                PoolRange r = pool_split(count, w, workers);
                ASSERT_EQ(r.begin, next) << count << " over " << workers;
                ASSERT_LE(r.begin, r.end);
                smallest = r.end - r.begin < smallest ? r.end - r.begin : smallest;
                largest = r.end - r.begin > largest ? r.end - r.begin : largest;
                next = r.end;
            }
            EXPECT_EQ(next, count);
            EXPECT_LE(largest - smallest, 1);
        }
    }
    EXPECT_EQ(pool_split(-5, 0, 3).end, 0);  // a negative count has nothing to split
}

struct RunLog {
    std::atomic<int> runs[POOL_MAX_WORKERS];
    std::atomic<int> wrong_team;
    int team;
};

static void log_run(void* job, int worker, int workers) {
    RunLog* log = (RunLog*)job;
    log->runs[worker]++;
    if (workers != log->team)
        log->wrong_team++;
}

TEST(PoolRun, EveryWorkerRunsEachTaskOnceAtEveryTeamSize) {
    const int teams[] = {1, 2, 3, 5, 8, 16};
    for (int threads : teams) {
        int team = pool_start(threads);
        ASSERT_EQ(team, threads);
        ASSERT_EQ(pool_workers(), threads);
        RunLog log{};
        log.team = team;
        const int tasks = 2000;  // short tasks back to back: a lost wake-up would hang here
        for (int t = 0; t < tasks; t++)
            pool_run(log_run, &log);
        for (int w = 0; w < POOL_MAX_WORKERS; w++)
            EXPECT_EQ(log.runs[w].load(), w < team ? tasks : 0) << "worker " << w << " of " << team;
        EXPECT_EQ(log.wrong_team.load(), 0);
    }
    pool_stop();
    EXPECT_EQ(pool_workers(), 1);
}

// Each worker writes its slot, waits at the barrier, then reads every slot:
// without the barrier some reads would see the previous round's values.
struct PhaseJob {
    std::atomic<int> slot[POOL_MAX_WORKERS];
    std::atomic<int> stale;
    int round;
};

static void phases(void* job, int worker, int workers) {
    PhaseJob* p = (PhaseJob*)job;
    for (int step = 0; step < 50; step++) {
        int value = p->round * 100 + step;
        p->slot[worker].store(value, std::memory_order_relaxed);
        pool_barrier();
        for (int w = 0; w < workers; w++)
            if (p->slot[w].load(std::memory_order_relaxed) != value)
                p->stale++;
        pool_barrier();
    }
}

TEST(PoolBarrier, NoWorkerPassesBeforeAllArrive) {
    const int teams[] = {1, 3, 5, 16};
    for (int threads : teams) {
        ASSERT_EQ(pool_start(threads), threads);
        PhaseJob job{};
        for (job.round = 0; job.round < 20; job.round++)
            pool_run(phases, &job);
        EXPECT_EQ(job.stale.load(), 0) << threads << " workers";
    }
    pool_stop();
}

// A step that runs its task function itself, on one worker, while a team is
// up (as the draw does when its scratch is for another team): the barriers
// in it have nobody to wait for.
TEST(PoolBarrier, ATaskCalledDirectlyDoesNotWaitForTheTeam) {
    ASSERT_EQ(pool_start(4), 4);
    pool_barrier();
    PhaseJob job{};
    phases(&job, 0, 1);
    EXPECT_EQ(job.stale.load(), 0);
    pool_stop();
}

// Items claimed by whoever is free, each to be done after the one before
// it: item k reads item k - 1's plain value once the done count says it is
// there. A claim given twice, or a count that published too early, shows as
// a wrong chain (and as a race under ThreadSanitizer).
struct RelayJob {
    PoolCount next;
    PoolCount done;
    std::atomic<int> claims[4000];
    int value[4000];
    int items;
};

static void relay(void* job_ptr, int worker, int workers) {
    (void)worker;
    (void)workers;
    RelayJob* job = (RelayJob*)job_ptr;
    for (;;) {
        int32_t item = pool_count_read(&job->next);
        if (item >= job->items)
            return;
        if (!pool_count_take(&job->next, item))
            continue;
        job->claims[item]++;
        int turns = 0;
        while (pool_count_read(&job->done) < item)
            pool_wait_turn(&turns);
        job->value[item] = item == 0 ? 1 : job->value[item - 1] + 1;
        pool_count_add(&job->done, 1);
    }
}

TEST(PoolCount, ClaimsEachItemOnceAndHandsOverInOrder) {
    const int teams[] = {1, 2, 3, 8, 16};
    for (int threads : teams) {
        ASSERT_EQ(pool_start(threads), threads);
        RelayJob* job = new RelayJob{};
        job->items = 4000;
        pool_run(relay, job);
        int claimed_once = 0, in_chain = 0;
        for (int k = 0; k < job->items; k++) {
            claimed_once += job->claims[k].load() == 1;
            in_chain += job->value[k] == k + 1;
        }
        EXPECT_EQ(claimed_once, job->items) << threads << " workers";
        EXPECT_EQ(in_chain, job->items) << threads << " workers";
        EXPECT_EQ(pool_count_read(&job->done), job->items);
        delete job;
    }
    pool_stop();
}

TEST(PoolStart, AllHardwareThreadsByDefaultAndCappedAtTheMaximum) {
    EXPECT_GE(pool_start(0), 1);
    EXPECT_EQ(pool_start(POOL_MAX_WORKERS + 10), POOL_MAX_WORKERS);
    EXPECT_EQ(pool_start(POOL_MAX_WORKERS), POOL_MAX_WORKERS);  // the running team is kept
    EXPECT_EQ(pool_start(3), 3);
    pool_stop();
    EXPECT_EQ(pool_workers(), 1);
    pool_stop();  // stopping a stopped pool changes nothing
    EXPECT_EQ(pool_workers(), 1);
}

TEST(PoolSetting, OnlyAPositiveIntegerSetsTheCount) {
    struct Case {
        const char* assignment;
        int expected;
    };
    static char buffers[8][64];
    const Case cases[] = {
        {"STLVIEW_THREADS=4", 4},  {"STLVIEW_THREADS=1", 1},
        {"STLVIEW_THREADS=0", 0},  {"STLVIEW_THREADS=", 0},
        {"STLVIEW_THREADS=-2", 0}, {"STLVIEW_THREADS=3x", 0},
        {"STLVIEW_THREADS= 2", 0}, {"STLVIEW_THREADS=99999999999", 1000000},
    };
    int i = 0;
    for (const Case& c : cases) {
        snprintf(buffers[i], sizeof buffers[i], "%s", c.assignment);
        putenv(buffers[i++]);
        EXPECT_EQ(pool_threads_setting(), c.expected) << c.assignment;
    }
}

// A step that calls another step inside its task: the inner pool_run runs on
// the calling worker alone, with no barrier to wait at, and sees one worker.
struct NestedJob {
    std::atomic<int> inner_runs{0};
    std::atomic<int> inner_alone{0};
};

static void inner_task(void* job, int worker, int workers) {
    NestedJob* nested = (NestedJob*)job;
    pool_barrier();
    nested->inner_runs++;
    nested->inner_alone += worker == 0 && workers == 1 && pool_workers() == 1;
}

static void outer_task(void* job, int, int) {
    pool_run(inner_task, job);
    pool_barrier();
}

TEST(PoolRun, ATaskInsideATaskRunsOnItsCallerAlone) {
    for (int team : {1, 3, 8}) {
        int workers = pool_start(team);
        NestedJob job;
        pool_run(outer_task, &job);
        EXPECT_EQ(job.inner_runs.load(), workers);
        EXPECT_EQ(job.inner_alone.load(), workers);
        EXPECT_EQ(pool_workers(), workers);
    }
    pool_stop();
}

// A task on part of the team: its first workers run it once each, the
// others not at all, and its barriers wait for that part alone.
TEST(PoolRun, ASmallerTeamRunsOnItsFirstWorkers) {
    ASSERT_EQ(pool_start(8), 8);
    for (int team : {1, 2, 3, 5, 8, 12}) {
        RunLog log{};
        log.team = team < 8 ? team : 8;
        for (int t = 0; t < 500; t++)
            pool_run_team(log_run, &log, team);
        for (int w = 0; w < POOL_MAX_WORKERS; w++)
            EXPECT_EQ(log.runs[w].load(), w < log.team ? 500 : 0) << "worker " << w << " of a team of " << team;
        EXPECT_EQ(log.wrong_team.load(), 0);
        PhaseJob phased{};
        pool_run_team(phases, &phased, team);
        EXPECT_EQ(phased.stale.load(), 0) << team << " workers";
    }
    pool_stop();
}

// Parts claimed by whoever is free: each part once, whatever the team, and
// the sums of the parts, added in part order, the one thread's. A part run
// by a worker thread sleeps first, as a worker put aside by the OS would:
// the others claim the rest meanwhile, and the result does not change.
struct PartsJob {
    std::atomic<int> runs[300];
    std::atomic<int> wrong_count;
    int64_t sums[300];
    int parts;
    int delayed;  // parts a worker thread waits in before working
    std::atomic<int> delays;
};

static thread_local int is_caller;

static void sum_part(void* job_ptr, int part, int parts) {
    PartsJob* job = (PartsJob*)job_ptr;
    if (parts != job->parts)
        job->wrong_count++;
    if (!is_caller && job->delays.fetch_add(1) < job->delayed)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    job->runs[part]++;
    int64_t sum = 0;
    PoolRange r = pool_split(100000, part, parts);
    for (int32_t i = r.begin; i < r.end; i++)
        sum += (int64_t)i * i % 7919;
    job->sums[part] = sum;
}

TEST(PoolRunParts, EveryPartOnceAndTheSameSumsWithAWorkerHeldBack) {
    is_caller = 1;
    int64_t want = 0;
    for (int32_t i = 0; i < 100000; i++)
        want += (int64_t)i * i % 7919;
    for (int threads : {1, 2, 3, 5, 16}) {
        ASSERT_EQ(pool_start(threads), threads);
        for (int parts : {1, 2, 3, 7, 16, 64, 300}) {
            for (int delayed : {0, 1}) {
                PartsJob job{};
                job.parts = parts;
                job.delayed = delayed;
                pool_run_parts(sum_part, &job, parts);
                int64_t sum = 0;
                for (int p = 0; p < parts; p++) {
                    EXPECT_EQ(job.runs[p].load(), 1)
                        << "part " << p << " of " << parts << ", " << threads << " workers";
                    sum += job.sums[p];
                }
                EXPECT_EQ(sum, want) << parts << " parts, " << threads << " workers";
                EXPECT_EQ(job.wrong_count.load(), 0);
            }
        }
    }
    pool_stop();
}

// Parts on a smaller team: each part once, on no more threads than the team,
// so that a paced frame's finer parts wake no more workers than its team.
struct TeamPartsJob {
    std::atomic<int> runs[64];
    std::mutex lock;
    std::set<std::thread::id> threads;
};

static void team_part(void* job_ptr, int part, int parts) {
    (void)parts;
    TeamPartsJob* job = (TeamPartsJob*)job_ptr;
    job->runs[part]++;
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // long enough for every woken worker to take one
    std::lock_guard<std::mutex> hold(job->lock);
    job->threads.insert(std::this_thread::get_id());
}

TEST(PoolRunParts, PartsOnATeamRunOnNoMoreThreadsThanIt) {
    ASSERT_EQ(pool_start(8), 8);
    for (int team : {1, 2, 3, 8, 20}) {
        for (int parts : {1, 5, 32, 64}) {
            TeamPartsJob job{};
            pool_run_parts_on(team_part, &job, parts, team);
            for (int p = 0; p < parts; p++)
                EXPECT_EQ(job.runs[p].load(), 1) << "part " << p << " of " << parts << " on " << team;
            size_t most = (size_t)std::min(std::min(team, parts), 8);
            EXPECT_LE(job.threads.size(), most) << parts << " parts on a team of " << team;
            EXPECT_GE(job.threads.size(), 1u);
        }
    }
    pool_stop();
}

TEST(PoolTeamFor, AsManyWorkersAsTheWorkCanUseWithinTheTeam) {
    ASSERT_EQ(pool_start(6), 6);
    struct Case {
        int64_t work, per_worker;
        int team;
    };
    const Case cases[] = {
        {0, 100, 1},   {-5, 100, 1},  {1, 100, 1}, {100, 100, 1}, {101, 100, 2},
        {599, 100, 6}, {601, 100, 6}, {1, 0, 1},   {5, 0, 5},     {(int64_t)1 << 40, 1, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool_team_for(c.work, c.per_worker), c.team) << c.work << " at " << c.per_worker;
    pool_size_teams(0);
    EXPECT_EQ(pool_team_for(1, 100), 6);  // unsized: every worker
    pool_size_teams(1);
    // A limit bounds the teams, sized or not, and a limit above the team or
    // none leaves them as they were.
    pool_limit_teams(3);
    EXPECT_EQ(pool_team_for(599, 100), 3);
    EXPECT_EQ(pool_team_for(101, 100), 2);
    pool_size_teams(0);
    EXPECT_EQ(pool_team_for(1, 100), 3);
    pool_size_teams(1);
    pool_limit_teams(9);
    EXPECT_EQ(pool_team_for(599, 100), 6);
    pool_limit_teams(0);
    EXPECT_EQ(pool_team_for(599, 100), 6);
    // Without a limit (unpaced) a step takes the team that ends it soonest:
    // at most POOL_FASTEST_WORK items a worker, whatever the step asks; a
    // limit, even of every worker, gives the step's own sizing back.
    const int64_t fastest = POOL_FASTEST_WORK, large = 8 * fastest;
    EXPECT_EQ(pool_team_for(3 * fastest, large), 3);
    EXPECT_EQ(pool_team_for(fastest, large), 1);
    EXPECT_EQ(pool_team_for(100 * fastest, large), 6);
    pool_limit_teams(6);
    EXPECT_EQ(pool_team_for(3 * fastest, large), 1);
    EXPECT_EQ(pool_team_for(9 * fastest, large), 2);
    pool_limit_teams(0);
    pool_stop();
    EXPECT_EQ(pool_team_for(1000, 1), 1);
}

// Workers without a task sleep in the OS: after a burst of tasks, an idle
// team of eight takes next to no CPU time in half a second (spinning, it
// would take about four seconds).
static double process_cpu_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void nothing(void*, int, int) {}

TEST(PoolIdle, WaitingWorkersTakeNoCpuTime) {
    ASSERT_EQ(pool_start(8), 8);
    for (int t = 0; t < 1000; t++)
        pool_run(nothing, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // past every waiter's spin
    double before = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double idle = process_cpu_seconds() - before;
    EXPECT_LT(idle, 0.1) << "seconds of CPU time while idle";
    pool_stop();
}

// Held, the woken workers wait awake for the next task; released (every hold
// of a nesting), they sleep again like any idle team.
TEST(PoolIdle, WorkersSleepOnceEveryHoldIsReleased) {
    ASSERT_EQ(pool_start(8), 8);
    for (int depth = 1; depth <= 2; depth++) {
        for (int h = 0; h < depth; h++)
            pool_hold(1);
        for (int t = 0; t < 1000; t++)
            pool_run(nothing, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int h = 0; h < depth; h++)
            pool_hold(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // past every waiter's spin
        double before = process_cpu_seconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double idle = process_cpu_seconds() - before;
        EXPECT_LT(idle, 0.1) << "seconds of CPU time while idle after " << depth << " holds";
    }
    pool_stop();
}
