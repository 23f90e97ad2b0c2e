// Animated GIF: frames of palette indices, written by the system's encoder
// (giflib on Linux, the Windows Imaging Component on Windows), looping
// forever. Both give the same decoded frames for the same indices.
#pragma once
#include <stdint.h>
#include <stdio.h>

enum { GIF_COLOURS = 256 };

// Up to GIF_COLOURS colours, 0x00RRGGBB; index i is colours[i].
struct GifPalette {
    int32_t count;  // 1..GIF_COLOURS
    uint32_t colours[GIF_COLOURS];
};

// One frame of the animation: width x height indices, row-major, top row first.
struct GifFrame {
    const uint8_t* indices;
    const GifPalette* palette;  // the frame's own palette, or null for the animation's
};

struct GifAnimation {
    int32_t width;
    int32_t height;
    int32_t frame_count;
    int32_t delay;              // each frame's time on screen, in hundredths of a second
    const GifPalette* palette;  // the palette of frames that have none of their own, or null
    const GifFrame* frames;
};

// gif_palette.cpp: frame_count frames of width x height 0x00RRGGBB pixels,
// contiguous, as palette indices. When at most GIF_COLOURS colours occur in
// all, one palette holds them, in ascending order, and every pixel is exact.
// Otherwise each frame gets a palette of its own: its colours, exact, when at
// most GIF_COLOURS occur in it, else its GIF_COLOURS most frequent colours
// (ties: the smaller value first), each other colour shown as the kept one
// nearest to it (squared distance in red, green and blue; ties: the smaller
// value). Fills animation's palettes and frames, whose blocks *owned
// returns to be freed by gif_free. Returns 0 when no memory can be had.
struct GifIndexed {
    GifPalette* palettes;  // one, or one a frame
    GifFrame* frames;
    uint8_t* indices;
};
int gif_index(const uint32_t* pixels, int32_t width, int32_t height, int32_t frame_count, GifAnimation* animation,
              GifIndexed* owned);
void gif_free(GifIndexed* owned);

// gif_giflib.cpp / gif_wic.cpp: writes the whole animation to file, with
// the loop extension (loop forever) and each frame's delay. Returns 1 when
// every byte was handed to the stream, else 0.
int gif_encode(FILE* file, const GifAnimation* animation);
