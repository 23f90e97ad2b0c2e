// The program's entry: one STL file in, the viewer until the window ends it.
// "--fit" before the file scales the model to the window first, as the file
// manager opens models of any size; "--no-watch" shows the file as it was
// opened, without following its later versions.
#include <stdio.h>
#include <string.h>

#include "model/model.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
    int fit = 0, watch = 1, first = 1;
    for (; first < argc - 1; first++) {
        if (strcmp(argv[first], "--fit") == 0 && !fit)
            fit = 1;
        else if (strcmp(argv[first], "--no-watch") == 0 && watch)
            watch = 0;
        else
            break;
    }
    if (first != argc - 1) {
        printf("\nUsage: Input a STL file");
        return 0;
    }
    Model model = {nullptr, 0};
    ViewerPlacement placement;
    if (!viewer_open_first(argv[first], &model, &placement))
        return 0;
    if (fit)
        viewer_place_scale(&placement, viewer_fit(&model));
    viewer_run_file(&model, argv[first], fit, watch, &placement);
    return 0;
}
