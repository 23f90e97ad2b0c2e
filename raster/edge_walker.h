// The edge walker shared by the triangle fill and the convex polygon fill.
// It follows one edge from its start point down to its end row, one row per
// step, with a Bresenham-style error term kept in doubled form. Distances and
// the error are 64-bit so that any pair of 32-bit points is walked exactly.
//
// Table of contents:
//   edge_walker_setup         start a walker on an edge
//   edge_walker_x_major       which row step the edge takes
//   edge_walker_step          one row step, plotting pixel by pixel
//   edge_walker_setup_below   start a walker already moved down k rows, in O(1)
//   edge_walker_step_run      one row step for fills that span the arrival column
//   edge_walker_step_spanned  the same, storing the run
//   edge_walker_muldiv        floor((a * b + c) / d) without 128-bit types
#pragma once
#include "raster/raster.h"

struct EdgeWalker {
    int32_t x;  // current pixel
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

// The y-major part of a row step: x moves when the error says so.
inline void edge_walker_y_major_column(EdgeWalker* w) {
    if (w->err < 0) {
        w->err += 2 * w->dx;
    } else {
        w->err += 2 * (w->dx - w->dy);
        w->x += w->step;
    }
}

// Moves the walker down one row, plotting as the rules say: an x-major edge
// plots the run on the row it leaves, a y-major edge the pixel it arrives at.
// Needs dy > 0: a flat x-major edge would never leave its row.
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
        edge_walker_y_major_column(w);
        w->y += 1;
        gfx_plot(w->x, w->y, color);
    }
}

// floor((a * b + c) / d) with the remainder in *rem, for d > 0 and a quotient
// that fits in 64 bits. The product is formed from 32-bit halves and divided
// bit by bit only when it exceeds 64 bits, so every compiler and both word
// sizes take the same path.
inline uint64_t edge_walker_muldiv(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t* rem) {
    uint64_t al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
    uint64_t ll = al * bl, lh = al * bh, hl = ah * bl;
    uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    uint64_t lo = (mid << 32) | (ll & 0xFFFFFFFFu);
    uint64_t hi = ah * bh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    lo += c;
    hi += lo < c;
    if (hi == 0) {
        *rem = lo % d;
        return lo / d;
    }
    // hi < d because the quotient fits: shift the low word in one bit at a time.
    uint64_t r = hi, q = 0;
    for (int bit = 63; bit >= 0; bit--) {
        uint64_t carry = r >> 63;
        r = (r << 1) | ((lo >> bit) & 1);
        q <<= 1;
        if (carry || r >= d) {
            r -= d;
            q |= 1;
        }
    }
    *rem = r;
    return q;
}

// Starts a walker on the edge from (xs, ys) to (xe, ye) and moves it down
// rows rows (0 <= rows <= ye - ys) in O(1), to exactly the state that as many
// edge_walker_step calls would leave, plotting nothing. Closed forms, j rows
// below the start: y-major column xs + step * floor((2j dx + dy) / 2dy),
// x-major column xs + step * ceil((2j - 1) dx / 2dy); err follows from the
// division's remainder.
inline void edge_walker_setup_below(EdgeWalker* w, int32_t xs, int32_t ys, int32_t xe, int32_t ye, int64_t rows) {
    edge_walker_setup(w, xs, ys, xe, ye);
    if (rows <= 0)
        return;
    uint64_t j = (uint64_t)rows, dx = (uint64_t)w->dx, dy = (uint64_t)w->dy, rem, moved;
    if (edge_walker_x_major(w)) {
        // ceil(n / 2dy) = floor((n + 2dy - 1) / 2dy); err = 2(moved + 1)dy - (2j + 1)dx.
        moved = edge_walker_muldiv(2 * j - 1, dx, 2 * dy - 1, 2 * dy, &rem);
        w->err = (int64_t)(4 * dy - 1 - rem) - 2 * (int64_t)dx;
    } else {
        // err = 2(j + 1)dx - dy - 2 moved dy.
        moved = edge_walker_muldiv(2 * j, dx, dy, 2 * dy, &rem);
        w->err = (int64_t)rem + 2 * (int64_t)dx - 2 * (int64_t)dy;
    }
    w->x = (int32_t)((int64_t)xs + w->step * (int64_t)moved);
    w->y = (int32_t)((int64_t)ys + rows);
}

// One row step with the same change of state as edge_walker_step, for a fill
// whose span on the arrival row covers the walker's column: the x-major run is
// handed back as the columns *from to *to on the row being left (nothing
// visited pixel by pixel), and the y-major arrival pixel is left to the
// caller's span. Returns whether there is a run. Needs dy > 0, as
// edge_walker_step does.
inline bool edge_walker_step_run(EdgeWalker* w, int64_t* from, int64_t* to) {
    bool run = false;
    if (edge_walker_x_major(w)) {
        if (w->err < 0) {
            // The run is ceil(-err / 2dy) pixels; most are one pixel long.
            int64_t twody = 2 * w->dy;
            int64_t n = w->err >= -twody ? 1 : (twody - 1 - w->err) / twody;
            int64_t last = (int64_t)w->x + w->step * n;
            *from = (int64_t)w->x + w->step;
            *to = last;
            run = true;
            w->x = (int32_t)last;
            w->err += n * twody;
        }
        w->x += w->step;
        w->y += 1;
        w->err += 2 * (w->dy - w->dx);
    } else {
        edge_walker_y_major_column(w);
        w->y += 1;
    }
    return run;
}

// edge_walker_step_run with the run stored as one clipped span: nothing
// visited off the clip, no work on a row outside it.
inline void edge_walker_step_spanned(EdgeWalker* w, Color color) {
    int32_t row = w->y;
    int64_t from, to;
    if (edge_walker_step_run(w, &from, &to))
        gfx_hspan(row, from, to, color);
}
