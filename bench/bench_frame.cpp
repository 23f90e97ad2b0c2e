// One whole frame without the present, as the frame runs it: clear, the draw
// with the motion (one spin running) of each block once it is drawn, which
// leaves the keys, then the depth sort and facing recompute, on a generated torus as large as
// the screen, on teams of 1, 2, 4 and 8 workers and on all hardware threads
// (threads:0). The spin keeps the sort busy every frame, as in the window.
// Times are wall-clock: the workers' time is not the caller's.
// STLVIEW_BENCH_HUGE=1 in the environment adds models of 3M and 10M facets
// on one thread and on all (seconds to set up each); peak_MB is the
// process's peak resident size while the benchmark ran.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include "bench/spinning_torus.h"
#include "model/model.h"
#include "raster/raster.h"
#include "viewer/viewer.h"

// Clears the kernel's peak resident size of this process (Linux 4.0 on), so
// that each benchmark's peak is its own; where it cannot, the peak is the
// process's so far.
static void peak_reset() {
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (f) {
        fputs("5", f);
        fclose(f);
    }
}

// The peak resident size in MB (10^6 bytes): VmHWM, else getrusage's.
static double peak_mb() {
    long kb = 0;
    char line[256];
    FILE* f = fopen("/proc/self/status", "r");
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kb = strtol(line + 6, NULL, 10);
    if (f)
        fclose(f);
    if (kb == 0) {
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        kb = usage.ru_maxrss;
    }
    return (double)kb * 1024 / 1e6;
}

// The team, then the torus and its spin, or an error for the benchmark
// without memory.
static int spinning_torus(benchmark::State& bench, int threads, Model* model, ViewerState* state) {
    peak_reset();
    bench.counters["workers"] = viewer_workers_start(threads);
    if (!bench_spinning_torus((int32_t)bench.range(0), model, state)) {
        bench.SkipWithError("no memory for the model");
        return 0;
    }
    return 1;
}

static void BM_Frame(benchmark::State& bench) {
    Model model;
    ViewerState state;
    if (!spinning_torus(bench, (int)bench.range(1), &model, &state))
        return;
    ViewerMotion motion;
    viewer_motion_of(&state, &motion);
    double* keys = viewer_sort_keys(model.count);
    for (auto _ : bench) {
        gfx_clear();
        viewer_draw_and_move_facets(&model, state.cull_enabled, state.zoom, state.max_facing, &motion, keys);
        benchmark::DoNotOptimize(gfx_pixels()[FRAME_WIDTH * 225 + 300]);
        viewer_sort_by_keys_and_update_facing(&model, keys, &state.max_facing);
    }
    bench.counters["facets"] = model.count;
    bench.counters["fps"] = benchmark::Counter((double)bench.iterations(), benchmark::Counter::kIsRate);
    bench.counters["peak_MB"] = peak_mb();
    free(model.facets);
    viewer_sort_release();  // so that the next benchmark's peak holds its own buffers alone
    viewer_workers_stop();
}
static int huge_models() {
    const char* huge = getenv("STLVIEW_BENCH_HUGE");
    return huge && strcmp(huge, "0") != 0 && huge[0];
}

// The huge models take only the fewest and the most threads: each costs
// seconds to generate and sort into the spinning order.
static void huge_frame_args(benchmark::internal::Benchmark* b) {
    if (huge_models())
        b->ArgsProduct({{3000000, 10000000}, {1, 0}});
}

BENCHMARK(BM_Frame)
    ->ArgNames({"facets", "threads"})
    ->Args({10000, 1})
    ->ArgsProduct({{100000, 1000000}, {1, 2, 4, 8, 0}})
    ->Apply(huge_frame_args)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The steps one at a time, to show where a frame's time goes and how each
// scales. Each runs on the model as the spinning frames leave it: the steps
// before it in the frame run untimed. The frame moves the facets inside the
// draw, which leaves their keys for the sort (step 4); the draw alone and the
// motion alone show its two parts. The facing recompute alone is the one that
// the start runs and the sort falls back on.
enum Step { STEP_DRAW, STEP_MOTION, STEP_SORT_AND_FACING, STEP_FACING, STEP_DRAW_AND_MOTION };

static void BM_FrameStep(benchmark::State& bench) {
    Model model;
    ViewerState state;
    if (!spinning_torus(bench, (int)bench.range(2), &model, &state))
        return;
    Step step = (Step)bench.range(1);
    ViewerMotion motion;
    viewer_motion_of(&state, &motion);
    double* keys = viewer_sort_keys(model.count);
    for (auto _ : bench) {
        bench.PauseTiming();
        if (step == STEP_SORT_AND_FACING)  // as the frame's draw leaves the model and the keys
            viewer_draw_and_move_facets(&model, state.cull_enabled, state.zoom, state.max_facing, &motion, keys);
        if (step == STEP_DRAW || step == STEP_FACING)
            viewer_apply_motion(&model, &state);
        if (step != STEP_MOTION && step != STEP_SORT_AND_FACING)
            viewer_sort_and_update_facing(&model, &state.max_facing);
        if (step == STEP_DRAW || step == STEP_DRAW_AND_MOTION)
            gfx_clear();
        bench.ResumeTiming();
        switch (step) {
        case STEP_DRAW: viewer_draw_facets(&model, state.cull_enabled, state.zoom, state.max_facing); break;
        case STEP_MOTION: viewer_apply_motion(&model, &state); break;
        case STEP_SORT_AND_FACING: viewer_sort_by_keys_and_update_facing(&model, keys, &state.max_facing); break;
        case STEP_FACING: viewer_update_facing(&model, &state.max_facing); break;
        case STEP_DRAW_AND_MOTION:
            viewer_draw_and_move_facets(&model, state.cull_enabled, state.zoom, state.max_facing, &motion, keys);
            break;
        }
    }
    bench.counters["peak_MB"] = peak_mb();
    free(model.facets);
    viewer_sort_release();  // so that the next benchmark's peak holds its own buffers alone
    viewer_workers_stop();
}
// Of the huge models, the two steps that make the spinning frame.
static void huge_step_args(benchmark::internal::Benchmark* b) {
    if (huge_models())
        b->ArgsProduct({{3000000, 10000000}, {STEP_SORT_AND_FACING, STEP_DRAW_AND_MOTION}, {1, 0}});
}

BENCHMARK(BM_FrameStep)
    ->ArgNames({"facets", "step", "threads"})
    ->ArgsProduct({{100000, 1000000},
                   {STEP_DRAW, STEP_MOTION, STEP_SORT_AND_FACING, STEP_FACING, STEP_DRAW_AND_MOTION},
                   {1, 2, 4, 8, 0}})
    ->Apply(huge_step_args)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
