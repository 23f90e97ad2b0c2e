// A file's size in 64 bits: on the 32-bit Windows build `long` holds 31 bits
// of it, so a file beyond 2 GB would read as negative and one beyond 4 GB
// as far smaller than it is.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's own switch
#define _FILE_OFFSET_BITS 64
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "model/model.h"

int64_t model_file_size(FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    return (int64_t)ftello(file);
}
