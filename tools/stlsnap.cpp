// stlsnap: pictures of a model without a window. The picture presented in
// frame N, made by the viewer's own frames on the headless display with keys
// latched during the presents as a window would; or a thumbnail, the settled
// frame of the fitted model in its three-quarter view, cropped and scaled;
// or a turntable of such frames.
#include <stdio.h>
#include <stdlib.h>

#include "display/display.h"
#include "display/null/display_null.h"
#include "model/model.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "tools/batch.h"
#include "tools/image_write.h"
#include "tools/snap_options.h"
#include "tools/snap_picture.h"
#include "tools/turntable.h"
#include "user/user.h"
#include "viewer/viewer.h"

static int snap_threads(const SnapOptions* options) {
    return options->threads > 0 ? options->threads : pool_threads_setting();
}

// The picture into its file: a frame as PNG or PPM by its name, a thumbnail
// as an RGBA PNG.
static int write_picture(Model* model, ViewerPlacement* placement, const SnapOptions* options) {
    SnapPicture picture;
    if (!snap_picture_make_placed(model, placement, options, &picture))
        return 0;
    int ok = picture.alpha ? image_write_png_alpha(options->out, picture.pixels, picture.width, picture.height)
                           : image_write(options->out, picture.pixels, picture.width, picture.height);
    snap_picture_free(&picture);
    return ok;
}

// The turntable of the model, from its view.
static int write_turntable(Model* model, const SnapOptions* options) {
    gfx_open();
    uint32_t background = options->background_given ? options->background : TURNTABLE_BACKGROUND;
    TurntableRequest request = {options->turntable, options->thumbnail_size, background, options->turns,
                                options->turn_count};
    return turntable_write(model, &request, options->out);
}

// Model, turn, fit, image. Returns the exit code.
static int snap(const SnapOptions* options) {
    Model model = {nullptr, 0};
    ViewerPlacement placement;
    if (!viewer_open_first(options->model, &model, &placement))
        return 0;
    viewer_workers_start(snap_threads(options));
    int ok = options->turntable ? write_turntable(&model, options) : write_picture(&model, &placement, options);
    free(model.facets);
    viewer_workers_stop();
    if (ok)
        return 0;
    fprintf(stderr, "stlsnap: cannot write %s\n", options->out);
    return 1;
}

// Many models in one run, when the options ask for it.
static int snap_batch(const SnapOptions* options, const CliLine* line, CliError* error) {
    BatchOptions batch;
    if (!batch_options_make(options, line, &batch, error))
        return cli_finish(&snap_program, CLI_BAD, line, error);
    return batch_main(&batch);
}

int main(int argc, char** argv) {
    user_args(&argc, &argv);
    SnapOptions options;
    CliLine line;
    CliError error;
    CliResult result = snap_parse(argc, argv, &options, &line, &error);
    int code = result != CLI_RUN                 ? cli_finish(&snap_program, result, &line, &error)
               : batch_is_wanted(&options.batch) ? snap_batch(&options, &line, &error)
                                                 : snap(&options);
    // A tool returns from main: leave nothing for a leak check to report.
    free(options.keys);
    free(options.mouse);
    free(options.turns);
    snap_free_files(&options);
    return code;
}
