// The fill of a triangle inside the clip: the rules' passes with 32-bit
// walkers whose per-row constants are formed once, storing without a clip test.
#include "raster/triangle_inside.h"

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

// Stores row[a..b] or row[b..a], whichever is in increasing order.
static inline void inside_span(Color* row, int32_t a, int32_t b, Color color) {
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    triangle_store_span(row, lo, hi, color);
}

// The x-major row step: the run, ceil(-err / 2dy) pixels on the row being
// left when err < 0, is stored as one span; then the step onto the next row.
static inline void inside_step_x_major(InsideEdge* w, Color* row, Color color) {
    int32_t n = w->err < 0 ? (w->two_dy - 1 - w->err) / w->two_dy : 0;
    int32_t far = w->x + w->step * n;
    int32_t lo = w->step > 0 ? w->x + 1 : far;
    int32_t hi = w->step > 0 ? far : w->x - 1;
    if (n > 0)
        triangle_store_span(row, lo, hi, color);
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

// The short walker covers p0 -> p1 in p1.y - p0.y passes and then restarts
// on p1 -> p2 for the rest, as the switch at the start of a pass does. The
// points are copied first: a store to the pixels may alias them.
void triangle_fill_inside(Color* frame, const ScreenPoint* points, Color color) {
    ScreenPoint p0 = points[0], p1 = points[1], p2 = points[2];
    Color* row = frame + (intptr_t)p0.y * FRAME_WIDTH;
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
