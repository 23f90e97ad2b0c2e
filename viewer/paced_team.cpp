// The team of a paced frame: as many workers as keep the frames in step with
// the refresh, so that a model drawn well within it costs no more CPU time
// than its work. Any team gives the same pixels; only the time changes.
#include "display/display.h"
#include "pool/pool.h"
#include "viewer/viewer.h"

int viewer_paced_team(int64_t work, int64_t refresh, int team, int all) {
    if (work <= 0 || refresh <= 0)
        return all;
    if (team < 1 || team > all)
        team = all;
    // Near the refresh or past it: twice the team at once, as a late frame shows.
    if (4 * work > 3 * refresh)
        return team * 2 < all ? team * 2 : all;
    // One fewer, one frame at a time, while the frame slowed by the loss of a
    // whole worker's share would still stay under three quarters of the
    // refresh. A worker fewer never slows a frame by more than its share, so
    // the smaller team is not doubled back.
    if (team > 1 && 4 * work * team < 3 * refresh * (team - 1))
        return team - 1;
    return team;
}

void viewer_pace_team(int* team) {
    int64_t refresh;
    int64_t work = display_work_ns(&refresh);
    *team = viewer_paced_team(work, refresh, *team, pool_workers());
    // Unpaced, every step gets the team that ends it soonest.
    pool_limit_teams(work > 0 && refresh > 0 ? *team : 0);
}
