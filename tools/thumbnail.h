// Thumbnails of a frame: the drawn area cropped out and scaled down by area
// averaging, transparent where nothing was drawn.
#pragma once
#include <stdint.h>

#include "model/model.h"
#include "tools/snap_view.h"

// Facets' colours have a zero top byte, so a frame filled with this first
// tells the pixels they wrote from those they did not.
enum : uint32_t { THUMBNAIL_UNDRAWN = 0xFF000000u };

struct Thumbnail {
    int32_t width;
    int32_t height;
    uint32_t* pixels;  // 0xAARRGGBB, not premultiplied, row-major; heap
};

// A rectangle of frame pixels.
struct ThumbnailBox {
    int32_t x, y, width, height;
};

// Fills the framebuffer with THUMBNAIL_UNDRAWN.
void thumbnail_mark_frame();

// Whether any of the count pixels was drawn.
int thumbnail_any_drawn(const uint32_t* frame, int32_t count);

// The bounding box of the frame's drawn pixels; 0 when there are none.
int thumbnail_drawn_box(const uint32_t* frame, int32_t width, int32_t height, ThumbnailBox* box);

// The box of a frame of row stride `stride`, scaled so that its larger side is
// at most size (never enlarged), as thumbnail_make scales: pixels outside the
// box are not read. Returns 0 when no memory can be had.
int thumbnail_make_box(const uint32_t* frame, int32_t stride, ThumbnailBox box, int32_t size, Thumbnail* out);

// The size a box is scaled to: its own, or its larger side made size and the
// other in proportion, rounded, at least 1.
void thumbnail_scaled_size(ThumbnailBox box, int32_t size, int32_t* width, int32_t* height);

// The drawn pixels' bounding box of the frame, scaled so that its larger side
// is at most size (never enlarged): each thumbnail pixel averages the frame
// area it covers, its alpha the drawn share of that area and its colour that
// of the drawn part. Nothing drawn gives one transparent pixel. Returns 0
// when no memory can be had.
int thumbnail_make(const uint32_t* frame, int32_t frame_width, int32_t frame_height, int32_t size, Thumbnail* out);

// thumbnail_render.cpp: the model's thumbnail of at most size x size: turned
// in place by turns, fitted to the window, the settled frame drawn two-sided
// (every facet, those facing away first, each shaded by its absolute facing
// value) on the frame's workers, then cropped and scaled. The model must be centred, with its frame buffers reserved.
// Uses the framebuffer and the frame's scratch: one caller at a time.
// Returns 0 when no memory can be had.
int thumbnail_render(Model* model, int32_t size, const SnapTurn* turns, int turn_count, Thumbnail* out);
