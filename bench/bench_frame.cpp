// One whole frame without the present, as the frame runs it: clear, the draw
// with the motion (one spin running) of each block once it is drawn, which
// leaves the keys, then the depth sort and facing recompute, on a generated torus as large as
// the screen, on teams of 1, 2, 4 and 8 workers and on all hardware threads
// (threads:0). The spin keeps the sort busy every frame, as in the window.
// Times are wall-clock: the workers' time is not the caller's.
// Beside them, in the same run, what the memory itself gives: a plain copy
// of as many 48-byte records and a triad over arrays of that size, on the
// same workers; each step's bytes_per_facet (what it reads and writes of
// the records and the sort's buffers, once each) over its time gives its
// GB_per_s, to set beside the copy's.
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
#include "pages/pages.h"
#include "pool/pool.h"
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

// Bytes of the records and the sort's buffers that each step reads and
// writes a facet, once each: the draw reads the record; the motion and the
// facing recompute read and write it; the sort reads the draw's key and
// writes its entry (16), scatters the entries by their top digit (16),
// writes the positions in key order from the ranking (12), reads them as the
// move's sources (4), and moves the record through its ring (4 x 48); the
// frame's draw also writes the key (8). Passes that stay in a core's cache
// (the buckets' lower digits) are not counted.
enum {
    RECORD_BYTES = 48,
    DRAW_BYTES = RECORD_BYTES,
    MOTION_BYTES = 2 * RECORD_BYTES,
    FACING_BYTES = 2 * RECORD_BYTES,
    SORT_BYTES = 16 + 16 + 12 + 4 + 4 * RECORD_BYTES,
    DRAW_AND_MOTION_BYTES = 2 * RECORD_BYTES + 8,
    FRAME_BYTES = DRAW_AND_MOTION_BYTES + SORT_BYTES,
};

static void byte_counters(benchmark::State& bench, int64_t facets, int64_t bytes_per_facet) {
    bench.counters["bytes_per_facet"] = (double)bytes_per_facet;
    bench.counters["GB_per_s"] = benchmark::Counter(
        (double)bytes_per_facet * (double)facets * 1e-9 * (double)bench.iterations(), benchmark::Counter::kIsRate);
}

// The memory's own speed over arrays of as many records: a copy of one
// array into another (48 bytes read and 48 written a record) and a triad,
// a = b + 3 c over floats (96 read and 48 written), each worker on its own
// part, as the frame's steps split the records.
struct StreamJob {
    float* a;
    const float* b;
    const float* c;
    int64_t floats;
    int triad;
};

static void stream_part(void* job_ptr, int worker, int workers) {
    const StreamJob* job = (const StreamJob*)job_ptr;
    int64_t begin = job->floats * worker / workers, end = job->floats * (worker + 1) / workers;
    float* a = job->a;
    const float* b = job->b;
    const float* c = job->c;
    if (!job->triad) {
        memcpy(a + begin, b + begin, (size_t)(end - begin) * sizeof(float));
        return;
    }
    for (int64_t i = begin; i < end; i++)
        a[i] = b[i] + 3.0f * c[i];
}

static void BM_Memory(benchmark::State& bench) {
    peak_reset();
    bench.counters["workers"] = viewer_workers_start((int)bench.range(2));
    int64_t records = bench.range(0);
    StreamJob job = {NULL, NULL, NULL, records * 12, (int)bench.range(1)};
    size_t bytes = (size_t)records * RECORD_BYTES;
    float* arrays[3];
    for (float*& array : arrays) {
        array = (float*)pages_alloc(bytes);
        if (array)
            memset(array, 1, bytes);  // every page had and in the cache's way, as the model's are
    }
    if (!arrays[0] || !arrays[1] || !arrays[2]) {
        bench.SkipWithError("no memory for the arrays");
    } else {
        job.a = arrays[0];
        job.b = arrays[1];
        job.c = arrays[2];
        for (auto _ : bench) {
            pool_run_parts(stream_part, &job, pool_workers());
            benchmark::DoNotOptimize(job.a[records]);
        }
        byte_counters(bench, records, job.triad ? 3 * RECORD_BYTES : 2 * RECORD_BYTES);
    }
    bench.counters["peak_MB"] = peak_mb();
    for (float* array : arrays)
        free(array);
    viewer_workers_stop();
}

static int huge_models();

static void memory_args(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1000000}, {0, 1}, {1, 0}});
    if (huge_models())
        b->ArgsProduct({{3000000, 10000000}, {0, 1}, {1, 0}});
}

BENCHMARK(BM_Memory)
    ->ArgNames({"facets", "triad", "threads"})
    ->Apply(memory_args)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_Frame(benchmark::State& bench) {
    Model model;
    ViewerState state;
    if (!spinning_torus(bench, (int)bench.range(1), &model, &state))
        return;
    ViewerMotion motion;
    viewer_motion_of(&state, &motion);
    double* keys = viewer_sort_keys(model.count);
    for (auto _ : bench) {
        pool_hold(1);  // as an unpaced frame holds them from its draw to its sort
        gfx_clear();
        ViewerDrawn drawn;
        viewer_draw_and_move_facets(&model, state.cull_enabled, state.zoom, state.max_facing, &motion, keys, &drawn);
        benchmark::DoNotOptimize(gfx_pixels()[FRAME_WIDTH * 225 + 300]);
        viewer_sort_drawn(&model, keys, &drawn, &state.max_facing);
        pool_hold(0);
    }
    bench.counters["facets"] = model.count;
    byte_counters(bench, model.count, FRAME_BYTES);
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
    ViewerDrawn drawn;
    for (auto _ : bench) {
        bench.PauseTiming();
        pool_hold(1);                      // as an unpaced frame holds them from its draw to its sort
        if (step == STEP_SORT_AND_FACING)  // as the frame's draw leaves the model and the keys
            viewer_draw_and_move_facets(&model, state.cull_enabled, state.zoom, state.max_facing, &motion, keys,
                                        &drawn);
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
        case STEP_SORT_AND_FACING: viewer_sort_drawn(&model, keys, &drawn, &state.max_facing); break;
        case STEP_FACING: viewer_update_facing(&model, &state.max_facing); break;
        case STEP_DRAW_AND_MOTION:
            viewer_draw_and_move_facets(&model, state.cull_enabled, state.zoom, state.max_facing, &motion, keys,
                                        &drawn);
            break;
        }
        pool_hold(0);
    }
    static const int64_t step_bytes[] = {DRAW_BYTES, MOTION_BYTES, SORT_BYTES, FACING_BYTES, DRAW_AND_MOTION_BYTES};
    byte_counters(bench, model.count, step_bytes[step]);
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
