// Binds the display to the viewer's frame.
#include "display/display.h"
#include "raster/raster.h"

int gfx_open() {
    return display_open("Demo", FRAME_WIDTH, FRAME_HEIGHT);
}

int gfx_present() {
    return display_present(gfx_pixels());
}

int gfx_pump() {
    return display_pump();
}

int gfx_close() {
    return display_close();
}
