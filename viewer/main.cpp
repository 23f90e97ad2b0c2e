// The program's entry: one STL file in, the viewer until the window ends it.
#include <stdio.h>

#include "viewer/model.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        printf("\nUsage: Input a STL file");
        return 0;
    }
    Model model = {nullptr, 0};
    ModelLoadResult result = model_load(argv[1], &model);
    if (result == MODEL_CANNOT_OPEN) {
        printf("\nUnable to Open FILE");
        return 0;
    }
    if (result == MODEL_CANNOT_ALLOCATE) {
        printf("\nUnable to allocate Memory for %d Facets", (int)model.count);
        return 0;
    }
    model_centre(&model);
    viewer_run(&model);
    return 0;
}
