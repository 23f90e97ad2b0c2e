// The frame's team of worker threads: the pool, and the scratch that the
// draw needs for that many workers, had before the first frame. Threads or
// scratch that cannot be had leave the one-thread path, with the same frames.
#include "pool/pool.h"
#include "raster/raster.h"
#include "viewer/viewer.h"

int viewer_workers_start(int threads) {
    int workers = pool_start(threads);
    if (!viewer_draw_reserve(workers)) {
        pool_stop();
        viewer_draw_reserve(1);
        workers = 1;
    }
    gfx_fill_prepare();
    return workers;
}

void viewer_workers_stop() {
    pool_stop();
    viewer_draw_reserve(1);
}
