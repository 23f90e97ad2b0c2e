// The entry's model step and its messages, one copy for every program that
// opens a model from its command line.
#include <stdlib.h>

#include "model/model.h"
#include "pool/pool.h"
#include "user/user.h"
#include "viewer/viewer.h"

// A refused model ends the program: the workers started for its reading are
// joined first, since a process that ends while its threads are still
// starting crashes now and then under Wine.
static int refused(int started_workers) {
    if (started_workers)
        pool_stop();
    return 0;
}

static int cannot_allocate(int32_t count, int started_workers) {
    user_message("\nUnable to allocate Memory for %d Facets", (int)count);
    return refused(started_workers);
}

int viewer_open_model(const char* path, Model* model) {
    // A large text file is read by every worker.
    int started_workers = pool_workers() == 1;
    if (started_workers)
        pool_start(pool_threads_setting());
    ModelLoadResult result = model_load(path, model);
    if (result == MODEL_CANNOT_OPEN) {
        user_message("\nUnable to Open FILE");
        return refused(started_workers);
    }
    if (result == MODEL_CANNOT_ALLOCATE)
        return cannot_allocate(model->count, started_workers);
    model_centre(model);
    // A model whose frames cannot be had is refused here, like one whose
    // facets cannot: later, a frame could only fail or crawl.
    if (!viewer_reserve(model->count)) {
        free(model->facets);
        model->facets = nullptr;
        return cannot_allocate(model->count, started_workers);
    }
    return 1;
}
