// The triangle fill: two edge walkers moving down one row per pass, with the
// pixels between them spanned after every pass. Work that cannot store a pixel
// is skipped without changing what is stored: rows above the clip are jumped
// in closed form, rows below it are never reached, and spans and x-major runs
// are clipped before they are walked. A triangle wholly inside the clip, as
// most of a model's are, is stored directly with no clip work at all.
#include "raster/edge_walker.h"
#include "raster/frame_store.h"
#include "raster/raster.h"

#include <string.h>

// Exchanges a and b when a lies strictly lower; equal rows stay as they are.
// Done with a mask rather than a branch: the outcome is a coin toss for small
// triangles, and a mispredicted branch costs more than a one-pixel fill.
static void order_pair(ScreenPoint* a, ScreenPoint* b) {
    uint64_t ua, ub;
    memcpy(&ua, a, sizeof ua);
    memcpy(&ub, b, sizeof ub);
    uint64_t flip = (ua ^ ub) & (0 - (uint64_t)(a->y > b->y));
    ua ^= flip;
    ub ^= flip;
    memcpy(a, &ua, sizeof ua);
    memcpy(b, &ub, sizeof ub);
}

// True when no pixel of the bounding box of the three points lies in a column
// of the clip: nothing the fill plots can then be stored.
static bool columns_off_clip(const ScreenPoint* p) {
    int32_t lo = p[0].x, hi = p[0].x;
    for (int i = 1; i < 3; i++) {
        lo = p[i].x < lo ? p[i].x : lo;
        hi = p[i].x > hi ? p[i].x : hi;
    }
    return hi < 0 || lo > FRAME_WIDTH - 1;
}

// True when all three points, and so every pixel the fill plots (they all
// lie in the points' bounding box), pass the clip. Needs p0.y <= p1.y <= p2.y.
static bool inside_clip(const ScreenPoint* p) {
    const uint32_t w = FRAME_WIDTH - 1, h = FRAME_HEIGHT - 1;
    return ((uint32_t)p[0].x <= w) & ((uint32_t)p[1].x <= w) & ((uint32_t)p[2].x <= w) &
           ((uint32_t)p[0].y <= h) & ((uint32_t)p[2].y <= h);
}

// A walker on an edge of a triangle inside the clip: the same rules as
// EdgeWalker, in 32 bits (coordinates below 600, so doubled differences are
// small), with the per-row constants formed once.
struct InsideEdge {
    int32_t x;
    int32_t err;
    int32_t step;
    int32_t two_dx;
    int32_t two_dy;
    int32_t x_major;
};

// Starts an inside walker at s on the edge to e; its row is kept by the
// caller's pass count.
static inline void inside_setup(InsideEdge* w, ScreenPoint s, ScreenPoint e) {
    int32_t run = e.x - s.x;
    int32_t dx = run < 0 ? -run : run;
    int32_t dy = e.y - s.y;
    w->x = s.x;
    w->step = run < 0 ? -1 : 1;
    w->two_dx = 2 * dx;
    w->two_dy = 2 * dy;
    w->x_major = dx > dy;
    w->err = dx > dy ? 2 * dy - dx : 2 * dx - dy;
}

// The y-major row step without a branch: x moves when err >= 0.
static inline void inside_step_y_major(InsideEdge* w) {
    int32_t moves = ~(w->err >> 31);  // all ones when err >= 0
    w->err += w->two_dx - (w->two_dy & moves);
    w->x += w->step & moves;
}

// Stores row[lo..hi], lo <= hi. Spans of one to three pixels, most of a
// model's, take three stores that may overlap (the same colour twice is the
// same pixel) instead of a loop whose exit would often be mispredicted.
static inline void inside_fill(Color* row, int32_t lo, int32_t hi, Color color) {
    if (hi - lo < 3) {
        // One to three pixels: the ends and the middle cover them.
        row[lo] = color;
        row[(lo + hi) >> 1] = color;
        row[hi] = color;
        return;
    }
    for (int32_t x = lo; x <= hi; x++)
        row[x] = color;
}

// Stores row[a..b] or row[b..a], whichever is in increasing order.
static inline void inside_span(Color* row, int32_t a, int32_t b, Color color) {
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    inside_fill(row, lo, hi, color);
}

// The x-major row step: the run, ceil(-err / 2dy) pixels on the row being
// left when err < 0, is stored as one span; then the step onto the next row.
static inline void inside_step_x_major(InsideEdge* w, Color* row, Color color) {
    int32_t n = w->err < 0 ? (w->two_dy - 1 - w->err) / w->two_dy : 0;
    int32_t far = w->x + w->step * n;
    int32_t lo = w->step > 0 ? w->x + 1 : far;
    int32_t hi = w->step > 0 ? far : w->x - 1;
    if (n > 0)
        inside_fill(row, lo, hi, color);
    w->x = far + w->step;
    w->err += (n + 1) * w->two_dy - w->two_dx;
}

// One row step of an inside walker whose run, if any, goes on row row.
static inline void inside_step(InsideEdge* w, Color* row, Color color) {
    if (w->x_major)
        inside_step_x_major(w, row, color);
    else
        inside_step_y_major(w);
}

// Makes passes passes with the two walkers, starting with row as the row they
// leave, and returns the row of the last span (row itself when passes is 0).
static inline Color* inside_passes(Color* row, int32_t passes, InsideEdge* a, InsideEdge* b, Color color) {
    if (!a->x_major && !b->x_major) {
        // Only spans: y-major steps store nothing of their own.
        for (int32_t i = 0; i < passes; i++) {
            inside_step_y_major(a);
            inside_step_y_major(b);
            row += FRAME_WIDTH;
            inside_span(row, a->x, b->x, color);
        }
        return row;
    }
    for (int32_t i = 0; i < passes; i++) {
        inside_step(a, row, color);
        inside_step(b, row, color);
        row += FRAME_WIDTH;
        inside_span(row, a->x, b->x, color);
    }
    return row;
}

// The fill of a triangle inside the clip: the same passes, stored unclipped.
// The short walker covers p0 -> p1 in p1.y - p0.y passes and then restarts
// on p1 -> p2 for the rest, as the switch at the start of a pass does. The
// points are copied first: a store to the pixels may alias them.
static void fill_inside(const ScreenPoint* points, Color color) {
    ScreenPoint p0 = points[0], p1 = points[1], p2 = points[2];
    Color* row = gfx_frame_store() + p0.y * FRAME_WIDTH;
    row[p0.x] = color;
    InsideEdge long_edge, short_edge;
    inside_setup(&long_edge, p0, p2);
    inside_setup(&short_edge, p0, p1);
    row = inside_passes(row, p1.y - p0.y, &short_edge, &long_edge, color);
    if (p2.y > p1.y) {
        inside_setup(&short_edge, p1, p2);
        inside_passes(row, p2.y - p1.y, &short_edge, &long_edge, color);
    }
}

void gfx_fill_triangle(ScreenPoint* points, Color color) {
    order_pair(&points[0], &points[1]);
    order_pair(&points[0], &points[2]);
    order_pair(&points[1], &points[2]);
    if (inside_clip(points)) {
        fill_inside(points, color);
        return;
    }
    ScreenPoint p0 = points[0], p1 = points[1], p2 = points[2];
    gfx_plot(p0.x, p0.y, color);

    // The pass that arrives on row r stores on rows r - 1 (runs) and r, so
    // only the passes for rows 0 .. FRAME_HEIGHT can store anything.
    int64_t first = (int64_t)p0.y + 1 > 0 ? (int64_t)p0.y + 1 : 0;
    int64_t last = p2.y < FRAME_HEIGHT ? p2.y : FRAME_HEIGHT;
    if (first > last || columns_off_clip(points))
        return;

    // Both walkers start where the passes above the clip would leave them.
    int64_t above = first - 1;
    EdgeWalker long_edge, short_edge;
    int32_t short_end;
    edge_walker_setup_below(&long_edge, p0.x, p0.y, p2.x, p2.y, above - p0.y);
    if (above < p1.y) {
        edge_walker_setup_below(&short_edge, p0.x, p0.y, p1.x, p1.y, above - p0.y);
        short_end = p1.y;
    } else {
        edge_walker_setup_below(&short_edge, p1.x, p1.y, p2.x, p2.y, above - p1.y);
        short_end = p2.y;
    }

    for (int64_t row = first; row <= last; row++) {
        if (short_edge.y == short_end) {
            edge_walker_setup(&short_edge, p1.x, p1.y, p2.x, p2.y);
            short_end = p2.y;
        }
        edge_walker_step_spanned(&short_edge, color);
        edge_walker_step_spanned(&long_edge, color);
        gfx_hspan((int32_t)row, short_edge.x, long_edge.x, color);
    }
}
