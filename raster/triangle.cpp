// The triangle fill: two edge walkers moving down one row per pass, with the
// pixels between them spanned after every pass. Work that cannot store a pixel
// is skipped without changing what is stored: rows above the clip are jumped
// in closed form, rows below it are never reached, and spans and x-major runs
// are clipped before they are walked. A triangle wholly inside the clip, as
// most of a model's are, is stored directly with no clip work at all: from a
// table of shapes when it spans at most 8 x 8 pixels, else by the walkers.
#include "raster/edge_walker.h"
#include "raster/frame_store.h"
#include "raster/raster.h"
#include "raster/triangle_inside.h"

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

// The fill of a triangle that reaches beyond the clip, points sorted by y.
// Kept out of line, so that the common fill inside the clip does not pay for
// its registers and stack.
__attribute__((noinline)) static void fill_clipped(const ScreenPoint* points, Color color) {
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

void gfx_fill_triangle(ScreenPoint* points, Color color) {
    order_pair(&points[0], &points[1]);
    order_pair(&points[0], &points[2]);
    order_pair(&points[1], &points[2]);
    if (!inside_clip(points))
        fill_clipped(points, color);
    else if (!triangle_fill_small(gfx_frame_store(), points, color))
        triangle_fill_inside(gfx_frame_store(), points, color);
}
