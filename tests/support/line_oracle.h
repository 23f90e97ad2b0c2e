// Literal versions of the line rules for the tests: every plot call is
// recorded in order instead of stored, with 64-bit distances so that any
// 32-bit line follows the step rule exactly (and slowly).
#pragma once
#include <stdint.h>

#include "raster/raster.h"
#include "support/plot_log.h"

// The step rule, pixel by pixel; returns the pixel count, saturated to 32 bits.
int32_t oracle_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PlotLog* log);
// Segment after segment through oracle_line; returns count - 1, saturated.
int32_t oracle_polyline(int32_t count, const ScreenPoint* points, PlotLog* log);
// The pixels of a line of any length that pass the clip, from the closed
// form of pixel k (one k per visible column or row of the major axis).
PlotLog oracle_line_visible(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
