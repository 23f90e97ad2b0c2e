// The mouse in the Win32 window: buttons, motion and the wheel into the
// mouse latch. A drag captures the pointer until its button is released, in
// or out of the window; losing the capture ends every drag.
#include <windowsx.h>

#include "display/display.h"
#include "display/mouse_latch.h"
#include "display/win32/display_win32.h"

struct Win32Mouse {
    int32_t x;  // the pointer's last client position seen during a drag
    int32_t y;
    int buttons;          // MK_LBUTTON, MK_RBUTTON and MK_MBUTTON of the drags held
    int32_t wheel_units;  // wheel delta below a whole notch
};

static Win32Mouse mouse_win32;

// The scale of the client area over the frame: the zoom command's, and for a
// window resized by its frame the whole times the frame fits in it.
static int window_scale(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    const DisplayState* s = &display_state;
    return mouse_scale_of(rc.right, rc.bottom, s->frame_width, s->frame_height);
}

static void press(HWND hwnd, int button, LPARAM lParam) {
    if (!mouse_held()) {
        mouse_win32.x = GET_X_LPARAM(lParam);
        mouse_win32.y = GET_Y_LPARAM(lParam);
    }
    mouse_press(button == MK_LBUTTON ? MOUSE_TURN : MOUSE_DRIFT, window_scale(hwnd));
    mouse_win32.buttons |= button;
    SetCapture(hwnd);
}

static void release(int button) {
    if (!(mouse_win32.buttons & button))
        return;
    mouse_win32.buttons &= ~button;
    if (button == MK_LBUTTON)
        mouse_release(MOUSE_TURN);
    else if (!(mouse_win32.buttons & (MK_RBUTTON | MK_MBUTTON)))
        mouse_release(MOUSE_DRIFT);
    if (!mouse_held())
        ReleaseCapture();
}

static void move(LPARAM lParam) {
    if (!mouse_held())
        return;
    int32_t x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    mouse_move(x - mouse_win32.x, y - mouse_win32.y);
    mouse_win32.x = x;
    mouse_win32.y = y;
}

// Whole notches of WHEEL_DELTA; finer wheels gather until one is reached.
static void wheel(WPARAM wParam) {
    mouse_win32.wheel_units += GET_WHEEL_DELTA_WPARAM(wParam);
    int32_t notches = mouse_win32.wheel_units / WHEEL_DELTA;
    mouse_win32.wheel_units -= notches * WHEEL_DELTA;
    mouse_wheel(notches);
}

LRESULT display_win32_mouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: press(hwnd, MK_LBUTTON, lParam); break;
    case WM_RBUTTONDOWN: press(hwnd, MK_RBUTTON, lParam); break;
    case WM_MBUTTONDOWN: press(hwnd, MK_MBUTTON, lParam); break;
    case WM_LBUTTONUP: release(MK_LBUTTON); break;
    case WM_RBUTTONUP: release(MK_RBUTTON); break;
    case WM_MBUTTONUP: release(MK_MBUTTON); break;
    case WM_MOUSEMOVE: move(lParam); break;
    case WM_MOUSEWHEEL: wheel(wParam); break;
    case WM_CAPTURECHANGED:
        if ((HWND)lParam != hwnd) {
            mouse_win32.buttons = 0;
            mouse_release_all();
        }
        break;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return 0;
}
