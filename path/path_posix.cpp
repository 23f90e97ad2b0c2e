// A path's bytes are the name the system knows: the C library opens them as given.
#include <stdio.h>

#include "path/path.h"

FILE* path_open(const char* path, const char* mode) {
    return fopen(path, mode);
}

int path_remove(const char* path) {
    return remove(path);
}
