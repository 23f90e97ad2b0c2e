// The pacing clock: ticks one refresh apart, a late frame shown at once and
// the ticks taken up again from it, and the rate when none is reported.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "display/pace.h"

namespace {

TEST(PacePeriod, TheReportedRateOrSixtyHertzWhenNone) {
    struct {
        int hz;
        int64_t period;
    } cases[] = {{0, 16666666},  {1, 16666666},  {-5, 16666666}, {2, 500000000},
                 {60, 16666666}, {75, 13333333}, {144, 6944444}, {100000, 16666666}};
    for (const auto& c : cases)
        EXPECT_EQ(pace_period(c.hz), c.period) << c.hz << " Hz";
}

// Frames done at the given times, each shown when pace_due says, on a 10 ns
// refresh (period set by hand): early frames wait for the tick, a late one
// is shown at once and the next tick is a whole refresh after it.
TEST(PaceDue, EarlyFramesWaitForTheTickALateOneRephasesTheClock) {
    PaceClock clock = {10, 0};
    struct {
        int64_t done;
        int64_t shown;
    } frames[] = {
        {100, 100},              // the first frame: at once; ticks from 110
        {103, 110},              // early: the tick
        {111, 120},              // past the last tick, before the next: that one
        {120, 130},              // done just as the tick it waited for came: the next
        {131, 140}, {175, 175},  // slower than a refresh, long after the tick at 150: at once
        {176, 185},              // the ticks follow from it
        {195, 195},              // done on the tick at 195: at once
        {196, 205},
    };
    for (const auto& f : frames)
        EXPECT_EQ(pace_due(&clock, f.done), f.shown) << "done at " << f.done;
}

TEST(PaceDue, AClockThatIsOffShowsEveryFrameAtOnce) {
    PaceClock clock = {0, 0};
    for (int64_t t : {5, 6, 7, 1000})
        EXPECT_EQ(pace_due(&clock, t), t);
}

TEST(PaceWanted, OnlyZeroTurnsPacingOff) {
    // putenv, which both C libraries have; the strings stay in the environment.
    static char settings[][24] = {"STLVIEW_VSYNC=0",  "STLVIEW_VSYNC=1",  "STLVIEW_VSYNC=",
                                  "STLVIEW_VSYNC=00", "STLVIEW_VSYNC=no", "STLVIEW_VSYNC=0"};
    const int wanted[] = {0, 1, 1, 1, 1, 0};
    for (int i = 0; i < 6; i++) {
        putenv(settings[i]);
        EXPECT_EQ(pace_wanted(), wanted[i]) << settings[i];
    }
    static char cleared[] = "STLVIEW_VSYNC=1";
    putenv(cleared);
}

// A frame's work runs from the end of the last present or wait to the start
// of its present: the waits themselves never count.
TEST(PaceWork, FromTheEndOfTheLastPresentOrWaitToTheNextPresent) {
    PaceWork work = {0, 0};
    pace_work_begin(&work, 50);
    EXPECT_EQ(work.last, 0) << "the first present: nothing to time";
    pace_work_end(&work, 60);  // the present ends after its wait for the tick
    pace_work_begin(&work, 90);
    EXPECT_EQ(work.last, 30);
    pace_work_end(&work, 100);
    pace_work_end(&work, 400);  // an idle wait for input
    pace_work_begin(&work, 405);
    EXPECT_EQ(work.last, 5);
}

}  // namespace
