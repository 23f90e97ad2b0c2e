// The triangle fill's paths for triangles wholly inside the clip, shared by
// the fill and the table of small triangles. Points are sorted by y; every
// pixel stored lies in their bounding box, so no clip test is made. frame is
// the pixel store, row-major with a stride of FRAME_WIDTH.
#pragma once
#include "raster/raster.h"

// triangle_inside.cpp: the edge walkers' passes, stored unclipped.
void triangle_fill_inside(Color* frame, const ScreenPoint* points, Color color);

// triangle_small.cpp: triangles of at most 8 x 8 pixels, from a table of
// the pixels triangle_fill_inside stores for each shape. Returns false, and
// stores nothing, for a triangle the table does not hold.
bool triangle_fill_small(Color* frame, const ScreenPoint* points, Color color);
// Builds the table if it is not built yet.
void triangle_fill_small_prepare();

// Stores row[lo..hi], lo <= hi. Spans of one to three pixels, most of a
// model's, take three stores that may overlap (the same colour twice is the
// same pixel) instead of a loop whose exit would often be mispredicted.
inline void triangle_store_span(Color* row, int32_t lo, int32_t hi, Color color) {
    if (hi - lo < 3) {
        // One to three pixels: the ends and the middle cover them.
        row[lo] = color;
        row[(lo + hi) >> 1] = color;
        row[hi] = color;
        return;
    }
    for (int32_t x = lo; x <= hi; x++)
        row[x] = color;
}
