// Splits the facets over threads. A thread's start costs about as much as
// turning or scanning some tens of thousands of facets, so small models stay
// on one thread.
#include <thread>

#include "tools/snap_view.h"

enum { THREAD_FACETS = 64 * 1024 };

static int range_count(int32_t count) {
    int cores = (int)std::thread::hardware_concurrency();
    int wanted = count / THREAD_FACETS;
    int n = cores < wanted ? cores : wanted;
    n = n < SNAP_SPLIT_MAX ? n : SNAP_SPLIT_MAX;
    return n < 1 ? 1 : n;
}

int snap_split(int32_t count, SnapWork* work, void* context) {
    int n = range_count(count);
    std::thread threads[SNAP_SPLIT_MAX];
    int32_t share = count / n;
    for (int i = 0; i < n - 1; i++)
        threads[i] = std::thread(work, context, i, share * i, share * (i + 1));
    work(context, n - 1, share * (n - 1), count);
    for (int i = 0; i < n - 1; i++)
        threads[i].join();
    return n;
}
