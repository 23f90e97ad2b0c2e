// New versions of the shown file, and files dropped on the window. Either is
// read into memory of its own while the old model is shown, and replaces it
// only once it is whole and reserved for; the old model is freed then.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "display/display.h"
#include "model/model.h"
#include "viewer/viewer.h"

void viewer_state_file(ViewerState* state, const char* path, int fit, const ViewerPlacement* placement) {
    char* copy = path ? strdup(path) : nullptr;
    free(state->path);
    state->path = copy;
    state->fit = fit;
    state->placement = *placement;
}

void viewer_state_release(ViewerState* state) {
    free(state->path);
    state->path = nullptr;
}

// The one line for a version that is no whole model.
static void report_not_whole(const char* path, const ModelCheck* check) {
    printf("\nKept the shown model: %s ", path);
    switch (check->problem) {
    case MODEL_EMPTY: printf("is empty"); break;
    case MODEL_SHORT_BINARY:
        if (check->count < 0)
            printf("holds %lld bytes, too few for a binary model", (long long)check->size);
        else
            printf("holds %lld bytes, not the %lld of its %lld facets", (long long)check->size,
                   84 + 50 * (long long)check->count, (long long)check->count);
        break;
    case MODEL_UNENDED_TEXT: printf("has no endsolid after its last facet"); break;
    default: printf("has no finite facet"); break;
    }
    fflush(stdout);
}

static void report_cannot_allocate(int32_t count) {
    printf("\nUnable to allocate Memory for %d Facets", (int)count);
    fflush(stdout);
}

int viewer_reload(Model* model, ViewerState* state, const char* path) {
    Model next;
    ModelCheck check;
    ModelLoadResult result = model_load_whole(path, &next, &check);
    if (result == MODEL_CANNOT_OPEN) {
        printf("\nUnable to Open FILE");
        fflush(stdout);
        return 0;
    }
    if (result == MODEL_CANNOT_ALLOCATE) {
        report_cannot_allocate(next.count);
        return 0;
    }
    if (result == MODEL_NOT_WHOLE) {
        report_not_whole(path, &check);
        return 0;
    }
    // The frame loop's buffers grow only for a version with more facets; a
    // growth that fails leaves none, so the shown model's are had again.
    if (!viewer_reserve(next.count)) {
        free(next.facets);
        viewer_reserve(model->count);
        report_cannot_allocate(next.count);
        return 0;
    }
    viewer_place_model(&state->placement, &next);
    free(model->facets);
    *model = next;
    return 1;
}

int viewer_drop(Model* model, ViewerState* state, const char* path) {
    Model next;
    ViewerPlacement placement;
    int opened = viewer_open_placed(path, &next, &placement);
    fflush(stdout);
    if (!opened) {
        viewer_reserve(model->count);  // a growth that failed left the shown model none
        return 0;
    }
    if (state->fit)
        viewer_place_scale(&placement, viewer_fit(&next));
    free(model->facets);
    *model = next;
    // The first view's state: as the program starts, on the new file.
    ViewerState first;
    viewer_state_init(&first);
    first.path = state->path;
    state->path = nullptr;
    viewer_state_file(&first, path, state->fit, &placement);
    *state = first;
    viewer_update_facing(model, &state->max_facing);
    return 1;
}

int viewer_take_file(Model* model, ViewerState* state) {
    char* path = nullptr;
    int kind = file_read(&path);
    int asked = state->reload;
    state->reload = 0;
    int taken = 0;
    if (kind == FILE_DROP)
        taken = viewer_drop(model, state, path) ? 2 : 0;
    else if (kind == FILE_RELOAD || asked)
        taken = (path || state->path) && viewer_reload(model, state, path ? path : state->path);
    free(path);
    return taken;
}
