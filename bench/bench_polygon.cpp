// The convex polygon fill: pixels per second for octagons of about 10, 100
// and 10,000 pixels on the frame, and a polygon of 32-bit extent covering it.
#include <benchmark/benchmark.h>

#include "raster/raster.h"

// An octagon of radius r around (300, 225).
static void octagon(int32_t r, ScreenPoint* pts) {
    int32_t h = r * 5 / 12;
    const int32_t xs[8] = {h, r, r, h, -h, -r, -r, -h};
    const int32_t ys[8] = {-r, -h, h, r, r, h, -h, -r};
    for (int i = 0; i < 8; i++)
        pts[i] = ScreenPoint{300 + xs[i], 225 + ys[i]};
}

static int64_t stored_pixels(int32_t count, const ScreenPoint* pts) {
    gfx_clear();
    gfx_fill_polygon(count, pts, 1);
    int64_t n = 0;
    for (int32_t i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; i++)
        n += gfx_pixels()[i] != 0;
    return n;
}

// The radius whose octagon stores closest to the wanted number of pixels.
static int32_t radius_for(int64_t pixels) {
    ScreenPoint pts[8];
    int32_t best = 1;
    int64_t best_gap = INT64_MAX;
    for (int32_t r = 1; r < 200; r++) {
        octagon(r, pts);
        int64_t gap = stored_pixels(8, pts) - pixels;
        gap = gap < 0 ? -gap : gap;
        if (gap < best_gap) {
            best_gap = gap;
            best = r;
        }
    }
    return best;
}

static void BM_FillOctagon(benchmark::State& state) {
    ScreenPoint pts[8];
    octagon(radius_for(state.range(0)), pts);
    int64_t per_fill = stored_pixels(8, pts);
    for (auto _ : state)
        gfx_fill_polygon(8, pts, 0x00336699);
    state.SetItemsProcessed(state.iterations() * per_fill);
    state.counters["pixels_per_fill"] = (double)per_fill;
}
BENCHMARK(BM_FillOctagon)->Arg(10)->Arg(100)->Arg(10000);

// Corners at the ends of the 32-bit range: 2^32 rows, every frame pixel.
static void BM_FillHuge(benchmark::State& state) {
    ScreenPoint pts[4] = {{0, INT32_MIN}, {INT32_MAX, 0}, {0, INT32_MAX}, {INT32_MIN, 0}};
    int64_t per_fill = stored_pixels(4, pts);
    for (auto _ : state)
        gfx_fill_polygon(4, pts, 0x00996633);
    state.SetItemsProcessed(state.iterations() * per_fill);
    state.counters["pixels_per_fill"] = (double)per_fill;
}
BENCHMARK(BM_FillHuge);

BENCHMARK_MAIN();
