// scaled_stl SHAPE FACETS SCALE OUT.stl: a generated model grown to screen
// size. The generator's shapes are a few units across, a few pixels at zoom 1.
#include <stdio.h>
#include <stdlib.h>

#include "tools/stl_gen.h"

int main(int argc, char** argv) {
    StlShape shape;
    if (argc != 5 || !stlgen_parse_shape(argv[1], &shape)) {
        fprintf(stderr, "usage: scaled_stl SHAPE FACETS SCALE OUT.stl\n");
        return 2;
    }
    Model model;
    if (!stlgen_model(shape, (int32_t)atol(argv[2]), &model))
        return 1;
    float scale = (float)atof(argv[3]);
    for (int32_t i = 0; i < model.count; i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                model.facets[i].vertex[k][a] *= scale;
    int ok = stlgen_write_stl(argv[4], model.facets, model.count);
    free(model.facets);
    return ok ? 0 : 1;
}
