// The frame onto the client area: a plain copy when the area is the frame's
// size, else a stretch by whole source pixels. Both give the same pixels at
// 1 x; the copy costs GDI less.
#include "display/win32/display_win32.h"

void display_win32_blit(int32_t width, int32_t height) {
    DisplayState* s = &display_state;
    const BITMAPINFO* info = (const BITMAPINFO*)&s->bitmap_info;
    if (width == s->frame_width && height == s->frame_height) {
        SetDIBitsToDevice(s->dc, 0, 0, (DWORD)width, (DWORD)height, 0, 0, 0, (UINT)s->frame_height, s->frame_pixels,
                          info, DIB_RGB_COLORS);
        return;
    }
    StretchDIBits(s->dc, 0, 0, width, height, 0, 0, s->frame_width, s->frame_height, s->frame_pixels, info,
                  DIB_RGB_COLORS, SRCCOPY);
}
