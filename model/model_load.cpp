// Opening an STL file and handing it to the reader of its format.
#include <stdio.h>

#include "model/model.h"
#include "path/path.h"

ModelLoadResult model_load(const char* path, Model* model) {
    model->facets = nullptr;
    model->count = 0;
    FILE* file = path_open(path, "rb");
    if (!file)
        return MODEL_CANNOT_OPEN;
    ModelSource source;
    model_file_source(file, &source);
    ModelLoadResult result = model_read(&source, model);
    fclose(file);
    return result;
}
