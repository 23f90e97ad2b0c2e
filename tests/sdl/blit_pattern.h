// The picture for blit tests: a red F on blue with a one-pixel checkerboard.
// It has no symmetry, so a flip, a turn or swapped red and blue shows, and the
// checkerboard shows any blending of neighbours in a stretch.
#pragma once
#include <stdint.h>

enum : uint32_t { PATTERN_RED = 0x00FF0000u, PATTERN_BLUE = 0x000000FFu };

// The colour at (x, y) of a 600 x 450 frame.
uint32_t blit_pattern_pixel(int x, int y);
// Draws the pattern into the framebuffer through gfx_plot.
void blit_pattern_draw();
