// Frames in step with the screen: a GDI blit never waits for the refresh, so
// the present sleeps on a clock at the monitor's rate; and the wait for input
// while the picture stands still.
#include "display/display.h"
#include "display/pace.h"
#include "display/win32/display_win32.h"

enum { HIGH_RESOLUTION_TIMER = 0x2 };  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 on

typedef UINT(WINAPI* TimePeriod)(UINT milliseconds);  // winmm's timeBeginPeriod and timeEndPeriod

// The pacing of the one window.
struct Win32Pace {
    int wanted;               // pacing and idle waits on (STLVIEW_VSYNC is not 0)
    PaceClock clock;          // the sleep to the next tick
    HANDLE timer;             // what the sleep waits on
    TimePeriod end_period;    // set when the system tick was set to 1 ms for an ordinary timer
    LARGE_INTEGER frequency;  // of the performance counter
    PaceWork work;
};

static Win32Pace pace;

static int64_t now_ns() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    int64_t f = pace.frequency.QuadPart;
    return count.QuadPart / f * 1000000000 + count.QuadPart % f * 1000000000 / f;
}

// winmm is loaded only on the systems that need it, so the program imports
// nothing more where the timer is a high-resolution one.
static void fine_system_tick() {
    HMODULE winmm = LoadLibraryA("winmm.dll");
    if (!winmm)
        return;
    TimePeriod begin = (TimePeriod)(void*)GetProcAddress(winmm, "timeBeginPeriod");
    TimePeriod end = (TimePeriod)(void*)GetProcAddress(winmm, "timeEndPeriod");
    if (begin && end && begin(1) == TIMERR_NOERROR)
        pace.end_period = end;
}

void display_win32_pace_start() {
    pace.wanted = pace_wanted();
    pace.clock.period = 0;
    pace.work = PaceWork{};
    if (!pace.wanted)
        return;
    if (!QueryPerformanceFrequency(&pace.frequency) || pace.frequency.QuadPart <= 0)
        return;
    pace.timer = CreateWaitableTimerExW(NULL, NULL, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS);
    if (!pace.timer) {
        // Older systems: an ordinary timer, whose waits end on the system
        // tick, at 1 ms for as long as the window is open.
        pace.timer = CreateWaitableTimerW(NULL, FALSE, NULL);
        fine_system_tick();
    }
    if (pace.timer)
        pace_start(&pace.clock, GetDeviceCaps(display_state.dc, VREFRESH));
}

void display_win32_pace() {
    if (pace.clock.period == 0)
        return;
    int64_t now = now_ns();
    pace_work_begin(&pace.work, now);
    int64_t due = pace_due(&pace.clock, now);
    if (due <= now)
        return;
    LARGE_INTEGER after;
    after.QuadPart = -((due - now) / 100);  // relative, in 100 ns units
    if (SetWaitableTimer(pace.timer, &after, 0, NULL, NULL, FALSE))
        WaitForSingleObject(pace.timer, INFINITE);
}

void display_win32_pace_done() {
    if (pace.clock.period != 0)
        pace_work_end(&pace.work, now_ns());
}

int64_t display_work_ns(int64_t* refresh) {
    return pace_work_read(&pace.work, pace.clock.period, refresh);
}

void display_win32_pace_stop() {
    if (pace.timer)
        CloseHandle(pace.timer);
    if (pace.end_period)
        pace.end_period(1);
    pace.timer = NULL;
    pace.end_period = NULL;
    pace.clock.period = 0;
}

int display_wait() {
    if (!pace.wanted || !display_state.window)
        return 0;
    WaitMessage();
    display_pump();
    display_win32_pace_done();
    return 1;
}
