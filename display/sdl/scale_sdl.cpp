// The three window scales: 1, 2 and 4 times the opening size, never compounding.
#include "display/sdl/display_sdl.h"

// Half of a signed difference, rounded down as an arithmetic shift rounds it,
// so a window larger than the screen reaches past it by the same on both sides.
static int half_down(int difference) {
    return difference >= 0 ? difference / 2 : -((1 - difference) / 2);
}

void display_sdl_set_scale(int scale) {
    SdlDisplay* d = &display_sdl;
    if (!d->window)
        return;
    int width = d->frame_width * scale;
    int height = d->frame_height * scale;
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(d->window), &screen) != 0)
        SDL_GetDisplayBounds(0, &screen);
    if (SDL_GetWindowFlags(d->window) & SDL_WINDOW_MAXIMIZED)
        SDL_RestoreWindow(d->window);
    SDL_SetWindowSize(d->window, width, height);
    SDL_SetWindowPosition(d->window, screen.x + half_down(screen.w - width), screen.y + half_down(screen.h - height));
}
