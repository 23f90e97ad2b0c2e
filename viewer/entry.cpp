// The entry's model step and its messages, one copy for every program that
// opens a model from its command line.
#include <stdio.h>
#include <stdlib.h>

#include "model/model.h"
#include "pool/pool.h"
#include "viewer/viewer.h"

static int cannot_allocate(int32_t count) {
    printf("\nUnable to allocate Memory for %d Facets", (int)count);
    return 0;
}

int viewer_open_model(const char* path, Model* model) {
    // A large text file is read by every worker.
    if (pool_workers() == 1)
        pool_start(pool_threads_setting());
    ModelLoadResult result = model_load(path, model);
    if (result == MODEL_CANNOT_OPEN) {
        printf("\nUnable to Open FILE");
        return 0;
    }
    if (result == MODEL_CANNOT_ALLOCATE)
        return cannot_allocate(model->count);
    model_centre(model);
    // A model whose frames cannot be had is refused here, like one whose
    // facets cannot: later, a frame could only fail or crawl.
    if (!viewer_reserve(model->count)) {
        free(model->facets);
        model->facets = nullptr;
        return cannot_allocate(model->count);
    }
    return 1;
}
