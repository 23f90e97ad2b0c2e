// A window probe for the end-to-end tests: opens the display, presents the blit
// pattern frame after frame and prints each key it reads, one "key N" a line.
//   sdl_probe             run until Escape or a close request ends it
//   sdl_probe --frames N  close the display after N presents and report
//   sdl_probe --ppm FILE  write the pattern as a binary PPM and exit
#include <SDL2/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "blit_pattern.h"
#include "display/display.h"
#include "raster/raster.h"

static int write_ppm(const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f)
        return 1;
    fprintf(f, "P6\n%d %d\n255\n", (int)FRAME_WIDTH, (int)FRAME_HEIGHT);
    for (int y = 0; y < FRAME_HEIGHT; y++) {
        for (int x = 0; x < FRAME_WIDTH; x++) {
            uint32_t c = blit_pattern_pixel(x, y);
            unsigned char rgb[3] = {(unsigned char)(c >> 16), (unsigned char)(c >> 8), (unsigned char)c};
            fwrite(rgb, 1, 3, f);
        }
    }
    return fclose(f) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--ppm") == 0)
        return write_ppm(argv[2]);
    long frames = argc == 3 && strcmp(argv[1], "--frames") == 0 ? strtol(argv[2], nullptr, 10) : -1;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    gfx_open();
    printf("screensaver %d\n", SDL_IsScreenSaverEnabled() ? 1 : 0);
    blit_pattern_draw();
    for (long n = 0; frames < 0 || n < frames; n++) {
        gfx_present();
        if (key_pressed())
            printf("key %d\n", key_read());
    }
    int result = gfx_close();
    printf("closed %d screensaver %d\n", result, SDL_IsScreenSaverEnabled() ? 1 : 0);
    return 0;
}
