// The Linux window on SDL2: the backend's own state and its parts. The viewer
// sees only display/display.h; this header is for the backend's files, its
// tests and its benchmark.
#pragma once
#include <SDL2/SDL.h>
#include <stdint.h>

// The module-wide state of the window; all zero or null while closed.
struct SdlDisplay {
    const uint32_t* frame_pixels;  // the last frame presented, null until the first present
    SDL_Window* window;            // the window, null while closed
    SDL_Renderer* renderer;        // draws the texture over the whole client area
    SDL_Texture* texture;          // streaming, 0x00RRGGBB, holds the last frame presented
    int frame_width;               // the opening size: the frame's size and the base of every scale
    int frame_height;
    uint32_t wake_event;  // the event type that display_wake pushes
    int drop_taken;       // a file of the current drop was latched
};

extern SdlDisplay display_sdl;

// renderer_sdl.cpp: before the window opens, hints SDL to the cheaper of the
// renderers that show the same pixels.
void display_sdl_choose_renderer();

// pace_sdl.cpp: the vsync hint (before the renderer), the clock for a
// renderer that does not wait for the refresh itself, and the sleep to its
// next tick before a present.
void display_sdl_pace_hints();
void display_sdl_pace_start(SDL_Window* window, SDL_Renderer* renderer);
void display_sdl_pace();
void display_sdl_pace_done();  // at the end of a present or a wait: the next frame's work starts

// display_sdl.cpp: shows the last frame again (nothing before the first present).
void display_sdl_repaint();

// events_sdl.cpp: one event, as the window's message handling; Escape and
// closing the window close the display and end the process with exit code 0.
void display_sdl_handle_event(const SDL_Event* event);

// keymap_sdl.cpp: the virtual-key code of an SDL key, or 0 for a key without one.
int display_sdl_key_code(SDL_Keycode key);
// keymap_sdl.cpp: 1 for a system key (any key held with Alt, Alt itself, F10),
// which is not latched.
int display_sdl_is_system_key(SDL_Keycode key, uint16_t modifiers);

// mouse_sdl.cpp: a button, motion or wheel event into the mouse latch;
// returns 0 for any other event.
int display_sdl_handle_mouse(const SDL_Event* event);
// mouse_sdl.cpp: ends every drag, as when the window loses the pointer.
void display_sdl_mouse_lost();

// scale_sdl.cpp: client area = scale x the opening size, centred on the screen.
void display_sdl_set_scale(int scale);
// scale_sdl.cpp: asks for a scale with a small modal chooser; returns it, or 0 if dismissed.
int display_sdl_choose_scale();
