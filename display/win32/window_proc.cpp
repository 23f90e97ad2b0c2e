// The display window's procedure: paint from the last frame, the system
// menu's zoom commands, key-downs into the latch, the mouse into its own, and
// Escape or close ending the process.
#include "display/win32/display_win32.h"

#include "display/display.h"
#include "display/key_latch.h"

enum { ZOOM_COMMAND_BASE = 0x400 };  // zoom ids are 0x400..0x40F; scale = low three bits

// Shows the whole frame over the whole client area. Before any frame the
// client area is only validated: a drain before the first present would
// otherwise receive WM_PAINT for as long as the area stays invalid.
static LRESULT paint(HWND hwnd) {
    DisplayState* s = &display_state;
    if (!s->frame_pixels) {
        ValidateRect(hwnd, NULL);
        return 0;
    }
    RECT rc;
    GetClientRect(hwnd, &rc);
    display_win32_blit(rc.right, rc.bottom);
    ValidateRect(s->window, NULL);
    return 0;
}

// Scale times the opening outer size, centred on the screen. The base is
// never changed, so zooms do not compound; the key latch is not touched.
static LRESULT zoom(HWND hwnd, WPARAM command) {
    const DisplayState* s = &display_state;
    int32_t scale = (int32_t)(command & 7);
    int32_t width = s->outer_width * scale;
    int32_t height = s->outer_height * scale;
    int32_t x = display_centred(GetSystemMetrics(SM_CXSCREEN), width);
    int32_t y = display_centred(GetSystemMetrics(SM_CYSCREEN), height);
    SetWindowPos(hwnd, NULL, x, y, width, height, SWP_NOZORDER);
    return 0;
}

[[noreturn]] static void close_and_exit() {
    display_close();
    ExitProcess(0);
}

// Latches every key-down, auto-repeats included; Escape ends the process.
static LRESULT key_down(WPARAM key) {
    key_latch((int)(key & 0xFF));
    if ((key & 0xFF) == VK_ESCAPE)
        close_and_exit();
    return 0;
}

LRESULT CALLBACK display_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: return paint(hwnd);
    case WM_SYSCOMMAND:
        if ((wParam & ~(WPARAM)0xF) == ZOOM_COMMAND_BASE)
            return zoom(hwnd, wParam);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_KEYDOWN: return key_down(wParam);
    case WM_DROPFILES: display_win32_drop((HDROP)wParam); return 0;
    case DISPLAY_WAKE_MESSAGE: return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
    case WM_CAPTURECHANGED: return display_win32_mouse(hwnd, message, wParam, lParam);
    case WM_CLOSE: close_and_exit();
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
