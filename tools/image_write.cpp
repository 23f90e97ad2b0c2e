// The writers' common part: each image goes into a new file beside its
// target, which is moved onto the target only when the encoder has finished.
// PPM is written here; PNG by the system's encoder.
#include "tools/image_write.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "path/path.h"
#include "tools/image_file.h"
#include "tools/image_png.h"

// A file being written: the open stream and the name it has until it is done.
struct PendingFile {
    FILE* file;
    char temp[PATH_MAX + 16];
};

static int pending_open(const char* path, PendingFile* pending) {
    pending->file = image_file_create(path, pending->temp, (int)sizeof pending->temp);
    return pending->file != nullptr;
}

// Closes the file; puts it at path if everything was written, else removes it.
static int pending_finish(PendingFile* pending, const char* path, int ok) {
    if (fclose(pending->file) != 0)
        ok = 0;
    if (ok && !image_file_replace(pending->temp, path))
        ok = 0;
    if (!ok)
        path_remove(pending->temp);
    return ok;
}

// One row as R, G, B bytes; the pixel's top byte is not part of the picture.
static void pack_row(const uint32_t* row, int width, unsigned char* out) {
    for (int x = 0; x < width; x++) {
        out[3 * x + 0] = (unsigned char)(row[x] >> 16);
        out[3 * x + 1] = (unsigned char)(row[x] >> 8);
        out[3 * x + 2] = (unsigned char)row[x];
    }
}

static int write_png(const char* path, const uint32_t* pixels, int width, int height, int alpha) {
    PendingFile pending;
    if (!pending_open(path, &pending))
        return 0;
    int ok = image_png_encode(pending.file, pixels, width, height, alpha);
    return pending_finish(&pending, path, ok);
}

int image_write_png(const char* path, const uint32_t* pixels, int width, int height) {
    return write_png(path, pixels, width, height, 0);
}

int image_write_png_alpha(const char* path, const uint32_t* pixels, int width, int height) {
    return write_png(path, pixels, width, height, 1);
}

int image_ppm_encode(FILE* file, const uint32_t* pixels, int width, int height) {
    unsigned char* row = (unsigned char*)malloc((size_t)width * 3);
    int ok = row != nullptr && fprintf(file, "P6\n%d %d\n255\n", width, height) > 0;
    for (int y = 0; ok && y < height; y++) {
        pack_row(pixels + (size_t)y * (size_t)width, width, row);
        ok = fwrite(row, 3, (size_t)width, file) == (size_t)width;
    }
    free(row);
    return ok;
}

int image_write_ppm(const char* path, const uint32_t* pixels, int width, int height) {
    PendingFile pending;
    if (!pending_open(path, &pending))
        return 0;
    int ok = image_ppm_encode(pending.file, pixels, width, height);
    return pending_finish(&pending, path, ok);
}

int image_is_ppm_name(const char* name) {
    size_t n = strlen(name);
    if (n < 4)
        return 0;
    const char* ext = name + n - 4;
    const char* want = ".ppm";
    for (int i = 0; i < 4; i++) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != want[i])
            return 0;
    }
    return 1;
}

int image_write(const char* path, const uint32_t* pixels, int width, int height) {
    if (image_is_ppm_name(path))
        return image_write_ppm(path, pixels, width, height);
    return image_write_png(path, pixels, width, height);
}
