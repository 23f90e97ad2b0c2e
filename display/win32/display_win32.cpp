// Opening, presenting and closing the Win32 display window. Results of Win32
// calls are not checked: a failure leaves a window that shows nothing.
#include "display/win32/display_win32.h"

#include <shellapi.h>
#include <string.h>

#include "display/display.h"

DisplayState display_state;

enum {
    ZOOM_1_ID = 1025,  // the scale is the command id's low three bits
    ZOOM_2_ID = 1026,
    ZOOM_4_ID = 1028,
};

int32_t display_centred(int32_t screen_size, int32_t outer_size) {
    int32_t difference = screen_size - outer_size;
    // Rounded toward minus infinity, as an arithmetic shift by one would.
    if (difference >= 0)
        return difference / 2;
    return -((1 - difference) / 2);
}

static void register_class(const char* title) {
    WNDCLASSA* wc = &display_state.window_class;
    memset(wc, 0, sizeof *wc);
    // Own DC: fetched once and kept. Any size change invalidates the whole client.
    wc->style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc->lpfnWndProc = display_window_proc;
    wc->hCursor = LoadCursorA(NULL, IDC_ARROW);
    // No background brush: the blit covers the client area, nothing is erased.
    wc->lpszClassName = title;
    RegisterClassA(wc);
}

// Top-down (negative height) 32-bit pixels whose masks match 0x00RRGGBB.
static void describe_frame(int width, int height) {
    DisplayBitmapInfo* info = &display_state.bitmap_info;
    memset(info, 0, sizeof *info);
    info->header.biSize = sizeof info->header;
    info->header.biWidth = width;
    info->header.biHeight = -height;
    info->header.biPlanes = 1;
    info->header.biBitCount = 32;
    info->header.biCompression = BI_BITFIELDS;
    info->masks[0] = 0x00FF0000;
    info->masks[1] = 0x0000FF00;
    info->masks[2] = 0x000000FF;
}

static void add_zoom_items(HWND window) {
    HMENU menu = GetSystemMenu(window, FALSE);
    AppendMenuA(menu, MF_STRING, ZOOM_1_ID, "Zoom 1 x 1");
    AppendMenuA(menu, MF_STRING, ZOOM_2_ID, "Zoom 2 x 2");
    AppendMenuA(menu, MF_STRING, ZOOM_4_ID, "Zoom 4 x 4");
}

// Opens the window centred on the screen with a width x height client area;
// the screen saver stays off until display_close. Always 1.
int display_open(const char* title, int width, int height) {
    DisplayState* s = &display_state;
    register_class(title);

    RECT outer = {0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    s->outer_width = outer.right - outer.left;
    s->outer_height = outer.bottom - outer.top;
    s->frame_width = width;
    s->frame_height = height;
    s->window_x = display_centred(GetSystemMetrics(SM_CXSCREEN), s->outer_width);
    s->window_y = display_centred(GetSystemMetrics(SM_CYSCREEN), s->outer_height);

    s->window = CreateWindowExA(0, title, title, WS_OVERLAPPEDWINDOW, s->window_x, s->window_y, s->outer_width,
                                s->outer_height, NULL, NULL, NULL, NULL);
    ShowWindow(s->window, SW_SHOWNORMAL);
    describe_frame(width, height);
    s->dc = GetDC(s->window);
    display_win32_pace_start();
    add_zoom_items(s->window);
    DragAcceptFiles(s->window, TRUE);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, NULL, 0);
    return 1;
}

// A message of no meaning wakes WaitMessage; posting is safe from any thread.
void display_wake() {
    if (display_state.window)
        PostMessageA(display_state.window, DISPLAY_WAKE_MESSAGE, 0, 0);
}

// Handles every message pending for the window, without waiting. Always 1.
int display_pump() {
    MSG msg;
    while (PeekMessageA(&msg, display_state.window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 1;
}

// At the next refresh, blits pixels (read in place, kept for later repaints),
// handles every pending message and gives up the time slice. Always 1.
int display_present(const uint32_t* pixels) {
    display_win32_pace();
    display_state.frame_pixels = pixels;
    InvalidateRect(display_state.window, NULL, TRUE);
    SendMessageA(display_state.window, WM_PAINT, 0, 0);
    display_pump();
    Sleep(0);
    display_win32_pace_done();
    return 1;
}

// Forgets the frame, releases the DC, destroys the window and switches the
// screen saver on; returns whether that last setting was applied.
int display_close() {
    DisplayState* s = &display_state;
    s->frame_pixels = NULL;
    display_win32_pace_stop();
    ReleaseDC(s->window, s->dc);
    DestroyWindow(s->window);
    return SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, NULL, 0);
}
