// The PNG encoder of the system: libpng on Linux, the Windows Imaging
// Component on Windows. Pixels row-major, top row first.
#pragma once
#include <stdint.h>
#include <stdio.h>

// Writes a whole PNG of the pixels to file: 8-bit RGB of 0x00RRGGBB pixels, or
// with alpha set, 8-bit RGBA of 0xAARRGGBB (not premultiplied). No gamma or
// colour chunks. Returns 1 when every byte was handed to the stream, else 0.
int image_png_encode(FILE* file, const uint32_t* pixels, int width, int height, int alpha);

// A text chunk: a Latin-1 keyword and its text.
struct ImageText {
    const char* key;
    const char* text;
};
enum { IMAGE_TEXT_MAX = 8 };
// The same with up to IMAGE_TEXT_MAX tEXt chunks before the pixels (libpng only).
int image_png_encode_text(FILE* file, const uint32_t* pixels, int width, int height, int alpha, const ImageText* texts,
                          int text_count);
// image_png_read_libpng.cpp: the texts of keys from a PNG file's chunks before
// its pixels, each into values[i] (of value_size bytes; empty when absent).
// Returns 0 when the file cannot be read as a PNG.
int image_png_read_text(const char* path, const char* const* keys, char** values, int count, size_t value_size);
