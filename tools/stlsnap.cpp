// stlsnap [--frames N] [--keys F:KEY,...] MODEL OUT.png: writes the picture
// presented in frame N, made by the viewer's own frames on the headless
// display, keys latched during the presents as a window would.
#include <stdio.h>
#include <stdlib.h>

#include "display/null/display_null.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "tools/image_write.h"
#include "tools/snap_options.h"
#include "viewer/model.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
    SnapOptions options;
    char error[200];
    if (!snap_parse(argc, argv, &options, error, (int)sizeof error)) {
        fprintf(stderr, "stlsnap: %s\n%s", error, snap_usage);
        return 2;
    }
    Model model = {nullptr, 0};
    if (!viewer_open_model(options.model, &model))
        return 0;
    display_null_script(options.keys, options.key_count);
    ViewerState state;
    viewer_start_threads(&model, &state, options.threads > 0 ? options.threads : pool_threads_setting());
    for (int32_t frame = 0; frame < options.frames; frame++)
        viewer_frame(&model, &state);
    free(model.facets);  // a tool returns from main: leave nothing for a leak check to report
    viewer_workers_stop();
    // Nothing draws after the present within a frame: this is frame N as shown.
    if (!image_write(options.out, display_null_frame(), FRAME_WIDTH, FRAME_HEIGHT)) {
        fprintf(stderr, "stlsnap: cannot write %s\n", options.out);
        return 1;
    }
    return 0;
}
