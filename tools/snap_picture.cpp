// Frames and thumbnails of a model for the snapshot tool's runs.
#include "tools/snap_picture.h"

#include <stdio.h>
#include <stdlib.h>

#include "display/display.h"
#include "display/mouse_latch.h"
#include "display/null/display_null.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "tools/snap_view.h"
#include "tools/thumbnail.h"
#include "viewer/viewer.h"

// What a model before this one left latched would be read as this one's
// input: a key or a drag latched in the last present of its last frame.
static void forget_input() {
    while (key_pressed())
        key_read();
    mouse_release_all();
    MouseSteps steps;
    mouse_read(&steps);
}

// Frame N as presented: nothing draws after the present within a frame, so
// the last frame's motion, input and sort are left out.
// Reloads and drops replace the model as in the window.
static void make_frame(Model* model, ViewerPlacement* placement, const SnapOptions* options, SnapPicture* picture) {
    snap_turn(model, options->turns, options->turn_count);
    snap_turn_place(placement, options->turns, options->turn_count);
    if (options->fit)
        viewer_place_scale(placement, viewer_fit(model));
    forget_input();
    display_null_script(options->keys, options->key_count);
    display_null_mouse_script(options->mouse, options->mouse_count);
    display_null_file_script(options->files, options->file_count);
    ViewerState state;
    viewer_start_threads(model, &state, pool_workers());
    viewer_state_file(&state, options->model, options->fit, placement);
    for (int32_t frame = 1; frame < options->frames; frame++)
        viewer_frame(model, &state);
    viewer_frame_picture(model, &state);
    viewer_state_release(&state);
    fflush(stdout);
    *picture = SnapPicture{display_null_frame(), FRAME_WIDTH, FRAME_HEIGHT, 0, nullptr};
}

// The thumbnail of the fitted, turned model.
static int make_thumbnail(Model* model, const SnapOptions* options, SnapPicture* picture) {
    gfx_open();
    Thumbnail thumbnail;
    if (!thumbnail_render(model, options->thumbnail_size, options->turns, options->turn_count, &thumbnail))
        return 0;
    *picture = SnapPicture{thumbnail.pixels, thumbnail.width, thumbnail.height, 1, thumbnail.pixels};
    return 1;
}

int snap_picture_make_placed(Model* model, ViewerPlacement* placement, const SnapOptions* options,
                             SnapPicture* picture) {
    if (options->thumbnail_size)
        return make_thumbnail(model, options, picture);
    make_frame(model, placement, options, picture);
    return 1;
}

// A model whose file's centre is not known: its versions are placed as it stands.
int snap_picture_make(Model* model, const SnapOptions* options, SnapPicture* picture) {
    ViewerPlacement placement;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    viewer_place_start(&placement, origin);
    return snap_picture_make_placed(model, &placement, options, picture);
}

void snap_picture_free(SnapPicture* picture) {
    free(picture->owned);
    picture->owned = nullptr;
}
