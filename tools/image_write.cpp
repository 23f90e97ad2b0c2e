// PNG through libpng and PPM by hand, each into a temporary file beside the
// target that is renamed onto it only when the writer has finished.
#include "tools/image_write.h"

#include <limits.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// A file being written: the open stream and the name it has until it is done.
struct PendingFile {
    FILE* file;
    char temp[PATH_MAX + 8];
};

// Opens a new file in path's folder, with the permissions a plain fopen
// would give it. Returns 0 when none can be made.
static int pending_open(const char* path, PendingFile* pending) {
    if (snprintf(pending->temp, sizeof pending->temp, "%s.XXXXXX", path) >= (int)sizeof pending->temp)
        return 0;
    int fd = mkstemp(pending->temp);
    if (fd < 0)
        return 0;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    pending->file = fdopen(fd, "wb");
    if (!pending->file) {
        close(fd);
        unlink(pending->temp);
        return 0;
    }
    return 1;
}

// Closes the file; puts it at path if everything was written, else removes it.
static int pending_finish(PendingFile* pending, const char* path, int ok) {
    if (fclose(pending->file) != 0)
        ok = 0;
    if (ok && rename(pending->temp, path) != 0)
        ok = 0;
    if (!ok)
        unlink(pending->temp);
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

// One row as R, G, B, A bytes.
static void pack_row_alpha(const uint32_t* row, int width, unsigned char* out) {
    for (int x = 0; x < width; x++) {
        out[4 * x + 0] = (unsigned char)(row[x] >> 16);
        out[4 * x + 1] = (unsigned char)(row[x] >> 8);
        out[4 * x + 2] = (unsigned char)row[x];
        out[4 * x + 3] = (unsigned char)(row[x] >> 24);
    }
}

// Writes the rows through libpng; a libpng error lands at the setjmp.
static int write_png_rows(FILE* file, const uint32_t* pixels, int width, int height, int alpha, unsigned char* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {  // NOLINT(cert-err52-cpp): libpng reports its errors by longjmp
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);  // a fast pass: these pictures are mostly flat areas
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        const uint32_t* source = pixels + (size_t)y * (size_t)width;
        if (alpha)
            pack_row_alpha(source, width, row);
        else
            pack_row(source, width, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}

static int write_png(const char* path, const uint32_t* pixels, int width, int height, int alpha) {
    PendingFile pending;
    if (!pending_open(path, &pending))
        return 0;
    unsigned char* row = (unsigned char*)malloc((size_t)width * 4);
    int ok = row && write_png_rows(pending.file, pixels, width, height, alpha, row);
    free(row);
    return pending_finish(&pending, path, ok);
}

int image_write_png(const char* path, const uint32_t* pixels, int width, int height) {
    return write_png(path, pixels, width, height, 0);
}

int image_write_png_alpha(const char* path, const uint32_t* pixels, int width, int height) {
    return write_png(path, pixels, width, height, 1);
}

int image_write_ppm(const char* path, const uint32_t* pixels, int width, int height) {
    PendingFile pending;
    if (!pending_open(path, &pending))
        return 0;
    unsigned char* row = (unsigned char*)malloc((size_t)width * 3);
    int ok = row != nullptr && fprintf(pending.file, "P6\n%d %d\n255\n", width, height) > 0;
    for (int y = 0; ok && y < height; y++) {
        pack_row(pixels + (size_t)y * (size_t)width, width, row);
        ok = fwrite(row, 3, (size_t)width, pending.file) == (size_t)width;
    }
    free(row);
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
