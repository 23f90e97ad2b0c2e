// The polygon fill's rules, step by step.
#include "support/polygon_oracle.h"

namespace {

// Two chains walk down the polygon's sides from its top vertex, one starting towards the previous
// point and one towards the next, and each pass moves both down one row and plots the span between
// them. setup aims a chain at a vertex, row_step takes it down a row, and advance picks the next
// edge once the target's row is reached. The visits counts, shared by both chains, tell advance
// which way to go and all_done when the outline is used up.
struct Chain {
    int32_t start, target;
    int64_t target_x, target_y;
    int64_t x, y, dx, dy, step, err;
};

// A vertex is counted once when it is chosen as a target and once when a chain arrives there, or
// once by each chain that chooses it. A count of 2 therefore marks it as used up.
struct Fill {
    const ScreenPoint* pts;
    int32_t count;
    int32_t visits[14];
    PlotLog* log;
    bool clipped_only;
};

void plot(Fill* f, int64_t x, int64_t y) {
    // The test comes before the narrowing to 32 bits, on the full 64-bit position.
    if (f->clipped_only && (x < 0 || x >= FRAME_WIDTH || y < 0 || y >= FRAME_HEIGHT))
        return;
    f->log->push_back(ScreenPoint{(int32_t)x, (int32_t)y});
}

void setup(Fill* f, Chain* c, int32_t s, int32_t t) {
    c->start = s;
    c->target = t;
    c->target_x = f->pts[t].x;
    c->target_y = f->pts[t].y;
    c->x = f->pts[s].x;
    c->y = f->pts[s].y;
    c->step = c->target_x - c->x < 0 ? -1 : 1;
    c->dx = c->target_x - c->x < 0 ? c->x - c->target_x : c->target_x - c->x;
    c->dy = c->target_y - c->y;
    c->err = c->dx > c->dy ? 2 * c->dy - c->dx : 2 * c->dx - c->dy;
}

void row_step(Fill* f, Chain* c) {
    if (c->dx > c->dy) {
        // Each turn adds 2 * dy, so dy must be above 0 or the loop would not end; advance
        // guarantees that by never handing over a flat edge. The last step of the row is left
        // unplotted here because the span in fill covers it. A chain may reach its target's row
        // short of its column: dx = 5, dy = 2 from x = 0 arrives at x = 4.
        while (c->err < 0) {
            c->x = c->x + c->step;
            c->err = c->err + 2 * c->dy;
            plot(f, c->x, c->y);
        }
        c->x = c->x + c->step;
        c->y = c->y + 1;
        c->err = c->err + 2 * (c->dy - c->dx);
    } else {
        if (c->err < 0) {
            c->err = c->err + 2 * c->dx;
        } else {
            c->err = c->err + 2 * (c->dx - c->dy);
            c->x = c->x + c->step;
        }
        c->y = c->y + 1;
        plot(f, c->x, c->y);
    }
}

// false: the fill ends.
bool advance(Fill* f, Chain* c) {
    int32_t flat_crossed = 0;
    for (;;) {
        int32_t v = c->target;
        int32_t came_from = c->start;
        f->visits[v] = f->visits[v] + 1;
        int32_t p = v == 0 ? f->count - 1 : v - 1;
        // The chain goes to the previous point unless that one is used up, and then to the
        // following one. In a triangle with its top at 0, a chain arriving at 1 finds point 0 at 2
        // and goes on to 2.
        int32_t next = f->visits[p] == 2 ? (v == f->count - 1 ? 0 : v + 1) : p;
        f->visits[next] = f->visits[next] + 1;
        setup(f, c, v, next);
        if (f->pts[v].y > c->target_y)
            return false;
        if (c->y != c->target_y)
            return true;
        // No height: crossed at once, unless it leads straight back.
        if (next == came_from)
            return false;
        if (flat_crossed == f->count)
            return false;
        flat_crossed++;
    }
}

bool all_done(const Fill* f, const Chain* b, const Chain* w) {
    for (int32_t i = 0; i < f->count; i++)
        if (f->visits[i] != 2)
            return false;
    return b->x == b->target_x && w->x == w->target_x;
}

}  // namespace

static int64_t fill(int32_t count, const ScreenPoint* points, PlotLog* log, bool clipped_only) {
    // The upper limit matches the 14 slots of visits.
    if (count <= 2 || count > 14)
        return 0;
    Fill f;
    f.pts = points;
    f.count = count;
    f.log = log;
    f.clipped_only = clipped_only;
    for (int32_t i = 0; i < count; i++)
        f.visits[i] = 0;
    int32_t t = 0;
    for (int32_t i = 0; i < count; i++)
        if (points[i].y < points[t].y)
            t = i;
    Chain back, fwd;
    int32_t pred = t == 0 ? count - 1 : t - 1, succ = t == count - 1 ? 0 : t + 1;
    setup(&f, &back, t, pred);
    setup(&f, &fwd, t, succ);
    // The top starts as used up, so a chain leaving either neighbour is sent away from it.
    f.visits[t] += 2;
    f.visits[pred] += 1;
    f.visits[succ] += 1;
    plot(&f, points[t].x, points[t].y);
    int64_t passes = 0;
    for (;;) {
        if (back.y == back.target_y && !advance(&f, &back))
            return passes;
        row_step(&f, &back);
        if (fwd.y == fwd.target_y && !advance(&f, &fwd))
            return passes;
        row_step(&f, &fwd);
        // Both chains start on the top row and drop one row per pass, and flat edges do not change
        // the row, so back.y serves for both ends of the span.
        int64_t a = back.x < fwd.x ? back.x : fwd.x, b = back.x < fwd.x ? fwd.x : back.x;
        for (int64_t x = a; x <= b; x++)
            plot(&f, x, back.y);
        passes++;
        if (all_done(&f, &back, &fwd))
            return passes;
    }
}

int64_t oracle_fill_polygon(int32_t count, const ScreenPoint* points, PlotLog* log) {
    return fill(count, points, log, false);
}

int64_t oracle_fill_polygon_clipped(int32_t count, const ScreenPoint* points, PlotLog* log) {
    return fill(count, points, log, true);
}
