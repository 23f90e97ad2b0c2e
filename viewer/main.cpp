// The program's entry: one STL file in, the viewer until the window ends it.
#include <stdio.h>

#include "model/model.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        printf("\nUsage: Input a STL file");
        return 0;
    }
    Model model = {nullptr, 0};
    if (!viewer_open_model(argv[1], &model))
        return 0;
    viewer_run(&model);
    return 0;
}
