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
#include "tools/batch.h"
#include "tools/image_write.h"
#include "tools/snap_options.h"
#include "tools/snap_picture.h"
#include "viewer/viewer.h"

static int snap_threads(const SnapOptions* options) {
    return options->threads > 0 ? options->threads : pool_threads_setting();
}

// The picture into its file: a frame as PNG or PPM by its name, a thumbnail
// as an RGBA PNG.
static int write_picture(Model* model, const SnapOptions* options) {
    SnapPicture picture;
    if (!snap_picture_make(model, options, &picture))
        return 0;
    int ok = picture.alpha ? image_write_png_alpha(options->out, picture.pixels, picture.width, picture.height)
                           : image_write(options->out, picture.pixels, picture.width, picture.height);
    snap_picture_free(&picture);
    return ok;
}

// Model, turn, fit, image. Returns the exit code.
static int snap(const SnapOptions* options) {
    Model model = {nullptr, 0};
    if (!viewer_open_model(options->model, &model))
        return 0;
    viewer_workers_start(snap_threads(options));
    int ok = write_picture(&model, options);
    free(model.facets);
    viewer_workers_stop();
    if (ok)
        return 0;
    fprintf(stderr, "stlsnap: cannot write %s\n", options->out);
    return 1;
}

int main(int argc, char** argv) {
    if (batch_wanted(argc, argv))
        return batch_main(argc, argv);
    SnapOptions options;
    char error[200];
    int code = 2;
    if (snap_parse(argc, argv, &options, error, (int)sizeof error))
        code = snap(&options);
    else
        fprintf(stderr, "stlsnap: %s\n%s", error, snap_usage);
    // A tool returns from main: leave nothing for a leak check to report.
    free(options.keys);
    free(options.mouse);
    free(options.turns);
    return code;
}
