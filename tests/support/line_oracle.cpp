// Literal line rules, recording each plot.
#include "support/line_oracle.h"

static int64_t sign64(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

static int64_t abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// A line across the whole 32-bit range has 4294967295 steps, which comes back as INT32_MAX.
static int32_t clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// Plots the start but not the end point. From (0,0) to (4,2) err starts at 2 and the plots are
// (0,0), (1,1), (2,1), (3,2).
int32_t oracle_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PlotLog* log) {
    int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
    int64_t sx = sign64(dx), sy = sign64(dy);
    int64_t lng, shrt, stx, sty;
    if (abs64(dx) > abs64(dy)) {
        lng = abs64(dx);
        shrt = abs64(dy);
        stx = sx;
        sty = 0;
    } else {
        lng = abs64(dy);
        shrt = abs64(dx);
        stx = 0;
        sty = sy;
    }
    int64_t err = lng >> 1;
    int64_t x = x0, y = y0;
    for (int64_t i = 0; i < lng; i++) {
        log->push_back(ScreenPoint{(int32_t)x, (int32_t)y});
        err = err + shrt;
        if (err >= lng) {
            err = err - lng;
            x += sx;
            y += sy;
        } else {
            x += stx;
            y += sty;
        }
    }
    return clamp32(lng);
}

// Each segment leaves out its end, which the next one plots as its start, so joints appear once
// and the last point not at all.
int32_t oracle_polyline(int32_t count, const ScreenPoint* points, PlotLog* log) {
    for (int64_t i = 0; i < (int64_t)count - 1; i++)
        oracle_line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, log);
    return clamp32((int64_t)count - 1);
}

// Walks the frame's columns or rows instead of the line's steps, so a huge line costs no more than
// the frame's extent.
PlotLog oracle_line_visible(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
    bool x_major = abs64(dx) > abs64(dy);
    uint64_t lng = (uint64_t)(x_major ? abs64(dx) : abs64(dy));
    uint64_t shrt = (uint64_t)(x_major ? abs64(dy) : abs64(dx));
    int64_t maj0 = x_major ? x0 : y0, min0 = x_major ? y0 : x0;
    int64_t maj_s = x_major ? sign64(dx) : sign64(dy), min_s = x_major ? sign64(dy) : sign64(dx);
    int64_t extent = x_major ? FRAME_WIDTH : FRAME_HEIGHT;
    PlotLog log;
    for (int64_t c = 0; c < extent && lng > 0; c++) {
        int64_t k = (c - maj0) * maj_s;
        if (k < 0 || (uint64_t)k >= lng)
            continue;
        // k < 2^32 and shrt < 2^32: the product and the half length fit.
        int64_t off = (int64_t)((lng / 2 + (uint64_t)k * shrt) / lng);
        int64_t m = min0 + min_s * off;
        if (m < 0 || m >= (x_major ? FRAME_HEIGHT : FRAME_WIDTH))
            continue;
        log.push_back(x_major ? ScreenPoint{(int32_t)c, (int32_t)m} : ScreenPoint{(int32_t)m, (int32_t)c});
    }
    return plot_log_clipped(log);
}
