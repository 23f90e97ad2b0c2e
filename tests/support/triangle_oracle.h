// A deliberately literal triangle fill for the tests: the sort, the walkers,
// the row steps and the spans exactly as the rules state them, one plot per
// pixel visited and no skipping. The fast fill is checked against it.
#pragma once
#include <stdint.h>

#include <vector>

#include "pixel_capture.h"
#include "raster/raster.h"

struct OracleResult {
    PixelCapture stored;             // what the plots would leave in a black frame
    std::vector<PixelXY> plotted;    // every plot in order, when asked for
    int64_t plots;                   // number of plots made
    int64_t xmin, xmax, ymin, ymax;  // bounds of every plotted pixel (if plots > 0)
};

// Signed 32-bit arithmetic throughout, as the rules state it: exact while
// twice every coordinate difference fits in 32 bits. Reorders points in place.
void triangle_oracle32(ScreenPoint* points, Color color, bool record, OracleResult* out);

// The same rules in 64-bit arithmetic, for any 32-bit points. Two shortcuts
// keep large triangles feasible, both plainly unable to change what is stored:
// spans walk only their pixels inside the frame, and the fill stops after the
// pass that arrives on row FRAME_HEIGHT (later passes plot only below the
// frame). Every row from p0 onwards is still stepped, and every run walked,
// pixel by pixel.
void triangle_oracle64(ScreenPoint* points, Color color, OracleResult* out);
