// stlsnap's command line: stlsnap [--frames N] [--keys F:KEY,...] [--threads N] MODEL OUT.png
#pragma once
#include <stdint.h>

#include "display/null/display_null.h"

struct SnapOptions {
    int32_t frames;     // the frame whose presented picture is written, from 1
    NullKey* keys;      // heap array, sorted by frame, same-frame keys in given order
    int32_t key_count;
    const char* model;  // the STL file
    const char* out;    // the image file
    int32_t threads;    // workers for the frames; 0: as STLVIEW_THREADS says, else all hardware threads
};

// The usage line, for standard error.
extern const char* const snap_usage;

// Parses argv. Returns 1 and fills options, or 0 and writes why into error
// (a NUL-terminated sentence of at most error_size bytes). Frees nothing on
// success: options->keys lives until the process ends.
int snap_parse(int argc, char** argv, SnapOptions* options, char* error, int error_size);

// A key name (x, y, z, left, right, up, down, enter, space, kp+, kp-, any case)
// or a decimal virtual-key code 0..255 other than Escape's 27. Returns 1 and
// sets code, or 0.
int snap_parse_key(const char* text, int32_t* code);
