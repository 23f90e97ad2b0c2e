// Image files of a frame: 0x00RRGGBB pixels, row-major, top row first, written
// as 8-bit RGB. Each writer returns 1 when the whole file was written, else 0
// (and leaves no promise about what is on disk).
#pragma once
#include <stdint.h>

// PNG, 8-bit RGB, no alpha, no gamma or colour chunks.
int image_write_png(const char* path, const uint32_t* pixels, int width, int height);
// Binary PPM (P6), maxval 255.
int image_write_ppm(const char* path, const uint32_t* pixels, int width, int height);
// PPM when the name ends in ".ppm" (any case), otherwise PNG.
int image_write(const char* path, const uint32_t* pixels, int width, int height);
