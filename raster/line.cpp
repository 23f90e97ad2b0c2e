// Lines and polylines: Bresenham-style steps with the error term counted in
// whole pixels. Distances are 64-bit so that any two 32-bit points get the
// exact pixels of the step rule; only the stretch inside the clip is walked.
#include "raster/raster.h"

#include <stdint.h>

// A line walked along its major axis: pixel k lies k along the major axis
// and floor((floor(len / 2) + k * minor_len) / len) along the minor one.
struct LineWalk {
    int64_t x0, y0;        // start point
    int64_t major_step_x;  // straight step
    int64_t major_step_y;
    int64_t sx, sy;      // diagonal step
    uint64_t len;        // long distance: pixels visited
    uint64_t minor_len;  // short distance
};

static int64_t sign_of(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

static uint64_t magnitude(int64_t v) {
    return (uint64_t)(v < 0 ? -v : v);
}

static int32_t saturate_int32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

static LineWalk line_walk(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
    LineWalk w;
    w.x0 = x0;
    w.y0 = y0;
    w.sx = sign_of(dx);
    w.sy = sign_of(dy);
    if (magnitude(dx) > magnitude(dy)) {
        w.len = magnitude(dx);
        w.minor_len = magnitude(dy);
        w.major_step_x = w.sx;
        w.major_step_y = 0;
    } else {
        w.len = magnitude(dy);
        w.minor_len = magnitude(dx);
        w.major_step_x = 0;
        w.major_step_y = w.sy;
    }
    return w;
}

// Narrows [*lo, *hi] to the k at which start + step * k lies in [cmin, cmax];
// step is -1 or +1.
static void keep_major(int64_t start, int64_t step, int64_t cmin, int64_t cmax, int64_t* lo, int64_t* hi) {
    int64_t a = step > 0 ? cmin - start : start - cmax;
    int64_t b = step > 0 ? cmax - start : start - cmin;
    if (a > *lo)
        *lo = a;
    if (b < *hi)
        *hi = b;
}

// The least k at which the minor offset reaches m (len when it never does).
// Offsets never exceed minor_len, and m * len <= (minor_len + 1) * len stays
// below 2^64 for 32-bit points, so no wider product is needed.
static int64_t first_k_at_offset(const LineWalk* w, int64_t m) {
    if (m <= 0)
        return 0;
    if ((uint64_t)m > w->minor_len)
        return (int64_t)w->len;
    uint64_t need = (uint64_t)m * w->len - w->len / 2;
    return (int64_t)((need + w->minor_len - 1) / w->minor_len);
}

// Narrows [*lo, *hi] to the k whose minor coordinate lies in [cmin, cmax].
static void keep_minor(const LineWalk* w, int64_t start, int64_t step, int64_t cmin, int64_t cmax, int64_t* lo,
                       int64_t* hi) {
    if (step == 0) {
        if (start < cmin || start > cmax)
            *hi = -1;
        return;
    }
    int64_t mlo = step > 0 ? cmin - start : start - cmax;
    int64_t mhi = step > 0 ? cmax - start : start - cmin;
    int64_t a = first_k_at_offset(w, mlo);
    int64_t b = first_k_at_offset(w, mhi + 1) - 1;
    if (a > *lo)
        *lo = a;
    if (b < *hi)
        *hi = b;
}

// Plots pixels first..last of the walk, picking up the error term at first.
static void walk_pixels(const LineWalk* w, int64_t first, int64_t last, Color color) {
    uint64_t reach = w->len / 2 + (uint64_t)first * w->minor_len;
    uint64_t err = reach % w->len;
    int64_t minor = (int64_t)(reach / w->len);
    bool x_major = w->major_step_x != 0;
    int64_t x = w->x0 + (x_major ? w->sx * first : w->sx * minor);
    int64_t y = w->y0 + (x_major ? w->sy * minor : w->sy * first);
    for (int64_t k = first; k <= last; k++) {
        gfx_plot((int32_t)x, (int32_t)y, color);
        err += w->minor_len;
        if (err >= w->len) {
            err -= w->len;
            x += w->sx;
            y += w->sy;
        } else {
            x += w->major_step_x;
            y += w->major_step_y;
        }
    }
}

static bool inside_clip(int64_t x, int64_t y, const ClipRect* c) {
    return x >= (int64_t)c->xmin && x <= (int64_t)c->xmax && y >= (int64_t)c->ymin && y <= (int64_t)c->ymax;
}

// Start pixel drawn, end pixel not; pixels off the clip count but are not
// visited. Returns the pixels of the line, saturated to the 32-bit range.
int32_t gfx_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color) {
    LineWalk w = line_walk(x0, y0, x1, y1);
    if (w.len == 0)
        return 0;
    const ClipRect* c = gfx_clip();
    int64_t lo = 0, hi = (int64_t)w.len - 1;
    // Every pixel lies in the box of the two end points.
    if (!inside_clip(x0, y0, c) || !inside_clip(x1, y1, c)) {
        bool x_major = w.major_step_x != 0;
        int64_t maj0 = x_major ? w.x0 : w.y0, min0 = x_major ? w.y0 : w.x0;
        int64_t maj_step = x_major ? w.sx : w.sy, min_step = x_major ? w.sy : w.sx;
        int64_t maj_lo = x_major ? c->xmin : c->ymin, maj_hi = x_major ? c->xmax : c->ymax;
        int64_t min_lo = x_major ? c->ymin : c->xmin, min_hi = x_major ? c->ymax : c->xmax;
        keep_major(maj0, maj_step, maj_lo, maj_hi, &lo, &hi);
        if (lo <= hi)
            keep_minor(&w, min0, min_step, min_lo, min_hi, &lo, &hi);
    }
    if (lo <= hi)
        walk_pixels(&w, lo, hi, color);
    return saturate_int32((int64_t)w.len);
}

// count - 1 segments, each joint plotted once by the segment that starts
// there; the last point is not plotted. Returns count - 1, saturated.
int32_t gfx_polyline(int32_t count, const ScreenPoint* points, Color color) {
    for (int32_t i = 0; i + 1 < count; i++)
        gfx_line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, color);
    return saturate_int32((int64_t)count - 1);
}
