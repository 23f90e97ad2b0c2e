// The PNG encoder of the system: libpng on Linux, the Windows Imaging
// Component on Windows. Pixels row-major, top row first.
#pragma once
#include <stdint.h>
#include <stdio.h>

// Writes a whole PNG of the pixels to file: 8-bit RGB of 0x00RRGGBB pixels, or
// with alpha set, 8-bit RGBA of 0xAARRGGBB (not premultiplied). No gamma or
// colour chunks. Returns 1 when every byte was handed to the stream, else 0.
int image_png_encode(FILE* file, const uint32_t* pixels, int width, int height, int alpha);
