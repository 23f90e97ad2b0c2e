// The program's entry: one STL file in, the viewer until the window ends it.
// "--fit" before the file scales the model to the window first, as the file
// manager opens models of any size.
#include <string.h>

#include "model/model.h"
#include "user/user.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
    if (!user_args(&argc, &argv))
        return 0;
    int fit = argc == 3 && strcmp(argv[1], "--fit") == 0;
    if (argc != 2 && !fit) {
        user_message("\nUsage: Input a STL file");
        return 0;
    }
    Model model = {nullptr, 0};
    if (!viewer_open_model(argv[argc - 1], &model))
        return 0;
    if (fit)
        viewer_fit(&model);
    viewer_run(&model);
    return 0;
}
