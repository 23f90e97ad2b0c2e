// A literal version of the convex polygon fill for the tests: pass after
// pass, every plot call recorded in order, nothing skipped. Arithmetic is
// 64-bit so that coordinates of any spread follow the rules exactly.
//
// Edges without height are crossed as the fill crosses them: at once, with
// no row step and nothing plotted; turning back along a flat edge just
// crossed, or crossing more flat edges in one go than there are points, ends
// the fill like an upward edge.
#pragma once
#include <stdint.h>

#include "raster/raster.h"
#include "support/plot_log.h"

// Fills as the rules say, recording plots; more than 14 points plot nothing.
// Returns the number of passes made (rows walked below the top vertex).
int64_t oracle_fill_polygon(int32_t count, const ScreenPoint* points, PlotLog* log);
// The same walk, recording only the plots that pass the clip test, for
// polygons whose full list of plots would be too long to keep.
int64_t oracle_fill_polygon_clipped(int32_t count, const ScreenPoint* points, PlotLog* log);
