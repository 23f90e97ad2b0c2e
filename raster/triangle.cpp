// The triangle fill: two edge walkers moving down one row per pass, with the
// pixels between them spanned after every pass. Work that cannot store a pixel
// is skipped without changing what is stored: rows above the clip are jumped
// in closed form, rows below it are never reached, and spans and x-major runs
// are clipped before they are walked. A triangle wholly inside the clip, as
// most of a model's are, is stored directly with no clip work at all: from a
// table of shapes when it spans at most 8 x 8 pixels, else by the walkers.
// The same fill limited to a band of rows stores exactly the whole fill's
// pixels on those rows, so bands filled apart make the whole picture.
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

// The rows a fill may store on: a band of the clip's rows, the whole clip for
// gfx_fill_triangle.
struct RowBand {
    int32_t first;
    int32_t last;
};

// True when all three points, and so every pixel the fill plots (they all
// lie in the points' bounding box), pass the clip and lie in the band. Needs
// p0.y <= p1.y <= p2.y.
static bool inside_band(const ScreenPoint* p, RowBand band) {
    const uint32_t w = FRAME_WIDTH - 1;
    return ((uint32_t)p[0].x <= w) & ((uint32_t)p[1].x <= w) & ((uint32_t)p[2].x <= w) & (p[0].y >= band.first) &
           (p[2].y <= band.last);
}

// gfx_hspan on the band's rows only.
static inline void band_hspan(RowBand band, int64_t y, int64_t xa, int64_t xb, Color color) {
    if (y >= band.first && y <= band.last)
        gfx_hspan((int32_t)y, xa, xb, color);
}

// One row step of a walker in a banded fill: its run, if any, is stored on the
// row it leaves when that row is in the band.
static inline void band_step(EdgeWalker* w, RowBand band, Color color) {
    int32_t row = w->y;
    int64_t from, to;
    if (edge_walker_step_run(w, &from, &to))
        band_hspan(band, row, from, to, color);
}

// The fill of a triangle that reaches beyond the clip or the band, points
// sorted by y: the pixels the whole fill stores on the band's rows. Kept out
// of line, so that the common fill inside the clip does not pay for its
// registers and stack.
__attribute__((noinline)) static void fill_clipped(const ScreenPoint* points, Color color, RowBand band) {
    ScreenPoint p0 = points[0], p1 = points[1], p2 = points[2];
    if (p0.y >= band.first && p0.y <= band.last)
        gfx_plot(p0.x, p0.y, color);

    // The pass that arrives on row r stores on rows r - 1 (runs) and r, so
    // only the passes for rows band.first .. band.last + 1 can store anything.
    int64_t first = (int64_t)p0.y + 1 > band.first ? (int64_t)p0.y + 1 : band.first;
    int64_t last = p2.y < (int64_t)band.last + 1 ? p2.y : (int64_t)band.last + 1;
    if (first > last || columns_off_clip(points))
        return;

    // Both walkers start where the passes above the band would leave them.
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
        band_step(&short_edge, band, color);
        band_step(&long_edge, band, color);
        band_hspan(band, row, short_edge.x, long_edge.x, color);
    }
}

static void sort_points(ScreenPoint* points) {
    order_pair(&points[0], &points[1]);
    order_pair(&points[0], &points[2]);
    order_pair(&points[1], &points[2]);
}

// The fill of sorted points on the band's rows.
static inline void fill_sorted(const ScreenPoint* points, Color color, RowBand band) {
    if (!inside_band(points, band))
        fill_clipped(points, color, band);
    else if (!triangle_fill_small(gfx_frame_store(), points, color))
        triangle_fill_inside(gfx_frame_store(), points, color);
}

void gfx_fill_triangle(ScreenPoint* points, Color color) {
    sort_points(points);
    fill_sorted(points, color, RowBand{0, FRAME_HEIGHT - 1});
}

void gfx_fill_triangle_rows(const ScreenPoint* points, Color color, int32_t first_row, int32_t last_row) {
    ScreenPoint sorted[3] = {points[0], points[1], points[2]};
    sort_points(sorted);
    // The direct stores of the paths inside the band rely on it lying in the clip.
    RowBand band = {first_row > 0 ? first_row : 0, last_row < FRAME_HEIGHT - 1 ? last_row : FRAME_HEIGHT - 1};
    fill_sorted(sorted, color, band);
}

void gfx_fill_prepare() {
    triangle_fill_small_prepare();
}
