// Opening, presenting and closing the SDL window.
#include "display/sdl/display_sdl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "display/display.h"

SdlDisplay display_sdl;

// The one report of this backend: there is nothing to show the frames on.
static void cannot_open(const char* reason) {
    fprintf(stderr, "stlview: cannot open a window: %s\n", reason);
    exit(1);
}

// Whether the comma-separated driver list names driver.
static int names_driver(const char* list, const char* driver) {
    size_t length = strlen(driver);
    for (const char* p = list; p; p = strchr(p, ',')) {
        if (*p == ',')
            p++;
        if (strncasecmp(p, driver, length) == 0 && (p[length] == ',' || p[length] == '\0'))
            return 1;
    }
    return 0;
}

// SDL quietly falls back to drivers that show nothing; those only count when asked for.
static int driver_shows_windows(const char* driver) {
    if (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0)
        return 1;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return asked && names_driver(asked, driver);
}

// libwayland prints a line of its own when it has no runtime folder to find
// a display in; without one, and without a socket path of its own, no
// Wayland display can be reached anyway.
static int wayland_reachable() {
    const char* name = getenv("WAYLAND_DISPLAY");
    const char* folder = getenv("XDG_RUNTIME_DIR");
    return getenv("WAYLAND_SOCKET") || (name && name[0] == '/') || (folder && folder[0] == '/');
}

// When nothing was asked for and Wayland is out of reach, SDL tries only the
// drivers that remain, in its own order. Returns 1 when it narrowed the list.
static int skip_unreachable_wayland() {
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) || wayland_reachable())
        return 0;
    char list[256] = "";
    size_t used = 0;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* name = SDL_GetVideoDriver(i);
        if (strcmp(name, "wayland") == 0 || strcmp(name, "offscreen") == 0 || strcmp(name, "dummy") == 0)
            continue;
        if (used + strlen(name) + 2 > sizeof list)
            break;
        used += (size_t)snprintf(list + used, sizeof list - used, "%s%s", used ? "," : "", name);
    }
    if (!list[0])
        cannot_open("no X11 or Wayland display to connect to");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, list);
    return 1;
}

static void start_video() {
    display_sdl_pace_hints();
    // Ctrl+C and kill end the program at once, as for any console program; SDL's
    // own handlers would hold the signal until the next present.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        int narrowed = skip_unreachable_wayland();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            cannot_open(narrowed ? "no X11 or Wayland display to connect to" : SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !driver_shows_windows(driver))
        cannot_open("no X11 or Wayland display to connect to");
}

int display_open(const char* title, int width, int height) {
    start_video();
    SdlDisplay* d = &display_sdl;
    d->frame_width = width;
    d->frame_height = height;
    display_sdl_choose_renderer();
    d->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_RESIZABLE);
    if (!d->window)
        cannot_open(SDL_GetError());
    d->renderer = SDL_CreateRenderer(d->window, -1, 0);
    if (!d->renderer)
        cannot_open(SDL_GetError());
    display_sdl_pace_start(d->window, d->renderer);
    // The frame's own layout, 0x00RRGGBB, so a present converts nothing.
    d->texture = SDL_CreateTexture(d->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!d->texture)
        cannot_open(SDL_GetError());
    // A plain stretch: each frame pixel becomes a block of whole screen pixels.
    SDL_SetTextureScaleMode(d->texture, SDL_ScaleModeNearest);
    SDL_StopTextInput();
    SDL_DisableScreenSaver();
    d->wake_event = SDL_RegisterEvents(1);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    return 1;
}

// SDL's queue takes events from any thread; the waiting loop only returns.
// The event type is set at the open, before any watch starts, and never
// changes: the window's own fields are not read here.
void display_wake() {
    SdlDisplay* d = &display_sdl;
    if (d->wake_event == 0 || d->wake_event == (uint32_t)-1)
        return;
    SDL_Event event;
    SDL_zero(event);
    event.type = d->wake_event;
    SDL_PushEvent(&event);
}

void display_sdl_repaint() {
    SdlDisplay* d = &display_sdl;
    if (!d->frame_pixels || !d->renderer)
        return;
    SDL_RenderCopy(d->renderer, d->texture, NULL, NULL);
    SDL_RenderPresent(d->renderer);
}

// Handles every pending event; never waits.
static void drain() {
    SDL_Event event;
    while (display_sdl.window && SDL_PollEvent(&event))
        display_sdl_handle_event(&event);
}

int display_present(const uint32_t* pixels) {
    SdlDisplay* d = &display_sdl;
    d->frame_pixels = pixels;
    if (!d->window)
        return 1;
    SDL_UpdateTexture(d->texture, NULL, pixels, d->frame_width * (int)sizeof(uint32_t));
    display_sdl_pace();
    display_sdl_repaint();
    drain();
    display_sdl_pace_done();
    return 1;
}

int display_pump() {
    drain();
    return 1;
}

// Returns 1 when the screen saver is allowed again.
int display_close() {
    SdlDisplay* d = &display_sdl;
    d->frame_pixels = nullptr;
    if (!d->window)
        return SDL_IsScreenSaverEnabled() ? 1 : 0;
    SDL_DestroyTexture(d->texture);
    SDL_DestroyRenderer(d->renderer);
    SDL_DestroyWindow(d->window);
    d->texture = nullptr;
    d->renderer = nullptr;
    d->window = nullptr;
    SDL_EnableScreenSaver();
    return SDL_IsScreenSaverEnabled() ? 1 : 0;
}
