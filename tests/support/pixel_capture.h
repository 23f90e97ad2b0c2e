// Framebuffer captures for pixel tests: a copy of the 600 x 450 pixels, a
// recorder that applies the same clip test as gfx_plot, comparison of two
// captures, and row-by-row text for readable failure messages.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "raster/raster.h"

struct PixelCapture {
    std::vector<Color> pixels;  // FRAME_WIDTH * FRAME_HEIGHT, row-major
};

// A capture of every pixel black.
PixelCapture capture_blank();
// A copy of the framebuffer as it is now.
PixelCapture capture_framebuffer();
// A copy of the frame last presented to the headless display.
PixelCapture capture_presented();
// The same into an existing capture, reusing its storage.
void capture_framebuffer_into(PixelCapture* capture);
// Every pixel of an existing capture black, reusing its storage.
void capture_clear(PixelCapture* capture);
// Stores color at (x, y) if the pixel lies inside the clip rectangle.
void capture_store(PixelCapture* capture, int64_t x, int64_t y, Color color);
// The pixel at (x, y), which must lie inside the frame.
Color capture_at(const PixelCapture& capture, int32_t x, int32_t y);
// Number of pixels that are not black.
int64_t capture_count(const PixelCapture& capture);

// "" when both captures hold the same pixels; otherwise the number of
// differences, the first few of them, and the rows around the first one.
std::string capture_diff(const PixelCapture& got, const PixelCapture& want);

// The non-black pixels as rows of column runs: "0: 0-4 | 1: 2-5 8-9".
std::string capture_rows(const PixelCapture& capture);

// A pixel coordinate that may lie anywhere, clipped or not.
struct PixelXY {
    int64_t x;
    int64_t y;
};
// The same row text for a list of coordinates (duplicates merge, any order).
std::string pixel_rows(const std::vector<PixelXY>& pixels);
