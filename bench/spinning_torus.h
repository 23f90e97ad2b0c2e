// The scene the frame benchmarks share: a generated torus as large as the
// screen, spinning about x, as the window shows it after a few frames.
#pragma once
#include <stdint.h>

#include "viewer/viewer.h"

// Makes the torus with about facets facets, scaled to fill the frame, turns on
// the x spin and runs three frames' motion, sort and facing recompute, so that
// the next sort starts from the last frame's order. Returns 0 without memory.
int bench_spinning_torus(int32_t facets, Model* model, ViewerState* state);
