// Recorded plots and stored pixels for the line and polygon tests: the
// oracles record every plot call in order, the fast primitives are judged by
// what they leave in the framebuffer.
#pragma once
#include <string>
#include <vector>

#include "raster/raster.h"

typedef std::vector<ScreenPoint> PlotLog;

// The distinct pixels of a log that pass the clip test, sorted by row, column.
PlotLog plot_log_clipped(const PlotLog& log);
// The distinct pixels that are not black in the framebuffer, sorted the same.
PlotLog plot_log_stored();
// The same, looking only at the box from (xa, ya) to (xb, yb) (either order).
PlotLog plot_log_stored_in(int64_t xa, int64_t ya, int64_t xb, int64_t yb);
// True when every pixel of the framebuffer is black or exactly color.
bool plot_log_only_color(Color color);
// "" when the framebuffer's non-black pixels are exactly the log's pixels
// that pass the clip; otherwise both sets as rows, for the failure message.
std::string plot_log_diff_stored(const PlotLog& log);
// "(0, 0) (1, 0)": the log in its order, for checks of the plot order.
std::string plot_log_text(const PlotLog& log);
// "0: 2-4 | 1: 1-5": distinct pixels by row, for checks of pixel sets.
std::string plot_log_rows(const PlotLog& log);
