// The display contract: all the viewer knows of windows and keys. Each backend
// (win32/, sdl/, null/) implements the display_ calls; gfx.cpp binds them to
// the viewer's frame and key_latch.cpp holds the one-slot key latch.
#pragma once
#include <stdint.h>

// gfx.cpp: the viewer's window, "Demo", 600 x 450, showing the framebuffer.
int gfx_open();     // display_open("Demo", 600, 450)
int gfx_present();  // display_present(framebuffer); keys are latched here
int gfx_pump();     // display_pump(): input latched, Escape handled, between presents
int gfx_close();    // display_close()

// key_latch.cpp: the last key latched since the previous key_read.
int key_pressed();  // 1 if a key was latched since the last read
int key_read();     // clears pressed; returns the last code, also when stale

// The backend's operations.
// A present shows the frame at the display's next refresh (at once when the
// frame is later than that, or with STLVIEW_VSYNC=0).
int display_open(const char* title, int width, int height);
int display_present(const uint32_t* pixels);
int display_pump();
int display_close();
// Waits for input or a window event and handles it, then returns 1; returns
// 0 at once where the display never waits (no window, STLVIEW_VSYNC=0).
int display_wait();
// The last frame's own work in nanoseconds, from the end of the present or
// wait before it to the start of its present, with the refresh it is shown
// at in *refresh; 0 for both where frames are not paced or not yet timed.
int64_t display_work_ns(int64_t* refresh);

// Wakes a display_wait from any thread (the file watcher's), at most once
// per call, without input of its own; nothing where the display never waits.
void display_wake();

// file_latch.cpp: a dropped file, or a version of the shown file asked for.
enum FileInputKind { FILE_NONE, FILE_RELOAD, FILE_DROP };
void file_latch_drop(const char* path);    // a copy; replaces anything latched
void file_latch_reload(const char* path);  // a copy, or null for the shown file; waits behind a drop
int file_pending();                        // 1 when a read would return a file
// Returns the kind latched (FILE_NONE for none) and hands over its path, a
// heap block for the caller to free, or null for the shown file; clears it.
int file_read(char** path);

// mouse_latch.cpp: the mouse, as whole steps gathered since the last read.
// One turn step per MOUSE_TURN_PIXELS frame pixels dragged with the left
// button, one drift step per MOUSE_DRIFT_PIXELS with the right or middle.
enum { MOUSE_TURN_PIXELS = 5, MOUSE_DRIFT_PIXELS = 2 };
struct MouseSteps {
    int32_t turn_right;   // turn steps to the right (negative: left)
    int32_t turn_down;    // turn steps downwards
    int32_t drift_right;  // drift steps to the right
    int32_t drift_down;   // drift steps downwards on the screen
    int32_t wheel_up;     // wheel notches up (negative: down)
};
// Fills steps with what was gathered and clears it; a held drag keeps its
// pixels below a step. Returns 1 when any field is not zero.
int mouse_read(MouseSteps* steps);
// 1 when a read would return steps or notches: the next frame has mouse input.
int mouse_pending();
