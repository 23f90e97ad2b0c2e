// Per-frame cost of the facet work on a generated torus as large as the
// screen, spinning about x, as the viewer runs it: the depth sort, the facing
// recompute and the draw, each alone and the three together, for 10k, 100k
// and 1M facets; the sort with facing on 1, 2, 4, 8 and all workers; and the
// literal exchange procedure at 10k for comparison. Only the measured steps are timed:
// the 3 degree spin (and the clear) between iterations are not.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>

#include "bench/spinning_torus.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "support/sort_oracle.h"
#include "viewer/viewer.h"

namespace {

enum Step { SORT = 1, FACING = 2, DRAW = 4, EXCHANGE = 8, FUSED = 16 };

struct Scene {
    Model model;
    ViewerState state;
};

void run_steps(benchmark::State& bench, int steps, int threads = 1) {
    int workers = pool_start(threads);
    Scene s;
    if (!bench_spinning_torus((int32_t)bench.range(0), &s.model, &s.state)) {
        bench.SkipWithError("no memory for the model");
        return;
    }
    for (auto _ : bench) {
        viewer_apply_motion(&s.model, &s.state);
        if (!(steps & (SORT | EXCHANGE | FUSED)))
            viewer_sort_facets(&s.model);
        if (!(steps & (FACING | FUSED)))
            viewer_update_facing(&s.model, &s.state.max_facing);
        gfx_clear();
        auto start = std::chrono::steady_clock::now();
        if (steps & EXCHANGE)
            oracle_sort_facets(s.model.facets, s.model.count);
        if (steps & SORT)
            viewer_sort_facets(&s.model);
        if (steps & FUSED)
            viewer_sort_and_update_facing(&s.model, &s.state.max_facing);
        if (steps & FACING)
            viewer_update_facing(&s.model, &s.state.max_facing);
        if (steps & DRAW)
            viewer_draw_facets(&s.model, s.state.cull_enabled, s.state.zoom, s.state.max_facing);
        auto end = std::chrono::steady_clock::now();
        bench.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(gfx_pixels()[225 * FRAME_WIDTH + 300]);
    }
    bench.counters["facets"] = s.model.count;
    bench.counters["workers"] = workers;
    free(s.model.facets);
    pool_stop();
}

void BM_Sort(benchmark::State& b) {
    run_steps(b, SORT);
}
void BM_Facing(benchmark::State& b) {
    run_steps(b, FACING);
}
void BM_Draw(benchmark::State& b) {
    run_steps(b, DRAW);
}
// As the frame runs them: the sort makes the facing values as it moves records.
void BM_SortFacingDraw(benchmark::State& b) {
    run_steps(b, FUSED | DRAW);
}
void BM_ExchangeSort(benchmark::State& b) {
    run_steps(b, EXCHANGE);
}
// The frame's sort with facing on the worker pool; 0 workers: all hardware threads.
void BM_SortFacingWorkers(benchmark::State& b) {
    run_steps(b, FUSED, (int)b.range(1));
}

#define FACET_SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Sort) FACET_SIZES;
BENCHMARK(BM_Facing) FACET_SIZES;
BENCHMARK(BM_Draw) FACET_SIZES;
BENCHMARK(BM_SortFacingDraw) FACET_SIZES;
BENCHMARK(BM_SortFacingWorkers)
    ->ArgsProduct({{100000, 1000000}, {1, 2, 4, 8, 0}})
    ->ArgNames({"facets", "workers"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExchangeSort)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
