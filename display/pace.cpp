#include "display/pace.h"

#include <stdlib.h>
#include <string.h>

enum { DEFAULT_HZ = 60, MAX_HZ = 1000 };

int64_t pace_period(int hz) {
    if (hz <= 1 || hz > MAX_HZ)
        hz = DEFAULT_HZ;
    return 1000000000 / hz;
}

int pace_wanted() {
    const char* setting = getenv("STLVIEW_VSYNC");
    return !(setting && strcmp(setting, "0") == 0);
}

void pace_start(PaceClock* clock, int hz) {
    clock->period = pace_period(hz);
    clock->next = 0;
}

void pace_work_begin(PaceWork* work, int64_t now) {
    work->last = work->resumed > 0 && now > work->resumed ? now - work->resumed : 0;
}

void pace_work_end(PaceWork* work, int64_t now) {
    work->resumed = now;
}

int64_t pace_work_read(const PaceWork* work, int64_t refresh, int64_t* shown_at) {
    int64_t last = refresh > 0 ? work->last : 0;
    *shown_at = last > 0 ? refresh : 0;
    return last;
}

int64_t pace_due(PaceClock* clock, int64_t now) {
    if (clock->period == 0)
        return now;
    // A frame slower than the refresh is shown as soon as it is done; the
    // ticks then follow from there rather than from a phase it has missed.
    if (clock->next == 0 || now >= clock->next) {
        clock->next = now + clock->period;
        return now;
    }
    int64_t due = clock->next;
    clock->next = due + clock->period;
    return due;
}
