// The Win32 backend: one top-level window whose client area shows the frame,
// stretched by a plain blit. Its state is module-wide; the window procedure
// lives in window_proc.cpp and shares the state declared here.
#pragma once
#include <stdint.h>
#include <windows.h>

// A BITMAPINFOHEADER and its colour table: for BI_BITFIELDS the first three
// entries are the red, green and blue masks.
struct DisplayBitmapInfo {
    BITMAPINFOHEADER header;
    DWORD masks[4];  // red, green, blue, unused (0)
};

struct DisplayState {
    const uint32_t* frame_pixels;   // the frame shown; null before the first present and after close
    HDC dc;                         // the window's own DC, fetched once at open, released at close
    WNDCLASSA window_class;         // the class registered at open
    HWND window;                    // the display window
    DisplayBitmapInfo bitmap_info;  // describes frame_pixels to GDI: top-down, 0x00RRGGBB
    int32_t frame_width;            // frame size in pixels, the source of every blit
    int32_t frame_height;
    int32_t window_x;  // outer top-left corner on the screen, from open
    int32_t window_y;
    int32_t outer_width;  // outer size for a frame-sized client area; base of every zoom
    int32_t outer_height;
};

// Posted by display_wake: it only ends a wait.
enum { DISPLAY_WAKE_MESSAGE = WM_APP + 1 };

// The one display of the process; all zero at start.
extern DisplayState display_state;

// Where a span of outer_size starts when centred on screen_size: the floor of
// half the difference, so a window larger than the screen gets a negative start.
int32_t display_centred(int32_t screen_size, int32_t outer_size);

// mouse_win32.cpp: a button, motion, wheel or capture message into the mouse latch.
LRESULT display_win32_mouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// drop_win32.cpp: the first file of a drop into the file latch, as UTF-8; the drop is finished.
void display_win32_drop(HDROP drop);

// blit_win32.cpp: the last frame over a width x height client area.
void display_win32_blit(int32_t width, int32_t height);

// pace_win32.cpp: the clock at the monitor's refresh (after the DC is had),
// the sleep to its next tick before a blit, and its end at close.
void display_win32_pace_start();
void display_win32_pace();
void display_win32_pace_done();  // at the end of a present or a wait: the next frame's work starts
void display_win32_pace_stop();

// The window procedure of the class: paint, zoom commands, key-downs, close.
LRESULT CALLBACK display_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
