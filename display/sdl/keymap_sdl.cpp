// SDL keys to the Windows virtual-key codes that the viewer reads: the one table.
#include "display/sdl/display_sdl.h"

// A run of SDL keys with consecutive codes: first..last become code, code + 1, ...
struct KeyRun {
    SDL_Keycode first;
    // Inclusive, and equal to first in a row that maps a single key.
    SDL_Keycode last;
    int code;
};

// A row may span several keys only where SDL's own values are consecutive too. SDL puts keypad 0
// after keypad 9, and F13 does not follow F12, so those runs are split although their codes
// continue. No two rows overlap, so their order does not matter. Several keys may share a code, as
// both Shift keys do.
static const KeyRun key_runs[] = {
    {SDLK_BACKSPACE, SDLK_BACKSPACE, 8},
    {SDLK_TAB, SDLK_TAB, 9},
    {SDLK_RETURN, SDLK_RETURN, 13},
    {SDLK_KP_ENTER, SDLK_KP_ENTER, 13},
    {SDLK_LSHIFT, SDLK_LSHIFT, 16},
    {SDLK_RSHIFT, SDLK_RSHIFT, 16},
    {SDLK_LCTRL, SDLK_LCTRL, 17},
    {SDLK_RCTRL, SDLK_RCTRL, 17},
    {SDLK_LALT, SDLK_LALT, 18},
    {SDLK_RALT, SDLK_RALT, 18},
    {SDLK_PAUSE, SDLK_PAUSE, 19},
    {SDLK_CAPSLOCK, SDLK_CAPSLOCK, 20},
    {SDLK_ESCAPE, SDLK_ESCAPE, 27},
    {SDLK_SPACE, SDLK_SPACE, 32},
    {SDLK_PAGEUP, SDLK_PAGEUP, 33},
    {SDLK_PAGEDOWN, SDLK_PAGEDOWN, 34},
    {SDLK_END, SDLK_END, 35},
    {SDLK_HOME, SDLK_HOME, 36},
    {SDLK_LEFT, SDLK_LEFT, 37},
    {SDLK_UP, SDLK_UP, 38},
    {SDLK_RIGHT, SDLK_RIGHT, 39},
    {SDLK_DOWN, SDLK_DOWN, 40},
    {SDLK_INSERT, SDLK_INSERT, 45},
    {SDLK_DELETE, SDLK_DELETE, 46},
    {SDLK_0, SDLK_9, 48},
    {SDLK_a, SDLK_z, 65},
    {SDLK_LGUI, SDLK_LGUI, 91},
    {SDLK_RGUI, SDLK_RGUI, 92},
    {SDLK_APPLICATION, SDLK_APPLICATION, 93},
    {SDLK_KP_0, SDLK_KP_0, 96},
    {SDLK_KP_1, SDLK_KP_9, 97},
    {SDLK_KP_MULTIPLY, SDLK_KP_MULTIPLY, 106},
    {SDLK_KP_PLUS, SDLK_KP_PLUS, 107},
    {SDLK_KP_MINUS, SDLK_KP_MINUS, 109},
    {SDLK_KP_PERIOD, SDLK_KP_PERIOD, 110},
    {SDLK_KP_DIVIDE, SDLK_KP_DIVIDE, 111},
    {SDLK_F1, SDLK_F12, 112},
    {SDLK_F13, SDLK_F24, 124},
    {SDLK_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 144},
    {SDLK_SCROLLLOCK, SDLK_SCROLLLOCK, 145},
    {SDLK_SEMICOLON, SDLK_SEMICOLON, 186},
    {SDLK_EQUALS, SDLK_EQUALS, 187},
    {SDLK_PLUS, SDLK_PLUS, 187},  // layouts whose unshifted key is '+'
    {SDLK_COMMA, SDLK_COMMA, 188},
    {SDLK_MINUS, SDLK_MINUS, 189},
    {SDLK_PERIOD, SDLK_PERIOD, 190},
    {SDLK_SLASH, SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, SDLK_BACKQUOTE, 192},
    {SDLK_LEFTBRACKET, SDLK_LEFTBRACKET, 219},
    {SDLK_BACKSLASH, SDLK_BACKSLASH, 220},
    {SDLK_RIGHTBRACKET, SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, SDLK_QUOTE, 222},
};

// Letters arrive as SDL's lowercase keycodes and leave as uppercase codes: SDLK_c is 2 past
// SDLK_a, giving 65 + 2 = 67.
int display_sdl_key_code(SDL_Keycode key) {
    for (const KeyRun& run : key_runs)
        if (key >= run.first && key <= run.last)
            return run.code + (int)(key - run.first);
    // No row yields 0, so it can mean an unmapped key, which handle_key_down drops without
    // latching.
    return 0;
}

// As the system keys of a Windows window: Alt, anything held with Alt, and F10.
int display_sdl_is_system_key(SDL_Keycode key, uint16_t modifiers) {
    // A nonzero result keeps the key out of the latch. F10 without Alt then does nothing, since
    // handle_system_key returns early unless Alt is held.
    return (modifiers & KMOD_ALT) != 0 || key == SDLK_LALT || key == SDLK_RALT || key == SDLK_F10;
}
