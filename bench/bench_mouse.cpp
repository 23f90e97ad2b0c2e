// A frame's drags against the spins they stand beside: a drag's turn is one
// pass per axis by the whole angle, so turns and drifts of 1 step and of 1200
// (6000 frame pixels in one frame) cost the same: four passes, against the two
// of the x and y spins (steps:0). On the benchmarks' torus, on one worker and
// on all hardware threads (threads:0).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "bench/spinning_torus.h"
#include "display/display.h"
#include "model/model.h"
#include "viewer/viewer.h"

// steps 0: the x and y spins for one frame, for comparison.
static void BM_DragTurn(benchmark::State& bench) {
    Model model;
    ViewerState state;
    bench.counters["workers"] = viewer_workers_start((int)bench.range(2));
    if (!bench_spinning_torus((int32_t)bench.range(0), &model, &state)) {
        bench.SkipWithError("no memory for the model");
        return;
    }
    int32_t steps = (int32_t)bench.range(1);
    state.spin_x = steps == 0;
    state.spin_y = steps == 0;
    // Back and forth, so the model stays on the screen whatever the count.
    MouseSteps drag = {steps, steps, steps, -steps, 0};
    MouseSteps back = {-steps, -steps, -steps, steps, 0};
    int forth = 1;
    for (auto _ : bench) {
        if (steps == 0)
            viewer_apply_motion(&model, &state);
        else
            viewer_handle_mouse(&model, &state, forth ? &drag : &back);
        forth = !forth;
        benchmark::DoNotOptimize(model.facets[0].vertex[0][0]);
    }
    bench.counters["facets"] = model.count;
    free(model.facets);
    viewer_workers_stop();
}
BENCHMARK(BM_DragTurn)
    ->ArgNames({"facets", "steps", "threads"})
    ->ArgsProduct({{1000000}, {0, 1, 1200}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
