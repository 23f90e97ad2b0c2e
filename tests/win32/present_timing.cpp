// Prints what one present of the 600 x 450 frame costs on the Win32 window at
// the three zoom scales, and the frame rate of an empty frame loop (clear,
// present). A measuring tool, not a test: the figures depend on the machine.
// Run it with STLVIEW_VSYNC=0, or each present waits for the refresh.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "display/display.h"
#include "display/win32/display_win32.h"
#include "raster/raster.h"

static double seconds_now() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

// Mean seconds per call of step over about min_seconds, after a warm-up.
static double time_per_call(void (*step)(), double min_seconds, long* calls) {
    for (int i = 0; i < 20; i++)
        step();
    double start = seconds_now(), elapsed = 0;
    long n = 0;
    while (elapsed < min_seconds) {
        for (int i = 0; i < 50; i++)
            step();
        n += 50;
        elapsed = seconds_now() - start;
    }
    *calls = n;
    return elapsed / (double)n;
}

static void present_only() {
    gfx_present();
}

static void empty_frame() {
    gfx_clear();
    gfx_present();
}

int main(int argc, char** argv) {
    double min_seconds = argc > 1 ? atof(argv[1]) : 2.0;
    for (int32_t y = 0; y < FRAME_HEIGHT; y++)
        for (int32_t x = 0; x < FRAME_WIDTH; x++)
            gfx_plot(x, y, (Color)((x * 255 / FRAME_WIDTH) << 16 | (y * 255 / FRAME_HEIGHT)));
    gfx_open();
    const struct {
        WPARAM id;
        const char* name;
    } zooms[] = {{1025, "1x"}, {1026, "2x"}, {1028, "4x"}};
    long calls = 0;
    for (const auto& zoom : zooms) {
        SendMessageA(display_state.window, WM_SYSCOMMAND, zoom.id, 0);
        RECT rc;
        GetClientRect(display_state.window, &rc);
        double t = time_per_call(present_only, min_seconds, &calls);
        printf("present %s (client %ld x %ld): %.1f us per present, %ld presents\n", zoom.name, rc.right, rc.bottom,
               t * 1e6, calls);
    }
    SendMessageA(display_state.window, WM_SYSCOMMAND, 1025, 0);
    double t = time_per_call(empty_frame, min_seconds, &calls);
    printf("empty frame loop at 1x (clear + present): %.0f frames per second, %ld frames\n", 1.0 / t, calls);
    gfx_close();
    return 0;
}
