// The entry's model step and its messages, one copy for every program that
// opens a model from its command line.
#include <stdio.h>

#include "model/model.h"
#include "pool/pool.h"
#include "viewer/viewer.h"

int viewer_open_model(const char* path, Model* model) {
    // A large text file is read by every worker.
    if (pool_workers() == 1)
        pool_start(pool_threads_setting());
    ModelLoadResult result = model_load(path, model);
    if (result == MODEL_CANNOT_OPEN) {
        printf("\nUnable to Open FILE");
        return 0;
    }
    if (result == MODEL_CANNOT_ALLOCATE) {
        printf("\nUnable to allocate Memory for %d Facets", (int)model->count);
        return 0;
    }
    model_centre(model);
    return 1;
}
