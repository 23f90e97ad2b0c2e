// One whole frame without the present: clear, draw, motion with one spin
// running, depth sort and facing recompute, on a generated torus as large as
// the screen. The spin keeps the sort busy every frame, as in the window.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "bench/spinning_torus.h"
#include "model/model.h"
#include "raster/raster.h"
#include "viewer/viewer.h"

// The torus and its spin, or an error for the benchmark without memory.
static int spinning_torus(benchmark::State& bench, Model* model, ViewerState* state) {
    if (!bench_spinning_torus((int32_t)bench.range(0), model, state)) {
        bench.SkipWithError("no memory for the model");
        return 0;
    }
    return 1;
}

static void BM_Frame(benchmark::State& bench) {
    Model model;
    ViewerState state;
    if (!spinning_torus(bench, &model, &state))
        return;
    for (auto _ : bench) {
        gfx_clear();
        viewer_draw_facets(&model, state.cull_enabled, state.zoom, state.max_facing);
        benchmark::DoNotOptimize(gfx_pixels()[FRAME_WIDTH * 225 + 300]);
        viewer_apply_motion(&model, &state);
        viewer_sort_and_update_facing(&model, &state.max_facing);
    }
    bench.counters["facets"] = model.count;
    bench.counters["fps"] = benchmark::Counter((double)bench.iterations(), benchmark::Counter::kIsRate);
    free(model.facets);
}
BENCHMARK(BM_Frame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The steps one at a time, to show where a frame's time goes. Each runs on
// the model as the spinning frames leave it: the steps before it in the frame
// run untimed.
enum Step { STEP_DRAW, STEP_MOTION, STEP_SORT_AND_FACING };

static void BM_FrameStep(benchmark::State& bench) {
    Model model;
    ViewerState state;
    if (!spinning_torus(bench, &model, &state))
        return;
    Step step = (Step)bench.range(1);
    for (auto _ : bench) {
        bench.PauseTiming();
        if (step != STEP_MOTION)
            viewer_apply_motion(&model, &state);
        if (step == STEP_DRAW)
            viewer_sort_and_update_facing(&model, &state.max_facing);
        bench.ResumeTiming();
        switch (step) {
        case STEP_DRAW:
            gfx_clear();
            viewer_draw_facets(&model, state.cull_enabled, state.zoom, state.max_facing);
            break;
        case STEP_MOTION: viewer_apply_motion(&model, &state); break;
        case STEP_SORT_AND_FACING: viewer_sort_and_update_facing(&model, &state.max_facing); break;
        }
    }
    free(model.facets);
}
BENCHMARK(BM_FrameStep)
    ->ArgNames({"facets", "step"})
    ->ArgsProduct({{100000, 1000000}, {STEP_DRAW, STEP_MOTION, STEP_SORT_AND_FACING}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
