/*
 * Works out each pattern pixel from its coordinates alone, so the frame that is drawn and the
 * tests that predict a window's pixels follow the same rule.
 */
#include "blit_pattern.h"

#include "raster/raster.h"

// The right and bottom edges are outside: the stem covers x 40 to 89.
static int inside(int x, int y, int x0, int y0, int x1, int y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

uint32_t blit_pattern_pixel(int x, int y) {
    int red = inside(x, y, 40, 40, 90, 400)                                // the stem
              || inside(x, y, 40, 40, 300, 90)                             // the top arm
              || inside(x, y, 40, 200, 220, 240)                           // the middle arm
              || (inside(x, y, 400, 300, 464, 364) && ((x + y) & 1) == 0)  // checkerboard
              || (x == 0 && y == 0);                                       // the first pixel alone
    return red ? PATTERN_RED : PATTERN_BLUE;
}

void blit_pattern_draw() {
    for (int y = 0; y < FRAME_HEIGHT; y++)
        for (int x = 0; x < FRAME_WIDTH; x++)
            gfx_plot(x, y, blit_pattern_pixel(x, y));
}
