// Lines and polylines: pixels per second for lines of 10, 100 and 10,000
// pixels, and for a 2^31-pixel line of which 600 pixels are on the frame.
#include <benchmark/benchmark.h>

#include "raster/raster.h"

// Lines of len pixels from the frame's centre in eight directions; lines
// longer than the frame cross it and are cut at both ends.
static void BM_Line(benchmark::State& state) {
    int32_t len = (int32_t)state.range(0);
    const int32_t dirs[8][2] = {{1, 0}, {2, 1}, {1, 1}, {1, 2}, {-1, 3}, {-3, -1}, {-1, -1}, {2, -5}};
    int64_t pixels = 0;
    gfx_clear();
    for (auto _ : state) {
        for (int i = 0; i < 8; i++) {
            int32_t major = dirs[i][0] * dirs[i][0] > dirs[i][1] * dirs[i][1] ? dirs[i][0] : dirs[i][1];
            int32_t scale = len / (major < 0 ? -major : major);
            int32_t cx = 300 - dirs[i][0] * scale / 2, cy = 225 - dirs[i][1] * scale / 2;
            pixels += gfx_line(cx, cy, cx + dirs[i][0] * scale, cy + dirs[i][1] * scale, 0x00FF8000 + i);
        }
    }
    state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_Line)->Arg(10)->Arg(100)->Arg(10000);

// 10,000 pixels all on the frame: a zigzag polyline of 25 segments of 400.
static void BM_PolylineOnFrame(benchmark::State& state) {
    ScreenPoint zig[26];
    for (int i = 0; i < 26; i++)
        zig[i] = ScreenPoint{i % 2 ? 500 : 100, 10 + i * 16};
    int64_t pixels = 0;
    gfx_clear();
    for (auto _ : state) {
        gfx_polyline(26, zig, 0x0000FF00);
        pixels += (int64_t)25 * 400;
    }
    state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_PolylineOnFrame);

// The line from (-2^30, 5) to (2^30, 5): 2^31 pixels visited by the rules,
// 600 of them stored. Counted here by its stored pixels.
static void BM_LineTwoToThe31(benchmark::State& state) {
    gfx_clear();
    for (auto _ : state)
        benchmark::DoNotOptimize(gfx_line(-(1 << 30), 5, 1 << 30, 5, 0x00FFFFFF));
    state.SetItemsProcessed(state.iterations() * 600);
}
BENCHMARK(BM_LineTwoToThe31);

BENCHMARK_MAIN();
