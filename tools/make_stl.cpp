// make_stl SHAPE FACETS OUT.stl: writes a generated model as binary STL.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "tools/stl_gen.h"

static int usage() {
    fprintf(stderr,
            "usage: make_stl SHAPE FACETS OUT.stl\n"
            "  SHAPE   cube, sphere, torus or letter (an asymmetric \"F\")\n"
            "  FACETS  about how many facets, 1 to 2147483647\n");
    return 2;
}

// A whole decimal number from 1 to INT32_MAX, nothing else.
static int parse_facets(const char* text, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    long long n = strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < 1 || n > INT32_MAX)
        return 0;
    *value = (int32_t)n;
    return 1;
}

int main(int argc, char** argv) {
    StlShape shape;
    int32_t wanted;
    if (argc != 4 || !stlgen_parse_shape(argv[1], &shape) || !parse_facets(argv[2], &wanted))
        return usage();
    Model model;
    if (!stlgen_model(shape, wanted, &model)) {
        fprintf(stderr, "make_stl: no memory for %d facets\n", (int)stlgen_count(shape, wanted));
        return 1;
    }
    int ok = stlgen_write_stl(argv[3], model.facets, model.count);
    free(model.facets);
    if (!ok) {
        fprintf(stderr, "make_stl: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
