// Triangles per second for the sizes a model produces, and for huge triangles
// of which only a sliver is on screen, each beside a triangle equal to its
// visible part: skipping what cannot be stored should make the pair cost alike.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "raster/raster.h"

namespace {

struct Tri {
    ScreenPoint p[3];
};

const Color kInk = 0x00808080u;

int64_t stored_pixels(const Tri& t) {
    Tri c = t;
    gfx_clear();
    gfx_fill_triangle(c.p, kInk);
    const Color* px = gfx_pixels();
    int64_t n = 0;
    for (int32_t i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; i++)
        n += px[i] != 0;
    return n;
}

// Random on-screen triangles within a box of the given size whose stored
// pixel count lies in [lo, hi], in shuffled vertex order.
std::vector<Tri> pool(int32_t box, int64_t lo, int64_t hi) {
    std::mt19937 rng(12345);
    std::vector<Tri> out;
    while (out.size() < 256) {
        int32_t cx = (int32_t)(rng() % (uint32_t)(FRAME_WIDTH - box));
        int32_t cy = (int32_t)(rng() % (uint32_t)(FRAME_HEIGHT - box));
        Tri t;
        for (auto& q : t.p)
            q = {cx + (int32_t)(rng() % (uint32_t)(box + 1)), cy + (int32_t)(rng() % (uint32_t)(box + 1))};
        int64_t n = stored_pixels(t);
        if (n >= lo && n <= hi)
            out.push_back(t);
    }
    return out;
}

void run_pool(benchmark::State& state, const std::vector<Tri>& tris) {
    int64_t pixels = 0;
    for (const Tri& t : tris)
        pixels += stored_pixels(t);
    size_t i = 0;
    for (auto _ : state) {
        Tri t = tris[i];
        gfx_fill_triangle(t.p, kInk);
        benchmark::DoNotOptimize(t);
        i = (i + 1) & 255;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels"] = (double)pixels / (double)tris.size();
}

void run_one(benchmark::State& state, Tri tri) {
    int64_t pixels = stored_pixels(tri);
    for (auto _ : state) {
        Tri t = tri;
        gfx_fill_triangle(t.p, kInk);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels"] = (double)pixels;
}

// Vertices no more than one pixel apart: at most a few pixels stored.
void BM_SubPixel(benchmark::State& state) {
    static const std::vector<Tri> tris = pool(1, 1, 4);
    run_pool(state, tris);
}

void BM_SixPixels(benchmark::State& state) {
    static const std::vector<Tri> tris = pool(4, 6, 6);
    run_pool(state, tris);
}

void BM_HundredPixels(benchmark::State& state) {
    static const std::vector<Tri> tris = pool(24, 90, 110);
    run_pool(state, tris);
}

void BM_TenThousandPixels(benchmark::State& state) {
    static const std::vector<Tri> tris = pool(200, 9500, 10500);
    run_pool(state, tris);
}

// A million pixels wide, 2.5 million rows high, its top vertex on screen: the
// frame holds the wedge of rows 100-449 only.
void BM_HugeApexOnScreen(benchmark::State& state) {
    run_one(state, Tri{{{300, 100}, {-499700, 2500100}, {500300, 2500100}}});
}

// The same wedge as a triangle of its own: 0.2 columns per row each side.
void BM_VisiblePartOfApex(benchmark::State& state) {
    run_one(state, Tri{{{300, 100}, {230, 450}, {370, 450}}});
}

// The mirror image: the bottom vertex on screen and the top ones 2.5 million
// rows above, so both walkers are jumped to row 0.
void BM_HugeFromFarAbove(benchmark::State& state) {
    run_one(state, Tri{{{-499700, -2499600}, {500300, -2499600}, {300, 400}}});
}

void BM_VisiblePartFromAbove(benchmark::State& state) {
    run_one(state, Tri{{{220, 0}, {380, 0}, {300, 400}}});
}

// Covering the whole frame many times over, against a frame-sized pair.
void BM_HugeCoveringTheFrame(benchmark::State& state) {
    run_one(state, Tri{{{300, -2000000000}, {-2000000000, 2000000000}, {2000000000, 2000000000}}});
}

void BM_FrameSizedTriangle(benchmark::State& state) {
    run_one(state, Tri{{{300, -460}, {-300, 460}, {900, 460}}});
}

BENCHMARK(BM_SubPixel);
BENCHMARK(BM_SixPixels);
BENCHMARK(BM_HundredPixels);
BENCHMARK(BM_TenThousandPixels);
BENCHMARK(BM_HugeApexOnScreen);
BENCHMARK(BM_VisiblePartOfApex);
BENCHMARK(BM_HugeFromFarAbove);
BENCHMARK(BM_VisiblePartFromAbove);
BENCHMARK(BM_HugeCoveringTheFrame);
BENCHMARK(BM_FrameSizedTriangle);

}  // namespace

BENCHMARK_MAIN();
