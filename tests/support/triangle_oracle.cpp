// The literal triangle fill, written once for both arithmetic widths.
#include "triangle_oracle.h"

namespace {

template <typename I>
struct LiteralWalker {
    I x, y, dx, dy, step, err;
};

template <typename I>
struct LiteralFill {
    OracleResult* out;
    Color color;
    bool record;
    bool shortcuts;

    void plot(I x, I y) {
        out->plots++;
        // The first plot seeds the bounds, since the zeros left by reset would otherwise count as
        // a plotted position. Plots outside the frame widen them too.
        if (out->plots == 1) {
            out->xmin = out->xmax = x;
            out->ymin = out->ymax = y;
        }
        if (x < out->xmin)
            out->xmin = x;
        if (x > out->xmax)
            out->xmax = x;
        if (y < out->ymin)
            out->ymin = y;
        if (y > out->ymax)
            out->ymax = y;
        // The clip test of gfx_plot: unsigned compares against the bounds.
        uint32_t ux = (uint32_t)x, uy = (uint32_t)y;
        // With 64-bit coordinates the cast to uint32_t drops the high half, so 2^32 + 5 would look
        // like column 5; the round-trip compares reject such values first.
        if ((int64_t)x == (int32_t)x && (int64_t)y == (int32_t)y && ux <= (uint32_t)(FRAME_WIDTH - 1) &&
            uy <= (uint32_t)(FRAME_HEIGHT - 1))
            capture_store(&out->stored, ux, uy, color);
        if (record)
            out->plotted.push_back(PixelXY{(int64_t)x, (int64_t)y});
    }

    void setup(LiteralWalker<I>* w, I xs, I ys, I xe, I ye) {
        w->x = xs;
        w->y = ys;
        if (xe - xs < 0) {
            w->step = -1;
            w->dx = xs - xe;
        } else {
            w->step = 1;
            w->dx = xe - xs;
        }
        w->dy = ye - ys;
        if (w->dx > w->dy)
            w->err = 2 * w->dy - w->dx;
        else
            w->err = 2 * w->dx - w->dy;
    }

    void row_step(LiteralWalker<I>* w) {
        if (w->dx > w->dy) {
            // This ends only if dy is above 0. fill ensures it: the long edge is stepped only
            // while it has rows left, and a flat upper short edge is replaced before its first
            // step.
            while (w->err < 0) {
                w->x = w->x + w->step;
                w->err = w->err + 2 * w->dy;
                plot(w->x, w->y);
            }
            w->x = w->x + w->step;
            w->y = w->y + 1;
            w->err = w->err + 2 * (w->dy - w->dx);
        } else {
            if (w->err < 0) {
                w->err = w->err + 2 * w->dx;
            } else {
                w->err = w->err + 2 * (w->dx - w->dy);
                w->x = w->x + w->step;
            }
            w->y = w->y + 1;
            plot(w->x, w->y);
        }
    }

    void span(I y, I xa, I xb) {
        I lo = xa < xb ? xa : xb, hi = xa < xb ? xb : xa;
        // Skipped pixels never reach plot, so with shortcuts the plot count and bounds leave them
        // out, though runs walked by row_step still count outside the frame.
        if (shortcuts) {
            if (y < 0 || y > FRAME_HEIGHT - 1)
                return;
            if (lo < 0)
                lo = 0;
            if (hi > FRAME_WIDTH - 1)
                hi = FRAME_WIDTH - 1;
        }
        for (I x = lo; x <= hi; x++)
            plot(x, y);
    }

    static void exchange_if_below(ScreenPoint* a, ScreenPoint* b) {
        if (a->y > b->y) {
            ScreenPoint t = *a;
            *a = *b;
            *b = t;
        }
    }

    void fill(ScreenPoint* p) {
        // The first two exchanges bring the smallest y to p[0] and the third orders the other two.
        // Points on equal rows are not exchanged with each other directly.
        exchange_if_below(&p[0], &p[1]);
        exchange_if_below(&p[0], &p[2]);
        exchange_if_below(&p[1], &p[2]);
        I x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
        LiteralWalker<I> lw, sw;
        setup(&lw, x0, y0, x2, y2);
        setup(&sw, x0, y0, x1, y1);
        I short_end = y1;
        // When all three points share a row the loop below does not run, and this is the only
        // plot.
        plot(x0, y0);
        while (lw.y < y2) {
            // The switch happens before the step, so the row of the middle point was already
            // spanned with the upper edge, and the lower edge starts from the exact point.
            if (sw.y == short_end) {
                setup(&sw, x1, y1, x2, y2);
                short_end = y2;
            }
            row_step(&sw);
            row_step(&lw);
            span(lw.y, sw.x, lw.x);
            if (shortcuts && lw.y >= FRAME_HEIGHT)
                break;
        }
    }
};

void reset(OracleResult* out) {
    capture_clear(&out->stored);
    out->plotted.clear();
    out->plots = 0;
    out->xmin = out->xmax = out->ymin = out->ymax = 0;
}

}  // namespace

void triangle_oracle32(ScreenPoint* points, Color color, bool record, OracleResult* out) {
    reset(out);
    LiteralFill<int32_t> f{out, color, record, false};
    f.fill(points);
}

void triangle_oracle64(ScreenPoint* points, Color color, OracleResult* out) {
    reset(out);
    // Recording is off here, so plotted stays empty.
    LiteralFill<int64_t> f{out, color, false, true};
    f.fill(points);
}
