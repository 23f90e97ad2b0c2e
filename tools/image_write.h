// Image files of a frame or a thumbnail: pixels row-major, top row first.
// Each writer returns 1 when the whole file was written, else 0. A file is
// written beside its path and renamed onto it once complete, so the path
// holds either its old content or the whole new image, never a part.
#pragma once
#include <stdint.h>
#include <stdio.h>

// PNG of 0x00RRGGBB pixels, 8-bit RGB, no alpha, no gamma or colour chunks.
int image_write_png(const char* path, const uint32_t* pixels, int width, int height);
// PNG of 0xAARRGGBB pixels (not premultiplied), 8-bit RGBA.
int image_write_png_alpha(const char* path, const uint32_t* pixels, int width, int height);
// Binary PPM (P6) of 0x00RRGGBB pixels, maxval 255.
int image_write_ppm(const char* path, const uint32_t* pixels, int width, int height);
// The same into an open stream; 1 when every byte was handed to it.
int image_ppm_encode(FILE* file, const uint32_t* pixels, int width, int height);
// PPM when the name ends in ".ppm" (any case), otherwise PNG.
int image_write(const char* path, const uint32_t* pixels, int width, int height);
// Whether the name ends in ".ppm", ignoring case.
int image_is_ppm_name(const char* name);
