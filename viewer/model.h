// The model in memory and its loader. Depends on neither the raster module nor
// the window.
#pragma once
#include <stdint.h>

// The first 48 bytes of an STL facet record, in file order. normal[2] holds
// the facet's facing value once the first recompute has run.
struct Facet {
    float normal[3];
    float vertex[3][3];  // vertex k: x, y, z
};

struct Model {
    Facet* facets;  // one heap block, never freed before the process ends
    int32_t count;  // every loop over the facets runs while a signed index is below it
};

enum ModelLoadResult {
    MODEL_LOADED,
    MODEL_CANNOT_OPEN,
    MODEL_CANNOT_ALLOCATE,  // model->count holds the count to report
};

// Reads a binary STL file into model. The file is open only inside this call;
// after a failure nothing is left open or allocated.
ModelLoadResult model_load(const char* path, Model* model);

// Moves every vertex by the same amount so that the mean of the vertices of
// the finite facets lies at the origin.
void model_centre(Model* model);
