// Opening an STL file and handing it to the reader of its format.
#include <stdio.h>

#include "model/model.h"

ModelLoadResult model_load(const char* path, Model* model) {
    model->facets = nullptr;
    model->count = 0;
    FILE* file = fopen(path, "rb");
    if (!file)
        return MODEL_CANNOT_OPEN;
    ModelLoadResult result;
    if (model_detect_format(file) == MODEL_TEXT)
        result = model_read_text(file, model);
    else
        result = model_read_binary(file, model);
    fclose(file);
    return result;
}
