// The triangles of the draw between the projection (facets.cpp) and the
// fill of the bands of rows (draw.cpp).
#pragma once
#include <stdint.h>

#include "model/model.h"
#include "raster/raster.h"

enum { DRAW_BLOCK_SIZE = 256 };  // facets tested, then projected, before any is filled

// One projected, shaded triangle, ready to fill.
struct DrawTriangle {
    ScreenPoint points[3];
    Color colour;
};

// facets.cpp: the facets [begin, end), at most DRAW_BLOCK_SIZE, that pass the
// back-face and near tests and can be filled, projected and shaded in array
// order into out; returns how many.
int32_t draw_project_block(const Model* model, int32_t begin, int32_t end, int cull_enabled, double zoom,
                           float max_facing, DrawTriangle* out);

// draw_overwritten.cpp: drops from a block's triangles, in array order, each
// that stores one pixel alone which a later one stores alone too; returns
// how many are left. The block's fill stores the same pixels.
int32_t draw_drop_overwritten(DrawTriangle* triangles, int32_t count);
