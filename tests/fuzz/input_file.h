// The fuzzers that read files: each input written to a file of the process's
// own, which is removed at exit.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static char input_path[64];

static void input_file_remove() {
    remove(input_path);
}

// Writes data to the target's file and returns its path; aborts if it cannot.
static const char* input_file_write(const char* target, const uint8_t* data, size_t size) {
    if (!input_path[0]) {
        snprintf(input_path, sizeof input_path, "/tmp/%s.%ld.stl", target, (long)getpid());
        atexit(input_file_remove);
    }
    FILE* file = fopen(input_path, "wb");
    if (!file)
        abort();
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
    return input_path;
}
