// load_dump IN OUT.stl: loads IN with the program's loader, prints its format
// ("text" or "binary") and facet count, and writes the facets as binary STL,
// so that another reader's output can be compared with it byte for byte.
#include <stdio.h>
#include <stdlib.h>

#include "model/model.h"
#include "tools/stl_gen.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: load_dump IN OUT.stl\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
        fprintf(stderr, "load_dump: cannot open %s\n", argv[1]);
        return 1;
    }
    ModelSource source;
    model_file_source(file, &source);
    ModelFormat format = model_detect_format(&source);
    fclose(file);
    Model model;
    if (model_load(argv[1], &model) != MODEL_LOADED) {
        fprintf(stderr, "load_dump: cannot load %s\n", argv[1]);
        return 1;
    }
    printf("%s %d\n", format == MODEL_TEXT ? "text" : "binary", (int)model.count);
    int ok = stlgen_write_stl(argv[2], model.facets, model.count);
    free(model.facets);
    return ok ? 0 : 1;
}
