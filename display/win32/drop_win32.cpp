// Files dropped on the window: the first of them, its UTF-16 name made the
// program's UTF-8 path.
#include "display/win32/display_win32.h"

#include <shellapi.h>
#include <stdlib.h>

#include "display/display.h"

void display_win32_drop(HDROP drop) {
    UINT length = DragQueryFileW(drop, 0, NULL, 0);
    wchar_t* wide = length ? (wchar_t*)malloc(((size_t)length + 1) * sizeof(wchar_t)) : NULL;
    if (wide && DragQueryFileW(drop, 0, wide, length + 1) == length) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
        char* path = bytes > 0 ? (char*)malloc((size_t)bytes) : NULL;
        if (path && WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, bytes, NULL, NULL) == bytes)
            file_latch_drop(path);
        free(path);
    }
    free(wide);
    DragFinish(drop);
}
