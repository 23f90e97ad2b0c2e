// The pacing clock shared by the window backends: a frame is shown at the
// next tick of a clock at the display's refresh rate, or at once when it is
// later than that tick, which then starts the clock again from it. Times are
// nanoseconds of a monotonic clock of the backend's.
#pragma once
#include <stdint.h>

struct PaceClock {
    int64_t period;  // one refresh, 0 while the clock is off
    int64_t next;    // the next tick; 0 before the first frame
};

// One refresh at hz; 60 Hz when none is reported (0 or 1) or the rate is absurd.
int64_t pace_period(int hz);
// 0 when STLVIEW_VSYNC=0 in the environment: every frame shown at once, no idle wait.
int pace_wanted();
// Starts the clock at hz (period 0 leaves it off: every frame shown at once).
void pace_start(PaceClock* clock, int hz);
// When a frame done at now is to be shown (now itself when late or the clock
// is off), advancing the clock past it.
int64_t pace_due(PaceClock* clock, int64_t now);

// A frame's own work, timed between presents: from the end of one present
// (or of an idle wait) to the start of the next, none of the waits counted.
struct PaceWork {
    int64_t resumed;  // when the last present or wait ended; 0 before the first
    int64_t last;     // the last frame's work; 0 while unknown
};
void pace_work_begin(PaceWork* work, int64_t now);  // at a present's start
void pace_work_end(PaceWork* work, int64_t now);    // at a present's or a wait's end
// The last frame's work with the refresh in *shown_at, as display_work_ns
// gives them: both 0 when refresh is 0 (not paced) or nothing is timed yet.
int64_t pace_work_read(const PaceWork* work, int64_t refresh, int64_t* shown_at);
