// PNG through libpng and PPM by hand, both from 0x00RRGGBB pixels.
#include "tools/image_write.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// One row as R, G, B bytes; the pixel's top byte is not part of the picture.
static void pack_row(const uint32_t* row, int width, unsigned char* out) {
    for (int x = 0; x < width; x++) {
        out[3 * x + 0] = (unsigned char)(row[x] >> 16);
        out[3 * x + 1] = (unsigned char)(row[x] >> 8);
        out[3 * x + 2] = (unsigned char)row[x];
    }
}

// Writes the rows through libpng; a libpng error lands at the setjmp.
static int write_png_rows(FILE* file, const uint32_t* pixels, int width, int height,
                          unsigned char* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {  // NOLINT(cert-err52-cpp): libpng reports its errors by longjmp
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        pack_row(pixels + (size_t)y * (size_t)width, width, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}

int image_write_png(const char* path, const uint32_t* pixels, int width, int height) {
    FILE* file = fopen(path, "wb");
    if (!file)
        return 0;
    unsigned char* row = (unsigned char*)malloc((size_t)width * 3);
    int ok = row && write_png_rows(file, pixels, width, height, row);
    free(row);
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

int image_write_ppm(const char* path, const uint32_t* pixels, int width, int height) {
    FILE* file = fopen(path, "wb");
    if (!file)
        return 0;
    unsigned char* row = (unsigned char*)malloc((size_t)width * 3);
    int ok = row != nullptr && fprintf(file, "P6\n%d %d\n255\n", width, height) > 0;
    for (int y = 0; ok && y < height; y++) {
        pack_row(pixels + (size_t)y * (size_t)width, width, row);
        ok = fwrite(row, 3, (size_t)width, file) == (size_t)width;
    }
    free(row);
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

// Whether name ends in ".ppm", ignoring case.
static int is_ppm_name(const char* name) {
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
    if (is_ppm_name(path))
        return image_write_ppm(path, pixels, width, height);
    return image_write_png(path, pixels, width, height);
}
