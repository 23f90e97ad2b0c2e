// Frames in step with the screen: the renderer's vsync where the driver
// honours it, else a clock at the display's refresh that the frame loop sleeps
// on; and the wait for input while the picture stands still.
#include <errno.h>
#include <time.h>

#include "display/display.h"
#include "display/pace.h"
#include "display/sdl/display_sdl.h"

// The pacing of the one window.
struct SdlPace {
    int wanted;       // pacing and idle waits on (STLVIEW_VSYNC is not 0)
    PaceClock clock;  // the sleep to the next tick; off while the present waits itself
    int64_t refresh;  // one refresh, however it is waited for; 0 unpaced
    PaceWork work;
};

static SdlPace pace;

static int64_t now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void sleep_until(int64_t due) {
    struct timespec t;
    t.tv_sec = (time_t)(due / 1000000000);
    t.tv_nsec = (long)(due % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) {
    }
}

void display_sdl_pace_hints() {
    pace.wanted = pace_wanted();
    // SDL_RENDER_VSYNC in the environment still has the last word.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, pace.wanted ? "1" : "0", SDL_HINT_DEFAULT);
}

// The clock runs unless the renderer's present itself waits for the refresh;
// the software renderer never does.
void display_sdl_pace_start(SDL_Window* window, SDL_Renderer* renderer) {
    pace.clock.period = 0;
    pace.refresh = 0;
    pace.work = PaceWork{};
    SDL_RendererInfo info;
    if (!pace.wanted || SDL_GetRendererInfo(renderer, &info) != 0)
        return;
    SDL_DisplayMode mode;
    int hz = 0;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0)
        hz = mode.refresh_rate;
    pace.refresh = pace_period(hz);
    if ((info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE))
        return;
    pace_start(&pace.clock, hz);
}

void display_sdl_pace() {
    int64_t now = now_ns();
    pace_work_begin(&pace.work, now);
    if (pace.clock.period == 0)
        return;
    int64_t due = pace_due(&pace.clock, now);
    if (due > now)
        sleep_until(due);
}

void display_sdl_pace_done() {
    pace_work_end(&pace.work, now_ns());
}

int64_t display_work_ns(int64_t* refresh) {
    return pace_work_read(&pace.work, pace.refresh, refresh);
}

int display_wait() {
    if (!pace.wanted || !display_sdl.window)
        return 0;
    SDL_Event event;
    if (SDL_WaitEvent(&event))
        display_sdl_handle_event(&event);
    display_pump();
    display_sdl_pace_done();
    return 1;
}
