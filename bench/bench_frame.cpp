// One whole frame without the present: clear, draw, motion with one spin
// running, depth sort and facing recompute, on a generated torus. The spin
// keeps the sort busy every frame, as in the window.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "raster/raster.h"
#include "tools/stl_gen.h"
#include "viewer/model.h"
#include "viewer/viewer.h"

// A screen-sized torus (1.4 units of radius would be 3 pixels) with the x
// spin on, as the window has it after the first frame. Returns 0 without memory.
static int spinning_torus(benchmark::State& bench, Model* model, ViewerState* state) {
    if (!stlgen_model(STL_TORUS, (int32_t)bench.range(0), model)) {
        bench.SkipWithError("no memory for the model");
        return 0;
    }
    for (int32_t i = 0; i < model->count; i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                model->facets[i].vertex[k][a] *= 100.0f;
    viewer_state_init(state);
    state->spin_x = 1;
    viewer_update_facing(model, &state->max_facing);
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
        viewer_sort_facets(&model);
        viewer_update_facing(&model, &state.max_facing);
    }
    bench.counters["facets"] = model.count;
    bench.counters["fps"] = benchmark::Counter((double)bench.iterations(), benchmark::Counter::kIsRate);
    free(model.facets);
}
BENCHMARK(BM_Frame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The steps one at a time, to show where a frame's time goes. Each runs on
// the model as the spinning frames leave it.
enum Step { STEP_DRAW, STEP_MOTION, STEP_SORT, STEP_FACING };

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
        if (step != STEP_SORT)
            viewer_sort_facets(&model);
        bench.ResumeTiming();
        if (step == STEP_DRAW) {
            gfx_clear();
            viewer_draw_facets(&model, state.cull_enabled, state.zoom, state.max_facing);
        } else if (step == STEP_MOTION) {
            viewer_apply_motion(&model, &state);
        } else if (step == STEP_SORT) {
            viewer_apply_motion(&model, &state);  // fresh disorder for the sort
            viewer_sort_facets(&model);
        } else {
            viewer_update_facing(&model, &state.max_facing);
        }
    }
    free(model.facets);
}
BENCHMARK(BM_FrameStep)
    ->ArgNames({"facets", "step"})
    ->ArgsProduct({{100000, 1000000}, {STEP_DRAW, STEP_MOTION, STEP_SORT, STEP_FACING}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
