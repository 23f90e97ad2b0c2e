// The file latch: a file dropped on the window, or a version of the shown
// file to take, written by a backend's message handling (or a script) and
// read once a frame, as keys are. One slot: a drop replaces anything
// latched before it, and a version asked for waits behind a drop.
#include <stdlib.h>
#include <string.h>

#include "display/display.h"

struct FileLatch {
    int kind;    // FileInputKind of the slot
    char* path;  // heap copy, or null: the shown file
};

static FileLatch latch;

static void put(int kind, const char* path) {
    char* copy = path ? strdup(path) : nullptr;
    if (path && !copy)
        return;  // no memory for the name: as if it had not come
    free(latch.path);
    latch.kind = kind;
    latch.path = copy;
}

void file_latch_drop(const char* path) {
    put(FILE_DROP, path);
}

void file_latch_reload(const char* path) {
    if (latch.kind != FILE_DROP)
        put(FILE_RELOAD, path);
}

int file_pending() {
    return latch.kind != FILE_NONE;
}

int file_read(char** path) {
    int kind = latch.kind;
    *path = latch.path;
    latch.kind = FILE_NONE;
    latch.path = nullptr;
    return kind;
}
