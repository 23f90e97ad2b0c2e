// Recorded plots and stored pixels, and their text forms.
#include "support/plot_log.h"

#include <stdio.h>

#include <algorithm>

// Logs of plotted points and the framebuffer's non-black pixels are brought into one comparable
// form: distinct points sorted by row, then column. sorted_distinct does this for logs, while
// plot_log_stored_in gets the same order simply by scanning row by row. plot_log_diff_stored
// checks a log against the framebuffer and uses the other functions only to word a failure.
// plot_log_text alone keeps the order and the duplicates of the log.
static bool row_then_column(const ScreenPoint& a, const ScreenPoint& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
}

static bool same_point(const ScreenPoint& a, const ScreenPoint& b) {
    return a.x == b.x && a.y == b.y;
}

// The log is taken by value, so the caller's plot order survives. std::unique removes only
// adjacent equals, which is why the sort must come first.
static PlotLog sorted_distinct(PlotLog log) {
    std::sort(log.begin(), log.end(), row_then_column);
    log.erase(std::unique(log.begin(), log.end(), same_point), log.end());
    return log;
}

PlotLog plot_log_clipped(const PlotLog& log) {
    PlotLog in;
    for (const ScreenPoint& p : log)
        if (p.x >= 0 && p.x < FRAME_WIDTH && p.y >= 0 && p.y < FRAME_HEIGHT)
            in.push_back(p);
    return sorted_distinct(in);
}

PlotLog plot_log_stored() {
    return plot_log_stored_in(0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
}

PlotLog plot_log_stored_in(int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
    // Both corners are inclusive and the box is cut to the frame. A box wholly outside leaves an
    // empty range, for example columns 700 to 800 give x0 = 700 and x1 = 599, and the loops never
    // run.
    int64_t x0 = std::max<int64_t>(0, std::min(xa, xb)), x1 = std::min<int64_t>(FRAME_WIDTH - 1, std::max(xa, xb));
    int64_t y0 = std::max<int64_t>(0, std::min(ya, yb)), y1 = std::min<int64_t>(FRAME_HEIGHT - 1, std::max(ya, yb));
    PlotLog out;
    const Color* px = gfx_pixels();
    for (int64_t y = y0; y <= y1; y++)
        for (int64_t x = x0; x <= x1; x++)
            if (px[y * FRAME_WIDTH + x] != 0)
                out.push_back(ScreenPoint{(int32_t)x, (int32_t)y});
    return out;
}

bool plot_log_only_color(Color color) {
    const Color* px = gfx_pixels();
    for (int32_t i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; i++)
        if (px[i] != 0 && px[i] != color)
            return false;
    return true;
}

std::string plot_log_text(const PlotLog& log) {
    std::string out;
    char buf[48];
    for (const ScreenPoint& p : log) {
        snprintf(buf, sizeof buf, "%s(%d, %d)", out.empty() ? "" : " ", (int)p.x, (int)p.y);
        out += buf;
    }
    return out;
}

std::string plot_log_rows(const PlotLog& log) {
    PlotLog s = sorted_distinct(log);
    std::string out;
    char buf[64];
    for (size_t i = 0; i < s.size();) {
        int32_t y = s[i].y;
        out += (out.empty() ? "" : " | ") + std::to_string(y) + ":";
        while (i < s.size() && s[i].y == y) {
            size_t j = i;
            // The columns are widened before adding 1 because a log may hold unclipped points, and
            // x + 1 would overflow at the largest 32-bit value.
            while (j + 1 < s.size() && s[j + 1].y == y && (int64_t)s[j + 1].x == (int64_t)s[j].x + 1)
                j++;
            if (j == i)
                snprintf(buf, sizeof buf, " %d", (int)s[i].x);
            else
                snprintf(buf, sizeof buf, " %d-%d", (int)s[i].x, (int)s[j].x);
            out += buf;
            i = j + 1;
        }
    }
    return out;
}

std::string plot_log_diff_stored(const PlotLog& log) {
    // One flag per pixel makes duplicates and plot order irrelevant. Only black against non-black
    // is compared; the colour itself is the business of plot_log_only_color.
    std::vector<unsigned char> want((size_t)FRAME_WIDTH * FRAME_HEIGHT, 0);
    for (const ScreenPoint& p : log)
        if (p.x >= 0 && p.x < FRAME_WIDTH && p.y >= 0 && p.y < FRAME_HEIGHT)
            want[(size_t)p.y * FRAME_WIDTH + p.x] = 1;
    const Color* px = gfx_pixels();
    for (size_t i = 0; i < want.size(); i++)
        if ((px[i] != 0) != (want[i] != 0))
            return "stored " + plot_log_rows(plot_log_stored()) + "\nwanted " + plot_log_rows(plot_log_clipped(log));
    return "";
}
