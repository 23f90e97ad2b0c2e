// For the raster primitives only: the framebuffer itself, row-major with a
// stride of FRAME_WIDTH, for fast paths that have already made sure every
// pixel they store passes the clip test. Everything else stores through
// gfx_plot or gfx_hspan.
#pragma once
#include "raster/raster.h"

// framebuffer.cpp: the pixels that gfx_pixels shows, writable.
Color* gfx_frame_store();
