// PNG through libpng, row by row.
#include <png.h>
#include <setjmp.h>
#include <stdlib.h>

#include "tools/image_png.h"

// One row as R, G, B (and A) bytes.
static void pack_row(const uint32_t* row, int width, int alpha, unsigned char* out) {
    int step = alpha ? 4 : 3;
    for (int x = 0; x < width; x++) {
        unsigned char* o = out + (size_t)step * (size_t)x;
        // Shifts pick the channels by value, so the byte order of the machine does not matter.
        // With alpha set, 0x80FF4020 becomes FF 40 20 80; without it the 0x80 is dropped and the
        // next pixel starts three bytes on.
        o[0] = (unsigned char)(row[x] >> 16);
        o[1] = (unsigned char)(row[x] >> 8);
        o[2] = (unsigned char)row[x];
        if (alpha)
            o[3] = (unsigned char)(row[x] >> 24);
    }
}

// Writes the rows through libpng; a libpng error lands at the setjmp.
static int write_rows(FILE* file, const uint32_t* pixels, int width, int height, int alpha, const ImageText* texts,
                      int text_count, unsigned char* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return 0;
    png_infop info = png_create_info_struct(png);
    // The jump point has to be set before the first libpng call below that can fail, since an
    // error there returns here with a nonzero value. The short circuit keeps setjmp from running
    // when info is null.
    if (!info || setjmp(png_jmpbuf(png))) {  // NOLINT(cert-err52-cpp): libpng reports its errors by longjmp
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);  // a fast pass: these pictures are mostly flat areas
    png_text text[IMAGE_TEXT_MAX];
    // Entries past IMAGE_TEXT_MAX are dropped, and the count given to png_set_text is cut to the
    // same limit: 10 texts fill and pass 8.
    for (int i = 0; i < text_count && i < IMAGE_TEXT_MAX; i++) {
        text[i] = png_text{};
        text[i].compression = PNG_TEXT_COMPRESSION_NONE;
        text[i].key = (png_charp)texts[i].key;
        text[i].text = (png_charp)texts[i].text;
    }
    if (text_count > 0)
        png_set_text(png, info, text, text_count < IMAGE_TEXT_MAX ? text_count : IMAGE_TEXT_MAX);
    // Sends the header and the texts set so far, so the IHDR and text calls must come before it.
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        pack_row(pixels + (size_t)y * (size_t)width, width, alpha, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}

int image_png_encode_text(FILE* file, const uint32_t* pixels, int width, int height, int alpha, const ImageText* texts,
                          int text_count) {
    // Four bytes a pixel is enough for either layout. The row belongs to this function because an
    // error jump inside write_rows abandons the work there, and the free below still runs.
    unsigned char* row = (unsigned char*)malloc((size_t)width * 4);
    int ok = row && write_rows(file, pixels, width, height, alpha, texts, text_count, row);
    free(row);
    return ok;
}

int image_png_encode(FILE* file, const uint32_t* pixels, int width, int height, int alpha) {
    return image_png_encode_text(file, pixels, width, height, alpha, nullptr, 0);
}
