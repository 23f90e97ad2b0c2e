// The raster module: one static 600 x 450 framebuffer, a fixed clip rectangle,
// and integer primitives that store pixels only through the clip test.
#pragma once
#include <stdint.h>

// A pixel, 0x00RRGGBB. The top byte is stored as given but never shown.
typedef uint32_t Color;

// A point in framebuffer pixels: (0, 0) top-left, y grows downward.
struct ScreenPoint {
    int32_t x;
    int32_t y;
};

// Inclusive bounds, compared unsigned so negative coordinates fail too.
struct ClipRect {
    uint32_t xmin;
    uint32_t xmax;
    uint32_t ymin;
    uint32_t ymax;
};

enum { FRAME_WIDTH = 600, FRAME_HEIGHT = 450 };

// framebuffer.cpp
void gfx_clear();                                                // every pixel black, one memory fill
void gfx_plot(int32_t x, int32_t y, Color color);                // stores color if (x, y) passes the clip
void gfx_hspan(int32_t y, int64_t xa, int64_t xb, Color color);  // gfx_plot at xa..xb on row y
const Color* gfx_pixels();                                       // the framebuffer, row-major, stride 600
const ClipRect* gfx_clip();                                      // the clip rectangle, fixed for the run

// triangle.cpp: fills by the edge-walker rules; leaves points sorted by y.
void gfx_fill_triangle(ScreenPoint* points, Color color);
// The same fill storing only on rows first_row .. last_row (a band of the
// clip's rows): bands that cover the frame store the whole fill's pixels.
// Leaves points as they are, so several bands may fill one triangle at once.
void gfx_fill_triangle_rows(const ScreenPoint* points, Color color, int32_t first_row, int32_t last_row);
// Builds the fill's table once; call before fills run on several threads.
void gfx_fill_prepare();

// line.cpp: start pixel drawn, end pixel not; returns the pixels visited.
int32_t gfx_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color);
// line.cpp: count - 1 segments points[i] -> points[i + 1]; returns count - 1.
int32_t gfx_polyline(int32_t count, const ScreenPoint* points, Color color);

// polygon.cpp: a convex outline of 3 to 14 points; more than 14 draws nothing.
void gfx_fill_polygon(int32_t count, const ScreenPoint* points, Color color);
