// The window's event handling: keys to the latch, the mouse to its own,
// scales, repaints and the end.
#include <stdlib.h>

#include "display/display.h"
#include "display/key_latch.h"
#include "display/sdl/display_sdl.h"

enum { VK_ESCAPE_CODE = 27 };

// The end of the program from inside the drain, as Escape or a close request ask.
static void close_and_exit() {
    display_close();
    exit(0);
}

// Alt+1, Alt+2 and Alt+4 pick a scale, Alt+Space opens the chooser, Alt+F4
// closes the window; other system keys do nothing.
static void handle_system_key(const SDL_KeyboardEvent* key) {
    if (key->repeat || !(key->keysym.mod & KMOD_ALT))
        return;
    switch (key->keysym.scancode) {
    case SDL_SCANCODE_1: display_sdl_set_scale(1); break;
    case SDL_SCANCODE_2: display_sdl_set_scale(2); break;
    case SDL_SCANCODE_4: display_sdl_set_scale(4); break;
    case SDL_SCANCODE_SPACE: {
        int scale = display_sdl_choose_scale();
        if (scale)
            display_sdl_set_scale(scale);
        break;
    }
    case SDL_SCANCODE_F4: close_and_exit(); break;
    default: break;
    }
}

// Every key-down latches, auto-repeats included; Escape then ends the program.
static void handle_key_down(const SDL_KeyboardEvent* key) {
    if (display_sdl_is_system_key(key->keysym.sym, key->keysym.mod)) {
        handle_system_key(key);
        return;
    }
    int code = display_sdl_key_code(key->keysym.sym);
    if (code == 0)
        return;
    key_latch(code);
    if (code == VK_ESCAPE_CODE)
        close_and_exit();
}

static void handle_window_event(const SDL_WindowEvent* window) {
    switch (window->event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: display_sdl_repaint(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: display_sdl_mouse_lost(); break;
    case SDL_WINDOWEVENT_CLOSE: close_and_exit(); break;
    default: break;
    }
}

// Of the files of one drop only the first is opened.
static void handle_drop(const SDL_DropEvent* drop) {
    if (drop->type != SDL_DROPFILE) {
        display_sdl.drop_taken = 0;  // a drop begins or is complete
        return;
    }
    if (!display_sdl.drop_taken && drop->file)
        file_latch_drop(drop->file);
    display_sdl.drop_taken = 1;
    SDL_free(drop->file);
}

void display_sdl_handle_event(const SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN: handle_key_down(&event->key); break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: handle_drop(&event->drop); break;
    case SDL_WINDOWEVENT: handle_window_event(&event->window); break;
    case SDL_QUIT: close_and_exit(); break;
    default: display_sdl_handle_mouse(event); break;
    }
}
