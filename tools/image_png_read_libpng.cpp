// The text chunks of a PNG file, read through libpng up to its pixels.
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "tools/image_png.h"

// Copies the texts of the keys asked for (values[i] empty when absent).
static void copy_texts(png_structp png, png_infop info, const char* const* keys, char** values, int count,
                       size_t value_size) {
    png_textp text = nullptr;
    int n = 0;
    png_get_text(png, info, &text, &n);
    for (int k = 0; k < count; k++) {
        values[k][0] = '\0';
        for (int i = 0; i < n; i++)
            if (strcmp(text[i].key, keys[k]) == 0)
                snprintf(values[k], value_size, "%s", text[i].text);
    }
}

int image_png_read_text(const char* path, const char* const* keys, char** values, int count, size_t value_size) {
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    int ok = 0;
    if (info && !setjmp(png_jmpbuf(png))) {  // NOLINT(cert-err52-cpp): libpng reports its errors by longjmp
        png_init_io(png, file);
        png_read_info(png, info);
        copy_texts(png, info, keys, values, count, value_size);
        ok = 1;
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    fclose(file);
    return ok;
}
