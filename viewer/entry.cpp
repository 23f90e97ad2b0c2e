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

// Load, centre and reserve; a refusal's message printed, the workers left as they are.
static int open_centred(const char* path, Model* model, float centre[3], int started_workers) {
    ModelLoadResult result = model_load(path, model);
    if (result == MODEL_CANNOT_OPEN) {
        user_message("\nUnable to Open FILE");
        return refused(started_workers);
    }
    if (result == MODEL_CANNOT_ALLOCATE)
        return cannot_allocate(model->count, started_workers);
    model_centre_of(model, centre);
    model_shift(model, centre);
    // A model whose frames cannot be had is refused here, like one whose
    // facets cannot: later, a frame could only fail or crawl.
    if (!viewer_reserve(model->count)) {
        free(model->facets);
        model->facets = nullptr;
        return cannot_allocate(model->count, started_workers);
    }
    return 1;
}

static int open_placed(const char* path, Model* model, ViewerPlacement* placement, int started_workers) {
    float centre[3] = {0.0f, 0.0f, 0.0f};
    if (!open_centred(path, model, centre, started_workers))
        return 0;
    viewer_place_start(placement, centre);
    return 1;
}

// A large text file is read by every worker: a program's first model starts them.
int viewer_open_first(const char* path, Model* model, ViewerPlacement* placement) {
    int started_workers = pool_workers() == 1;
    if (started_workers)
        pool_start(pool_threads_setting());
    return open_placed(path, model, placement, started_workers);
}

int viewer_open_model(const char* path, Model* model) {
    ViewerPlacement placement;
    return viewer_open_first(path, model, &placement);
}

int viewer_open_placed(const char* path, Model* model, ViewerPlacement* placement) {
    return open_placed(path, model, placement, 0);
}
