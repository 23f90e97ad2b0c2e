// The C runtime's wide-character opens: its byte forms would read the name
// in the ANSI code page, which holds few scripts.
#include <stdio.h>
#include <stdlib.h>

#include "path/path.h"
#include "path/wide.h"

FILE* path_open(const char* path, const char* mode) {
    wchar_t* wide_path = wide_from_utf8(path);
    wchar_t* wide_mode = wide_from_utf8(mode);
    FILE* file = wide_path && wide_mode ? _wfopen(wide_path, wide_mode) : nullptr;
    free(wide_path);
    free(wide_mode);
    return file;
}

int path_remove(const char* path) {
    wchar_t* wide = wide_from_utf8(path);
    int result = wide ? _wremove(wide) : -1;
    free(wide);
    return result;
}
