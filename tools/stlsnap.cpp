// stlsnap: pictures of a model without a window. The picture presented in
// frame N, made by the viewer's own frames on the headless display with keys
// latched during the presents as a window would; or a thumbnail, the settled
// frame of the fitted model in its three-quarter view, cropped and scaled.
#include <stdio.h>
#include <stdlib.h>

#include "display/display.h"
#include "display/null/display_null.h"
#include "model/model.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "tools/image_write.h"
#include "tools/snap_options.h"
#include "tools/snap_view.h"
#include "tools/thumbnail.h"
#include "user/user.h"
#include "viewer/viewer.h"

static int snap_threads(const SnapOptions* options) {
    return options->threads > 0 ? options->threads : pool_threads_setting();
}

// Frame N as presented: nothing draws after the present within a frame, so
// the last frame's motion, input and sort are left out.
// Reloads and drops replace the model as in the window.
static int write_frame(Model* model, const ViewerPlacement* placement, const SnapOptions* options) {
    display_null_script(options->keys, options->key_count);
    display_null_mouse_script(options->mouse, options->mouse_count);
    display_null_file_script(options->files, options->file_count);
    ViewerState state;
    viewer_start_threads(model, &state, snap_threads(options));
    viewer_state_file(&state, options->model, options->fit, placement);
    for (int32_t frame = 1; frame < options->frames; frame++)
        viewer_frame(model, &state);
    viewer_frame_picture(model, &state);
    viewer_state_release(&state);
    fflush(stdout);
    return image_write(options->out, display_null_frame(), FRAME_WIDTH, FRAME_HEIGHT);
}

// The thumbnail of the fitted, turned model.
static int write_thumbnail(Model* model, const SnapOptions* options) {
    gfx_open();
    Thumbnail thumbnail;
    if (!thumbnail_render(model, options->thumbnail_size, options->turns, options->turn_count, &thumbnail))
        return 0;
    int ok = image_write_png_alpha(options->out, thumbnail.pixels, thumbnail.width, thumbnail.height);
    free(thumbnail.pixels);
    return ok;
}

// Model, turn, fit, image. Returns the exit code.
static int snap(const SnapOptions* options) {
    Model model = {nullptr, 0};
    ViewerPlacement placement;
    if (!viewer_open_first(options->model, &model, &placement))
        return 0;
    viewer_workers_start(snap_threads(options));
    int ok;
    if (options->thumbnail_size) {
        ok = write_thumbnail(&model, options);
    } else {
        snap_turn(&model, options->turns, options->turn_count);
        snap_turn_place(&placement, options->turns, options->turn_count);
        if (options->fit)
            viewer_place_scale(&placement, viewer_fit(&model));
        ok = write_frame(&model, &placement, options);
    }
    free(model.facets);
    viewer_workers_stop();
    if (ok)
        return 0;
    fprintf(stderr, "stlsnap: cannot write %s\n", options->out);
    return 1;
}

int main(int argc, char** argv) {
    user_args(&argc, &argv);
    SnapOptions options;
    CliLine line;
    CliError error;
    CliResult result = snap_parse(argc, argv, &options, &line, &error);
    int code = result == CLI_RUN ? snap(&options) : cli_finish(&snap_program, result, &line, &error);
    // A tool returns from main: leave nothing for a leak check to report.
    free(options.keys);
    free(options.mouse);
    free(options.turns);
    snap_free_files(&options);
    return code;
}
