// The Linux window's present at each scale, and the frame rate of an empty
// frame loop. Runs unthrottled (SDL_RENDER_VSYNC=0) and needs an X display.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "display/display.h"
#include "display/sdl/display_sdl.h"
#include "model/model.h"
#include "raster/raster.h"
#include "viewer/viewer.h"

// Opens the window once for the whole program; 0 when there is no display.
static int window_ready(benchmark::State& state) {
    if (display_sdl.window)
        return 1;
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display: run under X (bench-all.sh starts an Xvfb)");
        return 0;
    }
    setenv("SDL_RENDER_VSYNC", "0", 1);
    gfx_open();
    return 1;
}

// Scales the window and waits until the renderer draws at the new size.
static void scale_window(int scale) {
    display_sdl_set_scale(scale);
    for (int i = 0; i < 1000; i++) {
        int w = 0, h = 0;
        display_pump();
        SDL_GetRendererOutputSize(display_sdl.renderer, &w, &h);
        if (w == FRAME_WIDTH * scale && h == FRAME_HEIGHT * scale)
            return;
        SDL_Delay(2);
    }
}

static void renderer_label(benchmark::State& state) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(display_sdl.renderer, &info) == 0)
        state.SetLabel(info.name);
}

// One present: upload, stretch over the client area, swap, drain the events.
static void BM_Present(benchmark::State& state) {
    if (!window_ready(state))
        return;
    int scale = (int)state.range(0);
    scale_window(scale);
    gfx_clear();
    for (auto _ : state)
        gfx_present();
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    renderer_label(state);
}
BENCHMARK(BM_Present)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Whole frames of the viewer with nothing to draw: clear, present, the passes.
static void BM_EmptyFrameLoop(benchmark::State& state) {
    if (!window_ready(state))
        return;
    scale_window(1);
    Model model = {nullptr, 0};
    ViewerState viewer;
    viewer_state_init(&viewer);
    for (auto _ : state)
        viewer_frame(&model, &viewer);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    renderer_label(state);
}
BENCHMARK(BM_EmptyFrameLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
