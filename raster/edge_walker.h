// The edge walker shared by the triangle fill and the convex polygon fill.
// It follows one edge from its start point down to its end row, one row per
// step, with a Bresenham-style error term kept in doubled form. Distances and
// the error are 64-bit so that any pair of 32-bit points is walked exactly.
#pragma once
#include "raster/raster.h"

struct EdgeWalker {
    int32_t x;     // current pixel
    int32_t y;
    int64_t dx;    // |end x - start x|
    int64_t dy;    // end y - start y
    int32_t step;  // +1 or -1: the way x moves (+1 for a vertical edge)
    int64_t err;   // decides when x moves
};

// Starts a walker at (xs, ys) on the edge to (xe, ye).
inline void edge_walker_setup(EdgeWalker* w, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    int64_t run = (int64_t)xe - xs;
    w->x = xs;
    w->y = ys;
    w->step = run < 0 ? -1 : 1;
    w->dx = run < 0 ? -run : run;
    w->dy = (int64_t)ye - ys;
    w->err = w->dx > w->dy ? 2 * w->dy - w->dx : 2 * w->dx - w->dy;
}

// x-major: more columns than rows (strictly); 45 degrees and vertical are y-major.
inline bool edge_walker_x_major(const EdgeWalker* w) {
    return w->dx > w->dy;
}

// Moves the walker down one row, plotting as the rules say: an x-major edge
// plots the run on the row it leaves, a y-major edge the pixel it arrives at.
inline void edge_walker_step(EdgeWalker* w, Color color) {
    if (edge_walker_x_major(w)) {
        while (w->err < 0) {
            w->x += w->step;
            w->err += 2 * w->dy;
            gfx_plot(w->x, w->y, color);
        }
        w->x += w->step;
        w->y += 1;
        w->err += 2 * (w->dy - w->dx);
    } else {
        if (w->err < 0) {
            w->err += 2 * w->dx;
        } else {
            w->err += 2 * (w->dx - w->dy);
            w->x += w->step;
        }
        w->y += 1;
        gfx_plot(w->x, w->y, color);
    }
}
