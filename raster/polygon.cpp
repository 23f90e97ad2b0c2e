// The convex polygon fill: two chains of edges walk down from the top vertex,
// one through falling indices and one through rising ones, and each pass
// fills the row between them. A table of visit counts steers the chains at
// each vertex and tells when the outline has been covered.
//
// Edges without height (a flat bottom edge, a third point on the top row, a
// repeated point) would never end their row step, so a chain that arrives at
// one crosses it at once, with no row step and nothing plotted, and goes on
// from its far end by the usual direction test. Every row step therefore
// moves a chain down one row. A chain that would turn back along the flat
// edge it has just crossed (the far end of a flat bottom) ends the fill, as
// an upward edge does: that row was filled by the span that reached it. A
// chain that crosses more flat edges in one go than the outline has points
// is going round in circles on a degenerate outline and ends the fill too.
//
// The stored pixels are those of walking every pass, but rows above the clip
// are jumped over in O(1) per edge, rows below it are not walked at all, and
// runs and spans store only their visible columns.
#include "raster/edge_walker.h"
#include "raster/raster.h"

enum { POLYGON_MAX_POINTS = 14 };

struct PolygonChain {
    int32_t start;   // vertex where the current edge begins
    int32_t target;  // vertex where it ends
    int32_t target_x;
    int32_t target_y;
    EdgeWalker walker;  // the chain's current pixel and error term
};

struct PolygonFill {
    const ScreenPoint* points;
    int32_t count;
    int32_t visits[POLYGON_MAX_POINTS];  // targeted plus arrived, per vertex
    PolygonChain backward;               // towards falling indices
    PolygonChain forward;                // towards rising indices
};

static int32_t predecessor(const PolygonFill* f, int32_t v) {
    return v == 0 ? f->count - 1 : v - 1;
}

static int32_t successor(const PolygonFill* f, int32_t v) {
    return v == f->count - 1 ? 0 : v + 1;
}

static void chain_setup(const PolygonFill* f, PolygonChain* c, int32_t s, int32_t t) {
    c->start = s;
    c->target = t;
    c->target_x = f->points[t].x;
    c->target_y = f->points[t].y;
    edge_walker_setup(&c->walker, f->points[s].x, f->points[s].y, c->target_x, c->target_y);
}

// The chain arrives at its target and turns onto its next edge, crossing
// edges without height at once. Returns false when the fill ends.
static bool chain_advance(PolygonFill* f, PolygonChain* c) {
    for (int32_t crossed = 0;; crossed++) {
        int32_t v = c->target, came_from = c->start;
        f->visits[v]++;
        int32_t p = predecessor(f, v);
        int32_t next = f->visits[p] == 2 ? successor(f, v) : p;
        f->visits[next]++;
        chain_setup(f, c, v, next);
        if (c->walker.dy < 0)
            return false;  // leads upward
        if (c->walker.dy > 0)
            return true;
        if (next == came_from || crossed == f->count)
            return false;  // turned back on a flat edge, or circling
    }
}

static bool chain_at_target(const PolygonChain* c) {
    return c->walker.y == c->target_y;
}

// Moves the chain down rows rows without plotting; it stays on its edge.
static void chain_jump(const PolygonFill* f, PolygonChain* c, int64_t rows) {
    const ScreenPoint* s = &f->points[c->start];
    int64_t below_start = (int64_t)c->walker.y - s->y + rows;
    edge_walker_setup_below(&c->walker, s->x, s->y, c->target_x, c->target_y, below_start);
}

// One row step; a y-major arrival pixel is left to the span of the pass.
static void chain_step(PolygonChain* c, Color color) {
    edge_walker_step_spanned(&c->walker, color);
}

static bool fill_done(const PolygonFill* f) {
    for (int32_t i = 0; i < f->count; i++)
        if (f->visits[i] != 2)
            return false;
    return f->backward.walker.x == f->backward.target_x && f->forward.walker.x == f->forward.target_x;
}

// No pixel of the fill lies outside the box of its points.
static bool box_meets_clip(const PolygonFill* f, const ClipRect* clip) {
    int64_t xlo = INT64_MAX, xhi = INT64_MIN, ylo = INT64_MAX, yhi = INT64_MIN;
    for (int32_t i = 0; i < f->count; i++) {
        const ScreenPoint* p = &f->points[i];
        xlo = p->x < xlo ? p->x : xlo;
        xhi = p->x > xhi ? p->x : xhi;
        ylo = p->y < ylo ? p->y : ylo;
        yhi = p->y > yhi ? p->y : yhi;
    }
    return xhi >= (int64_t)clip->xmin && xlo <= (int64_t)clip->xmax && yhi >= (int64_t)clip->ymin &&
           ylo <= (int64_t)clip->ymax;
}

static void fill_start(PolygonFill* f, int32_t count, const ScreenPoint* points) {
    f->points = points;
    f->count = count;
    int32_t top = 0;
    for (int32_t i = 0; i < count; i++) {
        f->visits[i] = 0;
        if (points[i].y < points[top].y)
            top = i;
    }
    chain_setup(f, &f->backward, top, predecessor(f, top));
    chain_setup(f, &f->forward, top, successor(f, top));
    f->visits[top] += 2;
    f->visits[f->backward.target]++;
    f->visits[f->forward.target]++;
}

// Passes whose rows all lie above the clip, taken together: both chains move
// down as far as the nearer target or the row above the clip. The end test
// only turns true along an edge, so testing the landing row is enough.
static bool jump_pass(PolygonFill* f, int64_t row, int64_t last_hidden) {
    if (chain_at_target(&f->forward) && !chain_advance(f, &f->forward))
        return false;
    int64_t rows = last_hidden - row;
    if ((int64_t)f->backward.target_y - row < rows)
        rows = (int64_t)f->backward.target_y - row;
    if ((int64_t)f->forward.target_y - row < rows)
        rows = (int64_t)f->forward.target_y - row;
    chain_jump(f, &f->backward, rows);
    chain_jump(f, &f->forward, rows);
    return !fill_done(f);
}

// One pass as the rules make it, with the backward chain already advanced.
static bool visible_pass(PolygonFill* f, Color color) {
    PolygonChain* b = &f->backward;
    bool b_arrival = !edge_walker_x_major(&b->walker);
    chain_step(b, color);
    if (chain_at_target(&f->forward) && !chain_advance(f, &f->forward)) {
        if (b_arrival)
            gfx_plot(b->walker.x, b->walker.y, color);  // no span will cover it
        return false;
    }
    chain_step(&f->forward, color);
    gfx_hspan(b->walker.y, b->walker.x, f->forward.walker.x, color);
    return !fill_done(f);
}

// A convex outline of 3 to 14 points, filled by the two-chain rules; fewer
// than 3 or more than 14 points draw nothing.
void gfx_fill_polygon(int32_t count, const ScreenPoint* points, Color color) {
    if (count <= 2 || count > POLYGON_MAX_POINTS)
        return;
    PolygonFill f;
    f.points = points;
    f.count = count;
    const ClipRect* clip = gfx_clip();
    if (!box_meets_clip(&f, clip))
        return;
    fill_start(&f, count, points);
    gfx_plot(points[f.backward.start].x, points[f.backward.start].y, color);
    int64_t last_hidden = (int64_t)clip->ymin - 1;
    for (;;) {
        // Both chains stand on this row; later passes only go down.
        int64_t row = f.backward.walker.y;
        if (row > (int64_t)clip->ymax)
            return;
        if (chain_at_target(&f.backward) && !chain_advance(&f, &f.backward))
            return;
        bool more = row < last_hidden ? jump_pass(&f, row, last_hidden) : visible_pass(&f, color);
        if (!more)
            return;
    }
}
