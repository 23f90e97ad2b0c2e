// The picture of one model, made the one way for a single run and for each
// model of a batch, so that their pixels are the same by construction.
#pragma once
#include <stdint.h>

#include "model/model.h"
#include "tools/snap_options.h"

struct SnapPicture {
    const uint32_t* pixels;  // row-major, top row first
    int32_t width;
    int32_t height;
    int alpha;        // a thumbnail: 0xAARRGGBB; otherwise a frame of 0x00RRGGBB
    uint32_t* owned;  // the heap block behind pixels, or null when they are the frame's
};

// The picture that options ask of the centred model, with the frame buffers
// reserved and the workers started: the thumbnail, or the frame presented in
// frame N after the turns and the fit. Changes the model in place. Uses the
// framebuffer, the display's scripts and latches: one picture at a time, and
// valid until the next. Returns 0 when no memory can be had.
int snap_picture_make(Model* model, const SnapOptions* options, SnapPicture* picture);
// The same for a model opened with its first view's placement, which the
// turns and the fit move on, so that --keys F:reload:PATH places a new
// version as the window does.
int snap_picture_make_placed(Model* model, ViewerPlacement* placement, const SnapOptions* options,
                             SnapPicture* picture);
// Frees what the picture owns.
void snap_picture_free(SnapPicture* picture);
