// Files dropped on the window: the first of them, its UTF-16 name made the
// program's UTF-8 path.
#include "display/win32/display_win32.h"

#include <shellapi.h>
#include <stdlib.h>

#include "display/display.h"
#include "path/wide.h"

void display_win32_drop(HDROP drop) {
    UINT length = DragQueryFileW(drop, 0, NULL, 0);
    wchar_t* wide = length ? (wchar_t*)malloc(((size_t)length + 1) * sizeof(wchar_t)) : NULL;
    if (wide && DragQueryFileW(drop, 0, wide, length + 1) == length) {
        char* path = wide_to_utf8(wide);
        if (path)
            file_latch_drop(path);
        free(path);
    }
    free(wide);
    DragFinish(drop);
}
