// The mouse in the SDL window: buttons, motion and the wheel into the mouse
// latch. A drag keeps the pointer captured until its button is released, in
// or out of the window. A right click without motion opens the scale chooser.
#include "display/display.h"
#include "display/mouse_latch.h"
#include "display/sdl/display_sdl.h"

struct SdlMouse {
    uint32_t buttons;  // SDL_BUTTON masks of the buttons held
};

static SdlMouse mouse_sdl;

static const uint32_t DRIFT_BUTTONS = SDL_BUTTON_RMASK | SDL_BUTTON_MMASK;

static int window_scale() {
    int width = 0, height = 0;
    SDL_GetWindowSize(display_sdl.window, &width, &height);
    return mouse_scale_of(width, height, display_sdl.frame_width, display_sdl.frame_height);
}

static void press(const SDL_MouseButtonEvent* button) {
    uint32_t mask = SDL_BUTTON(button->button);
    if (mask == SDL_BUTTON_LMASK)
        mouse_press(MOUSE_TURN, window_scale());
    else if (mask & DRIFT_BUTTONS)
        mouse_press(MOUSE_DRIFT, window_scale());
    else
        return;
    mouse_sdl.buttons |= mask;
    SDL_CaptureMouse(SDL_TRUE);
}

static void release(const SDL_MouseButtonEvent* button) {
    uint32_t mask = SDL_BUTTON(button->button);
    if (!(mouse_sdl.buttons & mask))
        return;
    mouse_sdl.buttons &= ~mask;
    int click = 0;
    if (mask == SDL_BUTTON_LMASK)
        mouse_release(MOUSE_TURN);
    else if (!(mouse_sdl.buttons & DRIFT_BUTTONS))
        click = mouse_release(MOUSE_DRIFT);
    if (!mouse_held())
        SDL_CaptureMouse(SDL_FALSE);
    if (click && mask == SDL_BUTTON_RMASK) {
        int scale = display_sdl_choose_scale();
        if (scale)
            display_sdl_set_scale(scale);
    }
}

// Notches up are positive, whatever way round the system turns the wheel.
static void wheel(const SDL_MouseWheelEvent* wheel) {
    mouse_wheel(wheel->direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel->y : wheel->y);
}

void display_sdl_mouse_lost() {
    mouse_sdl.buttons = 0;
    mouse_release_all();
    SDL_CaptureMouse(SDL_FALSE);
}

int display_sdl_handle_mouse(const SDL_Event* event) {
    switch (event->type) {
    case SDL_MOUSEBUTTONDOWN: press(&event->button); return 1;
    case SDL_MOUSEBUTTONUP: release(&event->button); return 1;
    case SDL_MOUSEMOTION: mouse_move(event->motion.xrel, event->motion.yrel); return 1;
    case SDL_MOUSEWHEEL: wheel(&event->wheel); return 1;
    default: return 0;
    }
}
