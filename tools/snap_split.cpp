// Splits the facets over the worker pool's team, one range a worker.
#include "pool/pool.h"
#include "tools/snap_view.h"

struct SplitJob {
    int32_t count;
    SnapWork* work;
    void* context;
};

static void split_task(void* job, int worker, int workers) {
    const SplitJob* split = (const SplitJob*)job;
    PoolRange range = pool_split(split->count, worker, workers);
    split->work(split->context, worker, range.begin, range.end);
}

int snap_split(int32_t count, SnapWork* work, void* context) {
    SplitJob job = {count, work, context};
    pool_run(split_task, &job);
    return pool_workers();
}
