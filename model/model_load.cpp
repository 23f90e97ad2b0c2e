// Opening an STL file and handing it to the reader of its format; or, for a
// new version of a file, only when it is whole.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "model/model.h"
#include "path/path.h"

// The file read as a whole, or (with check) only once it is whole by its
// size, format and end.
static ModelLoadResult load(const char* path, Model* model, ModelCheck* check, int* failed) {
    model->facets = nullptr;
    model->count = 0;
    FILE* file = path_open(path, "rb");
    if (!file)
        return MODEL_CANNOT_OPEN;
    ModelSource source;
    model_file_source(file, &source);
    ModelLoadResult result = MODEL_CANNOT_OPEN;
    if (!check)
        result = model_read(&source, model);
    else if (model_check_whole(&source, check))
        result = check->problem != MODEL_WHOLE ? MODEL_NOT_WHOLE : model_read(&source, model);
    *failed = source.failed;
    fclose(file);
    return result;
}

ModelLoadResult model_load(const char* path, Model* model) {
    int failed;
    return load(path, model, nullptr, &failed);
}

static int has_finite_facet(const Model* model) {
    for (int32_t i = 0; i < model->count; i++) {
        const float* v = &model->facets[i].vertex[0][0];
        int finite = 1;
        for (int k = 0; k < 9; k++)
            finite &= isfinite(v[k]) ? 1 : 0;
        if (finite)
            return 1;
    }
    return 0;
}

ModelLoadResult model_load_whole(const char* path, Model* model, ModelCheck* check) {
    *check = ModelCheck{MODEL_WHOLE, 0, -1};
    int failed = 0;
    ModelLoadResult result = load(path, model, check, &failed);
    if (result == MODEL_LOADED && (failed || !has_finite_facet(model))) {
        // A read that failed part way is no whole version either.
        check->problem = failed ? MODEL_SHORT_BINARY : MODEL_NO_FINITE_FACET;
        free(model->facets);
        model->facets = nullptr;
        model->count = 0;
        result = MODEL_NOT_WHOLE;
    }
    return result;
}
