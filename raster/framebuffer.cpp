// The framebuffer and the clip test. This is the only file that knows the
// pixel layout; everything else draws through gfx_plot or gfx_hspan.
#include "raster/frame_store.h"
#include "raster/raster.h"

#include <string.h>

static Color framebuffer[FRAME_WIDTH * FRAME_HEIGHT];
static const ClipRect clip = {0, FRAME_WIDTH - 1, 0, FRAME_HEIGHT - 1};

void gfx_clear() {
    memset(framebuffer, 0, sizeof framebuffer);
}

void gfx_plot(int32_t x, int32_t y, Color color) {
    uint32_t ux = (uint32_t)x;
    uint32_t uy = (uint32_t)y;
    if (ux >= clip.xmin && uy >= clip.ymin && ux <= clip.xmax && uy <= clip.ymax)
        framebuffer[uy * FRAME_WIDTH + ux] = color;
}

// Stores exactly what gfx_plot would for every x from xa to xb (either order),
// without visiting the columns that the clip rejects.
void gfx_hspan(int32_t y, int64_t xa, int64_t xb, Color color) {
    if ((uint32_t)y < clip.ymin || (uint32_t)y > clip.ymax)
        return;
    if (xa > xb) {
        int64_t t = xa;
        xa = xb;
        xb = t;
    }
    if (xa < (int64_t)clip.xmin)
        xa = clip.xmin;
    if (xb > (int64_t)clip.xmax)
        xb = clip.xmax;
    Color* row = framebuffer + (size_t)y * FRAME_WIDTH;
    for (int64_t x = xa; x <= xb; x++)
        row[x] = color;
}

Color* gfx_frame_store() {
    return framebuffer;
}

const Color* gfx_pixels() {
    return framebuffer;
}

const ClipRect* gfx_clip() {
    return &clip;
}
